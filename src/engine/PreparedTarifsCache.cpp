// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PreparedTarifsCache.h"

#include "BuildConfig.h"
#include "core/Helpers.h"
#include "tariffdb/DataSwap.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr char kMagic[8] = {'K', 'V', 'Q', 'C', 'A', 'C', 'H', '1'};

void append(QByteArray& out, qint64 value)
{
    const qint64 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

constexpr qint64 kSettleMs = 300;

// A set is taken up only once its files have stayed as they are for a moment and no swap is
// replacing it: a set copied in by hand, file by file, is never read half old, half new.
// Returns the milliseconds still to wait, 0 when settled.
qint64 unsettledFor(const QString& dataDir)
{
    if (QFileInfo::exists(DataSwapDir(dataDir) + u'/' + kDataSwapStateName))
        return kSettleMs;
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    qint64 newestNs = 0;
    for (const DataFileStamp& f : StampFiles(DataSetFilePaths(dataDir))) {
        if (f.exists)
            newestNs = std::max({newestNs, f.ctimeNs, f.mtimeNs});
    }
    return std::max<qint64>(0, (newestNs + kSettleMs * 1'000'000 - nowNs) / 1'000'000 + 1);
}

bool settled(const QString& dataDir)
{
    return unsettledFor(dataDir) == 0;
}

// Waits until the set has settled, for a few seconds at most (a swap left by a killed writer
// waits for the next start of the program).
QString settledDir(const QString& dataDir)
{
    const QDeadlineTimer bound(2000);
    for (qint64 wait = unsettledFor(dataDir); wait > 0 && !bound.hasExpired(); wait = unsettledFor(dataDir))
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(wait, 100)));
    return dataDir;
}

} // namespace

QByteArray DataSetStamp(const QString& dataDir)
{
    QByteArray stamp =
        QByteArrayLiteral(KALVENTO_VERSION) + '\0' + QDir(dataDir).absolutePath().toUtf8() + '\0';
    for (const DataFileStamp& f : StampFiles(DataSetFilePaths(dataDir))) {
        if (!f.exists) {
            append(stamp, -1);
            continue;
        }
        for (const qint64 v : {f.device, f.inode, f.size, f.mtimeNs, f.ctimeNs})
            append(stamp, v);
    }
    return stamp;
}

QString PreparedTarifsCache::DefaultCacheDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/kalvento");
}

PreparedTarifsCache::PreparedTarifsCache(const QString& dataDir, const QString& cacheDir)
    : m_dataDir(dataDir), m_stamp(DataSetStamp(settledDir(dataDir)))
{
    // One file per data directory: a program directory and a copy elsewhere keep their own.
    if (!cacheDir.isEmpty()) {
        const quint64 key = Fnv1a64(QDir(dataDir).absolutePath().toUtf8());
        m_path = cacheDir + QStringLiteral("/query-%1.bin").arg(key, 16, 16, QLatin1Char('0'));
    }
}

std::unique_ptr<PreparedTarifs> PreparedTarifsCache::load() const
{
    if (m_path.isEmpty())
        return nullptr;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = f.readAll();
    // The magic, the stamp's length and the stamp, then what PreparedTarifs::save() wrote.
    const qsizetype head = sizeof kMagic + sizeof(quint32);
    if (bytes.size() < head || !bytes.startsWith(QByteArray::fromRawData(kMagic, sizeof kMagic)))
        return nullptr;
    const quint32 stampSize = qFromLittleEndian<quint32>(bytes.constData() + sizeof kMagic);
    if (stampSize != static_cast<quint32>(m_stamp.size()) || bytes.size() < head + stampSize ||
        QByteArray::fromRawData(bytes.constData() + head, stampSize) != m_stamp)
        return nullptr;
    return PreparedTarifs::load(
        QByteArray::fromRawData(bytes.constData() + head + stampSize, bytes.size() - head - stampSize));
}

void PreparedTarifsCache::store(const PreparedTarifs& prepared) const
{
    if (m_path.isEmpty() || DataSetStamp(m_dataDir) != m_stamp || !settled(m_dataDir))
        return;
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return;
    QByteArray bytes(kMagic, sizeof kMagic);
    const quint32 stampSize = qToLittleEndian(static_cast<quint32>(m_stamp.size()));
    bytes.append(reinterpret_cast<const char*>(&stampSize), sizeof stampSize);
    bytes += m_stamp;
    bytes += prepared.save();
    QSaveFile f(m_path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size())
        f.commit();
}
