// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance rules between real processes of the program.
#include "shell/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// The exact line a refused second start prints; the tests look for it, or for its absence, on the
// second process's standard error.
const QString kAlreadyLoaded = QStringLiteral("Kalvento ist bereits geladen!");

// Gives each test its own temporary home, runtime and config directories, so the lock and the
// socket of one test never meet those of another test or of a copy the user runs. Every process
// made by start() is kept in m_processes and ended in TearDown.
class Instances : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The started copy needs a data set. The plain files shipped beside the built binary are
        // copied into the temporary home; subdirectories are not copied.
        QDir().mkpath(home() + QStringLiteral("/data/de"));
        QDirIterator it(QStringLiteral(KALVENTO_BIN_DIR "/data/de"), QDir::Files);
        while (it.hasNext()) {
            it.next();
            QFile::copy(it.filePath(), home() + QStringLiteral("/data/de/") + it.fileName());
        }
        // The runtime directory is made owner-only (0700), as the XDG base directory rules require
        // of XDG_RUNTIME_DIR.
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        // Every process is sent SIGCONT first, so one a test left stopped is resumed. It is then
        // killed, waited for up to five seconds and deleted, whether it had ended or not.
        for (QProcess* p : m_processes) {
            ::kill(pid_t(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
    }

    // Both paths only name directories under the temporary directory; SetUp is what creates them.
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString runtime() const { return m_dir.path() + QStringLiteral("/run"); }

    // Starts the real program with every per-user location pointed into the fixture. The offscreen
    // platform needs no display. Messages go to standard error, so what would be a box can be read
    // from the process. The process is recorded even when it fails to start, so TearDown still
    // frees it.
    QProcess* start(const QStringList& arguments = {})
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KALVENTO_HOME"), home());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KALVENTO_MESSAGES"), QStringLiteral("stderr"));
        p->setProcessEnvironment(env);
        // A group of its own: a stopped copy must not be woken by the job control of the
        // process group the test runs in.
        p->setChildProcessModifier([] { ::setpgid(0, 0); });
        p->start(QStringLiteral(KALVENTO_BIN_DIR "/kalvento"), arguments);
        // The result is not checked here; a start that failed shows up later as a wait or an exit
        // code that does not match.
        p->waitForStarted(10000);
        m_processes.push_back(p);
        return p;
    }

    // Waits until the running copy has finished starting: it then shows itself when asked.
    bool waitUntilStarted()
    {
        // Polls for up to sixty seconds. Each round asks the running copy to show itself, allowing
        // one second for the answer, then sleeps 100 ms. The first Shown answer means the copy has
        // finished starting. The probe is a fresh SingleInstance on the same runtime directory, as
        // a second start would use.
        QElapsedTimer t;
        t.start();
        SingleInstance probe(runtime());
        while (t.elapsed() < 60000) {
            if (probe.AskRunningCopyToShow(1000) == SingleInstance::Answer::Shown)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QTemporaryDir m_dir;
    std::vector<QProcess*> m_processes;
};

} // namespace

TEST_F(Instances, SecondStartShowsTheRunningCopyAndEnds)
{
    QProcess* first = start();
    ASSERT_TRUE(waitUntilStarted());

    // The running window comes forward; the second start ends at once, without a box on Linux.
    QProcess* second = start();
    // The second start must end on its own within thirty seconds, with exit code 0.
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
#ifdef Q_OS_WIN
    EXPECT_TRUE(QString::fromLocal8Bit(second->readAllStandardError()).contains(kAlreadyLoaded));
#else
    EXPECT_FALSE(QString::fromLocal8Bit(second->readAllStandardError()).contains(kAlreadyLoaded));
#endif
    // A 300 ms wait that runs out proves the first copy did not end because of the second start.
    EXPECT_FALSE(first->waitForFinished(300)); // still running
}

TEST_F(Instances, StartWhileTheRunningCopyDoesNotAnswerEndsSilently)
{
    QProcess* first = start();
    ASSERT_TRUE(waitUntilStarted());
    // A copy that is busy starting holds the lock but handles no requests yet.
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGSTOP), 0);

    QProcess* second = start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(QString::fromLocal8Bit(second->readAllStandardError()).contains(kAlreadyLoaded));

    ::kill(pid_t(first->processId()), SIGCONT);
    EXPECT_FALSE(first->waitForFinished(300)); // still running
}

TEST_F(Instances, ALockLeftByACrashDoesNotBlockTheNextStart)
{
    QProcess* crashed = start();
    ASSERT_TRUE(waitUntilStarted());
    // QProcess::kill sends SIGKILL, so the copy gets no chance to clean up and its lock file stays
    // (asserted below). The next start must still become the running copy, so the lock file merely
    // existing does not block it.
    crashed->kill();
    ASSERT_TRUE(crashed->waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(runtime() + QStringLiteral("/Kalvento.lock")));

    QProcess* next = start();
    EXPECT_TRUE(waitUntilStarted());
    EXPECT_FALSE(next->waitForFinished(300));
}

