// SPDX-License-Identifier: GPL-3.0-or-later
// A data installation killed (SIGKILL) just before each step of its swap, in the forward
// direction and while undoing a set that did not open: the next start finds the data directory
// holding the whole old set or the whole new one, opens it without a message, and the next
// installation works.
#include "TestDb.h"
#include "archive/TBackupWriter.h"
#include "core/MessageService.h"
#include "tariffdb/DataSwap.h"
#include "tariffdb/TariffDatabase.h"

#include <QDirIterator>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>

namespace {

class RecordedMessages : public MessageService
{
public:
    RecordedMessages() { SetMessageService(this); }
    ~RecordedMessages() override { SetMessageService(nullptr); }
    MessageAnswer show(MessageKind, const QString& text, MessageButtons, const QString&) override
    {
        shown << text;
        return MessageAnswer::Ok;
    }
    QStringList shown;
};

using Snapshot = std::map<QString, QByteArray>;

Snapshot snapshot(const QString& dir)
{
    Snapshot out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        out[QDir(dir).relativeFilePath(p)] = f.readAll();
    }
    return out;
}

struct ChildRun
{
    bool killed = false;
    int exitCode = -1;
    QByteArray output;
};

ChildRun runInstall(const TestDataDir& home, const QString& package, int killAt, const char* mode)
{
    QProcess child;
    child.start(QStringLiteral(KALVENTO_BIN_DIR "/data_install_child"),
                {home.programDir(), home.dataDir(), package, QString::number(killAt), QLatin1String(mode)});
    EXPECT_TRUE(child.waitForFinished(30000));
    return {child.exitStatus() == QProcess::CrashExit, child.exitCode(), child.readAllStandardOutput()};
}

class DataSwapKill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_new.provider(1, QStringLiteral("Neuanbieter"));
        m_new.writeFile(QStringLiteral("db.ini"), "[Database]\r\nDataDate=05.12.2026 00:00:00\r\n");
        std::vector<BackupMember> members;
        for (const char* name : {"Anbieter.DAT", "Tarife.DAT", "Tarifedt.DAT", "areacode.dat", "db.ini"})
            members.push_back({(m_new.dataDir() + u'/' + QLatin1String(name)).toStdU16String(),
                               std::string("C:\\Kalvento\\data\\de\\") + name});
        m_package = m_work.filePath(QStringLiteral("pkg.db"));
        TBackupWriter().Backup(members, m_package.toStdU16String());
        m_newSet = snapshot(m_new.dataDir());
    }

    // The old set: a provider of its own and an older db.ini.
    void fillOld(const TestDataDir& home) const
    {
        home.provider(1, QStringLiteral("Altanbieter"));
        home.writeFile(QStringLiteral("db.ini"), "[Database]\r\nDataDate=01.12.2026 00:00:00\r\n");
    }

    // Runs the installation killed before each step in turn until it runs through; returns how
    // many kills there were and which sets they left.
    void killAtEachStep(const char* mode, int& kills, int& keptOld, int& gotNew)
    {
        for (int step = 1;; ++step) {
            SCOPED_TRACE(step);
            TestDataDir home;
            fillOld(home);
            const Snapshot oldSet = snapshot(home.dataDir());
            const ChildRun run = runInstall(home, m_package, step, mode);
            if (!run.killed) {
                EXPECT_EQ(run.exitCode, std::string(mode) == "undo" ? 1 : 0);
                break;
            }
            ++kills;
            const QString where = QString::fromUtf8(run.output.trimmed());
            SCOPED_TRACE(where.toStdString());

            // The next start.
            {
                RecordedMessages messages;
                TariffDatabase db(home.programDir(), home.dataDir());
                db.OpenTariffDatabase();
                EXPECT_TRUE(db.tablesOpen());
                EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
            }
            const Snapshot after = snapshot(home.dataDir());
            EXPECT_TRUE(after == oldSet || after == m_newSet);
            keptOld += after == oldSet;
            gotNew += after == m_newSet;
            EXPECT_EQ(QDir(home.programDir() + QStringLiteral("data/temp"))
                          .entryList({QStringLiteral("*.old"), kDataSwapStateName}, QDir::Files),
                      QStringList());

            // And the next installation.
            EXPECT_EQ(runInstall(home, m_package, 0, "forward").exitCode, 0);
            EXPECT_TRUE(snapshot(home.dataDir()) == m_newSet);
        }
    }

    QTemporaryDir m_work;
    TestDataDir m_new;
    QString m_package;
    Snapshot m_newSet;
};

} // namespace

TEST_F(DataSwapKill, KilledAtEachStepOfTheSwapTheNextStartHasOneWholeSet)
{
    int kills = 0, keptOld = 0, gotNew = 0;
    killAtEachStep("forward", kills, keptOld, gotNew);
    // The record, the five old files aside, the five new ones in, the commit.
    EXPECT_EQ(kills, 12);
    // Killed before the record exists the old set stays; once it exists the swap is finished.
    EXPECT_EQ(keptOld, 1);
    EXPECT_EQ(gotNew, 11);
}

TEST_F(DataSwapKill, KilledAtEachStepOfUndoingASetThatDidNotOpenTheOldSetReturns)
{
    int kills = 0, keptOld = 0, gotNew = 0;
    killAtEachStep("undo", kills, keptOld, gotNew);
    // The forward swap's eleven steps, then the undo's record, five new files out, five old ones
    // back and its commit. Until the undo is recorded a kill finishes the forward swap.
    EXPECT_EQ(kills, 23);
    EXPECT_EQ(keptOld + gotNew, kills);
    // Every kill after the undo began brings back the old set.
    EXPECT_EQ(keptOld, 1 + kills - 12);
}
