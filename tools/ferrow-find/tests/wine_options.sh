#!/usr/bin/env bash
# tools/ferrow-find/tests/wine_options.sh WINE_RUN EXE SCRATCH [ANSI_EXE LOCALES]:
# runs ferrow-find.exe under Wine through WINE_RUN (script/wine-run, which
# retries a start that Wine itself failed; WINEPREFIX set by the caller) with the
# options that mean the same on Windows, against a small tree it makes in
# SCRATCH/options-tree, and compares each listing, sorted, with the expected
# one. -x, -X and --regex must be refused there with status 2. With ANSI_EXE
# (the tool without its UTF-8 manifest) and LOCALES (a directory holding the
# locale ja_JP.UTF-8), the name tests are also run in code page 932 against
# SCRATCH/cp932-tree. Prints each case that fails, with the tool's status,
# stdout and stderr, and exits 1 if any did. Only runs under Wine: the binary's own tests (ferrow_find_options_test)
# need fork and exec.
set -uo pipefail
set -f  # the options hold glob patterns for the tool, not for this shell
wine=$1 exe=$2 scratch=$3
tree=$scratch/options-tree
rm -rf "$tree"
mkdir -p "$tree/src/deep" "$tree/build" "$tree/.hidden"
for name in a.txt b.c notes.md src/main.cpp src/util.h src/deep/gen.c build/out.o .hidden/h.txt .env; do
  : >"$tree/$name"
done
root="Z:${tree//\//\\}"  # Wine's drive Z: is the host's /

failures=0
# run_tool [ENV=VALUE...] EXE OPTIONS...: runs the tool through WINE_RUN with
# the options, then the current root; leaves its stdout, stderr and status
# in ran_out, ran_err and ran_status.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
run_tool() {
  local environment=()
  while [[ "$1" == *=* ]]; do
    environment+=("$1")
    shift
  done
  local program=$1
  shift
  ran_out=$(env LANG=C.UTF-8 "${environment[@]}" "$wine" "$program" "$@" "$root" 2>"$errors")
  ran_status=$?
  ran_err=$(<"$errors")
}
# fail WHAT: counts a failure and prints it with what the last run wrote.
fail() {
  printf 'wine_options: %s\n  status %s\n  stdout: %s\n  stderr: %s\n' "$1" "$ran_status" "$ran_out" "$ran_err" >&2
  failures=$((failures + 1))
}
# relative: the last run's stdout, one path a line, relative to the root.
relative() { tr -d '\r' <<<"$ran_out" | sed "s|^${root//\\/\\\\}\\\\||"; }
# check "OPTIONS" "EXPECTED, relative to the root, ';'-separated": status 0
# and that listing, compared sorted.
check() {
  local options=$1 expected=$2 listed want
  # shellcheck disable=SC2086  # the options are words
  run_tool "$exe" $options
  listed=$(relative | LC_ALL=C sort | paste -sd';' -)
  want=$(tr ';' '\n' <<<"$expected" | sed '/^$/d' | LC_ALL=C sort | paste -sd';' -)
  if [ "$ran_status" -ne 0 ] || [ "$listed" != "$want" ]; then
    fail "ferrow-find.exe $options listed \"$listed\", expected \"$want\""
  fi
}
for workers in 1 2 16; do
  j="-j $workers"
  check "$j" 'a.txt;b.c;notes.md;src\main.cpp;src\util.h;src\deep\gen.c;build\out.o'
  check "$j -t d" 'src;src\deep;build'
  check "$j -t f -d 1" 'a.txt;b.c;notes.md'
  check "$j --min-depth 3" 'src\deep\gen.c'
  check "$j -E build -E deep" 'a.txt;b.c;notes.md;src\main.cpp;src\util.h'
  check "$j -g *.c" 'b.c;src\deep\gen.c'
  check "$j -g *.C -i" 'b.c;src\deep\gen.c'
  check "$j -H -e txt" 'a.txt;.hidden\h.txt'
  check "$j -H -g .*" '.env'
  check "$j --max-size 0 -g *.md" 'notes.md'
  check "$j --changed-within 1d -e h" 'src\util.h'
done

run_tool "$exe" -1
count=$(relative | grep -c .)
[ "$ran_status" -eq 0 ] && [ "$count" -eq 1 ] || fail "-1 listed $count paths"

# A reader that goes away is no error, as on Linux: head after the first line
# (16 workers write several blocks at the end), true before any. The closed
# pipe reaches the tool as ERROR_PIPE_NOT_CONNECTED under Wine.
for reader in "head -1" "true"; do
  # shellcheck disable=SC2086  # the reader is a command and its words
  LANG=C.UTF-8 "$wine" --stream "$exe" -j 16 "$root" 2>"$errors" | $reader >/dev/null
  ran_status=${PIPESTATUS[0]} ran_out="(read by $reader)" ran_err=$(<"$errors")
  [ "$ran_status" -eq 0 ] || fail "a reader that went away ($reader) gave status $ran_status"
done

# A missing root is told and the others are still searched: status 1.
saved_root=$root
root="$saved_root\\src\\deep"
run_tool "$exe" "$saved_root\\missing"
root=$saved_root
[ "$ran_status" -eq 1 ] || fail "a missing root did not give status 1"
for refused in "-x cmd" "-X cmd" "--regex x"; do
  run_tool "$exe" $refused
  [ "$ran_status" -eq 2 ] || fail "$refused was not refused with status 2"
