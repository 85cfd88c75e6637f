#include "cli/CliCommand.h"

void AddDataCommands(CliCommands& commands)
{
    (void)commands;
}
