#!/usr/bin/env bash
# Installs everything, builds, starts the throwaway test servers on 127.0.0.1 and runs
# every test; then runs the database and copy tests (label "sanitize") again in a build
# with the address and undefined-behaviour sanitizers, so that a driver writing past a
# bound buffer fails the run, and the data-copy tests (label "threads") in a build with the
# thread sanitizer, for the copy's reading thread. The tests run with no locale named. The
# servers stop when this script ends, also when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
bash scripts/build.sh
SANITIZE_DIR=${SANITIZE_DIR:-build-sanitize}
cmake -S . -B "$SANITIZE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTQ_SANITIZE=ON >/dev/null
sanitized=$(ctest --test-dir "$SANITIZE_DIR" -N -L sanitize | sed -n 's/^ *Test *#[0-9]*: //p')
# shellcheck disable=SC2086
cmake --build "$SANITIZE_DIR" --target $sanitized
THREADS_DIR=${THREADS_DIR:-build-threads}
cmake -S . -B "$THREADS_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
threaded=$(ctest --test-dir "$THREADS_DIR" -N -L threads | sed -n 's/^ *Test *#[0-9]*: //p')
# shellcheck disable=SC2086
cmake --build "$THREADS_DIR" --target $threaded
# The tests run as on a fresh system, a container or a service: with no locale named, so
# that nothing passes only because the developer's locale is UTF-8.
unset LANG LC_ALL LC_CTYPE LANGUAGE
source scripts/servers.sh
trap stop_servers EXIT
start_servers
ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)" "$@"
# Leaks inside the ODBC drivers are theirs; every other finding ends the run.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$SANITIZE_DIR" -L sanitize --output-on-failure --no-tests=error -j "$(nproc)" "$@"
TSAN_OPTIONS=halt_on_error=1 \
    ctest --test-dir "$THREADS_DIR" -L threads --output-on-failure --no-tests=error "$@"
