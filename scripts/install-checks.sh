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
        echo "${INSTALL_LIBDIR:?}/kalvento/libkalvento-numbers.so"
        echo "${INSTALL_LIBDIR:?}/kalvento/libkalvento-places.so"
        for f in Anbieter.DAT Tarife.DAT Tarifedt.DAT areacode.dat Ziele.DAT TarifZiele.DAT db.ini; do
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

# check_numbers_module PREFIX WORK: the installed kalvento-cli reads a foreign number with the
# numbers module of the installation (the dynamic loader's report names the file) and gives the
# digits through the cheapest prefix of the demo data.
check_numbers_module() {
    local prefix="$1" work="$2" module
    module="$(realpath "$prefix")/${INSTALL_LIBDIR:?}/kalvento/libkalvento-numbers.so"
    LD_DEBUG=files "$prefix/bin/kalvento-cli" dial "+90 532 123 45 67" --hour 20 --day 0 --today 2026-12-14 \
        --data "$prefix/share/kalvento/data/de" >"$work/dial.txt" 2>"$work/dial.log" ||
        fail "kalvento-cli dial einer Nummer im Ausland: $(grep -v '^ *[0-9]*:' "$work/dial.log")"
    grep -qF "file=$module " "$work/dial.log" || fail "kalvento-cli dial lädt das Nummernmodul nicht aus $module"
    grep -qx '01[0-9]*00905321234567' "$work/dial.txt" ||
        fail "kalvento-cli dial +90 532 123 45 67 gibt \"$(cat "$work/dial.txt")\""
    echo "kalvento-cli dial +90 532 123 45 67: $(cat "$work/dial.txt"), mit dem Nummernmodul der Installation"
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

# unit_value FILE KEY: the value of the last KEY= line of a unit file.
unit_value() {
    sed -nE "s/^$2=//p" "$1" | tail -n 1
}

# check_units ROOT PREFIX WORK: the system service's units as installed below ROOT (the unpacked
# package, or / for an installation into PREFIX): systemd-analyze verify passes on the tree
# (with --root for a package; only the base system's targets, which an unpacked package lacks,
# may be missing), every ExecStart names an executable program of the tree, and the service,
# started as its unit says (its ExecStart and Environment) on a socket of
# systemd-socket-activate, answers /health and /query from the installed demo data; the
# service's exposure is printed.
check_units() {
    local root="$1" prefix="$2" work="$3"
    local units=(kalvento-serve.socket kalvento-serve.service kalvento-update.service kalvento-update.timer)
    local dir="$root$prefix/lib/systemd/system" u exec program verify=()
    for u in "${units[@]}"; do
        [ -f "$dir/$u" ] || fail "$dir/$u fehlt"
    done
    for u in kalvento-serve.service kalvento-update.service; do
        exec=$(unit_value "$dir/$u" ExecStart)
        program=${exec%% *}
        [ "$program" = "$prefix/bin/kalvento-cli" ] || fail "$u: ExecStart=$exec nennt nicht $prefix/bin/kalvento-cli"
        if [ ! -f "$root$program" ] || [ ! -x "$root$program" ]; then
            fail "$u: $program fehlt oder ist nicht ausführbar"
        fi
    done
    if [ -n "$root" ]; then
        verify=(--root="$root" "${units[@]}")
    else
        verify=("${units[@]/#/$dir/}")
    fi
    systemd-analyze verify --man=no "${verify[@]}" >"$work/verify.log" 2>&1 || true
    # An unpacked package has no base system: its targets (and their dependencies) are missing.
    if grep -vE ": Failed to create [a-z.-]+/start: Unit [a-z-]+\.target not found\.$" "$work/verify.log" |
        grep -q .; then
        cat "$work/verify.log" >&2
        fail "systemd-analyze verify ${verify[*]}"
    fi
    (cd "$dir" && systemd-analyze security --offline=true "$(realpath kalvento-serve.service)") 2>/dev/null |
        grep "Overall exposure" || fail "systemd-analyze security kalvento-serve.service"
    check_service_start "$root" "$dir" "$work"
}

# check_service_start ROOT UNIT-DIR WORK: kalvento-serve.service started from the tree exactly as
# its unit says, on a free port of systemd-socket-activate instead of the socket unit's, with %S
# (the state directory's parent) in WORK; KALVENTO_SERVE_OPTIONS (empty in the unit) carries an
# area code as an administrator's drop-in would.
check_service_start() {
    local root="$1" dir="$2" work="$3"
    local unit="$dir/kalvento-serve.service"
    local exec env port argv=() word envs=() options=() tries=0 activate
    exec=$(unit_value "$unit" ExecStart)
    mkdir -p "$work/state"
    read -ra options <<<"--area-code=030"
    for word in $exec; do
        case "$word" in
        \$KALVENTO_SERVE_OPTIONS) argv+=("${options[@]}") ;;
        \$*) fail "kalvento-serve.service: ExecStart nennt die unbekannte Variable $word" ;;
        *) argv+=("$word") ;;
        esac
    done
    argv[0]="$root${argv[0]}"
    while IFS= read -r env; do
        envs+=("--setenv=${env//%S/$work/state}")
    done < <(sed -nE 's/^Environment=//p' "$unit")
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    systemd-socket-activate --listen="127.0.0.1:$port" "${envs[@]}" "${argv[@]}" \
        >"$work/serve.out" 2>"$work/serve.err" &
    activate=$!
    # The socket is bound at once; the service starts with the first connection.
    until curl -sf "http://127.0.0.1:$port/health" >"$work/health.json" 2>/dev/null || [ $tries -ge 100 ]; do
        sleep 0.2
        tries=$((tries + 1))
    done
    curl -sf "http://127.0.0.1:$port/query?target=1&duration=1&hour=20&day=0&today=2026-12-14" \
        >"$work/query.json" 2>/dev/null || true
    kill "$activate" 2>/dev/null || true
    wait "$activate" 2>/dev/null || true
    grep -q '"status": *"ok"' "$work/health.json" ||
        { cat "$work/serve.err" >&2; fail "kalvento-serve.service wie in der Unit gestartet: /health antwortet nicht mit ok"; }
    if ! grep -q '"Anbieter"' "$work/query.json" || ! grep -q '"areaCode": *"030"' "$work/query.json"; then
        cat "$work/serve.err" "$work/query.json" >&2
        fail "kalvento-serve.service wie in der Unit gestartet: /query ohne Tarife oder ohne die Ortsvorwahl der Optionen"
    fi
    [ -f "$work/state/kalvento/data/de/Tarife.DAT" ] ||
        fail "kalvento-serve.service hat sein Programmverzeichnis %S/kalvento nicht gefüllt"
    echo "kalvento-serve.service wie in der Unit: /health und /query beantwortet"
}

