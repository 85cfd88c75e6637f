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
