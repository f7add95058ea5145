#!/usr/bin/env bash
# Measures the real window's Migrate against refcopy, the reference loop kept beside the
# repository (../shared/bench/refcopy.cpp: block fetch of 1,000 rows as text, one prepared
# insert per row, one transaction, untyped destination table), on the same source table
# (id int, amount double, name varchar(30), made timestamp, note text with 10 % NULL).
#
#   bench/mainwindow/run.sh
#
# Settings (environment):
#   SIZES           rows from PostgreSQL and SQLite     (default "1000000 5000000")
#   MARIADB_SIZES   rows from MariaDB                   (default "1000000")
#   SOURCES         which sources                       (default "pg sqlite mariadb")
#   ROUNDS_UPTO_1M  rounds for up to 1,000,000 rows     (default 7)
#   ROUNDS_ABOVE_1M rounds for more                     (default 3)
#   ROUNDS          rounds for every size (overrides both)
#   BARE            1 adds the older bare loop of bench_migrate as a further row (default 1)
#   REFCOPY_SRC     the reference loop's source         (default ../shared/bench/refcopy.cpp)
#   BUILD_DIR       where the bench and refcopy are built (default build-bench, Release)
#   JOBS            build parallelism                   (default 4)
# A quick run: SIZES=100000 MARIADB_SIZES=100000 ROUNDS=2 bench/mainwindow/run.sh
#
# Each round also runs refcopy --fetch-only, the reference loop without its inserts: the
# processor time the reading alone costs a single thread. The per-thread account after each
# table sets it against Tablequay's threads: the whole process, the event-loop thread (the
# window, the conversions, the inserts and the data file) and the reading thread(s), each
# as user + system processor seconds, the medians over the rounds (bench_migrate measures
# its threads itself, see Account there; refcopy is measured by GNU time).
#
# The machines are shared, so the runs of one table take turns within each round (each round
# starting with the next one) and every comparison is made within a round: the speed ratio of
# a run is refcopy's seconds divided by the run's seconds in the same round (above 1: faster
# than refcopy), and the table shows the median of those ratios with their range.
# Each run is a process of its own; its peak is that whole process's resident high-water mark.
# The processor time beside each (user + system, every thread) tells a run that waited on a
# busy machine from one that worked.
# refcopy times itself from connecting to closing the destination; Tablequay is timed from
# Start Migration to the end of the run, with the source already connected and listed as a
# user has it; the old bare loop from its connect to its close.
set -euo pipefail
cd "$(dirname "$0")/../.."
SIZES=${SIZES:-"1000000 5000000"}
MARIADB_SIZES=${MARIADB_SIZES:-1000000}
SOURCES=${SOURCES:-"pg sqlite mariadb"}
ROUNDS_UPTO_1M=${ROUNDS:-${ROUNDS_UPTO_1M:-7}}
ROUNDS_ABOVE_1M=${ROUNDS:-${ROUNDS_ABOVE_1M:-3}}
BARE=${BARE:-1}
REFCOPY_SRC=${REFCOPY_SRC:-../shared/bench/refcopy.cpp}
BUILD_DIR=${BUILD_DIR:-build-bench}

[ -f "$REFCOPY_SRC" ] || { echo "run.sh: $REFCOPY_SRC not found (set REFCOPY_SRC)" >&2; exit 1; }
if [ ! -x /usr/bin/time ]; then # GNU time: the peak of each whole process
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update >/dev/null
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends time >/dev/null
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target bench_migrate --parallel "${JOBS:-4}" >/dev/null
BIN=$BUILD_DIR/bin/bench_migrate
REFCOPY=$BUILD_DIR/bin/refcopy
g++ -std=c++17 -O2 "$REFCOPY_SRC" -o "$REFCOPY" -lodbc -lsqlite3