# check_no_local_paths ROOT: no installed file names /usr/local, but for the README's lines on
# cmake --install, and none the staging directory of cpack.
check_no_local_paths() {
    local root="$1" file hits=""
    while IFS= read -r file; do
        if [ "${file##*/}" = README.md ] &&
            ! grep -a "/usr/local" "$file" | grep -vq "cmake --install"; then
            continue
        fi
        hits+="$file"$'\n'
    done < <(grep -rlaF -e /usr/local -e _CPack_Packages "$root")
    [ -z "$hits" ] || fail "installierte Dateien nennen /usr/local oder das cpack-Verzeichnis: ${hits%$'\n'}"
}

# check_maintainer_scripts DEB: the package's postinst, prerm and postrm are there and
# executable, and, run against a root of their own (DPKG_ROOT) where systemd runs and with a
# systemctl that only records, they reload the service manager on installation, upgrade and
# removal, restart a running service on an upgrade, stop the units on removal, never enable or
# start anything, and a purge (only) removes the state directory and the enablement links.
check_maintainer_scripts() {
    local deb="$1"
    local work fake log
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN
    dpkg-deb -e "$deb" "$work/control"
    for s in postinst prerm postrm; do
        [ -x "$work/control/$s" ] || fail "das Paket hat kein ausführbares $s"
    done
    mkdir -p "$work/bin"
    printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/systemctl.log" >"$work/bin/systemctl"
    chmod +x "$work/bin/systemctl"
    fake="$work/root"
    log="$work/systemctl.log"
    run_script() {
        : >"$log"
        DPKG_ROOT="$fake" PATH="$work/bin:$PATH" "$work/control/$1" "${@:2}" || fail "$1 ${*:2} endet mit Fehler"
        tr '\n' ';' <"$log"
    }
    expect() {
        local got
        got=$(run_script "${@:2}")
        [ "$got" = "$1" ] || fail "$2 ${*:3}: systemctl-Aufrufe '$got' statt '$1'"
    }
    mkdir -p "$fake/var/lib/private/kalvento/data" "$fake/etc/systemd/system/sockets.target.wants" \
        "$fake/etc/systemd/system/kalvento-serve.service.d"
    ln -s private/kalvento "$fake/var/lib/kalvento"
    ln -s /usr/lib/systemd/system/kalvento-serve.socket "$fake/etc/systemd/system/sockets.target.wants/"
    touch "$fake/etc/systemd/system/kalvento-serve.service.d/override.conf"
    # Without a running systemd (a chroot, a container) they call nothing.
    expect "" postinst configure
    expect "" postrm remove
    mkdir -p "$fake/run/systemd/system"
    expect "--system daemon-reload;" postinst configure
    expect "--system daemon-reload;try-restart kalvento-serve.service;" postinst configure 1.0.3
    expect "" prerm upgrade 1.0.5
    expect "stop kalvento-serve.socket kalvento-serve.service kalvento-update.timer kalvento-update.service;" prerm remove
    expect "--system daemon-reload;" postrm remove
    [ -d "$fake/var/lib/private/kalvento/data" ] || fail "postrm remove löscht das Zustandsverzeichnis"
    expect "--system daemon-reload;" postrm purge
    if [ -e "$fake/var/lib/private/kalvento" ] || [ -L "$fake/var/lib/kalvento" ]; then
        fail "postrm purge lässt das Zustandsverzeichnis stehen"
    fi
    [ ! -L "$fake/etc/systemd/system/sockets.target.wants/kalvento-serve.socket" ] ||
        fail "postrm purge lässt den Link von systemctl enable stehen"
    [ -f "$fake/etc/systemd/system/kalvento-serve.service.d/override.conf" ] ||
        fail "postrm purge löscht die Ergänzung des Administrators"
    echo "Paketskripte: daemon-reload bei Installation, Aktualisierung und Entfernen, nichts eingeschaltet"
}

