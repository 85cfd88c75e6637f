# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (cpack -G DEB in the release build): what cmake --install puts under the
# prefix, below /usr. The shared libraries it needs are found by dpkg-shlibdeps; the German
# texts of Qt's standard dialogs and the fonts the windows and the printed table fall back to
# are named here because nothing links against them.
set(CPACK_PACKAGE_NAME "kalvento")
set(CPACK_PACKAGE_VENDOR "Ostrawin")
set(CPACK_PACKAGE_CONTACT "Kalvento <${KALVENTO_SUPPORT_MAIL}>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${KALVENTO_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarifberater für Call-by-Call-Telefonate")
set(CPACK_PACKAGE_DESCRIPTION
    "Kalvento zeigt für Ziel, Dauer, Uhrzeit und Tagesart die günstigsten Call-by-Call-Vorwahlen
mit dem Vergleichsangebot der Deutschen Telekom. Mit Beispieldaten, dem Fenster kalvento und
dem Kommandozeilenprogramm kalvento-cli.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "comm")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's processor in Debian's name, from the compiler's multiarch triplet, so that a cross
# build packs for its target; scripts/package reads it back from CPackConfig.cmake.
execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
# kalvento-cli serve loads libmicrohttpd only when it runs, so no linking shows it to shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-dejavu-core, fonts-liberation, libmicrohttpd12")

# The maintainer scripts: the service manager reloads the units on installation, upgrade and
# removal (which also stops them); a purge removes the service's state directory.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/data/debian/postinst;${CMAKE_SOURCE_DIR}/data/debian/prerm;${CMAKE_SOURCE_DIR}/data/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
