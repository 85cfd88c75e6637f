// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper: imports a CSV set into a data directory and ends abruptly, as a kill would end it,
// before the STEP-th change of a file in its swap (counted from 1). Exits 0 when the import
// finished before that step.
// Usage: csv_import_child SRC_DIR DATA_DIR STEP
#include "tariffdb/CsvImport.h"
#include "tariffdb/DataSwap.h"

#include <QString>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const int stopAt = std::atoi(argv[3]);
    int steps = 0;
    SetDataSwapHook([&](const QString&) {
        if (++steps == stopAt)
            ::_exit(9);
    });
    ImportCsv(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    return 0;
}
