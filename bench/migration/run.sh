#!/usr/bin/env bash
# Measures the migration on the real window path against a bare loop over the same driver,
# from PostgreSQL and from a SQLite ODBC source, with rows per second and peak memory.
#   bench/migration/run.sh [rows ...]     (default: 1000000 5000000)
# Builds into build-bench, starts the throwaway test servers and stops them on exit.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROWS=("$@")
[ ${#ROWS[@]} -gt 0 ] || ROWS=(1000000 5000000)

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target bench_migrate >/dev/null
BIN=build-bench/bin/bench_migrate

source scripts/servers.sh
TQ_BENCH_DIR=$(mktemp -d /tmp/tq-bench.XXXXXX)
export TQ_BENCH_DIR QT_QPA_PLATFORM=offscreen
trap 'stop_servers; rm -rf "$TQ_BENCH_DIR"' EXIT
start_servers

for rows in "${ROWS[@]}"; do
    echo "== $rows rows (int, double, varchar(30), timestamp, text with 10% NULL)"
    for src in pg sqlite; do
        "$BIN" generate "$src" "$rows"
        "$BIN" bare "$src"
        "$BIN" window "$src" 0
        "$BIN" window "$src" 1
        "$BIN" bare "$src"
        "$BIN" window "$src" 0
    done
done
