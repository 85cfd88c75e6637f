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

} // namespace

int main(int argc, char** argv)
{
    InstallQuietMessageHandler();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kalvento"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrawin"));
    printMapsAtExit();

    CliCommands commands;
    AddDataCommands(commands);
    AddCsvCommands(commands);
    AddSettingsCommands(commands);
    AddArchiveCommands(commands);
    addHelperCommands(commands);
    return RunCli(commands, QCoreApplication::arguments(), helperPath());
}
