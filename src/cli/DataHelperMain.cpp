// SPDX-License-Identifier: GPL-3.0-or-later
// kalvento-cli-data: the commands of kalvento-cli that read or write the tariff tables, the
// settings and the update archives, and the query that must read the tables first. kalvento-cli
// hands them over with its own arguments; the messages and exit codes are those of kalvento-cli.
#include "cli/CliCommand.h"

#include <QCoreApplication>

#include <optional>

int main(int argc, char** argv)
{
    std::optional<QCoreApplication> app;
    const QStringList arguments = StartCliProcess(argc, argv, app);
    CliCommands commands;
    AddDataCommands(commands);
    AddCsvCommands(commands);
    AddSettingsCommands(commands);
    AddArchiveCommands(commands);
    AddServeCommand(commands);
    return RunCli(commands, arguments);
}
