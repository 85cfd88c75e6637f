# SPDX-License-Identifier: GPL-3.0-or-later
# Checks of an installed tree, shared by scripts/check-install (cmake --install into an empty
# prefix) and scripts/package (the .deb unpacked). Sourced; expects common.sh before it.

readonly APP_ID="de.kalvento.Kalvento"
readonly ICON_SIZES=(16 22 24 32 48 64 128 256)

# The build's library directory below the prefix (lib, or lib/<triplet> for the prefix /usr), from
# the cache of the build directory given; sets INSTALL_LIBDIR.
read_install_libdir() {
    INSTALL_LIBDIR=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$1/CMakeCache.txt")
    [ -n "$INSTALL_LIBDIR" ] || fail "$1/CMakeCache.txt nennt kein CMAKE_INSTALL_LIBDIR"
}

# The files an installation consists of, relative to the prefix, sorted.
expected_files() {
    {
        echo bin/kalvento
        echo bin/kalvento-cli
        echo libexec/kalvento/kalvento-cli-data
        echo libexec/kalvento/kalvento-cli-gui
        echo "${INSTALL_LIBDIR:?}/kalvento/libkalvento-net.so"
        for f in Anbieter.DAT Tarife.DAT Tarifedt.DAT areacode.dat db.ini; do
            echo "share/kalvento/data/de/$f"
        done
        echo "share/applications/$APP_ID.desktop"
        echo "share/metainfo/$APP_ID.metainfo.xml"
        for s in "${ICON_SIZES[@]}"; do
            echo "share/icons/hicolor/${s}x${s}/apps/$APP_ID.png"
        done
        echo "share/icons/hicolor/scalable/apps/$APP_ID.svg"
        echo share/man/man1/kalvento.1.gz
        echo share/man/man1/kalvento-cli.1.gz
        echo share/doc/kalvento/LICENSE
        for u in kalvento-serve.socket kalvento-serve.service kalvento-update.service kalvento-update.timer; do
            echo "lib/systemd/system/$u"
        done
        echo share/doc/kalvento/README.md
        echo share/doc/kalvento/query-json.md
        echo share/doc/kalvento/data-format.md
        echo share/doc/kalvento/examples/kamailio.cfg
    } | LC_ALL=C sort
}

fail() {
    echo "FEHLER: $*" >&2
    exit 1
}

# check_file_list LISTED: LISTED holds the installed files relative to the prefix, one a line.
check_file_list() {
    local listed="$1"
    local diff
    if ! diff=$(diff <(expected_files) <(LC_ALL=C sort <<<"$listed")); then
        echo "$diff" >&2
        fail "die installierten Dateien weichen ab (< fehlt, > zu viel)"
    fi
}

