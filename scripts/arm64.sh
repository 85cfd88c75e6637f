# SPDX-License-Identifier: GPL-3.0-or-later
# What the arm64 scripts share (scripts/cross-arm64, scripts/test-arm64, scripts/package).
# Sourced; expects common.sh before it.

ARM64_PACKAGES=(crossbuild-essential-arm64 qemu-user-static
                qt6-base-dev:arm64 libsqlite3-dev:arm64 zlib1g-dev:arm64 libsodium-dev:arm64
                libmicrohttpd-dev:arm64 libgtest-dev:arm64 libphonenumber-dev:arm64 libicu-dev:arm64)

# The amd64 packages of the native build (Qt's code generators among them) and the arm64 ones.
# An arm64 library must have the version of its amd64 twin, so apt may update those as well.
install_arm64_packages() {
    install_packages
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        local sudo=()
        [ "$(id -u)" -ne 0 ] && sudo=(sudo)
        "${sudo[@]}" dpkg --add-architecture arm64
        "${sudo[@]}" apt-get update -qq
    fi
    apt_install "${ARM64_PACKAGES[@]}"
}

# Runs an arm64 program under the emulator with the multiarch loader and libraries, as the build
# does (cmake/arm64-linux-gnu.cmake says why not the cross toolchain's).
run_arm64() {
    qemu-aarch64-static -L / "$@"
}

