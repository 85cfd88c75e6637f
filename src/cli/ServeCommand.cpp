#include "cli/CliCommand.h"
#include "cli/LookupService.h"

namespace {

int runServe(const QStringList& args)
{
    CliArgs a(args,
              {QStringLiteral("--data"), QStringLiteral("--listen"), QStringLiteral("--idle-timeout"),
               QStringLiteral("--cache")},
              {});
    if (!a.ok() || !a.noPositional())
        return UsageError(a.error());
    LookupServiceConfig config;
    QString error;
    if (!LookupServiceOptions(a.value(QStringLiteral("--data")), a.value(QStringLiteral("--listen")),
                              a.value(QStringLiteral("--idle-timeout")), a.value(QStringLiteral("--cache")),
                              config, error))
        return UsageError(error);
    return RunLookupService(config);
}

} // namespace

void AddServeCommand(CliCommands& commands)
{
    commands.push_back(
        {QStringLiteral("serve"), QStringLiteral("[--data DATA_DIR] [--listen ADRESSE:PORT] [--idle-timeout SEKUNDEN] [--cache MIB]"),
         QStringLiteral("Beantwortet Tarif-Fragen über HTTP: GET /query?target=&duration=&hour=&day=[&today=]"
                        "[&area-code=][&exclude-0190=1] mit dem JSON von query --json, GET /health mit dem "
                        "Datenstand. Vorgabe 127.0.0.1:8080, Port 0 wählt einen freien; die belegte Adresse ist "
                        "die erste Zeile der Ausgabe. --cache: MiB für gemerkte Antworten je Datensatz (Vorgabe 16, "
                        "0 aus). Ersetzte Tarif-Daten gelten ab der nächsten Anfrage. "
                        "Ende mit SIGTERM oder SIGINT."),
         runServe});
}