# Every command of kalvento-cli --help has a section in the manual page, and every option its
# --help names appears in that section.
check_cli_manual() {
    local cli="$1" page="$2"
    local text commands cmd section opt
    text=$(zcat -f "$page")
    commands=$("$cli" --help | sed -n '/^Befehle:/,$p' | sed -nE 's/^  ([a-z][a-z0-9-]*)( .*)?$/\1/p')
    [ -n "$commands" ] || fail "kalvento-cli --help nennt keine Befehle"
    for cmd in $commands; do
        section=$(awk -v want=".SS ${cmd//-/\\\\-}" '
            /^\.SS / { inside = ($0 == want) }
            inside' <<<"$text")
        [ -n "$section" ] || fail "$page: kein Abschnitt für den Befehl $cmd"
        for opt in $("$cli" "$cmd" --help | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u); do
            [ "$opt" = --help ] && continue
            grep -qF -- "${opt//-/\\-}" <<<"$section" || fail "$page: Befehl $cmd ohne Option $opt"
        done
    done
}

# check_net_module PREFIX WORK: both installed programs load the network module from the
# installation on their first use of the network: the helper for an update check (against a
# closed port of this machine), the window for its first second's online check. The dynamic
# loader's own report (LD_DEBUG=files) names the file each loaded.
check_net_module() {
    local prefix="$1" work="$2"
    local module home
    module="$(realpath "$prefix")/${INSTALL_LIBDIR:?}/kalvento/libkalvento-net.so"
    home="$work/net-home"
    mkdir -p "$home/data" "$work/run"
    chmod 700 "$work/run"
    cp -r "$prefix/share/kalvento/data/de" "$home/data/"
    printf '[Update]\r\nURL.Update=http://127.0.0.1:9/kalvento.ver\r\n' >"$work/plain.ini"
    "$prefix/bin/kalvento-cli" scramble "$work/plain.ini" "$home/Kalvento.ini" ||
        fail "kalvento-cli scramble für die Einstellungen der Netzwerkprüfung"

    LD_DEBUG=files timeout 60 "$prefix/bin/kalvento-cli" update --home "$home" --assume-online \
        >/dev/null 2>"$work/helper.log" || true
    grep -qF "file=$module " "$work/helper.log" ||
        fail "kalvento-cli update lädt das Netzwerkmodul nicht aus $module"

    # The window runs until the module is seen loaded (at most 10 s), not for a fixed time.
    KALVENTO_HOME="$home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" \
        QT_QPA_PLATFORM=offscreen KALVENTO_MESSAGES=stderr LD_DEBUG=files \
        "$prefix/bin/kalvento" >/dev/null 2>"$work/window.log" &
    local window=$! tries=0
    until grep -qF "file=$module " "$work/window.log" || [ $tries -ge 100 ] || ! kill -0 $window 2>/dev/null; do
        sleep 0.1
        tries=$((tries + 1))
    done
    kill $window 2>/dev/null || true
    wait $window 2>/dev/null || true
    grep -qF "file=$module " "$work/window.log" || fail "kalvento lädt das Netzwerkmodul nicht aus $module"
}

# check_tree PREFIX: the metadata validates, the manual pages format without a warning, the
# installed kalvento-cli answers a query from the installed demo data, through --data and
# through an empty KALVENTO_HOME that it seeds, and both programs find the network module.
# check_units PREFIX WORK: the system service's units pass systemd-analyze verify (with ExecStart
# pointing into PREFIX), and the service's exposure is printed.
check_units() {
    local prefix="$1" work="$2"
    local units=(kalvento-serve.socket kalvento-serve.service kalvento-update.service kalvento-update.timer)
    mkdir -p "$work/units"
    for u in "${units[@]}"; do
        sed -E "s|^ExecStart=/[^ ]*/kalvento-cli|ExecStart=$(realpath "$prefix")/bin/kalvento-cli|" \
            "$prefix/lib/systemd/system/$u" >"$work/units/$u"
    done
    (cd "$work/units" && systemd-analyze verify --man=no "${units[@]/#/./}") >"$work/verify.log" 2>&1 ||
        { cat "$work/verify.log" >&2; fail "systemd-analyze verify"; }
    (cd "$work/units" && systemd-analyze security --offline=true ./kalvento-serve.service) 2>/dev/null |
        grep "Overall exposure" || fail "systemd-analyze security kalvento-serve.service"
}

check_tree() {
    local prefix="$1"
    local work out
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN

    check_units "$prefix" "$work"

    out=$(desktop-file-validate "$prefix/share/applications/$APP_ID.desktop" 2>&1) || true
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    appstreamcli validate --no-net "$prefix/share/metainfo/$APP_ID.metainfo.xml" >"$work/as.log" 2>&1 ||
        { cat "$work/as.log" >&2; fail "appstreamcli validate"; }

    for page in "$prefix"/share/man/man1/*.1.gz; do
        LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
            man --warnings -E UTF-8 -l -Tutf8 "$page" >/dev/null 2>"$work/man.log"
        [ ! -s "$work/man.log" ] || { cat "$work/man.log" >&2; fail "man -l $page"; }
    done
    check_cli_manual "$prefix/bin/kalvento-cli" "$prefix/share/man/man1/kalvento-cli.1.gz"

    local query=(query --target 1 --duration 0 --hour 20 --day 0 --today 2026-12-14)
    "$prefix/bin/kalvento-cli" "${query[@]}" --data "$prefix/share/kalvento/data/de" >"$work/data.txt" ||
        fail "kalvento-cli query --data auf den installierten Beispieldaten"
    KALVENTO_HOME="$work/home" "$prefix/bin/kalvento-cli" "${query[@]}" >"$work/home.txt" ||
        fail "kalvento-cli query mit leerem KALVENTO_HOME"
    cmp -s "$work/data.txt" "$work/home.txt" || fail "die beiden Antworten auf die Beispieldaten unterscheiden sich"
    grep -q "Deutsche Telekom" "$work/data.txt" || fail "die Antwort nennt keine Tarife: $(cat "$work/data.txt")"
    [ -f "$work/home/data/de/Tarife.DAT" ] || fail "das leere KALVENTO_HOME wurde nicht gefüllt"
    check_net_module "$prefix" "$work"
}
