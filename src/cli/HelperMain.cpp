// SPDX-License-Identifier: GPL-3.0-or-later
// kalvento-cli-gui: the commands of kalvento-cli that need Qt Gui (report) or Qt Network (the
// update commands). kalvento-cli hands them over with its own arguments; the messages and
// exit codes are those of kalvento-cli.
#include "cli/CliCommand.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    InstallQuietMessageHandler();
    // Painting the report needs fonts, which only a GUI application has; the offscreen platform
    // needs no display. The update commands stay a plain console program.
    const bool paints = argc > 1 && std::strcmp(argv[1], "report") == 0;
    if (paints && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app = paints ? std::make_unique<QGuiApplication>(argc, argv)
                                                         : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kalvento"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrawin"));

    CliCommands commands;
    AddUpdateCommands(commands);
    AddReportCommands(commands);
    return RunCli(commands, QCoreApplication::arguments());
}
