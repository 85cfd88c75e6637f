// SPDX-License-Identifier: GPL-3.0-or-later
// The INI reader (settings, db.ini, update information): whatever the bytes, the text comes back
// byte for byte, every value reads without harm, and a value written reads back as written while
// every other line stays. The same bytes as "db.ini" set the data date and the holidays.
#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "tariffdb/DbIni.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    IniFile ini(bytes);
    if (ini.toBytes() != bytes)
        FuzzFail("an unwritten text does not come back byte for byte");
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    for (const QString& section : ini.sections()) {
        for (const QString& key : ini.keys(section)) {
            (void)ini.readString(section, key, QString());
            (void)ini.readInteger(section, key, 0);
            (void)ini.readBool(section, key, false);
            (void)ini.readDateTime(section, key, zero);
        }
    }

    const QStringList sections = ini.sections();
    const QString section = sections.isEmpty() ? QStringLiteral("Neu") : sections.constLast();
    const QString value = QStringLiteral("Wert mit Umlaut \u00e4");
    IniFile written = ini;
    written.writeString(section, QStringLiteral("FuzzKey"), value);
    const IniFile reread(written.toBytes());
    if (reread.readString(section, QStringLiteral("FuzzKey"), QString()) != value)
        FuzzFail("a written value does not read back");
    for (const QString& s : sections)
        for (const QString& key : ini.keys(s))
            if (key.compare(QStringLiteral("FuzzKey"), Qt::CaseInsensitive) != 0 &&
                reread.valueBytes(s, key) != ini.valueBytes(s, key))
                FuzzFail("writing one value changed another");

    static QTemporaryDir dir;
    const QString dbIni = dir.filePath(QStringLiteral("db.ini"));
    QFile f(dbIni);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        FuzzFail("cannot write db.ini");
    f.close();
    ReadDbIniFrom(dbIni);
    (void)DayRangeOf(QDate(2026, 12, 24));
    return 0;
}
