# SPDX-License-Identifier: GPL-3.0-or-later
# What the arm64 scripts share (scripts/cross-arm64, scripts/test-arm64, scripts/package --arm64).
# Sourced; expects common.sh before it.

ARM64_PACKAGES=(crossbuild-essential-arm64 qemu-user-static
                qt6-base-dev:arm64 libsqlite3-dev:arm64 zlib1g-dev:arm64 libsodium-dev:arm64
                libmicrohttpd-dev:arm64 libgtest-dev:arm64)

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
    install_packages "${ARM64_PACKAGES[@]}"
}

# Runs an arm64 program under the emulator; the arm64 libraries lie where the arm64 loader looks
# (multiarch), the cross toolchain's C library is the fallback.
run_arm64() {
    qemu-aarch64-static -L /usr/aarch64-linux-gnu "$@"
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

# Whether in_arm64_namespace works here; else says which checks are left out and why.
arm64_namespace_or_skip() {
    in_arm64_namespace 2>/dev/null && return 0
    echo "ÜBERSPRUNGEN: $1: dieser Kernel erlaubt kein binfmt_misc in einem eigenen Benutzer-" \
         "Namensraum (Linux 6.7 und neuer), ohne das startet ein arm64-Programm unter dem Emulator" \
         "kein weiteres"
    return 1
}

# run_arm64_tests BUILD: ctest of the arm64 build, every test under the emulator. Where no
# namespace of its own can be made, the tests that start other programs of the build cannot run
# and are left out, with a line that says so.
run_arm64_tests() {
    local build="$1"
    if arm64_namespace_or_skip "die Tests mit dem Label starts-programs"; then
        in_arm64_namespace nice -n 10 ctest --test-dir "$build" --output-on-failure -j2
    else
        nice -n 10 ctest --test-dir "$build" --output-on-failure -j2 -LE starts-programs
    fi
}
