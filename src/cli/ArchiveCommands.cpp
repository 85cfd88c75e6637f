#include "cli/CliCommand.h"

void AddArchiveCommands(CliCommands& commands)
{
    (void)commands;
}
