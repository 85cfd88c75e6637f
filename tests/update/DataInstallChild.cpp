// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper: installs a data package and kills itself (SIGKILL, no clean-up of any kind) just
// before the chosen step of the swap, counted from 1. With "undo" the first reopening of the
// tables fails, so the swap is undone and the steps of the undo can be chosen too.
// Usage: data_install_child PROGRAM_DIR DATA_DIR PACKAGE STEP forward|undo
// Exit code 0: installed; 1: not installed; 2: wrong arguments.
#include "core/Errors.h"
#include "tariffdb/DataSwap.h"
#include "update/DataInstall.h"

#include <QString>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    const int killAt = std::atoi(argv[4]);
    const bool undo = std::strcmp(argv[5], "undo") == 0;
    int steps = 0;
    SetDataSwapHook([&](const QString& step) {
        if (++steps != killAt)
            return;
        std::printf("%s\n", step.toUtf8().constData());
        std::fflush(stdout);
        std::raise(SIGKILL);
    });
    int reopenings = 0;
    DataInstallHooks hooks;
    hooks.closeTables = [] {};
    hooks.reopenTables = [&] {
        if (undo && ++reopenings == 1)
            throw KalventoError(QStringLiteral("Tabelle kann nicht geöffnet werden"));
    };
    const DataInstallOutcome outcome =
        InstallDataPackage(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[1]),
                           QString::fromLocal8Bit(argv[2]), hooks);
    std::printf("steps %d\n", steps);
    return outcome.result == DataInstallResult::Installed ? 0 : 1;
}
