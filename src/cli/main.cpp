// SPDX-License-Identifier: GPL-3.0-or-later
// kalvento-cli: the command line for scripts. A query on a data set that has not changed since
// the last one is answered here from the prepared copy of the data set, in a process that loads
// Qt Core and neither SQLite nor zlib. Everything else runs in a helper, under the same name:
// the commands that read or write tables and files (and a query that must read the tables) in
// kalvento-cli-data, those that paint (report) or go online (keygen, make-ver, update) in
// kalvento-cli-gui.
#include "cli/CliCommand.h"

#include <QCoreApplication>

#include <optional>

namespace {

void addHelperCommands(CliCommands& commands)
{
    // Names and summaries only (the helpers' own overviews say the same, which a test holds);
    // each is carried out, --help included, by its helper.
    const struct
    {
        const char* name;
        const char* summary;
        const char* helper;
    } helperCommands[] = {
        {"import-csv", "Baut die Tariftabellen aus CSV-Dateien.", kDataHelper},
        {"export-csv", "Schreibt die Tariftabellen als CSV-Dateien.", kDataHelper},
        {"scramble", "Verschlüsselt eine Textdatei.", kDataHelper},
        {"unscramble", "Entschlüsselt eine verschlüsselte Textdatei.", kDataHelper},
        {"settings", "Gibt die Einstellungen als JSON aus.", kDataHelper},
        {"pack", "Packt Dateien in ein Datenpaket.", kDataHelper},
        {"restore", "Entpackt ein Datenpaket.", kDataHelper},
        {"serve", "Beantwortet Tarif-Fragen über HTTP für Skripte und Telefonanlagen.", kDataHelper},
        {"keygen", "Erzeugt ein Schlüsselpaar für Update-Informationen.", kGuiHelper},
        {"make-ver", "Verschlüsselt und signiert eine Update-Information.", kGuiHelper},
        {"update", "Prüft einmal auf Updates und installiert neue Tarif-Daten.", kGuiHelper},
        {"report", "Schreibt die Rund-um-die-Uhr-Tabelle als PDF.", kGuiHelper},
    };
    for (const auto& h : helperCommands) {
        CliCommand c;
        c.name = QString::fromLatin1(h.name);
        c.summary = QString::fromUtf8(h.summary);
        c.helper = h.helper;
        commands.push_back(c);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<QCoreApplication> app;
    const QStringList arguments = StartCliProcess(argc, argv, app);
    CliCommands commands;
    commands.push_back(QueryCommand(nullptr));
    addHelperCommands(commands);
    return RunCli(commands, arguments);
}
