#include "BuildConfig.h"
#include "cli/CliCommand.h"
#include "cli/ConsoleMessages.h"
#include "core/Errors.h"
#include "core/MessageService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void printHelp(const CliCommands& commands)
{
    std::printf("kalvento-cli " KALVENTO_VERSION
                ": Tarifberater Kalvento für Skripte und für Herausgeber von Datenpaketen\n\n"
                "Aufruf: kalvento-cli BEFEHL [ARGUMENTE]\n\nBefehle:\n");
    for (const auto& c : commands) {
        std::printf("  %s %s\n      %s\n", c.name.toLocal8Bit().constData(), c.usage.toLocal8Bit().constData(),
                    c.description.toLocal8Bit().constData());
    }
    std::printf("\nOhne --data oder --home gilt das Programmverzeichnis ($KALVENTO_HOME, sonst das der Installation).\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Painting the report needs fonts, which only a GUI application has; the offscreen
    // platform needs no display. Every other command stays a plain console program.
    const bool paints = argc > 1 && std::strcmp(argv[1], "report") == 0;
    if (paints && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        paints ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kalvento"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrawin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KALVENTO_VERSION));

    CliCommands commands;
    AddDataCommands(commands);
    AddCsvCommands(commands);
    AddSettingsCommands(commands);
    AddArchiveCommands(commands);
    AddUpdateCommands(commands);
    AddReportCommands(commands);

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args[0] == QStringLiteral("--help") || args[0] == QStringLiteral("-h") ||
        args[0] == QStringLiteral("help")) {
        printHelp(commands);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const auto& c : commands) {
        if (c.name != name)
            continue;
        if (args.contains(QStringLiteral("--help"))) {
            std::printf("kalvento-cli %s %s\n  %s\n", c.name.toLocal8Bit().constData(),
                        c.usage.toLocal8Bit().constData(), c.description.toLocal8Bit().constData());
            return 0;
        }
        ConsoleMessages console(args.contains(QStringLiteral("--yes")));
        SetMessageService(&console);
        try {
            return c.run(args);
        } catch (const KalventoError& e) {
            std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    return UsageError(QStringLiteral("unbekannter Befehl \"%1\" (kalvento-cli --help)").arg(name));
}
