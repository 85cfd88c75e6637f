// SPDX-License-Identifier: GPL-3.0-or-later
// Installation of a 5 MB tariff data package, from the completed download to the repeated
// search: size and hash check, unpacking beside the data in use, table checks, the swap and the
// search on the new tables. Reports the longest stretch in which the event loop could not run
// (a 5 ms timer measures it), which must stay below 100 ms for the window to stay responsive.
// The deliberate pauses of the sequence (news page, "wird installiert" label) are set to 0 here:
// they are waits with the event loop running, not work.
#include "archive/TBackupWriter.h"
#include "engine/TarifEngine.h"
#include "tariffdb/CsvImport.h"
#include "tariffdb/DbIni.h"
#include "tariffdb/Schema.h"
#include "tariffdb/Sqlite.h"
#include "tariffdb/TariffDatabase.h"
#include "update/UpdateSequence.h"
#include "update/UpdateSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

// Target size of the compressed package. buildPackage fills random notes until their raw bytes
// reach 4/3 of this value, because text from a 66-character alphabet carries about 6 bits per byte
// and so compresses to roughly three quarters.
constexpr qint64 kTargetPackageBytes = 5 * 1000 * 1000;

// Every user-interface call is a no-op, so the install runs without a window. Only closeTables,
// reopenTables and repeatSearch do work, through db and engine, which the caller must set before
// the sequence calls any of them. rows holds the result count of the last search.
class BenchHost : public UpdateHost
{
public:
    TariffDatabase* db = nullptr;
    TarifEngine* engine = nullptr;
    int rows = 0;

    void showDialog() override {}
    void hideDialog() override {}
    bool dialogShowing() const override { return false; }
    void setLabel1(const QString&) override {}
    void setLabel2(const QString&) override {}
    void setLabel2Visible(bool) override {}
    void setTimerEnabled(bool) override {}
    bool setupShowing() const override { return false; }
    bool mainWindowShowing() const override { return true; }
    bool updateEvery() const override { return true; }
    bool updateDaily() const override { return false; }
    void openUrl(const QString&) override {}
    // The duration is ignored and pending events are processed once. With the waits set to 0, the
    // sequence's pauses cost nothing, yet the probe timer still gets a chance to fire in them.
    void waitWithMessages(int) override { QCoreApplication::processEvents(); }
    void processMessages() override { QCoreApplication::processEvents(); }
    void runProgram(const QString&) override {}
    void endProgram() override {}
    void saveSettings() override {}
    void closeTables() override { db->CloseTables(); }
    void reopenTables() override { db->ReopenTables(); }
    // Runs a query for hour 10 with every other field left at its default. The row count goes to
    // rows, which the benchmark reports as rows_found, so a count of 0 shows that the search on
    // the new tables found nothing.
    void repeatSearch() override
    {
        TarifQuery q;
        q.Hour = 10;
        rows = static_cast<int>(engine->ListTarifs(q).Rows.size());
    }
};

// Copies only the plain files of from, not subdirectories. Each target is removed first because
// QFile::copy does not overwrite an existing file.
void copyDir(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        QFile::remove(to + u'/' + name);
        QFile::copy(from + u'/' + name, to + u'/' + name);
    }
}

