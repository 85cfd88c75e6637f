// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Startup.h"

// Hands the command line to RunKalvento and exits with the value it returns.
int main(int argc, char** argv)
{
    return RunKalvento(argc, argv);
}