# in_arm64_namespace COMMAND...: runs COMMAND where every arm64 program starts under the
# emulator, also those an arm64 program starts itself (kalvento-cli its helpers, the tests the
# programs they check). That takes a binfmt_misc entry; it is made in a user and mount
# namespace of its own (Linux 6.7 and later), so the machine's own entries stay untouched.
# Without COMMAND: whether this kernel allows it.
in_arm64_namespace() {
    local qemu
    qemu=$(command -v qemu-aarch64-static) || { echo "FEHLER: qemu-aarch64-static fehlt" >&2; return 1; }
    # The ELF header of an arm64 executable (64-bit, little-endian, machine 183), as the
    # emulator's own packaging registers it.
    local magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
    local mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    [ $# -gt 0 ] || set -- true
    unshare --user --map-root-user --mount bash -c '
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc &&
            printf "%s" ":kalvento-aarch64:M::$1:$2:$3:F" >/proc/sys/fs/binfmt_misc/register || exit 1
        shift 3
        exec "$@"' bash "$magic" "$mask" "$qemu" "$@"
}

# Whether in_arm64_namespace works here; else says which check is left out and why.
arm64_namespace_or_skip() {
    in_arm64_namespace 2>/dev/null && return 0
    echo "ÜBERSPRUNGEN: $1: dieser Kernel erlaubt kein binfmt_misc in einem eigenen Benutzer-" \
         "Namensraum (Linux 6.7 und neuer), ohne das startet ein arm64-Programm unter dem Emulator" \
         "kein weiteres"
    return 1
}

# run_arm64_tests BUILD: ctest of the arm64 build, every test under the emulator. The build has
# left out the tests that start programs of the build (Debian 12's qemu-user refuses the clone()
# flags with which Qt's QProcess starts a process: CLONE_VM|CLONE_VFORK|CLONE_PIDFD, EINVAL) and
# the window tests; the line below names them on every run.
run_arm64_tests() {
    echo "ÜBERSPRUNGEN: $(cat "$1/left-out-tests.txt"): nicht für arm64 gebaut (unter qemu-user startet" \
         "QProcess keine Programme; die Fenstertests für die Zeit der CI)"
    nice -n 10 ctest --test-dir "$1" --output-on-failure -j2
}

# The questions of the answer comparison: every target, short to long calls, night, day and
# evening, every kind of day, and the options that filter.
ANSWER_QUESTIONS=()
for target in 0 1 2; do
    for duration in 0 2 5; do
        for hour in 3 9 20; do
            for day in 0 1 2; do
                ANSWER_QUESTIONS+=("--target $target --duration $duration --hour $hour --day $day")
            done
        done
    done
done
ANSWER_QUESTIONS+=("--target 0 --duration 1 --hour 10 --day 0 --area-code 030"
                   "--target 0 --duration 1 --hour 10 --day 0 --area-code 0331"
                   "--target 1 --duration 3 --hour 14 --day 0 --exclude-0190"
                   "--target -1 --duration 1 --hour 20 --day 0"
                   "--target 1 --duration -1 --hour -1 --day -1")
# On the large set every answer lists a thousand copies of the demo's rows (some 12 MB of JSON):
# a few questions suffice there.
LARGE_QUESTIONS=("--target 1 --duration 1 --hour 20 --day 0"
                 "--target 0 --duration 5 --hour 9 --day 2"
                 "--target 2 --duration 0 --hour 3 --day 1"
                 "--target 0 --duration 1 --hour 10 --day 0 --area-code 030")

# answer_all BIN DATA CACHE QUESTIONS [EMULATOR...]: the JSON answers of BIN's kalvento-cli to
# the questions of the array named QUESTIONS on the tables in DATA, each after a line naming it.
# The data helper answers the first question from the tables and keeps the prepared copy in
# CACHE; kalvento-cli answers the others from it, as it does after the first query of a data set.
answer_all() {
    local bin="$1" data="$2" cache="$3"
    local -n questions="$4"
    shift 4
    local program="$bin/kalvento-cli-data" q
    for q in "${questions[@]}"; do
        echo "# $q"
        # shellcheck disable=SC2086 # the question is a list of words
        XDG_CACHE_HOME="$cache" "$@" "$program" query --data "$data" --today 2026-12-14 --json $q ||
            fail "kalvento-cli query $q ($bin)"
        program="$bin/kalvento-cli"
    done
}

# compare_answers AMD64_BIN ARM64_BIN: both builds answer the questions on the demo tables and on
# a set 1000 times their size, and print the demo's round-the-clock table; everything must agree
# byte for byte (the table as the text of its PDF page but for the time of printing; the PDF files
# themselves differ, as they carry the time they were written). The arm64 kalvento-cli also answers from
# the prepared copy the amd64 one stored, which must be readable on either processor.
compare_answers() (
    local amd="$1" arm="$2" work set
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/demo/data"
    cp -r "$amd/data/de" "$work/demo/data/"
    "$amd/kalvento-large-set" "$work/demo/data/de" "$work/large/data/de" ||
        fail "kalvento-large-set"
    local -A asked=([demo]=ANSWER_QUESTIONS [large]=LARGE_QUESTIONS)
    for set in demo large; do
        local -n questions="${asked[$set]}"
        answer_all "$amd" "$work/$set/data/de" "$work/cache-amd64" "${asked[$set]}" >"$work/$set-amd64.txt"
        answer_all "$arm" "$work/$set/data/de" "$work/cache-arm64" "${asked[$set]}" run_arm64 >"$work/$set-arm64.txt"
        cmp "$work/$set-amd64.txt" "$work/$set-arm64.txt" ||
            { diff "$work/$set-amd64.txt" "$work/$set-arm64.txt" | head -40 >&2
              fail "die Antworten auf $set weichen ab"; }
        # shellcheck disable=SC2086
        XDG_CACHE_HOME="$work/cache-amd64" run_arm64 "$arm/kalvento-cli" query --data "$work/$set/data/de" \
            --today 2026-12-14 --json ${questions[0]} >"$work/$set-cross.txt" ||
            fail "arm64 kalvento-cli auf der amd64-Kopie ($set)"
        sed -n '2,/^# /p' "$work/$set-amd64.txt" | sed '$d' | cmp - "$work/$set-cross.txt" ||
            fail "arm64 liest die amd64-Kopie von $set anders"
        echo "$set: ${#questions[@]} Antworten gleich ($(wc -c <"$work/$set-amd64.txt") Bytes)"
    done

    local arch runner
    for arch in amd64 arm64; do
        runner=()
        [ "$arch" = arm64 ] && runner=(run_arm64)
        mkdir -p "$work/home-$arch/data"
        cp -r "$amd/data/de" "$work/home-$arch/data/"
        local bin="$amd"
        [ "$arch" = arm64 ] && bin="$arm"
        QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config-$arch" "${runner[@]}" "$bin/kalvento-cli-gui" report \
            --home "$work/home-$arch" --today 2026-12-14 --pdf "$work/table-$arch.pdf" ||
            fail "kalvento-cli report ($arch)"
        # The head of the page shows the clock's time of printing, the only text that may differ.
        pdftotext -layout "$work/table-$arch.pdf" - |
            sed -E 's/[0-9]{2}\.[0-9]{2}\.[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/TT.MM.JJ hh:mm:ss/g' >"$work/table-$arch.txt"
    done
    cmp "$work/table-amd64.txt" "$work/table-arm64.txt" ||
        { diff "$work/table-amd64.txt" "$work/table-arm64.txt" | head -40 >&2
          fail "der Text der Rund-um-die-Uhr-Tabelle weicht ab"; }
    if cmp -s "$work/table-amd64.pdf" "$work/table-arm64.pdf"; then
        echo "report: Seitentext und PDF-Datei gleich"
    else
        echo "report: Seitentext gleich ($(wc -l <"$work/table-amd64.txt") Zeilen); die PDF-Dateien unterscheiden sich"
    fi
)

# check_arm64_tree ROOT PREFIX: the unpacked programs (ROOT/PREFIX, the package's prefix below the
# unpacked tree) are arm64 files, and the checks of an installed
# tree (check_tree: units, desktop entry, metainfo, manual pages, queries, network module) pass on
# them with every arm64 program started under the emulator, also those another one starts, in a
# namespace of its own. Where the kernel allows none, only what runs without it, and a line says
# so: the data helper answers a query from the unpacked demo data, and kalvento-cli answers it
# from the prepared copy the helper stored. A subshell for its EXIT trap, as compare_answers.
check_arm64_tree() (
    local root="$1" prefix="$1$2" work f
    for f in bin/kalvento bin/kalvento-cli libexec/kalvento/kalvento-cli-data libexec/kalvento/kalvento-cli-gui \
             "${INSTALL_LIBDIR:?}/kalvento/libkalvento-net.so" "${INSTALL_LIBDIR:?}/kalvento/libkalvento-numbers.so" \
             "${INSTALL_LIBDIR:?}/kalvento/libkalvento-places.so"; do
        file -b "$prefix/$f" | grep -q "ARM aarch64" || fail "$f ist kein arm64-Programm: $(file -b "$prefix/$f")"
    done
    if arm64_namespace_or_skip "die Prüfungen des installierten Baums bis auf eine Anfrage"; then
        # shellcheck disable=SC2016 # expanded by the shell in the namespace
        in_arm64_namespace bash -c 'source "$1/scripts/common.sh" && source "$1/scripts/install-checks.sh" &&
            INSTALL_LIBDIR="$2" && check_tree "$3" "$4"' bash "$ROOT" "$INSTALL_LIBDIR" "$root" "$2" ||
            fail "die Prüfungen des installierten arm64-Baums"
        return 0
    fi
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    local query=(query --target 1 --duration 0 --hour 20 --day 0 --today 2026-12-14 --data "$prefix/share/kalvento/data/de")
    XDG_CACHE_HOME="$work/cache" run_arm64 "$prefix/libexec/kalvento/kalvento-cli-data" "${query[@]}" >"$work/helper.txt" ||
        fail "kalvento-cli-data query unter Emulation"
    grep -q "Deutsche Telekom" "$work/helper.txt" || fail "die Antwort nennt keine Tarife: $(cat "$work/helper.txt")"
    XDG_CACHE_HOME="$work/cache" run_arm64 "$prefix/bin/kalvento-cli" "${query[@]}" >"$work/cli.txt" ||
        fail "kalvento-cli query unter Emulation"
    cmp -s "$work/helper.txt" "$work/cli.txt" || fail "kalvento-cli und sein Hilfsprogramm antworten verschieden"
)