// The demo data plus hidden providers whose notes are random text, so that the package
// compresses to about the target size.
QString buildPackage(const QString& work)
{
    const QString source = QStringLiteral(KALVENTO_SOURCE_DIR "/data/de");
    const QString data = work + QStringLiteral("/new");
    ImportCsv(source, data);
    // The year 2099 in DataDate marks the new data, so the check after the install can tell from
    // LocalDataDate whether the package is in use.
    QFile ini(data + QStringLiteral("/db.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Database]\r\nDataDate=05.12.2099 00:00:00\r\n");
    ini.close();
    {
        // The block ends the database object's life before the table files are packed.
        SqliteDb db(data + QStringLiteral("/Anbieter.DAT"), SQLITE_OPEN_READWRITE);
        // One transaction around all inserts, so the rows are written in a single commit.
        db.exec(QStringLiteral("BEGIN"));
        auto insert = db.prepare(
            QStringLiteral("INSERT INTO Anbieter (ID, AnbieterKurz, Visible, Notiz) VALUES (?, ?, 0, ?)"));
        // A fixed seed builds the same package on every run, so its size and digest repeat.
        QRandomGenerator random(42);
        static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-";
        const qint64 rawBytes = kTargetPackageBytes * 4 / 3;
        // With rawBytes = 5,000,000 * 4 / 3 = 6,666,666, ids 100000 to 103333 pass the test: 3333
        // * 2000 = 6,666,000 is below the bound, but 3334 * 2000 is not. That gives 3334 rows of
        // 2000 bytes.
        for (int id = 100000; (id - 100000) * 2000 < rawBytes; ++id) {
            QByteArray note(2000, ' ');
            for (char& c : note)
                c = kAlphabet[random.bounded(int(sizeof kAlphabet - 1))];
            insert.bind(1, qint64(id));
            insert.bind(2, QStringLiteral("Fueller %1").arg(id));
            insert.bind(3, QString::fromLatin1(note));
            insert.step();
            // Resetting after each step lets the same statement be bound and run again.
            insert.reset();
        }
        db.exec(QStringLiteral("COMMIT"));
    }
    std::vector<BackupMember> members;
    for (const QString& name : QDir(data).entryList(QDir::Files))
        members.push_back({(data + u'/' + name).toStdU16String(), "C:\\data\\de\\" + name.toStdString()});
    const QString package = work + QStringLiteral("/package.db");
    TBackupWriter().Backup(members, package.toStdU16String());
    return package;
}

void BM_InstallDataPackage(benchmark::State& state)
{
    QTemporaryDir work;
    const QString package = buildPackage(work.path());
    const qint64 packageSize = QFileInfo(package).size();
    const QByteArray digest = *Sha256OfFile(package);

    const QString home = work.path() + QStringLiteral("/home/");
    const QString oldData = work.path() + QStringLiteral("/old");
    // The data in use before the install, built once. Each iteration copies it back, so every run
    // installs over the same state.
    ImportCsv(QStringLiteral(KALVENTO_SOURCE_DIR "/data/de"), oldData);
    QFile::copy(QStringLiteral(KALVENTO_SOURCE_DIR "/data/de/db.ini"), oldData + QStringLiteral("/db.ini"));

    qint64 worstGapNs = 0;
    int searchRows = 0;
    for (auto _ : state) {
        copyDir(oldData, home + QStringLiteral("data/de"));
        QFile::remove(home + QStringLiteral("Kalvento.db"));
        // The package is placed where HTTPDoneFile is told the download landed. It is removed
        // first because copy does not overwrite.
        QFile::copy(package, home + QStringLiteral("Kalvento.db"));
        TariffDatabase db(home, home + QStringLiteral("data/de"));
        db.OpenTariffDatabase();
        TarifEngine engine(db);
        BenchHost host;
        host.db = &db;
        host.engine = &engine;
        UpdateSequence sequence(
            host, home, [] { return QDateTime::currentDateTime(); }, [] { return true; });
        sequence.setWaits(0, 0);
        // Size and digest come from the package itself, so the sequence's size and hash check
        // pass.
        sequence.UpdateInfo.SizeData = packageSize;
        sequence.UpdateInfo.SHA256Data = digest;
        sequence.PendingRequest = QStringLiteral("data");
        sequence.Busy = true;

        QElapsedTimer sinceTick;
        qint64 gapNs = 0;
        QTimer probe;
        probe.setInterval(5);
        // The timer fires only while events are processed. Each tick records the time since the
        // previous tick and restarts the clock, so the largest value is the longest stretch
        // without event processing. If unpacking runs 80 ms between two processMessages calls, the
        // next tick sees about 80 ms.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            gapNs = std::max(gapNs, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        probe.start();
        QElapsedTimer elapsed;
        elapsed.start();
        sinceTick.start();
        sequence.HTTPDoneFile(home + QStringLiteral("Kalvento.db"), packageSize);
        // No tick follows the end of the call, so the stretch from the last tick to the return is
        // added here.
        gapNs = std::max(gapNs, sinceTick.nsecsElapsed());
        // Only the HTTPDoneFile call is timed. Restoring files and setting up the objects are left
        // out.
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);

        // An install counts as failed if the sequence reports it, or if the data date is not the
        // 2099 of the package, meaning the old tables are still in use. The break skips the
        // remaining iterations.
        if (sequence.lastInstallFailed() || LocalDataDate().date().year() != 2099) {
            state.SkipWithError("the package was not installed");
            break;
        }
        worstGapNs = std::max(worstGapNs, gapNs);
        searchRows = host.rows;
    }
    state.counters["package_MB"] = double(packageSize) / 1e6;
    state.counters["longest_stall_ms"] = double(worstGapNs) / 1e6;
    state.counters["rows_found"] = searchRows;
}
// UseManualTime makes the library use the SetIterationTime values, over five fixed iterations.
BENCHMARK(BM_InstallDataPackage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before the timer and processEvents in the benchmark can
    // run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
