// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliCommand.h"
#include "core/Formats.h"
#include "serve/LookupService.h"
#include "settings/OwnAreaCode.h"

namespace {

// Turns the command-line options into a LookupServiceConfig and settles which own area code
// applies. It then hands control to RunLookupService, whose return value becomes the process's
// exit code.
int runServe(const QCommandLineParser& a)
{
    LookupServiceConfig config;
    QString error;
    // LookupServiceOptions checks all the string options together and fills config. On failure its
    // error text becomes the usage error, and nothing below runs.
    if (!LookupServiceOptions(a.value(QStringLiteral("data")), a.value(QStringLiteral("listen")),
                              a.value(QStringLiteral("idle-timeout")), a.value(QStringLiteral("cache")),
                              a.value(QStringLiteral("connections-per-client")),
                              a.values(QStringLiteral("allow-host")), config, error))
        return UsageError(error);
    // An administrator gives the service's own area code on the command line (a drop-in of its
    // unit); without it, the one stored in the program directory's settings.
    if (a.isSet(QStringLiteral("area-code"))) {
        // An explicit --area-code must pass IsAreaCode. An invalid one is refused with
        // AreaCodeRefusal's text and never falls back to the stored code. Because the test is
        // isSet, an empty "--area-code=" also comes here and is checked.
        config.storedAreaCode = a.value(QStringLiteral("area-code"));
        if (!IsAreaCode(config.storedAreaCode))
            return UsageError(QStringLiteral("--area-code: ") + AreaCodeRefusal());
    } else {
        // Taken only when --area-code is absent. The stored code is read from config.programDir as
        // LookupServiceOptions left it.
        config.storedAreaCode = StoredOwnAreaCode(config.programDir);
    }
    // access-log is a flag without a value, so being set is its only test.
    config.accessLog = a.isSet(QStringLiteral("access-log"));
    return RunLookupService(config);
}

} // namespace

void AddServeCommand(CliCommands& commands)
{
    CliCommand c = NamedCliCommand("serve");
    c.description = QStringLiteral(
        "Beantwortet GET /query?target=&duration=&hour=&day=[&today=][&area-code=][&exclude-0190=1]"
        "[&number=] mit dem JSON von query --json, GET /dial?number=[&duration=...] mit den Ziffern von "
        "dial als Text (422 mit dem Grund, wenn es nichts zu wählen gibt), GET /health mit dem "
        "Datenstand und GET /metrics mit Zählern im Prometheus-Textformat. Ohne area-code= gilt --area-code, "
        "sonst die beim Start in den Einstellungen gespeicherte eigene Ortsvorwahl. Die belegte Adresse ist "
        "die erste Zeile der Ausgabe. Ersetzte Tarif-Daten gelten nach spätestens 2 Sekunden; beschädigte "
        "ersetzen nie die zuletzt brauchbaren (/health: degraded), ohne solche seit dem Start Antwort 503 "
        "mit "
        "dem Grund. Ende mit SIGTERM oder SIGINT: Schon gesendete Anfragen werden noch beantwortet.");
    // Every name here must match the name runServe reads with value or values. allow-host is read
    // with values(), so it may be given several times and each occurrence is kept.
    c.options = {
        DataOption(),
        QCommandLineOption(
            QStringLiteral("listen"),
            QStringLiteral("Adresse und Port (Vorgabe 127.0.0.1:8080; Port 0 wählt einen freien)."),
            QStringLiteral("<ADRESSE:PORT>")),
        QCommandLineOption(
            QStringLiteral("idle-timeout"),
            QStringLiteral("Schließt Verbindungen, die so viele Sekunden nach ihrem Beginn oder der letzten "
                           "Antwort keine vollständige Anfrage gesendet haben (Vorgabe 10)."),
            QStringLiteral("<SEKUNDEN>")),
        QCommandLineOption(QStringLiteral("area-code"),
                           QStringLiteral("Eigene Ortsvorwahl für Fragen ohne area-code= (Vorgabe: die "
                                          "in den Einstellungen gespeicherte)."),
                           QStringLiteral("<VORWAHL>")),
        QCommandLineOption(QStringLiteral("cache"),
                           QStringLiteral("MiB für gemerkte Antworten je Datensatz (Vorgabe 16, 0 aus)."),
                           QStringLiteral("<MIB>")),
        QCommandLineOption(
            QStringLiteral("connections-per-client"),
            QStringLiteral("Verbindungen, die eine Adresse zugleich offen halten darf, etwa eine "
                           "Telefonanlage mit einer je Prozess (Vorgabe 64, höchstens 256)."),
            QStringLiteral("<ANZAHL>")),
        QCommandLineOption(
            QStringLiteral("allow-host"),
            QStringLiteral("Auf einer Loopback-Adresse: ein weiterer Name, den Anfragen als Host "
                           "nennen dürfen (neben localhost und der Adresse); mehrfach möglich."),
            QStringLiteral("<NAME>")),
        QCommandLineOption(
            QStringLiteral("access-log"),
            QStringLiteral("Eine Zeile je Anfrage auf stderr: Client, Anfrage, Status, Bytes, ms.")),
    };
    c.run = runServe;
    commands.push_back(c);
}
