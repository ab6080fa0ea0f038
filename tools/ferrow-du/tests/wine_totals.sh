#!/usr/bin/env bash
# tools/ferrow-du/tests/wine_totals.sh WINE_RUN EXE SCRATCH: runs ferrow-du.exe
# under Wine through WINE_RUN (script/wine-run, which retries a start that
# Wine itself failed; WINEPREFIX set by the caller) on a small tree it makes in
# SCRATCH/du-tree and checks that its apparent-size total, at 1, 2 and 16
# workers, is the sum of the sizes of the tree's files (Windows gives a
# directory no size of its own), and that of each subdirectory. A file with
# three hard links (made with ln on the host; Wine shows them as links of one
# file) counts once, under the first of its paths in name order (links\b,
# before links\b-x and links\m), and the export marks each of its paths as a
# link of a file with three. A case that fails is printed with the tool's
# status, stdout and stderr. Only runs under Wine: the binary's own tests
# (ferrow_du_test) need fork and exec.
set -uo pipefail
wine=$1 exe=$2 scratch=$3
tree=$scratch/du-tree
rm -rf "$tree"
mkdir -p "$tree/sub/deep" "$tree/other" "$tree/日本語" "$tree/links/m" "$tree/links/b" "$tree/links/b-x"
head -c 12345 /dev/zero >"$tree/top.bin"
head -c 70000 /dev/zero >"$tree/sub/one.bin"
head -c 333 /dev/zero >"$tree/sub/deep/two.bin"
head -c 9000 /dev/zero >"$tree/other/three.bin"
head -c 100 /dev/zero >"$tree/日本語/café.txt"
: >"$tree/.hidden"
head -c 50000 /dev/zero >"$tree/links/m/file"
ln "$tree/links/m/file" "$tree/links/b-x/file"
ln "$tree/links/m/file" "$tree/links/b/file"
head -c 4000 /dev/zero >"$tree/links/b/other"
root="Z:${tree//\//\\}"  # Wine's drive Z: is the host's /

failures=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
# Each file once, however many links it has.
total=$(find "$tree" -type f -printf '%i %s\n' | sort -u | awk '{ s += $2 } END { print s }')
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

# The linked file's one row is under links\b; the export lists every path,
# each marked as one of three links, and nothing else as linked.
expected_files=$(printf '%s\t%s\n' 4000 "$root\links\b\other" 50000 "$root\links\b\file" | LC_ALL=C sort)
for workers in 1 2 16; do
  rows=$(LANG=C.UTF-8 "$wine" "$exe" -j "$workers" --files-only --tsv -d 9 --apparent-size --bytes --color=never \
    "$root\links" 2>"$errors")
  status=$?
  rows=$(tr -d '\r' <<<"$rows" | awk -F '\t' '{ print $1 "\t" $NF }' | LC_ALL=C sort)
  if [ "$status" -ne 0 ] || [ "$rows" != "$expected_files" ]; then
    printf 'wine_totals: -j %s --files-only showed:\n%s\nexpected:\n%s\n  status %s\n  stderr: %s\n' \
      "$workers" "$rows" "$expected_files" "$status" "$(<"$errors")" >&2
    failures=$((failures + 1))
  fi
  export_file=$scratch/du-links.json
  LANG=C.UTF-8 "$wine" "$exe" -j "$workers" --json "Z:${export_file//\//\\}" "$root\links" >/dev/null 2>"$errors"
  status=$?
  marked=$(grep -o '{"name":"[^"]*"[^}]*}' "$export_file" 2>/dev/null | grep -c '"name":"file",.*"hlnkc":true,"nlink":3')
  unmarked=$(grep -o '{"name":"[^"]*"[^}]*}' "$export_file" 2>/dev/null | grep -c hlnkc)
  if [ "$status" -ne 0 ] || [ "$marked" -ne 3 ] || [ "$unmarked" -ne 3 ]; then
    printf 'wine_totals: -j %s --json marked %s paths as links of three (%s as links), expected 3\n  status %s\n  export: %s\n  stderr: %s\n' \
      "$workers" "$marked" "$unmarked" "$status" "$(cat "$export_file" 2>/dev/null)" "$(<"$errors")" >&2
    failures=$((failures + 1))
  fi
  rm -f "$export_file"
done
rm -rf "$tree"
[ "$failures" -eq 0 ] || exit 1
echo "wine_totals: ferrow-du.exe's totals match the tree under Wine"
