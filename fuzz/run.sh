#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, ASan + UBSan) and runs each for
# SECONDS, JOBS at a time (default 1), on the seeds make_seeds writes from the project's data and
# the corpus kept from earlier runs. Everything generated lies in build/fuzz; a finding lands there
# as crash-* (or leak-*, timeout-*) and fails the run. TARGETS (blank-separated) runs only those.
# FUZZ_SEED fixes libFuzzer's random seed (default 1, so a short run in the tests walks the same
# inputs every time and a longer run here has gone over them first; 0: a new seed each run).
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: fuzz/run.sh SECONDS [JOBS]" >&2
    exit 2
fi
RUN_SECONDS=$1
JOBS=${2:-1}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build/fuzz

cmake --preset fuzz -S "$ROOT" >/dev/null
cmake --build --preset fuzz --target kalvento_fuzz
rm -rf "$OUT/seeds"
"$OUT/bin/make_seeds" "$OUT/seeds"

# Target and the largest input it is given.
ALL="restore:65536 name:512 page_salvage:65536 csv_import:16384 scrambled:8192 ini:8192
     update_info_signed:16384 update_info_plain:8192 prepared:65536 lookup:512 number:256"

run() {
    target=${1%%:*}
    max_len=${1#*:}
    mkdir -p "$OUT/corpus/$target"
    status=0
    # The targets that write files (CSV import, settings, cache) write them into TMPDIR: memory
    # where there is, as the disk's syncs would set the pace. A unit may take long on a busy machine.
    (cd "$OUT" && TMPDIR="$FUZZ_TMP" ASAN_OPTIONS=detect_leaks=1 "./bin/${target}_fuzz" \
        -max_total_time="$RUN_SECONDS" -seed="${FUZZ_SEED:-1}" -max_len="$max_len" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
        "corpus/$target" "seeds/$target") >"$OUT/$target.log" 2>&1 || status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$OUT/$target.log")
    if [ "$status" -ne 0 ]; then
        echo "$target: FUND nach ${execs:-?} Läufen, siehe $OUT/$target.log" >&2
        return 1
    fi
    echo "$target: ${execs:-?} Läufe in $RUN_SECONDS s, kein Fund"
}

FUZZ_TMP=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && FUZZ_TMP=/dev/shm
failed=0
pids=""
for entry in $ALL; do
    case " ${TARGETS:-${entry%%:*}} " in *" ${entry%%:*} "*) ;; *) continue ;; esac
    run "$entry" &
    pids="$pids $!"
    # At most JOBS at a time: wait for the oldest before starting another.
    set -- $pids
    if [ $# -ge "$JOBS" ]; then
        wait "$1" || failed=1
        shift
        pids="$*"
    fi
done
for pid in $pids; do
    wait "$pid" || failed=1
done
exit $failed
