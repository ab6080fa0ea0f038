#!/bin/sh
# run_in_scratch.sh PROGRAM [ARGS...]: runs PROGRAM with a fresh empty
# directory of its own as its last argument, and removes the directory.
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ferrow-host.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$@" "$scratch"
