# Shared by the stages: run_suite NAME BUILD_DIR [CMAKE OPTIONS...] builds
# BUILD_DIR with the options and runs its whole CTest suite.
run_suite() {
  local dir=$2
  shift 2
  script/build "$dir" "$@"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
}

# quietly COMMAND...: runs the command with its output kept aside; when it
# fails, prints what it wrote to stdout and stderr and its exit status, and
# returns that status.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "failed with status $status: $*" >&2
    cat "$log" >&2
  fi
  rm -f "$log"
  return "$status"
}
