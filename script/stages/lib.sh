# Shared by the stages: run_suite NAME BUILD_DIR [CMAKE OPTIONS...] builds
# BUILD_DIR with the options and runs its whole CTest suite.
run_suite() {
  local dir=$2
  shift 2
  script/build "$dir" "$@"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
}

# quietly COMMAND...: runs the command with its output held back; if it
# fails, prints everything it wrote (stdout and stderr) and its status, and
# fails with the same status.
quietly() {
  local held status=0
  held=$(mktemp)
  "$@" >"$held" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    printf '%s: %s failed with status %d; it wrote:\n' "$(basename "$0")" "$*" "$status" >&2
    cat "$held" >&2
  fi
  rm -f "$held"
  return "$status"
}
