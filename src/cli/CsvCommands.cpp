#include "cli/CliCommand.h"

#include "tariffdb/CsvExport.h"
#include "tariffdb/CsvImport.h"

#include <cstdio>

namespace {

int importCsv(const QStringList& args)
{
    CliArgs a(args, {}, {});
    if (!a.ok())
        return UsageError(a.error());
    if (a.positional().size() != 2)
        return UsageError(QStringLiteral("import-csv erwartet SRC_DIR und DATA_DIR"));
    try {
        ImportCsv(a.positional()[0], a.positional()[1]);
    } catch (const CsvInputError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 2;
    }
    return 0;
}

int exportCsv(const QStringList& args)
{
    CliArgs a(args, {}, {QStringLiteral("--crlf")});
    if (!a.ok())
        return UsageError(a.error());
    if (a.positional().size() != 2)
        return UsageError(QStringLiteral("export-csv erwartet DATA_DIR und OUT_DIR"));
    ExportCsv(a.positional()[0], a.positional()[1],
              a.has(QStringLiteral("--crlf")) ? CsvLineEnd::CrLf : CsvLineEnd::Lf);
    return 0;
}

} // namespace

void AddCsvCommands(CliCommands& commands)
{
    commands.push_back({QStringLiteral("import-csv"), QStringLiteral("SRC_DIR DATA_DIR"),
                        QStringLiteral("Baut die Tariftabellen aus Anbieter.csv, Tarife.csv, Tarifedt.csv, "
                                       "areacode.csv (und db.ini) in SRC_DIR nach DATA_DIR. Bei fehlerhafter "
                                       "Eingabe eine Zeile DATEI:ZEILE: SPALTE: Grund, Exit-Code 2, DATA_DIR "
                                       "bleibt unverändert."),
                        importCsv});
    commands.push_back(
        {QStringLiteral("export-csv"), QStringLiteral("DATA_DIR OUT_DIR [--crlf]"),
         QStringLiteral("Schreibt die Tariftabellen aus DATA_DIR als CSV (UTF-8, Zeilenende LF "
                        "oder mit --crlf CR LF) samt db.ini nach OUT_DIR."),
         exportCsv});
}
