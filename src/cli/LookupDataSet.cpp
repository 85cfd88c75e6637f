// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LookupDataSet.h"

#include "core/Errors.h"
#include "tariffdb/DbIni.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

using Clock = std::chrono::steady_clock;

// A failed opening of a changed data set is tried again after this long, unless the files change
// again first (a swap that ends changes them).
constexpr auto kRetryAfter = std::chrono::milliseconds(200);

} // namespace

void AnswerGate::lockShared()
{
    std::unique_lock l(m_m);
    m_cv.wait(l, [&] { return !m_writer && m_writersWaiting == 0; });
    ++m_readers;
}

void AnswerGate::unlockShared()
{
    std::lock_guard l(m_m);
    if (--m_readers == 0)
        m_cv.notify_all();
}

void AnswerGate::lock()
{
    std::unique_lock l(m_m);
    ++m_writersWaiting;
    m_cv.wait(l, [&] { return !m_writer && m_readers == 0; });
    --m_writersWaiting;
    m_writer = true;
}

void AnswerGate::unlock()
{
    std::lock_guard l(m_m);
    m_writer = false;
    m_cv.notify_all();
}

std::unique_ptr<OpenEngine> DataSet::take()
{
    std::unique_lock l(m);
    cv.wait(l, [&] { return !idle.empty(); });
    auto e = std::move(idle.back());
    idle.pop_back();
    return e;
}

void DataSet::give(std::unique_ptr<OpenEngine> e)
{
    {
        std::lock_guard l(m);
        idle.push_back(std::move(e));
    }
    cv.notify_one();
}

DataSetWatch::DataSetWatch(const LookupServiceConfig& config, unsigned engines)
    : m_config(config), m_engines(engines)
{
    m_paths = DataSetFilePaths(config.dataDir);
    m_swapState = QFile::encodeName(config.programDir + QStringLiteral("data/temp/") + kDataSwapStateName);
    m_dbIniCopy = m_scratch.filePath(QStringLiteral("db.ini"));
}

bool DataSetWatch::open(QString& why)
{
    if (!m_scratch.isValid()) {
        why = QStringLiteral("kein temporäres Verzeichnis");
        return false;
    }
    return load(readStamp(), why);
}

DataStamp DataSetWatch::readStamp() const
{
    DataStamp s;
    s.files = StampFiles(m_paths);
    struct stat st;
    s.swapping = ::stat(m_swapState.constData(), &st) == 0;
    return s;
}

void DataSetWatch::refreshIfChanged()
{
    const DataStamp now = readStamp();
    {
        SharedGate g(m_gate);
        if (now == m_current->stamp)
            return;
    }
    // One thread opens the new set. A request that saw the change waits for it, so that it
    // is answered from the new set; requests already answering finish with the old one.
    std::lock_guard reloading(m_reload);
    {
        SharedGate g(m_gate);
        if (now == m_current->stamp)
            return;
    }
    if (now == m_failedStamp && Clock::now() - m_failedAt < kRetryAfter)
        return;
    QString why;
    if (!load(now, why)) {
        m_failedStamp = now;
        m_failedAt = Clock::now();
    }
}

// Opens the set the stamp describes and puts it in place. Fails, leaving the set in use, while
// a swap is under way, when a table does not open, or when the files changed meanwhile.
bool DataSetWatch::load(const DataStamp& stamp, QString& why)
{
    if (stamp.swapping) {
        why = QStringLiteral("Die Tarif-Daten werden gerade ausgetauscht");
        return false;
    }
    for (std::size_t i = 0; i < stamp.files.size(); ++i) {
        if (!stamp.files[i].exists && DataSetFileNames()[static_cast<qsizetype>(i)] != u"db.ini") {
            why = QStringLiteral("%1 fehlt").arg(DataSetFileNames()[static_cast<qsizetype>(i)]);
            return false;
        }
    }
    // db.ini is read from a copy taken while the stamps held: the file in the data directory
    // may be replaced again before the set is put in place.
    QByteArray ini;
    const bool hasIni = QFile::exists(m_config.dataDir + QStringLiteral("/db.ini"));
    if (hasIni) {
        QFile f(m_config.dataDir + QStringLiteral("/db.ini"));
        if (!f.open(QIODevice::ReadOnly)) {
            why = f.errorString();
            return false;
        }
        ini = f.readAll();
    }
    auto set = std::make_shared<DataSet>();
    set->stamp = stamp;
    try {
        ExclusiveGate g(m_gate);
        for (unsigned i = 0; i < m_engines; ++i) {
            auto e = std::make_unique<OpenEngine>(m_config.programDir, m_config.dataDir);
            e->db.ReopenTables();
            // Attached now, so that the set never mixes in a later area-code file.
            e->db.EnsureAreaCode();
            set->idle.push_back(std::move(e));
        }
    } catch (const KalventoError& e) {
        why = e.message();
        return false;
    }
    if (!(readStamp() == stamp)) {
        why = QStringLiteral("Die Tarif-Daten haben sich beim Öffnen geändert");
        return false;
    }
    QFile copy(m_dbIniCopy);
    if (hasIni && (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(ini) != ini.size())) {
        why = copy.errorString();
        return false;
    }
    copy.close();
    if (!hasIni)
        QFile::remove(m_dbIniCopy);
    ExclusiveGate g(m_gate);
    ReadDbIniFrom(m_dbIniCopy);
    set->dataDate = LocalDataDate().toString(Qt::ISODate);
    m_current.swap(set);
    return true; // the old set closes with its last request (or here, with `set`)
}
