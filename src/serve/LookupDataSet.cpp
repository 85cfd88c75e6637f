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

// How often the files are looked at without a request: a replaced set is taken up within about
// kSettleTime plus twice this.
constexpr auto kWatchEvery = std::chrono::milliseconds(250);

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool writable(const QString& dir)
{
    return ::access(QFile::encodeName(dir).constData(), W_OK) == 0;
}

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

const std::vector<Destination>& DataSet::pageDestinations()
{
    // An error of the tables leaves the flag unset: the next page tries again.
    std::call_once(m_pageDestinationsMade, [this] {
        const EngineLease e(*this);
        // Only the Ziele and names are shown, so the offers are not counted.
        m_pageDestinations = e->engine.DestinationNames();
        SortByGermanName(m_pageDestinations);
    });
    return m_pageDestinations;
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
}

DataSetWatch::~DataSetWatch()
{
    {
        std::lock_guard l(m_watchMutex);
        m_watchStop = true;
    }
    m_watchWake.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
}

bool DataSetWatch::open(QString& why)
{
    if (!m_scratch.isValid()) {
        why = QStringLiteral("kein temporäres Verzeichnis für die Kopie der Tarif-Daten: %1")
                  .arg(m_scratch.errorString());
        return false;
    }
    // As at every start of the program: an installation killed half-way through its swap is
    // finished or undone, so that the data directory holds one whole set again. Only a
    // directory the service may not write keeps the swap recorded.
    const QString swapDir = DataSwapDir(m_config.dataDir);
    RecoverDataSwap(swapDir, m_config.dataDir);
    bool opened = false;
    {
        std::lock_guard reloading(m_reload);
        const DataStamp now = readStamp();
        const Outcome outcome = load(now, why, true);
        if (outcome == Outcome::NotYet) {
            if (now.swapping) {
                why = QStringLiteral(
                          "Ein unterbrochener Austausch der Tarif-Daten ist in %1 vermerkt, und serve "
                          "kann ihn nicht abschließen")
                          .arg(native(QFile::decodeName(m_swapState)));
                for (const QString& dir : {m_config.dataDir, swapDir}) {
                    if (!writable(dir)) {
                        why += QStringLiteral(": %1 ist schreibgeschützt").arg(native(dir));
                        break;
                    }
                }
                why += QStringLiteral(". Ihn schließt der nächste Start eines Programms mit Schreibrecht ab");
            }
            m_failedStamp = now;
            m_failedAt = Clock::now();
            ExclusiveGate g(m_gate);
            m_problem = why;
        }
        opened = outcome == Outcome::Loaded;
    }
    m_watcher = std::thread([this] { watchFiles(); });
    return opened;
}

void DataSetWatch::watchFiles()
{
    std::unique_lock l(m_watchMutex);
    while (!m_watchWake.wait_for(l, kWatchEvery, [&] { return m_watchStop; })) {
        l.unlock();
        refreshIfChanged();
        l.lock();
    }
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
    if (load(now, why, false) == Outcome::NotYet) {
        m_failedStamp = now;
        m_failedAt = Clock::now();
    }
}

