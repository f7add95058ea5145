#!/usr/bin/env bash
# Builds and runs the stream benchmark against a throwaway PostgreSQL (scripts/servers.sh)
# and a SQLite ODBC source, in a temporary folder that is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target bench_stream >/dev/null
source scripts/servers.sh
work=$(mktemp -d /tmp/tq-bench.XXXXXX)
trap 'stop_servers; rm -rf "$work"' EXIT
start_servers
"$BUILD_DIR/bin/bench_stream" "$work" "$TQ_TEST_PG_CONN"
