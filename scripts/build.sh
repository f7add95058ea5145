#!/usr/bin/env bash
# Builds into build/ (or $BUILD_DIR): the whole project, or only the targets named in
# $TQ_BUILD_TARGETS (space-separated). The build is configured when it has not been yet, or
# when configure options are given as arguments; afterwards the build itself re-runs CMake
# whenever a CMakeLists.txt changed, so a build with nothing changed does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ $# -gt 0 ] || [ -n "${BUILD_TYPE:-}" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@"
fi
targets=()
for t in ${TQ_BUILD_TARGETS:-}; do
    targets+=(--target "$t")
done
cmake --build "$BUILD_DIR" "${targets[@]}"
