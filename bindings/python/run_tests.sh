#!/usr/bin/env bash
# bindings/python/run_tests.sh [PYTEST ARGUMENTS...]: builds the library if it
# is not built, installs the package with pip into a temporary directory (as a
# user would, from this checkout, with Debian's setuptools) and runs the
# package's tests against that installed copy.
#
#   FERROW_BUILD_DIR   the library's build directory (default build/ci)
#   PYTHON             the interpreter (default /usr/bin/python3, Debian's,
#                      which has python3-pytest and python3-setuptools)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)
build=${FERROW_BUILD_DIR:-$checkout/build/ci}
python=${PYTHON:-/usr/bin/python3}

[ -f "$build/src/libferrow.so" ] || "$checkout/script/build" "$build" -DFERROW_WERROR=ON

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! installed=$(FERROW_BUILD_DIR=$build "$python" -m pip install --quiet --no-build-isolation --no-deps \
  --no-cache-dir --target "$work/site" "$here" 2>&1); then
  printf 'run_tests.sh: pip install failed:\n%s\n' "$installed" >&2
  exit 1
fi

# The tests must import the installed package, not the sources beside them.
cd "$work"
PYTHONPATH=$work/site "$python" -c 'import ferrow, sys; sys.exit(not ferrow.__file__.startswith(sys.argv[1]))' \
  "$work/site/" || { echo "run_tests.sh: ferrow was not imported from the installed copy" >&2; exit 1; }
PYTHONPATH=$work/site "$python" -m pytest -p no:cacheprovider --timeout 300 -q "$here/tests" "$@"
