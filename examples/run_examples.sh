#!/usr/bin/env bash
# run_examples.sh RECENT_LOGS PROGRESS CANCEL_AFTER PRUNE_AND_KINDS IGNORE_AND_FOLLOW: runs each example host on
# a small tree made here and checks what it prints.
set -euo pipefail
recent_logs=$1 progress=$2 cancel_after=$3 prune_and_kinds=$4 ignore_and_follow=$5

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/app/old" "$tree/.cache"
printf '12345' >"$tree/app/today.log"
printf '1234567890' >"$tree/app/UPPER.LOG"
printf 'x' >"$tree/app/notes.txt"
printf 'x' >"$tree/app/old/archive.log"
printf 'x' >"$tree/.cache/hidden.log"
printf 'x' >"$tree/.hidden.log"
touch -d '2001-02-03 04:05:06 UTC' "$tree/app/old/archive.log"

fail() {
  echo "run_examples.sh: $*" >&2
  exit 1
}

# recent_logs: only the two recent .log files (any case), largest first,
# nothing hidden, nothing older than the day.
out=$("$recent_logs" "$tree" 2020-01-01)
expected="$tree/app/UPPER.LOG
$tree/app/today.log"
[ "$(awk '$2 ~ /-/ {print $4}' <<<"$out")" = "$expected" ] || fail "recent_logs printed: $out"
grep -q '^ *10  ' <<<"$out" || fail "recent_logs lost a size: $out"
[ "$(tail -n1 <<<"$out")" = "2 files, 15 bytes" ] || fail "recent_logs total: $out"
# The bare day keeps files written at any time of that day.
"$recent_logs" "$tree" 2001-02-03 | grep -q 'archive.log' || fail "recent_logs dropped a file of the day itself"
"$recent_logs" "$tree" 2001-02-04 | grep -q 'archive.log' && fail "recent_logs kept a file of the day before"

# progress: counts every file that is not hidden.
out=$("$progress" "$tree" 2>/dev/null)
[ "$out" = "4 files, 17 bytes" ] || fail "progress printed: $out"

# cancel_after: stops at the count, and a generous time limit does not cut
# the search short.
out=$("$cancel_after" "$tree" 60 2 2>/dev/null)
[ "$(wc -l <<<"$out")" -eq 2 ] || fail "cancel_after printed: $out"
out=$("$cancel_after" "$tree" 60 100 2>/dev/null)
[ "$(wc -l <<<"$out")" -eq 4 ] || fail "cancel_after without a stop printed: $out"
# A time limit of zero ends the search, whatever the tree.
"$cancel_after" "$tree" 0 100 >/dev/null 2>&1 || fail "cancel_after with no time failed"

# prune_and_kinds: directories (hidden ones too) and links, nothing below a
# build directory, and a directory it cannot read is reported with status 1.
mkdir -p "$tree/build/inner" "$tree/app/build-notes"
ln -s notes.txt "$tree/app/link"
out=$("$prune_and_kinds" "$tree" | sort)
expected="d $tree/.cache
d $tree/app
d $tree/app/build-notes
d $tree/app/old
d $tree/build
l $tree/app/link"
[ "$out" = "$expected" ] || fail "prune_and_kinds printed: $out"
"$prune_and_kinds" "$tree/missing" >/dev/null 2>&1 && fail "prune_and_kinds did not report a missing root"

echo "examples: all passed"

# ignore_and_follow: a work tree whose .gitignore leaves out build/, a link
# followed into a directory outside it, a loop reported but no failure, a
# hard-linked file counted once, and dot names left out.
repo=$tree/repo
outside=$tree/outside
mkdir -p "$repo/.git/objects" "$repo/.git/refs" "$repo/build" "$repo/src" "$outside"
printf 'ref: refs/heads/main\n' >"$repo/.git/HEAD"
printf 'build/\n' >"$repo/.gitignore"
head -c 5000 /dev/zero >"$repo/src/data"
ln "$repo/src/data" "$repo/src/same-data"
head -c 5000 /dev/zero >"$repo/build/big"
head -c 5000 /dev/zero >"$outside/linked"
ln -s "$outside" "$repo/src/out"
ln -s .. "$repo/src/up"
expected_bytes=$(($(stat -c %b "$repo/src/data") * 512 + $(stat -c %b "$outside/linked") * 512))
out=$("$ignore_and_follow" "$repo" 2>/dev/null) || fail "ignore_and_follow failed: $out"
[ "$out" = "2 files, $expected_bytes bytes on disk" ] || fail "ignore_and_follow printed: $out (expected $expected_bytes bytes)"
