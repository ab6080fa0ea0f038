#!/bin/sh
# check_exports.sh LIBRARY LIST: the shared library defines exactly the
# functions named in LIST (src/exported_functions.txt), under
# their plain names, and nothing else.
set -eu
expected=$(LC_ALL=C sort "$2")
actual=$(nm -D --defined-only "$1" | awk '$2 != "A" { print $3 }' | sed 's/@.*//' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ:"; echo "$actual"
  exit 1
fi
echo "exports: the FileSearch_ functions of the list only"