// Copies the set the stamp describes, opens the copy and puts it in place. While a swap is under
// way, or when the files changed during the copy, the set in use stays (NotYet, tried again
// later). A set that lacks a file, has one that cannot be read or holds a table that does not
// pass the checks is Unusable: it is never answered from, and the last good set stays in use
// with the problem named, until the files change again.
DataSetWatch::Outcome DataSetWatch::load(const DataStamp& stamp, QString& why, bool atStart)
{
    const auto began = Clock::now();
    const auto unusable = [&] {
        ExclusiveGate g(m_gate);
        m_problem = why;
        m_seen = stamp;
        if (!atStart) {
            ++m_failedReloads;
            const QByteArray dir = QFile::encodeName(native(m_config.dataDir));
            if (m_current)
                std::fprintf(stderr,
                             "kalvento-cli: Tarif-Daten in %s nicht brauchbar, weiter mit denen vom %s: %s\n",
                             dir.constData(), m_current->dataDate.toLatin1().constData(),
                             why.toLocal8Bit().constData());
            else
                std::fprintf(stderr, "kalvento-cli: Tarif-Daten in %s nicht brauchbar, Antwort 503: %s\n",
                             dir.constData(), why.toLocal8Bit().constData());
        }
        return Outcome::Unusable;
    };
    if (stamp.swapping) {
        why = QStringLiteral("Ein Austausch der Tarif-Daten ist in %1 vermerkt und nicht abgeschlossen")
                  .arg(native(QFile::decodeName(m_swapState)));
        return Outcome::NotYet;
    }
    for (std::size_t i = 0; i < stamp.files.size(); ++i) {
        // Without db.ini the set has no data date and no holidays: its answers would be wrong.
        const QString& name = DataSetFileNames()[static_cast<qsizetype>(i)];
        if (!stamp.files[i].exists) {
            // A name that is there but cannot be looked at (a link in a circle, a folder without
            // rights) is named with the system's reason, not as missing.
            struct stat st;
            const int error = ::stat(m_paths[i].constData(), &st) == 0 ? 0 : errno;
            if (error != 0 && error != ENOENT && error != ENOTDIR)
                why = QStringLiteral("%1 kann nicht gelesen werden: %2")
                          .arg(native(QFile::decodeName(m_paths[i])),
                               QString::fromLocal8Bit(std::strerror(error)));
            else if (OptionalDataSetFileNames().contains(name))
                continue; // the destinations abroad (the opening checks they come as a pair)
            else
                why = QStringLiteral("%1 fehlt in %2").arg(name, native(m_config.dataDir));
            return unusable();
        }
    }
    // The copy is taken while the stamps hold, so it is one whole set, whatever happens to the
    // files in the data directory afterwards.
    bool unreadable = false;
    std::unique_ptr<QTemporaryDir> copy = copySet(why, unreadable);
    if (!(readStamp() == stamp)) {
        why = QStringLiteral("Die Tarif-Daten haben sich beim Kopieren geändert");
        return Outcome::NotYet;
    }
    if (!copy)
        return unreadable ? unusable() : Outcome::NotYet;
    auto set = std::make_shared<DataSet>();
    set->stamp = stamp;
    try {
        ExclusiveGate g(m_gate);
        for (unsigned i = 0; i < m_engines; ++i) {
            auto e = std::make_unique<OpenEngine>(m_config.programDir, copy->path());
            e->db.ReopenTables();
            e->db.EnsureAreaCode();
            set->idle.push_back(std::move(e));
        }
    } catch (const KalventoError& e) {
        // Named as the administrator knows the file: in the data directory.
        why = e.message();
        why.replace(native(copy->path()), native(m_config.dataDir));
        return unusable();
    }
    set->copy = std::move(copy);
    const bool first = !m_current;
    ExclusiveGate g(m_gate);
    ReadDbIniFrom(set->copy->filePath(QStringLiteral("db.ini")));
    set->dataDateTime = LocalDataDate();
    set->dataDate = set->dataDateTime.toString(Qt::ISODate);
    set->loadedAt = QDateTime::currentDateTimeUtc();
    m_current.swap(set);
    m_problem.clear();
    m_seen = stamp;
    if (!atStart)
        ++m_reloads;
    // One line per set taken up, for the journal.
    std::fprintf(stderr, "kalvento-cli: Tarif-Daten vom %s aus %s %s (%lld Dateien, %lld ms)\n",
                 m_current->dataDate.toLatin1().constData(),
                 QFile::encodeName(native(m_config.dataDir)).constData(), first ? "geöffnet" : "neu geladen",
                 static_cast<long long>(stamp.files.size()),
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count()));
    return Outcome::Loaded; // the old set closes with its last request (or here, with `set`)
}

std::unique_ptr<QTemporaryDir> DataSetWatch::copySet(QString& why, bool& unreadable) const
{
    auto dir = std::make_unique<QTemporaryDir>(m_scratch.filePath(QStringLiteral("set-XXXXXX")));
    if (!dir->isValid()) {
        why = QStringLiteral("Die Kopie der Tarif-Daten in %1 lässt sich nicht anlegen: %2")
                  .arg(native(m_scratch.path()), dir->errorString());
        return {};
    }
    for (const QString& name : DataSetFileNames()) {
        QFile in(m_config.dataDir + u'/' + name);
        // The destinations abroad only where the set has them.
        if (OptionalDataSetFileNames().contains(name) && !in.exists())
            continue;
        QByteArray bytes;
        if (in.open(QIODevice::ReadOnly))
            bytes = in.readAll();
        if (!in.isOpen() || in.error() != QFileDevice::NoError) {
            why = QStringLiteral("%1 kann nicht gelesen werden: %2")
                      .arg(native(in.fileName()), in.errorString());
            unreadable = true;
            return {};
        }
        QFile out(dir->filePath(name));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
            why = QStringLiteral("Die Kopie der Tarif-Daten in %1 lässt sich nicht schreiben: %2")
                      .arg(native(dir->path()), out.errorString());
            return {};
        }
    }
    return dir;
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
