#!/usr/bin/env bash
# Builds the fuzz harnesses with clang, libFuzzer and the address and undefined-behaviour
# sanitizers in build-fuzz/ (or $FUZZ_BUILD_DIR), and runs each for the given number of
# seconds, all at once and at low priority. Not part of the tests: run it by hand.
#   fuzz/run.sh [seconds] [harness ...]      (default: 600 seconds, every harness)
# Harnesses: preferences, version_document, text_conversion. Each starts from its seed
# corpus in fuzz/corpus/<harness> and keeps what it finds new in build-fuzz/corpus/<harness>.
# An input that crashes, trips a sanitizer, takes over 5 s or 1 GB is written to
# build-fuzz/findings/<harness>/ and the script exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-600}
shift || true
HARNESSES=("$@")
[ ${#HARNESSES[@]} -gt 0 ] || HARNESSES=(preferences version_document text_conversion)
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
# libFuzzer comes with clang's runtime libraries.
missing=()
for p in clang-14 libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] || apt-get install -y --no-install-recommends "${missing[@]}"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTQ_FUZZ=ON >/dev/null
targets=()
for h in "${HARNESSES[@]}"; do
    targets+=(--target "fuzz_$h")
done
cmake --build "$BUILD" "${targets[@]}"
pids=()
for h in "${HARNESSES[@]}"; do
    mkdir -p "$BUILD/corpus/$h" "$BUILD/findings/$h"
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        nice "$BUILD/bin/fuzz_$h" -max_total_time="$SECONDS_EACH" -timeout=5 -rss_limit_mb=1024 \
        -max_len=16384 -artifact_prefix="$BUILD/findings/$h/" "$BUILD/corpus/$h" "fuzz/corpus/$h" \
        >"$BUILD/$h.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!HARNESSES[@]}"; do
    h=${HARNESSES[$i]}
    if wait "${pids[$i]}"; then
        echo "$h: no finding in ${SECONDS_EACH} s; $(grep -E '^Done [0-9]+ runs' "$BUILD/$h.log" || tail -n 1 "$BUILD/$h.log")"
    else
        echo "$h: FINDING, see $BUILD/$h.log and $BUILD/findings/$h/"
        status=1
    fi
done
exit $status
