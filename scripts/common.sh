# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/run and scripts/test: installs what a fresh Debian 12 lacks, configures and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libsqlite3-dev zlib1g-dev libsodium-dev
          libgtest-dev libbenchmark-dev fonts-dejavu-core fonts-liberation qt6-translations-l10n
          ca-certificates tzdata xvfb xauth poppler-utils sqlite3 libmicrohttpd-dev wrk python3
          libphonenumber-dev libicu-dev
          desktop-file-utils xdg-utils appstream man-db file dpkg-dev systemd curl
          python3-pyatspi at-spi2-core dbus ccache clang-format clang-14 libclang-rt-14-dev)

# installed PACKAGE: whether dpkg has PACKAGE installed.
installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# apt_install PACKAGE...: installs those of the packages that are missing; fails when apt fails.
apt_install() {
    local missing=() p sudo=()
    for p in "$@"; do
        installed "$p" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq || return 1
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        --no-install-recommends "${missing[@]}"
}

install_packages() {
    apt_install "${PACKAGES[@]}"
}

# The telephone system of scripts/check-telephony: Kamailio with its HTTP client module and SIPp.
# Installed on their own, as the check skips without them where they cannot be had.
TELEPHONY_PACKAGES=(kamailio kamailio-utils-modules sip-tester)

# Installs TELEPHONY_PACKAGES where missing; fails only when that does not work. Kamailio installed
# here is left disabled: the check runs its own instance, and Debian's default configuration
# would otherwise listen on port 5060 of every interface.
install_telephony_packages() {
    local had_kamailio=yes sudo=()
    installed kamailio || had_kamailio=no
    apt_install "${TELEPHONY_PACKAGES[@]}" || return 1
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    if [ "$had_kamailio" = no ] && [ -d /run/systemd/system ]; then
        "${sudo[@]}" systemctl disable --now kamailio.service >/dev/null 2>&1 || true
    fi
}

# The browser test of the lookup service's web page (scripts/check-browser): headless Chromium driven
# through its WebDriver from Python; npm fetches axe-core (tests/serve/browser/package-lock.json).
BROWSER_PACKAGES=(chromium chromium-driver python3-selenium)

# Installs BROWSER_PACKAGES, and npm where no npm is at hand (a Node.js of another origin brings
# its own); fails only when that does not work.
install_browser_packages() {
    apt_install "${BROWSER_PACKAGES[@]}" || return 1
    command -v npm >/dev/null || apt_install npm
}

# step NAME COMMAND...: runs the command and says how long it took, so a slow step shows.
step() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "== $name: $((SECONDS - start)) s" >&2
}

# configure_and_build PRESET [TARGET...]
configure_and_build() {
    local preset="$1"; shift
    cmake --preset "$preset" -S "$ROOT" >/dev/null
    cmake --build --preset "$preset" "$@"
}
