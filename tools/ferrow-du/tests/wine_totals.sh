#!/usr/bin/env bash
# tools/ferrow-du/tests/wine_totals.sh WINE_RUN EXE SCRATCH: runs ferrow-du.exe
# under Wine through WINE_RUN (script/wine-run, which retries a start that
# Wine itself failed; WINEPREFIX set by the caller) on a small tree it makes in
# SCRATCH/du-tree and checks that its apparent-size total, at 1, 2 and 16
# workers, is the sum of the sizes of the tree's files (Windows gives a
# directory no size of its own), and that of each subdirectory. A case that
# fails is printed with the tool's status, stdout and stderr. Only runs
# under Wine: the binary's own tests (ferrow_du_test) need fork and exec.
set -uo pipefail
wine=$1 exe=$2 scratch=$3
tree=$scratch/du-tree
rm -rf "$tree"
mkdir -p "$tree/sub/deep" "$tree/other" "$tree/日本語"
head -c 12345 /dev/zero >"$tree/top.bin"
head -c 70000 /dev/zero >"$tree/sub/one.bin"
head -c 333 /dev/zero >"$tree/sub/deep/two.bin"
head -c 9000 /dev/zero >"$tree/other/three.bin"
head -c 100 /dev/zero >"$tree/日本語/café.txt"
: >"$tree/.hidden"
root="Z:${tree//\//\\}"  # Wine's drive Z: is the host's /

failures=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
total=$(find "$tree" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
sub=$(find "$tree/sub" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
for workers in 1 2 16; do
  rows=$(LANG=C.UTF-8 "$wine" "$exe" -j "$workers" --apparent-size --bytes --color=never "$root" 2>"$errors")
  status=$?
  rows=$(tr -d '\r' <<<"$rows")
  # Through the environment: awk -v would read the backslashes as escapes.
  shown_total=$(P=$root awk '$NF == ENVIRON["P"] { print $1 }' <<<"$rows")
  shown_sub=$(P="$root\\sub" awk '$NF == ENVIRON["P"] { print $1 }' <<<"$rows")
  if [ "$status" -ne 0 ] || [ "$shown_total" != "$total" ] || [ "$shown_sub" != "$sub" ]; then
    printf 'wine_totals: -j %s showed %s (sub %s), expected %s (sub %s)\n  status %s\n  stdout: %s\n  stderr: %s\n' \
      "$workers" "$shown_total" "$shown_sub" "$total" "$sub" "$status" "$rows" "$(<"$errors")" >&2
    failures=$((failures + 1))
  fi
done
rm -rf "$tree"
[ "$failures" -eq 0 ] || exit 1
echo "wine_totals: ferrow-du.exe's totals match the tree under Wine"
