#!/usr/bin/env bash
# Runs every hostile-input case of bench_hostile in a process of its own, under
# /usr/bin/time -v for the peak memory the kernel saw, in a temporary folder that is
# removed afterwards (the installer cases write 3 GB there).
#   bench/update/run.sh [case ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
CASES=("$@")
[ ${#CASES[@]} -gt 0 ] || CASES=(doc-endless doc-notes-200mb doc-wide-256kb doc-nested-100k doc-nested-200k
    doc-notes-line-256kb doc-notes-words-256kb doc-entity-754kb doc-entity-notes-4kb doc-entity-notes-7kb
    doc-endless-headers doc-redirect-invalid doc-folded doc-two-lengths doc-https-proxy doc-no-proxy
    quit-during-check installer-3g installer-cancel installer-endless-headers installer-stalled
    installer-flood installer-trickle installer-endless
    prefs-40k prefs-100k prefs-entity-52kb prefs-entity-754kb
    doc-attributes-20k doc-attributes-50k doc-attlist-204kb doc-attlist-300kb doc-attlists-241kb
    prefs-attributes-50k prefs-attributes-100k prefs-attlist-80kb
    save-100k-lists save-nested-510
    notes-marks notes-marks-mixed notes-marks-joiners notes-joined notes-jamo notes-word)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target bench_hostile >/dev/null
export QT_QPA_PLATFORM=offscreen
for c in "${CASES[@]}"; do
    work=$(mktemp -d /tmp/tq-hostile.XXXXXX)
    /usr/bin/time -v "$BUILD_DIR/bin/bench_hostile" "$c" "$work" 2>"$work.time" | grep -v '^QStandardPaths' || true
    grep -E 'Maximum resident|Elapsed \(wall' "$work.time" | sed 's/^\s*/    /'
    rm -rf "$work" "$work.time"
done
