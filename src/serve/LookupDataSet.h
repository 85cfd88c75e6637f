// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/TarifEngine.h"
#include "serve/LookupAnswerCache.h"
#include "serve/LookupService.h"
#include "tariffdb/DataSwap.h"
#include "tariffdb/TariffDatabase.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The data set the lookup service answers from: copied out of the data directory, opened once per
// answering thread from the copy, watched for replacement, and taken up again when the files in
// the data directory have changed into another whole set. What happens to the files on disk never
// reaches a set in use: damage in place, a cut file or a removed directory leave it answering.

// False when a file of the set in dataDir exists but may not be read, with a line naming it and
// the system's reason: no replacement of the set mends that.
bool ReadableDataSet(const QString& dataDir, QString& why);

// The data set's files (see DataFileStamp) and "swapping": an installation has recorded a swap
// and not yet finished it; the files in the data directory may then be a mix of both sets.
struct DataStamp
{
    std::vector<DataFileStamp> files; // in the order of DataSetFileNames()
    bool swapping = false;
    bool operator==(const DataStamp&) const = default;
};

// ReadDbIniFrom fills process-wide values (data date, holidays) that answering reads, and opening
// tables sets SQLite's process-wide temporary directory. Answers run shared; opening a set and
// putting it in place run alone. Writers go first: under steady load the readers overlap
// without a gap, and a lock that lets readers in past a waiting writer would never swap.
class AnswerGate
{
public:
    void lockShared();
    void unlockShared();
    void lock();
    void unlock();

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    int m_readers = 0;
    int m_writersWaiting = 0;
    bool m_writer = false;
};

struct SharedGate
{
    explicit SharedGate(AnswerGate& g) : gate(g) { gate.lockShared(); }
    ~SharedGate() { gate.unlockShared(); }
    AnswerGate& gate;
};

struct ExclusiveGate
{
    explicit ExclusiveGate(AnswerGate& g) : gate(g) { gate.lock(); }
    ~ExclusiveGate() { gate.unlock(); }
    AnswerGate& gate;
};

// One connection answers on one thread at a time.
struct OpenEngine
{
    OpenEngine(const QString& programDir, const QString& dataDir) : db(programDir, dataDir), engine(db) {}
    TariffDatabase db;
    TarifEngine engine;
};

// The tables of one data set, opened once per answering thread. Requests in flight hold the set
// they started with; it closes when the last of them is done, also after a newer set took its
// place.
struct DataSet
{
    // The private copy the tables are opened from; declared first, so it is removed only after
    // every table in it has closed.
    std::unique_ptr<QTemporaryDir> copy;
    DataStamp stamp;
    QString dataDate; // ISO form
    QDateTime dataDateTime;
    QDateTime loadedAt; // when it was taken up, UTC
    AnswerCache cache;

    // The destinations abroad in the order of the web page's selector, made once on first use
    // (the caller holds the gate shared).
    const std::vector<Destination>& pageDestinations();

    // Waits for tables that no other request is answering with.
    std::unique_ptr<OpenEngine> take();
    void give(std::unique_ptr<OpenEngine> e);

    std::mutex m;
    std::condition_variable cv;
    std::vector<std::unique_ptr<OpenEngine>> idle;

private:
    std::once_flag m_pageDestinationsMade;
    std::vector<Destination> m_pageDestinations;
};

// The tables of a set for one request: taken when made, given back when it ends, however the
// request ends.
class EngineLease
{
public:
    explicit EngineLease(DataSet& set) : m_set(set), m_engine(set.take()) {}
    ~EngineLease() { m_set.give(std::move(m_engine)); }
    EngineLease(const EngineLease&) = delete;
    EngineLease& operator=(const EngineLease&) = delete;
    OpenEngine* operator->() const { return m_engine.get(); }

private:
    DataSet& m_set;
    std::unique_ptr<OpenEngine> m_engine;
};

class DataSetWatch
{
public:
    DataSetWatch(const LookupServiceConfig& config, unsigned engines);
    ~DataSetWatch();

    // Opens the set found at start, then keeps looking at the files a few times a second, so that
    // a replaced set is taken up with no request asking. False with the reason when the set
    // found cannot be answered from.
    bool open(QString& why);

    // A few stat calls per request, far below the cost of a search: a request that starts once
    // a replaced set has settled (no swap recorded, its files unchanged for a moment) is
    // answered from the new set.
    void refreshIfChanged();

    // The set in use: the last good one since the start, null while there has been none.
    // problem() says why the files in the data directory are not answered from (which file,
    // what was found), empty while they are the set in use. Read both under a SharedGate on
    // gate().
    AnswerGate& gate() { return m_gate; }
    const std::shared_ptr<DataSet>& current() const { return m_current; }
    const QString& problem() const { return m_problem; }

    // Replaced sets taken up, and those found unusable.
    std::uint64_t reloads() const { return m_reloads; }
    std::uint64_t failedReloads() const { return m_failedReloads; }

private:
    enum class Outcome { Loaded, NotYet, Unusable };
    DataStamp readStamp() const;
    // atStart: the set found at start, neither counted as a reload nor logged when unusable.
    Outcome load(const DataStamp& stamp, QString& why, bool atStart);
    // Copies the set's files into a new private directory; null with the reason when a file
    // cannot be read (unreadable) or the copy cannot be written.
    std::unique_ptr<QTemporaryDir> copySet(QString& why, bool& unreadable) const;
    void watchFiles();

    const LookupServiceConfig m_config;
    const unsigned m_engines;
    std::vector<QByteArray> m_paths;
    QByteArray m_swapState;
    QTemporaryDir m_scratch;

    AnswerGate m_gate;
    // Replaced only under m_gate, exclusively: the set in use (or null and why), and the files
    // that decision was taken on.
    std::shared_ptr<DataSet> m_current;
    QString m_problem;
    DataStamp m_seen;
    std::atomic<std::uint64_t> m_reloads{0};
    std::atomic<std::uint64_t> m_failedReloads{0};
    std::mutex m_reload;
    // Guarded by m_reload: the files as last seen changed, and since when; a set that failed
    // to open, and when.
    DataStamp m_changed;
    std::chrono::steady_clock::time_point m_changedAt;
    DataStamp m_failedStamp;
    std::chrono::steady_clock::time_point m_failedAt;

    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    bool m_watchStop = false;
    std::thread m_watcher;
};