# shellcheck source=scripts/servers.sh
source scripts/servers.sh
TQ_BENCH_DIR=$(mktemp -d /tmp/tq-bench.XXXXXX)
XDG_RUNTIME_DIR=$TQ_BENCH_DIR/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export TQ_BENCH_DIR XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen
trap 'stop_servers; rm -rf "$TQ_BENCH_DIR"' EXIT
start_servers
# source rows run round seconds rows-copied peakKB cpu-seconds user system, then for
# Tablequay: event-loop user, system, reading user, system ("-" for the others)
RAW=$TQ_BENCH_DIR/rounds.txt
: >"$RAW"

name_of() {
    case $1 in
    pg) echo PostgreSQL ;;
    sqlite) echo SQLite ;;
    mariadb) echo MariaDB ;;
    esac
}

# The data source's entries from the test folder, without its password.
dsn_entries() {
    local dsn=${1#DSN=}
    awk -v s="[$dsn]" '/^\[/ { on = ($0 == s); next }
        on && NF && $0 !~ /^(Password|Description)=/ { printf "%s%s", sep, $0; sep = ", " }
        END { print "" }' "$ODBCSYSINI/odbc.ini"
}

# run LABEL SOURCE ROWS ROUND: one measured process; appends its line to $RAW and prints it.
run() {
    local label=$1 src=$2 rows=$3 round=$4 out=$TQ_BENCH_DIR/out err=$TQ_BENCH_DIR/err rc=0
    local cmd
    case $label in
    refcopy)
        rm -f "$TQ_BENCH_DIR/refcopy.sqlite"
        cmd=("$REFCOPY" "$("$BIN" connect "$src" 2>/dev/null)" bench "$TQ_BENCH_DIR/refcopy.sqlite")
        ;;
    refcopy-fetch) cmd=("$REFCOPY" --fetch-only "$("$BIN" connect "$src" 2>/dev/null)" bench) ;;
    tablequay) cmd=("$BIN" window "$src" 0) ;;
    tablequay+files) cmd=("$BIN" window "$src" 1) ;;
    bare) cmd=("$BIN" bare "$src") ;;
    esac
    /usr/bin/time -f "%M %U %S" -o "$TQ_BENCH_DIR/usage" "${cmd[@]}" >"$out" 2>"$err" || rc=$?
    grep -v -e propagateSizeHints "$err" >&2 || true
    local seconds copied cpu peak user system threads="- - - -"
    if [ "${label%-fetch}" = refcopy ]; then
        # "copied|fetched N rows  S s  R rows/s"; its whole process is the copy
        copied=$(awk '/^(copied|fetched)/ { print $2 }' "$out")
        seconds=$(awk '/^(copied|fetched)/ { print $4 }' "$out")
        read -r user system < <(tail -1 "$TQ_BENCH_DIR/usage" | awk '{ print $2, $3 }')
        cpu=$(echo "$user $system" | awk '{ print $1 + $2 }')
    else
        copied=$(sed -n 's/.* rows=\([0-9-]*\).*/\1/p' "$out")
        seconds=$(sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' "$out")
        cpu=$(sed -n 's/.* cpu=\([0-9.]*\).*/\1/p' "$out")
        user=$(sed -n 's/.* user=\([0-9.]*\).*/\1/p' "$out")
        system=$(sed -n 's/.* system=\([0-9.]*\).*/\1/p' "$out")
        [ "$label" != bare ] &&
            threads=$(sed -n 's|.* loop=\([0-9.-]*\)/\([0-9.-]*\) reading=\([0-9.-]*\)/\([0-9.-]*\).*|\1 \2 \3 \4|p' "$out")
    fi
    # A failed process or a short copy spoils the round for this run.
    if [ "$rc" -ne 0 ] || [ -z "$seconds" ]; then
        copied=-1 seconds=0 cpu=0
    fi
    peak=$(tail -1 "$TQ_BENCH_DIR/usage" | cut -d' ' -f1)
    echo "$src $rows $label $round $seconds $copied $peak $cpu ${user:--} ${system:--} ${threads:-- - - -}" >>"$RAW"
    printf '   round %d  %-16s %8.3f s  cpu %7.3f s  %8s rows  peak %6.1f MB\n' "$round" "$label" \
        "$seconds" "$cpu" "$copied" "$(echo "$peak" | awk '{ print $1 / 1024 }')" >&2
}