done
rm -rf "$tree"

# The options fd's users reach for, on a tree of their own: smart case, -p,
# sizes in fd's units, ISO dates with a zone, -t e, --sort and --format.
tree=$scratch/fd-tree
rm -rf "$tree"
mkdir -p "$tree/src/deep" "$tree/Upper"
for name in a.txt b.c notes.md src/main.cpp src/deep/gen.c Upper/Two.LOG; do
  : >"$tree/$name"
done
head -c 1500 /dev/zero >"$tree/notes.md"
head -c 1100 /dev/zero >"$tree/src/main.cpp"
touch -d '2020-06-15 12:00:00Z' "$tree/a.txt"
touch -d '2024-03-01 00:00:00Z' "$tree/b.c"
root="Z:${tree//\//\\}"
for workers in 1 16; do
  j="-j $workers"
  # Smart case, -p, sizes in fd's units, ISO dates with a zone, -t e.
  check "$j -g two*" 'Upper\Two.LOG'
  check "$j -g two* -s" ''
  check "$j -g TWO*" ''
  check "$j -p -g src/*.cpp" 'src\main.cpp'
  check "$j -p -g src/**/*.c" 'src\deep\gen.c'
  check "$j -S +1k" 'notes.md;src\main.cpp'
  check "$j -S +1.2k" 'notes.md'
  check "$j -S -1.2kB -S +1KiB" 'src\main.cpp'
  check "$j --modified-before 2021-01-01T00:00:00+01:00" 'a.txt'
  check "$j --modified-after 2024-02-29T22:59:59-01:00 -e c -d 1" 'b.c'
  check "$j -t e -t d" ''
done
# Orders that --sort makes, compared as they are, and --format's line.
ordered() {  # ordered OPTIONS EXPECTED: status 0 and the output, relative, in its order
  local listed
  run_tool "$exe" $1
  listed=$(relative | paste -sd';' -)
  if [ "$ran_status" -ne 0 ] || [ "$listed" != "$2" ]; then
    fail "ferrow-find.exe $1 wrote \"$listed\", expected \"$2\""
  fi
}
ordered "-S +1k --sort size" 'src\main.cpp;notes.md'
ordered "-S +1k --sort size --reverse" 'notes.md;src\main.cpp'
ordered "-e c --sort time -d 1 --format {/}:{size}:{kind}" 'b.c:0:file'
ordered "-g *.md --format {size}|{/.}|{{}}" '1500|notes|{}'
ordered "-e c -e txt -d 1 --sort time --format {time}" '2020-06-15 12:00:00;2024-03-01 00:00:00'
rm -rf "$tree"

# Without its manifest, in code page 932 (Wine takes it from ja_JP.UTF-8):
# -g reads a double-byte character whole (表 and ソ end in the byte of '\'),
# and tests the real name of an entry that comes by its short name (café and
# Ünï, which the code page cannot hold) as the library's tags do, so that
# "-g '*.txt'" and "-e txt" list the same.
if [ $# -ge 5 ]; then
  ansi_exe=$4 locales=$5
  tree=$scratch/cp932-tree
  rm -rf "$tree"
  mkdir -p "$tree/表"
  for name in 表.txt 表紙.md ソース.c café.txt plain.txt Ünï.txt 表/ソ.txt; do
    : >"$tree/$name"
  done
  root="Z:${tree//\//\\}"
  list932() {  # list932 OPTIONS: status 0, and in listed932 the listing as UTF-8, relative, sorted, ';'-separated
    run_tool LOCPATH="$locales" LANG=ja_JP.UTF-8 "$ansi_exe" $1
    [ "$ran_status" -eq 0 ] || return 1
    ran_out=$(iconv -f CP932 -t UTF-8 <<<"$ran_out")
    listed932=$(relative | LC_ALL=C sort | paste -sd';' -)
  }
  check932() {  # check932 OPTIONS EXPECTED
    local want
    list932 "$1" || { fail "code page 932: $1 failed"; return; }
    want=$(tr ';' '\n' <<<"$2" | LC_ALL=C sort | paste -sd';' -)
    [ "$listed932" = "$want" ] || fail "code page 932: $1 listed \"$listed932\", expected \"$want\""
  }
  same932() {  # same932 OPTIONS ORACLE: both list the same, and something
    local listed
    list932 "$1" || { fail "code page 932: $1 failed"; return; }
    listed=$listed932
    list932 "$2" || { fail "code page 932: $2 failed"; return; }
    if [ -z "$listed932" ] || [ "$listed" != "$listed932" ]; then
      fail "code page 932: $1 listed \"$listed\", $2 \"$listed932\""
    fi
  }
  for workers in 1 16; do
    j="-j $workers"
    check932 "$j -g 表.txt" '表.txt'
    check932 "$j -g 表*" '表.txt;表紙.md'
    check932 "$j -g *ソ*" 'ソース.c;表\ソ.txt'
    check932 "$j -g [表ソ]*.txt" '表.txt;表\ソ.txt'
    same932 "$j -g *.txt" "$j -e txt"
    same932 "$j -g *.txt -d 1" "$j -e txt -d 1"
    same932 "$j -g caf?.txt" "$j --prefix caf"
  done
  rm -rf "$tree"
fi
[ "$failures" -eq 0 ] || exit 1
echo "wine_options: ferrow-find.exe's options list what they should under Wine"
