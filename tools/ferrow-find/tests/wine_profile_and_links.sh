#!/usr/bin/env bash
# tools/ferrow-find/tests/wine_profile_and_links.sh WINE_RUN EXE SCRATCH: runs
# ferrow-find.exe under Wine through WINE_RUN (script/wine-run; WINEPREFIX
# set by the caller) against a small
# tree it makes in SCRATCH/profile-tree, for what depends on the user's
# setup on Windows:
# - git's global excludes are found without HOME, which Windows does not
#   set, where git for Windows finds them: in HOMEDRIVE and HOMEPATH when
#   they name a directory, else in USERPROFILE;
# - -l shows where a link to a directory leads, which Wine gives only by
#   following it (Wine shows a host's link to a file as the file, and a
#   dangling one not at all).
# The variables are set for the tool by a Windows shell, since Wine puts its
# own USERPROFILE and HOMEPATH in place of those it is started with, and all
# of them point into the tree. Prints each case that fails, with the
# status, stdout and stderr of its run, and exits 1 if any did.
set -uo pipefail
wine=$1 exe=$2 scratch=$3
tree=$scratch/profile-tree
rm -rf "$tree"
mkdir -p "$tree/profile/.config/git" "$tree/share" "$tree/repo/.git/objects" "$tree/repo/.git/refs" "$tree/links/sub" \
  "$tree/elsewhere/deep"
printf 'ref: refs/heads/main\n' >"$tree/repo/.git/HEAD"
printf '*.c\n' >"$tree/profile/.config/git/ignore"
printf '[core]\n\texcludesFile = ~/rules\n' >"$tree/share/.gitconfig"
printf '*.txt\n' >"$tree/share/rules"
: >"$tree/repo/a.txt"
: >"$tree/repo/b.c"
ln -s sub "$tree/links/relative-link"
ln -s "$tree/elsewhere/deep" "$tree/links/absolute-link"
windows() { printf 'Z:%s' "${1//\//\\}"; }  # Wine's drive Z: is the host's /
tool=$(windows "$exe")
failures=0

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
# run "VARIABLES" OPTIONS...: runs the tool with VARIABLES ("NAME=VALUE&& ..."
# for the Windows shell) after HOME, XDG_CONFIG_HOME, HOMEDRIVE and HOMEPATH
# are cleared; leaves its status, stdout and stderr in ran_status, ran_out
# and ran_err, and its output lines, sorted and ';'-separated, in listing.
run() {
  local variables=$1
  shift
  ran_out=$(LANG=C.UTF-8 "$wine" cmd /c \
    "set HOME=&& set XDG_CONFIG_HOME=&& set HOMEDRIVE=&& set HOMEPATH=&& ${variables}${tool} $*" 2>"$errors")
  ran_status=$?
  ran_err=$(<"$errors")
  listing=$(tr -d '\r' <<<"$ran_out" | sed 's/^[^Z]*Z:/Z:/' | sed '/^$/d' | LC_ALL=C sort | paste -sd';' -)
}
expect() {  # expect WHAT EXPECTED "VARIABLES" OPTIONS...: status 0 and that listing
  local what=$1 expected=$2
  shift 2
  run "$@"
  if [ "$ran_status" -ne 0 ] || [ "$listing" != "$expected" ]; then
    printf 'wine_profile_and_links: %s: listed "%s", expected "%s"\n  status %s\n  stdout: %s\n  stderr: %s\n' \
      "$what" "$listing" "$expected" "$ran_status" "$ran_out" "$ran_err" >&2
    failures=$((failures + 1))
  fi
}

repo=$(windows "$tree/repo")
profile=$(windows "$tree/profile")
share=$(windows "$tree/share")
expect "the global excludes of USERPROFILE" "$repo\\a.txt" "set USERPROFILE=$profile&& " -t f "$repo"
expect "core.excludesFile of HOMEDRIVE and HOMEPATH before USERPROFILE" "$repo\\b.c" \
  "set USERPROFILE=$profile&& set HOMEDRIVE=Z:&& set HOMEPATH=${share#Z:}&& " -t f "$repo"
expect "USERPROFILE where HOMEDRIVE and HOMEPATH name no directory" "$repo\\a.txt" \
  "set USERPROFILE=$profile&& set HOMEDRIVE=Z:&& set HOMEPATH=${share#Z:}-missing&& " -t f "$repo"

# -l: the path and the target; the columns before them are not what this
# checks.
links=$(windows "$tree/links")
expect "-l of links to directories" \
  "$links\\absolute-link -> $(windows "$tree/elsewhere/deep");$links\\relative-link -> $links\\sub" "" -l -t l "$links"

exit $((failures > 0))