# The awk functions and names the tables share.
AWK_COMMON='
    function median(list,   n, i, j, t, a) {
        n = split(list, a, " ")
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) {
            t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    function range(list,   n, i, a, lo, hi) {
        n = split(list, a, " ")
        lo = hi = a[1]
        for (i = 2; i <= n; ++i) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
        return sprintf("%.2f-%.2f", lo, hi)
    }
    BEGIN {
        title["pg"] = "PostgreSQL"; title["sqlite"] = "SQLite"; title["mariadb"] = "MariaDB"
        shown["refcopy"] = "refcopy"; shown["refcopy-fetch"] = "refcopy, fetch only"
        shown["tablequay"] = "Tablequay"; shown["tablequay+files"] = "Tablequay, both files"
        shown["bare"] = "old bare loop"
        order[1] = "refcopy"; order[2] = "refcopy-fetch"; order[3] = "tablequay"
        order[4] = "tablequay+files"; order[5] = "bare"
    }
    only != "" && $1 " " $2 != only { next }
    {
        key = $1 " " $2
        if (!(key in seen)) { seen[key] = 1; keys[++nkeys] = key }
        k = key SUBSEP $3
        if ($6 != $2) { bad[k] = 1; next }
        secs[k] = secs[k] " " $5; t[k, $4] = $5; c[k, $4] = $8; cpus[k] = cpus[k] " " $8
        users[k] = users[k] " " $9; systems[k] = systems[k] " " $10
        if ($11 != "-") {
            loopu[k] = loopu[k] " " $11; loops[k] = loops[k] " " $12; loopt[k] = loopt[k] " " $11 + $12
            readu[k] = readu[k] " " $13; reads[k] = reads[k] " " $14; r[k, $4] = $13 + $14
            readt[k] = readt[k] " " $13 + $14
        }
        if ($7 > peak[k]) peak[k] = $7
        if (!(k in best) || $5 < best[k]) best[k] = $5
        rounds[key] = $4 > rounds[key] ? $4 : rounds[key]
    }
'

# The table of every source and size measured so far (or of one, given "source rows"): wall
# time, peak and processor time per run, and each run against refcopy's whole copy in the
# same round, in wall time (the goals) and in processor time (which a busy machine blurs less).
summary() {
    awk -v only="${1:-}" "$AWK_COMMON"'
        END {
            printf "%-10s %8s  %-21s %6s %9s %9s %8s %8s %6s  %-22s %s\n", "source", "rows", "run",
                "rounds", "fastest s", "median s", "rows/s", "peak MB", "cpu s",
                "speed ratio: median", "cpu ratio: median"
            for (i = 1; i <= nkeys; ++i) {
                split(keys[i], kr, " ")
                for (o = 1; o <= 5; ++o) {
                    run = order[o]; k = keys[i] SUBSEP run
                    if (!(k in secs) && !(k in bad)) continue
                    line = sprintf("%-10s %8d  %-21s", title[kr[1]], kr[2], shown[run])
                    if (!(k in secs)) { print line "  every round failed or copied too few rows"; continue }
                    n = split(substr(secs[k], 2), dummy, " ")
                    med = median(substr(secs[k], 2))
                    ratios = ""; cratios = ""
                    for (rd = 1; rd <= rounds[keys[i]]; ++rd) {
                        a = t[keys[i] SUBSEP "refcopy", rd]; b = t[k, rd]
                        if (a != "" && b != "" && b > 0) ratios = ratios " " a / b
                        a = c[keys[i] SUBSEP "refcopy", rd]; b = c[k, rd]
                        if (a != "" && b != "" && b > 0) cratios = cratios " " a / b
                    }
                    line = line sprintf(" %6d %9.2f %9.2f %8.0f %8.1f %6.2f", n, best[k], med,
                                        kr[2] / med, peak[k] / 1024, median(substr(cpus[k], 2)))
                    if (run != "refcopy" && run != "refcopy-fetch" && ratios != "")
                        line = line sprintf("  %-22s %s",
                            sprintf("%.2f (%s)", median(substr(ratios, 2)), range(substr(ratios, 2))),
                            cratios == "" ? "" : sprintf("%.2f (%s)", median(substr(cratios, 2)),
                                                         range(substr(cratios, 2))))
                    if (k in bad) line = line "  (a round failed or copied too few rows)"
                    print line
                }
            }
        }' "$RAW"
}

# Where the processor time of one source and size went, thread by thread (see the top).
account() {
    awk -v only="$1" "$AWK_COMMON"'
        function row(run, part, u, s, tot) {
            if (u == "") return
            printf "%-22s %-18s %7.3f %7.3f %7.3f\n", shown[run], part, median(substr(u, 2)),
                median(substr(s, 2)), median(substr(tot, 2))
        }
        END {
            key = keys[1]
            printf "per-thread account: processor seconds, medians over the rounds (total: of the sums)\n"
            printf "%-22s %-18s %7s %7s %7s\n", "run", "part", "user", "system", "total"
            for (o = 1; o <= 4; ++o) {
                run = order[o]; k = key SUBSEP run
                row(run, "whole process", users[k], systems[k], cpus[k])
                row(run, "event-loop thread", loopu[k], loops[k], loopt[k])
                row(run, "reading thread", readu[k], reads[k], readt[k])
            }
            for (o = 3; o <= 4; ++o) {
                k = key SUBSEP order[o]; ratios = ""
                for (rd = 1; rd <= rounds[key]; ++rd) {
                    a = r[k, rd]; b = c[key SUBSEP "refcopy-fetch", rd]
                    if (a != "" && b != "" && b > 0) ratios = ratios " " a / b
                }
                if (ratios != "")
                    printf "%s: reading thread ÷ refcopy, fetch only (same round): %.2f (%s)\n",
                        shown[order[o]], median(substr(ratios, 2)), range(substr(ratios, 2))
            }
        }' "$RAW"
}

echo "Tablequay ÷ refcopy, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src bench || echo ' with changes')"
echo "machine: $(nproc) cores, load average at start $(cut -d' ' -f1-3 /proc/loadavg)"
echo "drivers: $(dpkg-query -W -f='${Package} ${Version}, ' odbc-postgresql odbc-mariadb libsqliteodbc libsqlite3-0 unixodbc 2>/dev/null | sed 's/, $//')"
echo "rows/s from the median; peak: the whole process; cpu s: median processor time (user + system,"
echo "every thread) over the timed span; speed ratio: refcopy's seconds ÷ the run's seconds in the"
echo "same round, median over the rounds (lowest-highest); cpu ratio: the same in processor seconds;"
echo "above 1 = faster (cheaper) than refcopy"

for src in $SOURCES; do
    sizes=$SIZES
    [ "$src" = mariadb ] && sizes=$MARIADB_SIZES
    for rows in $sizes; do
        rounds=$ROUNDS_UPTO_1M
        [ "$rows" -gt 1000000 ] && rounds=$ROUNDS_ABOVE_1M
        "$BIN" generate "$src" "$rows"
        runs=(refcopy refcopy-fetch tablequay tablequay+files)
        [ "$BARE" = 1 ] && runs+=(bare)
        echo
        echo "== $(name_of "$src"), $rows rows, $rounds rounds"
        "$BIN" settings "$src" | sed 's/^/   /'
        [ "$src" != sqlite ] && echo "   data source $(dsn_entries "$("$BIN" connect "$src" | cut -d';' -f1)")"
        for round in $(seq "$rounds"); do
            for i in $(seq 0 $((${#runs[@]} - 1))); do
                run "${runs[$(((round - 1 + i) % ${#runs[@]}))]}" "$src" "$rows" "$round"
            done
        done
        summary "$src $rows" | sed 's/^/   /'
        echo
        account "$src $rows" | sed 's/^/   /'
    done
done

echo
echo "== all ($(date -u '+%H:%M UTC'), load average at end $(cut -d' ' -f1-3 /proc/loadavg))"
summary
