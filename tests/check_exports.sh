#!/bin/sh
# check_exports.sh LIBRARY: the shared library defines exactly the six
# FileSearch_ functions, under their plain names, and nothing else.
set -eu
expected="FileSearch_Abort
FileSearch_GetCurrentSearchPath
FileSearch_Init
FileSearch_Scan
FileSearch_SetFileTag
FileSearch_SetScanPath"
actual=$(nm -D --defined-only "$1" | awk '$2 != "A" { print $3 }' | sed 's/@.*//' | sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ:"; echo "$actual"
  exit 1
fi
echo "exports: the six FileSearch_ functions only"