# check_tel_handler PREFIX WORK: once the desktop database of the installed entries is made, as
# the package manager's trigger makes it on installation (update-desktop-database), xdg-mime names
# Kalvento's desktop entry as the handler of tel: links, for a user without choices of their own.
check_tel_handler() {
    local prefix="$1" work="$2" got
    update-desktop-database "$prefix/share/applications" || fail "update-desktop-database $prefix/share/applications"
    mkdir -p "$work/xdg-user"
    got=$(env -i PATH="$PATH" HOME="$work/xdg-user" XDG_DATA_DIRS="$prefix/share" \
        XDG_CONFIG_DIRS="$work/xdg-user/etc" xdg-mime query default x-scheme-handler/tel) ||
        fail "xdg-mime query default x-scheme-handler/tel"
    [ "$got" = "$APP_ID.desktop" ] ||
        fail "xdg-mime query default x-scheme-handler/tel nennt \"$got\" statt $APP_ID.desktop"
    echo "xdg-mime query default x-scheme-handler/tel: $got"
}

# check_tree ROOT PREFIX: the metadata validates, tel: links go to the desktop entry, the manual
# pages format without a warning, the
# installed kalvento-cli answers a query from the installed demo data, through --data and
# through an empty KALVENTO_HOME that it seeds, both programs find the network module, and the
# units and paths hold (above). ROOT is empty for an installation into PREFIX itself.
check_tree() {
    local root="$1" prefix="$1$2"
    local work out
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN

    check_no_local_paths "$prefix"
    check_units "$root" "$2" "$work"

    out=$(desktop-file-validate "$prefix/share/applications/$APP_ID.desktop" 2>&1) || true
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    check_tel_handler "$prefix" "$work"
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
    check_numbers_module "$prefix" "$work"
    check_net_module "$prefix" "$work"
}
