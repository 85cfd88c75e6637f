// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper: converts one table file and stops for good at the named step of its replacement,
// after saying so on standard output, so that a test can kill it there.
// Usage: table_replace_child TABLE_FILE TABLE_NAME STEP
#include "tariffdb/Schema.h"
#include "tariffdb/TableFile.h"

#include <QString>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const TableDef* def = nullptr;
    for (const TableDef* d : AllTableDefs()) {
        if (std::strcmp(d->name, argv[2]) == 0)
            def = d;
    }
    if (!def)
        return 2;
    const std::string stopAt = argv[3];
    SetTableReplaceHook([&](const char* step) {
        if (stopAt != step)
            return;
        std::printf("%s\n", step);
        std::fflush(stdout);
        for (;;)
            pause();
    });
    RebuildTableFile(QString::fromLocal8Bit(argv[1]), *def, RebuildMode::Convert);
    return 0;
}
