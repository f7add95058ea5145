#!/usr/bin/env bash
# Measures the migration on the real window path against a bare loop over the same driver,
# from PostgreSQL and from a SQLite ODBC source, with rows per second and peak memory.
#   bench/migration/run.sh [rows ...]     (default: 1000000 5000000)
# Builds into build-bench (Release: the product and the bare loop alike), starts the
# throwaway test servers and stops them on exit. The machines are shared, so each
# measurement runs ROUNDS times (default 3), interleaved with the others, and the summary
# compares the fastest round of each.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROWS=("$@")
[ ${#ROWS[@]} -gt 0 ] || ROWS=(1000000 5000000)
ROUNDS=${ROUNDS:-3}
BUILD_DIR=${BUILD_DIR:-build-bench}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target bench_migrate >/dev/null
BIN=$BUILD_DIR/bin/bench_migrate

source scripts/servers.sh
TQ_BENCH_DIR=$(mktemp -d /tmp/tq-bench.XXXXXX)
export TQ_BENCH_DIR QT_QPA_PLATFORM=offscreen
trap 'stop_servers; rm -rf "$TQ_BENCH_DIR"' EXIT
start_servers

for rows in "${ROWS[@]}"; do
    echo "== $rows rows (int, double, varchar(30), timestamp, text with 10% NULL)"
    for src in pg sqlite; do
        "$BIN" generate "$src" "$rows" 2>/dev/null
        log=$TQ_BENCH_DIR/results.txt
        : >"$log"
        for _ in $(seq "$ROUNDS"); do
            for mode in "bare $src" "window $src 0" "window $src 1"; do
                # shellcheck disable=SC2086
                "$BIN" $mode 2> >(grep -v -e XDG_RUNTIME_DIR -e propagateSizeHints >&2) | tee -a "$log"
            done
        done
        # Fastest round per mode; a run that did not copy every row spoils its mode.
        awk -v rows="$rows" '
            { for (i = 3; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
              m = $1
              if (v["rows"] != rows) bad[m] = 1
              if (!(m in best) || v["seconds"] < best[m]) best[m] = v["seconds"]
              if (v["peakMB"] > peak[m]) peak[m] = v["peakMB"] }
            END {
              printf "-- %s, fastest of each:\n", $2
              for (m in best) {
                printf "   %-13s %7.2f s %9.0f rows/s  peak %6.1f MB", m, best[m], rows / best[m], peak[m]
                if (m != "bare") printf "  %5.0f%% of bare", 100 * best["bare"] / best[m]
                if (m in bad) printf "  (ROWS MISSING)"
                printf "\n"
              } }' "$log"
        if [ "$src" = pg ]; then
            echo "   (not like for like: the bare loop reads text as SQL_C_CHAR, which psqlODBC passes"
            echo "    through the process locale; the window reads it as SQL_C_WCHAR, whatever the locale)"
        fi
    done
done