TEST_F(Instances, ASecondStartWithANumberHandsItOverAndEnds)
{
    QProcess* first = start();
    ASSERT_TRUE(waitUntilStarted());

    // Both ways of passing a number are tried: a tel: link, and --number with a value. Each must
    // be handed over silently, with exit code 0 and nothing on standard error.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("tel:+49-30-1234567")},
          QStringList{QStringLiteral("--number"), QStringLiteral("030 1234567")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess* second = start(arguments);
        ASSERT_TRUE(second->waitForFinished(30000));
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(second->readAllStandardError(), QByteArray());
    }
    EXPECT_FALSE(first->waitForFinished(300)); // still running
}

TEST_F(Instances, ABadArgumentIsRefusedWithALineBeforeAnythingElse)
{
    QProcess* first = start();
    ASSERT_TRUE(waitUntilStarted());
    // A bare number is neither a tel: link nor a --number value, so it is an unknown argument. It
    // is refused with exit code 2 and exactly one line, even while a copy is running.
    QProcess* second = start({QStringLiteral("+49 30 1234567")});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 2);
    EXPECT_EQ(QString::fromLocal8Bit(second->readAllStandardError()),
              QStringLiteral("kalvento: Unbekanntes Argument \"+49 30 1234567\": eine Rufnummer wird als "
                             "tel:-Link oder mit --number übergeben (kalvento --help).\n"));
    EXPECT_FALSE(first->waitForFinished(300));
}

// The running copy's end and a later start's in one process: the number arrives as it was given,
// whatever its characters, and only a request of the program is answered.
TEST(InstanceHandOver, TheRunningCopyGetsTheNumberAsGiven)
{
    QTemporaryDir dir;
    // Both sides run in this process. `running` takes the lock in its own directory and listens.
    // Its callback records a number only while `ready` is true and returns `ready`, and that
    // return value decides the answer the asking side receives.
    SingleInstance running(dir.path());
    ASSERT_TRUE(running.Acquire());
    QStringList taken;
    bool ready = true;
    ASSERT_TRUE(running.Listen([&](const QString& number) {
        if (ready)
            taken << number;
        return ready;
    }));
    // The asking side blocks; the running side answers from the event loop.
    const auto ask = [&](auto question) {
        std::atomic<bool> done = false;
        SingleInstance::Answer answer{};
        std::thread asker([&] {
            SingleInstance later(dir.path());
            answer = question(later);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        asker.join();
        return answer;
    };

    // Percent escapes, slashes, a line break, non-ASCII and astral characters must all arrive
    // unchanged. The last entry is exactly kMaxHandedOverNumber multi-byte characters long, the
    // largest length accepted.
    const QStringList numbers = {QStringLiteral("tel:+49-30-1234567"),
                                 QStringLiteral("tel:+44%2020%207946%200018;ext=12"),
                                 QStringLiteral("030 / 12 34 56-7"),
                                 QStringLiteral("+90 (212) 123 45 67\nx"),
                                 QStringLiteral("Grüße \u260e \U0001d7d8"),
                                 QString(SingleInstance::kMaxHandedOverNumber, QChar(0x20ac))};
    for (const QString& number : numbers) {
        EXPECT_EQ(ask([&](SingleInstance& later) { return later.HandOverNumber(number, 5000); }),
                  SingleInstance::Answer::Shown);
    }
    // A plain request to show arrives at the callback as an empty string, hence the QString() at
    // the end of the expected list.
    EXPECT_EQ(ask([](SingleInstance& later) { return later.AskRunningCopyToShow(5000); }),
              SingleInstance::Answer::Shown);
    EXPECT_EQ(taken, numbers + QStringList{QString()});

    // Too long for a number: not sent, nothing taken.
    taken.clear();
    // One character over the limit: the later side answers NotShown itself, and the callback never
    // sees the number (checked at the end).
    const QString tooLong(SingleInstance::kMaxHandedOverNumber + 1, u'1');
    EXPECT_EQ(ask([&](SingleInstance& later) { return later.HandOverNumber(tooLong, 5000); }),
              SingleInstance::Answer::NotShown);
    // A copy still starting takes no number.
    ready = false;
    EXPECT_EQ(
        ask([](SingleInstance& later) { return later.HandOverNumber(QStringLiteral("030 1234567"), 5000); }),
        SingleInstance::Answer::NotShown);
    EXPECT_TRUE(taken.isEmpty());
}
