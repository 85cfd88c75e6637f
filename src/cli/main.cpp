// SPDX-License-Identifier: GPL-3.0-or-later
// kalvento-cli: the commands that only touch tables and files run here, in a process that loads
// Qt Core and no more. The commands that paint (report) or go online (keygen, make-ver, update)
// need Qt Gui or Qt Network, whose libraries would cost every query their loading time; they run
// in the helper kalvento-cli-gui, to which this program hands them under the same name.
#include "cli/CliCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

void addHelperCommands(CliCommands& commands)
{
    // Names and summaries only; each is carried out, --help included, by the helper.
    const std::pair<const char*, const char*> helperCommands[] = {
        {"keygen", "Erzeugt ein Schlüsselpaar für Update-Informationen."},
        {"make-ver", "Verschlüsselt und signiert eine Update-Information."},
        {"update", "Prüft einmal auf Updates und installiert neue Tarif-Daten."},
        {"report", "Schreibt die Rund-um-die-Uhr-Tabelle als PDF."},
    };
    for (const auto& [name, summary] : helperCommands) {
        CliCommand c;
        c.name = QString::fromLatin1(name);
        c.summary = QString::fromUtf8(summary);
        commands.push_back(c);
    }
}

// The helper lies beside the program in a build or a portable installation, and under
// libexec/kalvento in an installation by prefix (bin/ and libexec/ side by side).
QString helperPath()
{
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {dir + QStringLiteral("/kalvento-cli-gui"),
                                     dir + QStringLiteral("/../libexec/kalvento/kalvento-cli-gui")}) {
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    }
    return dir + QStringLiteral("/../libexec/kalvento/kalvento-cli-gui");
}

// For the test of what a command loads: the process's own memory map, printed at its end.
void printMapsAtExit()
{
    if (qEnvironmentVariable("KALVENTO_PRINT_MAPS") != u"1")
        return;
    std::atexit([] {
        if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, maps)) > 0;)
                std::fwrite(buffer, 1, n, stderr);
            std::fclose(maps);
        }
    });
}

// A query on a named data directory needs nothing of the application object: no program
// directory, no event loop, no plugins. Leaving it out spares the scripted lookup about 1.4 MiB
// and the set-up of the event dispatcher; every other command, and a query on the program
// directory, gets one.
bool runsBare(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "query") != 0)
        return false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 || std::strncmp(argv[i], "--data=", 7) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    InstallQuietMessageHandler();
    std::optional<QCoreApplication> app;
    if (!runsBare(argc, argv))
        app.emplace(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kalvento"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrawin"));
    printMapsAtExit();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    CliCommands commands;
    AddDataCommands(commands);
    AddCsvCommands(commands);
    AddSettingsCommands(commands);
    AddArchiveCommands(commands);
    AddServeCommand(commands);
    addHelperCommands(commands);
    return RunCli(commands, arguments, app ? helperPath() : QString());
}
