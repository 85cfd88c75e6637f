// SPDX-License-Identifier: GPL-3.0-or-later
// kalvento-large-set TABLES OUT [TIMES]: writes the tables of the data set TABLES (a directory of
// table files and db.ini) TIMES times (default 1000) into OUT, with db.ini copied, for the scripts
// that compare answers on a large set.
#include "MultipliedSet.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = args.size() == 3;
    int times = 1000;
    if (args.size() == 4) {
        times = args[3].toInt(&ok);
        ok = ok && times > 0;
    }
    if (!ok) {
        std::fputs("Aufruf: kalvento-large-set TABELLEN ZIEL [ANZAHL]\n", stderr);
        return 2;
    }
    try {
        WriteMultipliedSet(args[1], args[2], times);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalvento-large-set: %s\n", e.what());
        return 1;
    }
    const QString ini = args[2] + QStringLiteral("/db.ini");
    QFile::remove(ini);
    if (!QFile::copy(args[1] + QStringLiteral("/db.ini"), ini)) {
        std::fputs("kalvento-large-set: db.ini lässt sich nicht kopieren\n", stderr);
        return 1;
    }
    return 0;
}
