// SPDX-License-Identifier: GPL-3.0-or-later
// The prepared copy of a data set in the user's cache. Bit 0 of byte 0 clear: the rest of the input
// is the prepared data behind the head of a real cache file of the demo data, with its check sum
// appended, so that the reading gets past both; set: the rest is the whole cache file. What loads
// is exactly what a save gives back, and it answers a search.
#include "FuzzSupport.h"
#include "core/Helpers.h"
#include "engine/PreparedTarifsCache.h"
#include "tariffdb/TariffDatabase.h"

#include <QFile>
#include <QtEndian>

namespace {

struct CacheFile
{
    QString dataDir;
    QTemporaryDir cacheDir;
    QString path;
    QByteArray head; // magic and stamp of the demo data's cache file
};

const CacheFile& cacheFile()
{
    static CacheFile c;
    static const bool ready = [] {
        c.dataDir = FuzzProgramDir() + QStringLiteral("data/de");
        TariffDatabase db(FuzzProgramDir(), c.dataDir);
        db.OpenTariffDatabase();
        const PreparedTarifs prepared(db);
        const PreparedTarifsCache cache(c.dataDir, c.cacheDir.path());
        cache.store(prepared);
        c.path = cache.path();
        QFile f(c.path);
        if (!f.open(QIODevice::ReadOnly))
            FuzzFail("no cache file of the demo data");
        const QByteArray file = f.readAll();
        c.head = file.left(file.size() - prepared.save().size());
        return true;
    }();
    (void)ready;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const CacheFile& c = cacheFile();
    const bool whole = data[0] & 1;
    QByteArray prepared = FuzzBytes(data + 1, size - 1);
    if (!whole) {
        const quint64 sum = qToLittleEndian(Fnv1a64(prepared));
        prepared.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    }
    const QByteArray file = whole ? prepared : c.head + prepared;
    QFile f(c.path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size())
        FuzzFail("cannot write the cache file");
    f.close();

    const std::unique_ptr<PreparedTarifs> loaded = PreparedTarifsCache(c.dataDir, c.cacheDir.path()).load();
    if (!loaded)
        return 0;
    if (!whole && loaded->save() != prepared)
        FuzzFail("what loaded does not save back to the same bytes");
    TarifQuery q;
    q.Target = (data[0] >> 1) % 3;
    q.Exclude0190 = data[0] & 0x80;
    q.DurationIndex = (data[0] >> 3) % 6;
    q.Hour = (data[0] * 7) % 24;
    q.DayRange = (data[0] >> 6) % 3;
    q.CallerAreaCode = QStringLiteral("030");
    (void)loaded->search(q, QDate(2026, 12, 14));
    return 0;
}
