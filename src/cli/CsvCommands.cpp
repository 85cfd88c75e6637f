// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliCommand.h"

#include "tariffdb/CsvExport.h"
#include "tariffdb/CsvImport.h"

namespace {

// Only CsvInputError is caught here; any other KalventoError from the import goes on to RunCli,
// which prints it and ends with exit code 1.
int importCsv(const QCommandLineParser& a)
{
    try {
        // The first positional is the CSV source directory and the second the data directory, in
        // the order the positionals are declared below.
        ImportCsv(a.positionalArguments()[0], a.positionalArguments()[1]);
    } catch (const CsvInputError& e) {
        // Bad input is the caller's mistake: one line naming file, line and column, exit code 2.
        return UsageError(e.message());
    }
    return 0;
}

int exportCsv(const QCommandLineParser& a)
{
    // --crlf selects CR LF line ends; without it, each line ends in LF.
    ExportCsv(a.positionalArguments()[0], a.positionalArguments()[1],
              a.isSet(QStringLiteral("crlf")) ? CsvLineEnd::CrLf : CsvLineEnd::Lf);
    return 0;
}

} // namespace

void AddCsvCommands(CliCommands& commands)
{
    // NamedCliCommand fills in the name, summary and helper from the shared table, so only the
    // help text, positionals and run are set here.
    CliCommand import = NamedCliCommand("import-csv");
    import.description = QStringLiteral(
        "Baut die Tariftabellen aus Anbieter.csv, Tarife.csv, Tarifedt.csv, areacode.csv (und db.ini) in "
        "<QUELLE> nach <DATEN>. Bei fehlerhafter Eingabe eine Zeile DATEI:ZEILE: SPALTE: Grund, Exit-Code 2; "
        "<DATEN> bleibt dann unverändert.");
    import.positionals = {{QStringLiteral("<QUELLE>"), QStringLiteral("Verzeichnis mit den CSV-Dateien.")},
                          { QStringLiteral("<DATEN>"),
                            QStringLiteral("Verzeichnis für die Tariftabellen.") }};
    import.run = importCsv;
    commands.push_back(import);

    CliCommand exporter = NamedCliCommand("export-csv");
    exporter.description =
        QStringLiteral("Schreibt die Tariftabellen aus <DATEN> als CSV (UTF-8, Zeilenende LF "
                       "oder mit --crlf CR LF) samt db.ini nach <ZIEL>.");
    exporter.positionals = {{QStringLiteral("<DATEN>"), QStringLiteral("Verzeichnis der Tariftabellen.")},
                            {QStringLiteral("<ZIEL>"), QStringLiteral("Verzeichnis für die CSV-Dateien.")}};
    // The option name must match the string exportCsv checks with isSet, or --crlf would be
    // accepted yet ignored.
    exporter.options = {
        QCommandLineOption(QStringLiteral("crlf"), QStringLiteral("Zeilenende CR LF statt LF."))};
    exporter.run = exportCsv;
    commands.push_back(exporter);
}
