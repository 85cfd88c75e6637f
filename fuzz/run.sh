#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and libFuzzer (ASan + UBSan) and runs each for SECONDS,
# one after the other. Everything generated lies in build/fuzz; findings land there as crash-*.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: fuzz/run.sh SECONDS" >&2
    exit 2
fi
RUN_SECONDS=$1
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build/fuzz
CXX=${CXX:-clang++-14}
mkdir -p "$OUT"

QT=$(pkg-config --cflags --libs Qt6Core)
COMMON="-std=c++20 -g -O1 -fPIC -I$ROOT/src -I$ROOT/fuzz"
SAN="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
READER="$ROOT/src/archive/ArchiveFileSystem.cpp $ROOT/src/archive/ArchivePaths.cpp $ROOT/src/archive/BackupError.cpp
        $ROOT/src/archive/DosDateTime.cpp $ROOT/src/archive/TBackupFile.cpp
        $ROOT/src/core/Cp1252.cpp $ROOT/src/core/MessageService.cpp"

echo "building in $OUT"
# shellcheck disable=SC2086
$CXX $COMMON $SAN -o "$OUT/restore_fuzz" "$ROOT/fuzz/RestoreFuzz.cpp" $READER $QT -lz
# shellcheck disable=SC2086
$CXX $COMMON $SAN -o "$OUT/name_fuzz" "$ROOT/fuzz/NameFuzz.cpp" "$ROOT/src/archive/ArchivePaths.cpp" \
    "$ROOT/src/core/Cp1252.cpp" $QT
# shellcheck disable=SC2086
$CXX $COMMON -o "$OUT/make_seeds" "$ROOT/fuzz/MakeSeeds.cpp" "$ROOT/src/archive/TBackupWriter.cpp" $READER $QT -lz

"$OUT/make_seeds" "$OUT/seed-work" "$OUT/seeds/restore" "$OUT/seeds/name"
mkdir -p "$OUT/corpus/restore" "$OUT/corpus/name"

run() {
    target=$1
    max_len=$2
    status=0
    echo "== $target for $RUN_SECONDS s"
    (cd "$OUT" && "./${target}_fuzz" -max_total_time="$RUN_SECONDS" -max_len="$max_len" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "corpus/$target" "seeds/$target") >"$OUT/$target.log" 2>&1 ||
        status=$?
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$OUT/$target.log" || true
    if [ "$status" -ne 0 ]; then
        echo "$target: finding, see $OUT/$target.log" >&2
        return 1
    fi
}

run restore 65536
run name 512
