#include "cli/CliCommand.h"

void AddSettingsCommands(CliCommands& commands)
{
    (void)commands;
}
