// SPDX-License-Identifier: GPL-3.0-or-later
#include "serve/LookupDataSet.h"

#include "core/Errors.h"
#include "tariffdb/DbIni.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

using Clock = std::chrono::steady_clock;

// A failed opening of a changed data set is tried again after this long, unless the files change
// again first (a swap that ends changes them).
constexpr auto kRetryAfter = std::chrono::milliseconds(200);

// A changed set is taken up only once its files have stayed as they are for this long: a set
// copied in by hand, file by file, is never opened half old, half new.
constexpr auto kSettleTime = std::chrono::milliseconds(300);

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
    m_swapState = QFile::encodeName(DataSwapDir(config.dataDir) + u'/' + kDataSwapStateName);
    m_dbIniCopy = m_scratch.filePath(QStringLiteral("db.ini"));
}

bool DataSetWatch::open(QString& why)
{
    if (!m_scratch.isValid()) {
        why = QStringLiteral("kein temporäres Verzeichnis");
        return false;
    }
    std::lock_guard reloading(m_reload);
    const DataStamp now = readStamp();
    const Outcome outcome = load(now, why);
    if (outcome == Outcome::NotYet) {
        m_failedStamp = now;
        m_failedAt = Clock::now();
        ExclusiveGate g(m_gate);
        m_problem = why;
    }
    return outcome == Outcome::Loaded;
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
        if (now == m_seen)
            return;
    }
    // One thread opens the new set. A request that saw the change waits for it, so that it
    // is answered from the new set; requests already answering finish with the old one.
    std::lock_guard reloading(m_reload);
    {
        SharedGate g(m_gate);
        if (now == m_seen)
            return;
    }
    if (!(now == m_changed)) {
        m_changed = now;
        m_changedAt = Clock::now();
        return;
    }
    if (Clock::now() - m_changedAt < kSettleTime)
        return;
    if (now == m_failedStamp && Clock::now() - m_failedAt < kRetryAfter)
        return;
    QString why;
    if (load(now, why) == Outcome::NotYet) {
        m_failedStamp = now;
        m_failedAt = Clock::now();
    }
}

// Opens the set the stamp describes and puts it in place. While a swap is under way, or when the
// files changed during the opening, the set in use stays (NotYet, tried again later). A set that
// lacks a file or holds a table that does not pass the checks takes the place of the set in use
// as "none" (Unusable): its files are gone from the data directory.
DataSetWatch::Outcome DataSetWatch::load(const DataStamp& stamp, QString& why)
{
    const auto began = Clock::now();
    const bool first = m_seen == DataStamp{} && !m_current;
    const auto unusable = [&] {
        ExclusiveGate g(m_gate);
        m_current.reset();
        m_problem = why;
        m_seen = stamp;
        if (!first) {
            ++m_failedReloads;
            std::fprintf(stderr, "kalvento-cli: Tarif-Daten in %s nicht brauchbar, Antwort 503: %s\n",
                         QFile::encodeName(QDir::toNativeSeparators(m_config.dataDir)).constData(),
                         why.toLocal8Bit().constData());
        }
        return Outcome::Unusable;
    };
    if (stamp.swapping) {
        why = QStringLiteral("Die Tarif-Daten werden gerade ausgetauscht");
        return Outcome::NotYet;
    }
    for (std::size_t i = 0; i < stamp.files.size(); ++i) {
        // Without db.ini the set has no data date and no holidays: its answers would be wrong.
        if (!stamp.files[i].exists) {
            why = QStringLiteral("%1 fehlt in %2")
                      .arg(DataSetFileNames()[static_cast<qsizetype>(i)],
                           QDir::toNativeSeparators(m_config.dataDir));
            return unusable();
        }
    }
    // db.ini is read from a copy taken while the stamps held: the file in the data directory
    // may be replaced again before the set is put in place.
    QFile f(m_config.dataDir + QStringLiteral("/db.ini"));
    if (!f.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("db.ini: %1").arg(f.errorString());
        return Outcome::NotYet;
    }
    const QByteArray ini = f.readAll();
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
        if (!(readStamp() == stamp))
            return Outcome::NotYet;
        return unusable();
    }
    if (!(readStamp() == stamp)) {
        why = QStringLiteral("Die Tarif-Daten haben sich beim Öffnen geändert");
        return Outcome::NotYet;
    }
    QFile copy(m_dbIniCopy);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(ini) != ini.size()) {
        why = copy.errorString();
        return Outcome::NotYet;
    }
    copy.close();
    ExclusiveGate g(m_gate);
    ReadDbIniFrom(m_dbIniCopy);
    set->dataDateTime = LocalDataDate();
    set->dataDate = set->dataDateTime.toString(Qt::ISODate);
    m_current.swap(set);
    m_problem.clear();
    m_seen = stamp;
    if (!first)
        ++m_reloads;
    // One line per set taken up, for the journal.
    std::fprintf(stderr, "kalvento-cli: Tarif-Daten vom %s aus %s %s (%lld Dateien, %lld ms)\n",
                 m_current->dataDate.toLatin1().constData(),
                 QFile::encodeName(QDir::toNativeSeparators(m_config.dataDir)).constData(),
                 first ? "geöffnet" : "neu geladen", static_cast<long long>(stamp.files.size()),
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count()));
    return Outcome::Loaded; // the old set closes with its last request (or here, with `set`)
}

bool ReadableDataSet(const QString& dataDir, QString& why)
{
    for (const QString& name : DataSetFileNames()) {
        const QByteArray path = QFile::encodeName(dataDir + u'/' + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        } else if (errno != ENOENT) {
            why = QStringLiteral("%1 kann nicht gelesen werden: %2")
                      .arg(QDir::toNativeSeparators(dataDir + u'/' + name),
                           QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}
