# Shared by the stages: run_suite NAME BUILD_DIR [CMAKE OPTIONS...] builds
# BUILD_DIR with the options and runs its whole CTest suite.
run_suite() {
  local dir=$2
  shift 2
  script/build "$dir" "$@"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
}
