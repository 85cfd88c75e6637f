// SPDX-License-Identifier: GPL-3.0-or-later
// CSV import: byte 0 picks the table whose CSV file the rest of the input becomes; the other three
// are those of the demo data. Bad input ends in a message for the user and leaves the target
// directory as it was (here: without any table file).
#include "FuzzSupport.h"
#include "tariffdb/Schema.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src");
    const QString dst = dir.path() + QStringLiteral("/dst/de");
    const TableDef* const tables[] = {&AnbieterTableDef(), &TarifeTableDef(), &TarifedtTableDef(),
                                      &AreaCodeTableDef()};
    QDir().mkpath(src);
    for (const TableDef* def : tables) {
        const QString name = CsvFileName(*def);
        QFile::remove(src + u'/' + name);
        QFile::copy(QStringLiteral(KALVENTO_SOURCE_DIR "/data/de/") + name, src + u'/' + name);
    }
    const TableDef& chosen = *tables[data[0] % 4];
    QFile f(src + u'/' + CsvFileName(chosen));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1)) !=
            static_cast<qint64>(size - 1))
        FuzzFail("cannot write the CSV file");
    f.close();
    QDir(dst).removeRecursively();
    try {
        ImportCsv(src, dst);
    } catch (const KalventoError& e) {
        CheckUserError(e);
        for (const TableDef* def : AllTableDefs())
            if (QFile::exists(dst + u'/' + QLatin1String(def->fileName)))
                FuzzFail("a failed import left a table file behind");
    }
    return 0;
}
