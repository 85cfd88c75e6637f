// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateSequence.h"
#include "BuildConfig.h"
#include "TestDb.h"
#include "TestHttpServer.h"
#include "UpdateTestSupport.h"
#include "archive/TBackupWriter.h"
#include "core/Formats.h"
#include "core/MessageService.h"
#include "core/ProgramDir.h"
#include "engine/TarifEngine.h"
#include "settings/PlainSettingsHolder.h"
#include "settings/SettingsFile.h"
#include "tariffdb/DbIni.h"
#include "tariffdb/TariffDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>
#include <map>

namespace {

// One box as the message service was asked to show it.
struct Box
{
    MessageKind kind;
    QString text;
    QString caption;
};

// Acts as the program's message service for as long as it lives. Each box is recorded and then
// onShow runs. The answer comes from the front of the queue; with the queue empty, it is Yes for a
// yes/no question and Ok otherwise.
class RecordedMessages : public MessageService
{
public:
    RecordedMessages() { SetMessageService(this); }
    // Unregisters itself on destruction, so no later box reaches a destroyed recorder.
    ~RecordedMessages() override { SetMessageService(nullptr); }
    MessageAnswer show(MessageKind kind, const QString& text, MessageButtons buttons,
                       const QString& caption) override
    {
        boxes.push_back({kind, text, caption});
        if (onShow)
            onShow();
        if (answers.empty())
            return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
        const MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<Box> boxes;
    std::deque<MessageAnswer> answers;
    std::function<void()> onShow;
};

// The windows and the world as plain values; every action is logged in order.
class FakeHost : public UpdateHost
{
public:
    bool dialog = false;
    bool timer = false;
    bool setup = false;
    bool mainWindow = false;
    // By default the host asks for a check on every connection and not daily; the StartRules cases
    // vary this.
    bool every = true;
    bool daily = false;
    bool ended = false;
    QString label1, label2;
    // Entries are show, caption:, open:, box:, run:, end, save, close, reopen or search; the tests
    // compare entry positions to check the order of actions.
    QStringList log;
    std::function<void()> onClose, onReopen, onSearch, onSave;
    std::function<bool()> tablesOpen;
    // Counts rounds of event processing that ran while the tables were closed; the whole checks
    // expect zero.
    int messagesWhileClosed = 0;

    void showDialog() override { dialog = true, log << QStringLiteral("show"); }
    void hideDialog() override { dialog = false; }
    bool dialogShowing() const override { return dialog; }
    void setLabel1(const QString& t) override { label1 = t; }
    void setLabel2(const QString& t) override { label2 = t; }
    void setLabel2Visible(bool) override {}
    void setTimerEnabled(bool on) override { timer = on; }
    bool setupShowing() const override { return setup; }
    bool mainWindowShowing() const override { return mainWindow; }
    bool updateEvery() const override { return every; }
    bool updateDaily() const override { return daily; }
    void setCaption(const QString& c) override { log << QStringLiteral("caption:") + c; }
    void openUrl(const QString& a) override { log << QStringLiteral("open:") + a; }
    MessageAnswer showBox(MessageKind kind, const QString& text, MessageButtons buttons) override
    {
        // Logs only the text's first line. For a text without CR, indexOf returns -1 and left(-1)
        // keeps the whole text.
        log << QStringLiteral("box:") + text.left(text.indexOf(u'\r'));
        // Forwards to the registered service, so boxes shown through the host are recorded too,
        // with an empty caption.
        return Messages().show(kind, text, buttons, QString());
    }
    // The wait length is ignored: one round of events runs and the call returns.
    void waitWithMessages(int) override { processMessages(); }
    void processMessages() override
    {
        if (tablesOpen && !tablesOpen())
            ++messagesWhileClosed;
        QCoreApplication::processEvents();
    }
    // Records the program's file name and starts nothing.
    void runProgram(const QString& p) override { log << QStringLiteral("run:") + QFileInfo(p).fileName(); }
    void endProgram() override { ended = true, log << QStringLiteral("end"); }
    void saveSettings() override
    {
        log << QStringLiteral("save");
        if (onSave)
            onSave();
    }
    void closeTables() override
    {
        log << QStringLiteral("close");
        if (onClose)
            onClose();
    }
    void reopenTables() override
    {
        log << QStringLiteral("reopen");
        if (onReopen)
            onReopen();
    }
    void repeatSearch() override
    {
        log << QStringLiteral("search");
        if (onSearch)
            onSearch();
    }
    // Returns the position of the first log entry that starts with the text, or -1. Because -1 is
    // below every real position, EXPECT_LT(indexOf(x), 0) asserts that x never happened.
    qsizetype indexOf(const QString& entryStart) const
    {
        for (qsizetype i = 0; i < log.size(); ++i) {
            if (log[i].startsWith(entryStart))
                return i;
        }
        return -1;
    }
};

// The tests' current time; the sequence reads it through m_now unless a test moves m_now.
const QDateTime kNow(QDate(2026, 12, 13), QTime(12, 0, 0));
// The two data sets differ in the DataDate of db.ini, 01.12.2026 against 05.12.2026; LocalDataDate
// and the data files are checked against these.
const QByteArray kOldDbIni = "[Database]\r\nDataDate=01.12.2026 00:00:00\r\n";
const QByteArray kNewDbIni = "[Database]\r\nDataDate=05.12.2026 00:00:00\r\n";

// A missing file reads as empty, the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below the directory with its bytes.
std::map<QString, QByteArray> snapshot(const QString& dir)
{
    // Keys are paths relative to dir, so two snapshots of the same directory compare entry by
    // entry with ==.
    std::map<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out[QDir(dir).relativeFilePath(p)] = readAll(p);
    }
    return out;
}

class UpdateSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old set's single provider is Altanbieter and the new set's is Neuanbieter, so the
        // search result names the data set in use.
        m_old.provider(1, QStringLiteral("Altanbieter"));
        m_old.tarif(1, 1, QStringLiteral("01011"));
        m_old.period(1, QStringLiteral("1.5"), QStringLiteral("60"), QStringLiteral("60"));
        m_old.writeFile(QStringLiteral("db.ini"), kOldDbIni);
        m_new.provider(1, QStringLiteral("Neuanbieter"));
        m_new.tarif(1, 1, QStringLiteral("01022"));
        m_new.period(1, QStringLiteral("0.9"), QStringLiteral("60"), QStringLiteral("60"));
        m_new.writeFile(QStringLiteral("db.ini"), kNewDbIni);

        // The home directory's key file names only the fixture's public key, so only signatures
        // made with m_keys are accepted.
        QFile keys(home() + QStringLiteral("update-keys.txt"));
        keys.open(QIODevice::WriteOnly);
        keys.write(m_keys.publicKey.toBase64() + "\n");
        keys.close();

        SetProgramDir(home());
        // The server data date is set through a free function, so it is reset here and no earlier
        // test's value can make the data look newer.
        SetServerDataDate(ZeroDateTime());
        PlainSettingsHolder holder;
        SettingsFile settings(home());
        settings.setClock([] { return kNow.addDays(-1); });
        settings.LoadSettings(holder);
        // InstallVer starts equal to the running version; the installation-notice test clears it
        // before each of its cases.
        SetInstallVer(AppVersion());

        m_db = std::make_unique<TariffDatabase>(home(), m_old.dataDir());
        m_db->OpenTariffDatabase();
        m_engine = std::make_unique<TarifEngine>(*m_db);
        // The host's table callbacks act on the real database, so closing, reopening and searching
        // follow what the sequence asks for.
        m_host.onClose = [this] { m_db->CloseTables(); };
        m_host.onReopen = [this] { m_db->ReopenTables(); };
        m_host.tablesOpen = [this] { return m_db->tablesOpen(); };
        // Runs a real query for 10 o'clock on kNow's date and asserts that the tables are open. It
        // keeps the first row's provider, or an empty text when there are no rows.
        m_host.onSearch = [this] {
            EXPECT_TRUE(m_db->tablesOpen());
            TarifQuery q;
            q.Hour = 10;
            const TarifResult r = m_engine->ListTarifs(q, kNow.date());
            m_searchResult = r.Rows.empty() ? QString() : r.Rows.front().Anbieter;
        };

        // The clock and the online state are read from m_now and m_online, so tests change them by
        // plain assignment.
        m_seq = std::make_unique<UpdateSequence>(
            m_host, home(), [this] { return m_now; }, [this] { return m_online; });
        m_seq->setWaits(0, 0);
        // Points the check at the test server; publish repeats this address as URL.Update.
        m_seq->UpdateInfo.URLUpdate = m_server.url(QStringLiteral("/update/de/kalvento.ver"));
        // A short stall timeout lets a stalled download give up quickly; one test raises it to
        // keep a stalled fetch open.
        m_seq->http().setStallTimeout(500);
    }

    QString home() const { return m_old.programDir(); }
    QString dataDir() const { return m_old.dataDir(); }

    // A package of the new data set (or of other members) as the publisher packs it.
    QByteArray package(const std::vector<std::pair<QString, std::string>>& members = {})
    {
        std::vector<BackupMember> list;
        // By default the members are the five files of the new data set, stored under Windows
        // paths. Each call rewrites pkg.db in the work directory and returns its bytes.
        if (members.empty()) {
            for (const char* name : {"Anbieter.DAT", "Tarife.DAT", "Tarifedt.DAT", "areacode.dat", "db.ini"})
                list.push_back({(m_new.dataDir() + u'/' + QLatin1String(name)).toStdU16String(),
                                std::string("C:\\Kalvento\\data\\de\\") + name});
        } else {
            for (const auto& [source, stored] : members)
                list.push_back({source.toStdU16String(), stored});
        }
        const QString archive = m_work.path() + QStringLiteral("/pkg.db");
        TBackupWriter().Backup(list, archive.toStdU16String());
        return readAll(archive);
    }

    // Publishes signed update information: the extra lines first (so they win over the
    // defaults after them), then new data of 05.12.26 at /pkg.db with the package's size and
    // hash, and the program's own PrgVer unless the extra lines name one.
    void publish(const QByteArray& extra, const QByteArray& pkg)
    {
        // Size.Data and SHA256.Data are computed from pkg itself, so the served package matches
        // unless a test routes other bytes to /pkg.db.
        QByteArray plain = "[Update]\r\n" + extra +
                           "DataDate=05.12.26 00:00:00\r\nURL.Data=" + m_server.url("/pkg.db").toLatin1() +
                           "\r\nURL.Update=" + m_seq->UpdateInfo.URLUpdate.toLatin1() +
                           "\r\nPrgVer=" KALVENTO_VERSION "\r\nSHA256.Data=" + Hex(Sha256(pkg)) +
                           "\r\nSize.Data=" + QByteArray::number(pkg.size()) + "\r\n";
        m_server.route("/update/de/kalvento.ver", SignedVer(plain, m_keys.secretKey));
        m_server.route("/pkg.db", pkg);
    }

    // A failed check or an ended program also counts as over.
    bool finished() const
    {
        // Busy with nothing pending, or with the timer off (up to date), means the check is over.
        return m_seq->UpdateFailed || m_host.ended ||
               (!m_seq->http().busy() && m_seq->Busy &&
                (m_seq->PendingRequest.isEmpty() || !m_seq->timerEnabled()));
    }

    // Runs the main timer and the dialog's timer until the check has come to an end.
    void drive(int maxTicks = 20)
    {
        // Each round is one second of the main timer plus, while the host's timer is on, one step
        // of the dialog's timer. It then waits up to five seconds for the transfer to finish.
        // There are at most maxTicks rounds, and a check still running after them fails the
        // expectation.
        for (int i = 0; i < maxTicks && !finished(); ++i) {
            m_seq->UpdateTick();
            if (m_host.timer)
                m_seq->TimerUpdateTimer();
            ASSERT_TRUE(QTest::qWaitFor([this] { return !m_seq->http().busy(); }, 5000));
        }
        EXPECT_TRUE(finished());
    }

    void manualCheck()
    {
        // setup=true stands for the settings dialog showing; a manual check is started from there,
        // and failure boxes appear only then.
        m_host.setup = true;
        m_seq->StartManualCheck();
        drive();
    }

    QStringList leftovers() const
    {
        QStringList out;
        // Download and decoding files that must not remain in the home directory, plus any file in
        // data/temp.
        for (const QString& name : {QStringLiteral("Kalvento.db"), QStringLiteral("Kalvento.ver"),
                                    QStringLiteral("Kalvento.ver_dec"), QStringLiteral("Kalvento.ini_dec"),
                                    QStringLiteral("Kalvento_upd.exe")}) {
            if (QFile::exists(home() + name))
                out << name;
        }
        if (!QDir(home() + QStringLiteral("data/temp")).entryList(QDir::Files | QDir::Hidden).isEmpty())
            out << QStringLiteral("data/temp/*");
        return out;
    }

    // Members are destroyed in reverse order. The sequence therefore goes first, before the host
    // and the database it uses, and the message recorder outlives the host.
    TestDataDir m_old, m_new;
    QTemporaryDir m_work;
    TestHttpServer m_server;
    UpdateKeyPair m_keys = GenerateUpdateKeyPair();
    RecordedMessages m_messages;
    FakeHost m_host;
    std::unique_ptr<TariffDatabase> m_db;
    std::unique_ptr<TarifEngine> m_engine;
    std::unique_ptr<UpdateSequence> m_seq;
    QString m_searchResult;
    bool m_online = true;
    QDateTime m_now = kNow;
};

// --- When a check starts -------------------------------------------------------------------

TEST_F(UpdateSequenceTest, AnAutomaticCheckStartsInTheSixthOnlineSecondWithoutTheDialog)
{
    // Five online seconds pass without a start; the sixth starts the check, silently and without
    // the dialog.
    for (int i = 0; i < 5; ++i)
        m_seq->UpdateTick();
    EXPECT_FALSE(m_seq->timerEnabled());
    m_seq->UpdateTick();
    EXPECT_TRUE(m_seq->timerEnabled());
    EXPECT_TRUE(m_host.timer);
    EXPECT_TRUE(m_seq->Silent);
    EXPECT_FALSE(m_host.dialog);

    // The first dialog step asks for the update information: PendingRequest becomes ini and one
    // request reaches the server.
    m_seq->TimerUpdateTimer();
    EXPECT_EQ(m_seq->PendingRequest, QStringLiteral("ini"));
    EXPECT_EQ(m_host.label1, QStringLiteral("Rufe Update-Informationen ab..."));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_seq->http().busy(); }, 5000));
    EXPECT_EQ(m_server.count("/update/de/kalvento.ver"), 1);
}

TEST_F(UpdateSequenceTest, StartRules)
{
    // Each case builds a fresh sequence and sets the host's buttons, LastCheck and the flags, then
    // ticks ten times, more than the six a start needs. With checks on every connection a failure
    // blocks a start, but with daily checks a day later it does not. A showing settings dialog,
    // Busy or InfoDone blocks any start.
    const struct
    {
        const char* name;
        bool every, daily;
        int lastCheckDaysAgo;
        bool failed, setup, busy, infoDone;
        bool starts;
    } cases[] = {
        {"every connection", true, false, 0, false, false, false, false, true},
        {"every connection after a failure", true, false, 1, true, false, false, false, false},
        {"daily, checked today", false, true, 0, false, false, false, false, false},
        {"daily, checked yesterday", false, true, 1, false, false, false, false, true},
        {"daily, yesterday, after a failure", false, true, 1, true, false, false, false, true},
        {"neither button", false, false, 1, false, false, false, false, false},
        {"settings dialog showing", true, false, 1, false, true, false, false, false},
        {"busy", true, false, 1, false, false, true, false, false},
        {"already done", true, false, 1, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSequence seq(
            m_host, home(), [this] { return m_now; }, [] { return true; });
        m_host.timer = false;
        m_host.every = c.every;
        m_host.daily = c.daily;
        m_host.setup = c.setup;
        // LastCheck is lastCheckDaysAgo days before kNow, the time the sequence reads.
        SetLastCheck(kNow.addDays(-c.lastCheckDaysAgo));
        seq.UpdateFailed = c.failed;
        seq.Busy = c.busy;
        seq.InfoDone = c.infoDone;
        for (int i = 0; i < 10; ++i)
            seq.UpdateTick();
        EXPECT_EQ(seq.timerEnabled(), c.starts);
    }
}

TEST_F(UpdateSequenceTest, GoingOfflineResetsTheStateAndHidesTheDialog)
{
    m_seq->StartManualCheck();
    // Sets every flag by hand, so the offline tick must clear each one.
    m_seq->Busy = m_seq->UpdateFailed = m_seq->InfoDone = m_seq->Silent = true;
    m_online = false;
    m_seq->UpdateTick();
    EXPECT_FALSE(m_seq->Busy || m_seq->UpdateFailed || m_seq->InfoDone || m_seq->Silent);
    EXPECT_EQ(m_seq->OnlineSeconds, 0);
    EXPECT_FALSE(m_seq->timerEnabled());
    EXPECT_FALSE(m_host.dialog);
}

TEST_F(UpdateSequenceTest, ManualStart)
{
    // Offline, a manual start only shows a box asking for a connection. It clears UpdateFailed,
    // leaves InfoDone as it was, and starts nothing.
    m_online = false;
    m_seq->UpdateFailed = true;
    m_seq->InfoDone = true;
    m_seq->StartManualCheck();
    ASSERT_EQ(m_messages.boxes.size(), 1u);
    EXPECT_EQ(m_messages.boxes[0].kind, MessageKind::Information);
    EXPECT_EQ(m_messages.boxes[0].text,
              QStringLiteral(
                  "Bitte stellen Sie zuerst eine Internet-Verbindung her,\r\ndamit die Update-Informationen "
                  "von der Produkt-Homepage\r\n") +
                  QStringLiteral(KALVENTO_HOMEPAGE) + QStringLiteral("\r\nabgerufen werden können!"));
    EXPECT_FALSE(m_seq->UpdateFailed);
    EXPECT_TRUE(m_seq->InfoDone);
    EXPECT_FALSE(m_seq->timerEnabled());
    EXPECT_FALSE(m_host.dialog);

    m_online = true;
    // A stale label lets the test prove that the start clears it.
    m_host.label1 = QStringLiteral("alt");
    m_seq->StartManualCheck();
    EXPECT_TRUE(m_host.dialog);
    EXPECT_TRUE(m_seq->timerEnabled());
    EXPECT_FALSE(m_seq->InfoDone || m_seq->Busy || m_seq->Silent);
    EXPECT_EQ(m_seq->OnlineSeconds, 5);
    EXPECT_TRUE(m_host.label1.isEmpty());

    // A second start while a check is running only says so in a plain box.
    m_seq->StartManualCheck();
    ASSERT_EQ(m_messages.boxes.size(), 2u);
    EXPECT_EQ(m_messages.boxes[1].kind, MessageKind::Plain);
    EXPECT_EQ(m_messages.boxes[1].text, QStringLiteral("Die Update-Prüfung wurde bereits gestartet..."));
}

// --- Whole checks against the server -----------------------------------------------------------

TEST_F(UpdateSequenceTest, NewerDataIsDownloadedInstalledAndSearchedAtOnce)
{
    // With newer data published and the program current, one manual check downloads, installs and
    // searches the new set.
    const QByteArray pkg = package();
    publish("URL.NewsData=http://news/data\r\n", pkg);
    manualCheck();

    EXPECT_FALSE(m_seq->UpdateFailed);
    EXPECT_TRUE(m_seq->Busy);
    EXPECT_TRUE(m_seq->PendingRequest.isEmpty());
    EXPECT_EQ(LocalDataDate(), QDateTime(QDate(2026, 12, 5), QTime(0, 0)));
    EXPECT_EQ(readAll(dataDir() + QStringLiteral("/db.ini")), kNewDbIni);
    EXPECT_EQ(m_searchResult, QStringLiteral("Neuanbieter"));
    EXPECT_TRUE(m_db->tablesOpen());
    // No events ran while the tables were closed, and no temporary file remains.
    EXPECT_EQ(m_host.messagesWhileClosed, 0);
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_FALSE(m_host.dialog);
    // News page before the download, closing after it, the search last.
    EXPECT_GE(m_host.indexOf(QStringLiteral("open:http://news/data")), 0);
    EXPECT_LT(m_host.indexOf(QStringLiteral("close")), m_host.indexOf(QStringLiteral("search")));
    // The caption that MainCaption gives for kNow was set.
    EXPECT_GE(m_host.log.indexOf(QStringLiteral("caption:") + MainCaption(kNow)), 0);

    // What the processing stored: LastCheck and URL.Update.
    const IniFile settings = SettingsFile(home()).readPlain();
    EXPECT_EQ(settings.readDateTime(QStringLiteral("Update"), QStringLiteral("LastCheck"), QDateTime()),
              kNow);
    EXPECT_EQ(settings.readString(QStringLiteral("Update"), QStringLiteral("URL.Update"), QString()),
              m_seq->UpdateInfo.URLUpdate);

    // The next manual check finds everything current and says so with the time of the check.
    m_now = kNow.addSecs(60);
    m_messages.boxes.clear();
    manualCheck();
    ASSERT_EQ(m_messages.boxes.size(), 1u);
    EXPECT_EQ(
        m_messages.boxes[0].text,
        QStringLiteral("Software und Tarif-Daten sind auf dem neuesten Stand\r\nvom 13.12.26 12:01:00 !"));
    // The package count stays at one, because the data were already current.
    EXPECT_EQ(m_server.count("/pkg.db"), 1);
}

TEST_F(UpdateSequenceTest, FlagsChooseNewsPagesAndTheDialog)
{
    // Each case gives the Flags value and whether the check is manual. It then says what is
    // expected: the data news page, the dialog while the package downloads, and the software news
    // page before the tables close.
    const struct
    {
        const char* flags;
        bool setup;
        bool newsData, dialogShown, newsSoftwareAfterDownload;
    } cases[] = {
        {"", true, true, true, false},     {"N", true, false, true, false}, {"S", true, false, true, false},
        {"S", false, false, false, false}, {"C", true, true, true, true},
    };
    const QByteArray pkg = package();
    bool dialogDuringDownload = false;
    // Records whether the dialog was showing at the moment the package was requested.
    m_server.onRequest = [&](const TestHttpServer::Request& r) {
        if (r.path == "/pkg.db")
            dialogDuringDownload = m_host.dialog;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("flags ") + c.flags + (c.setup ? ", manual" : ", automatic"));
        dialogDuringDownload = false;
        // Each round makes the local data old again and rereads db.ini, so every round installs
        // the package anew.
        m_old.writeFile(QStringLiteral("db.ini"), kOldDbIni);
        ReadDbIniFrom(dataDir() + QStringLiteral("/db.ini"));
        publish("URL.NewsData=http://news/data\r\nURL.NewsSoftware=http://news/sw\r\nFlags=" +
                    QByteArray(c.flags) + "\r\n",
                pkg);
        m_host.log.clear();
        // An offline tick ends the previous round's online period and resets its state.
        m_online = false;
        m_seq->UpdateTick(); // a fresh online period
        m_online = true;
        if (c.setup) {
            manualCheck();
        } else {
            m_host.setup = false;
            drive();
        }
        EXPECT_EQ(m_searchResult, QStringLiteral("Neuanbieter"));
        EXPECT_EQ(m_host.indexOf(QStringLiteral("open:http://news/data")) >= 0, c.newsData);
        EXPECT_EQ(dialogDuringDownload, c.dialogShown);
        const qsizetype sw = m_host.indexOf(QStringLiteral("open:http://news/sw"));
        EXPECT_EQ(sw >= 0, c.newsSoftwareAfterDownload);
        if (c.newsSoftwareAfterDownload) {
            // The software news page opens before the tables are closed.
            EXPECT_LT(sw, m_host.indexOf(QStringLiteral("close")));
        }
        // An automatic check shows no message at all.
        if (!c.setup) {
            EXPECT_TRUE(m_messages.boxes.empty());
        }
        m_messages.boxes.clear();
    }
}

#ifdef Q_OS_WIN
// The Windows build offers a newer program, and fetches, checks and starts its installer.
TEST_F(UpdateSequenceTest, NewerSoftwareIsOfferedFirstAndDecliningEndsTheCheck)
{
    // The published value v1.0.5 appears behind the box's own v, hence vv1.0.5 in the expected
    // text.
    publish("PrgVer=v1.0.5\r\nURL.NewsSoftware=http://news/sw\r\n", package());
    // The one confirmation is answered No.
    m_messages.answers = {MessageAnswer::No};
    manualCheck();
    ASSERT_EQ(m_messages.boxes.size(), 1u);
    EXPECT_EQ(m_messages.boxes[0].kind, MessageKind::Confirmation);
    EXPECT_EQ(
        m_messages.boxes[0].text,
        QStringLiteral("Es liegt eine neue Kalvento Software vv1.0.5 inkl. aktueller Tarif-Daten vor,\r\n"
                       "die nach dem Klick auf den Ja-Button zügig automatisch geladen und\r\n"
                       "installiert werden kann!\r\n\r\nMöchten Sie das Update nun durchführen lassen?"));
    EXPECT_GE(m_host.indexOf(QStringLiteral("open:http://news/sw")), 0);
    // Busy stays set with no dialog, and the StartRules cases show that Busy blocks any further
    // start.
    EXPECT_TRUE(m_seq->Busy);
    EXPECT_FALSE(m_host.dialog);
    // Data was newer too, but nothing more happens in this check.
    for (int i = 0; i < 5; ++i) {
        m_seq->UpdateTick();
        m_seq->TimerUpdateTimer();
    }
    EXPECT_EQ(m_server.count("/pkg.db"), 0);
    EXPECT_EQ(m_server.count("/setup.exe"), 0);
    EXPECT_EQ(readAll(dataDir() + QStringLiteral("/db.ini")), kOldDbIni);
}

TEST_F(UpdateSequenceTest, AnAcceptedInstallerIsCheckedSavedStartedAndTheProgramEnds)
{
    // The installer's hash and size are published with it, so the download passes its checks.
    const QByteArray installer = "#!/bin/sh\nexit 0\n";
    m_server.route("/setup.exe", installer);
    publish("PrgVer=1.0.5\r\nURL.Software=" + m_server.url("/setup.exe").toLatin1() + "\r\nSHA256.Software=" +
                Hex(Sha256(installer)) + "\r\nSize.Software=" + QByteArray::number(installer.size()) + "\r\n",
            package());
    manualCheck();
    EXPECT_TRUE(m_host.ended);
    EXPECT_EQ(m_messages.boxes.back().text,
              QStringLiteral("Der Download des Updates war erfolgreich!\r\n\r\nNach Klick auf OK wird die "
                             "Installation\r\nder neuen Kalvento Software-Version gestartet!"));
    // Settings are saved before the installer runs, and it runs before the program ends.
    const qsizetype save = m_host.indexOf(QStringLiteral("save"));
    EXPECT_GE(save, 0);
    EXPECT_LT(save, m_host.indexOf(QStringLiteral("run:Kalvento_upd.exe")));
    EXPECT_LT(m_host.indexOf(QStringLiteral("run:")), m_host.indexOf(QStringLiteral("end")));
    // The installer is stored in the home directory as Kalvento_upd.exe, byte for byte as served,
    // and the data package is never fetched.
    EXPECT_EQ(readAll(home() + QStringLiteral("Kalvento_upd.exe")), installer);
    EXPECT_EQ(m_server.count("/pkg.db"), 0);

    // Clean-up at the next start.
    QFile(home() + QStringLiteral("Kalvento.db")).open(QIODevice::WriteOnly);
    // DeleteLeftoverDownloads removes the planted Kalvento.db together with the installer.
    m_seq->DeleteLeftoverDownloads();
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(UpdateSequenceTest, AnInstallerChangedWhileTheBoxWasOpenIsNeverStarted)
{
    const QByteArray installer = "genuine installer";
    m_server.route("/setup.exe", installer);
    publish("PrgVer=1.0.5\r\nURL.Software=" + m_server.url("/setup.exe").toLatin1() + "\r\nSHA256.Software=" +
                Hex(Sha256(installer)) + "\r\nSize.Software=" + QByteArray::number(installer.size()) + "\r\n",
            package());
    // At the save that comes before the start, replaces the saved installer with other bytes. The
    // sequence then does not run it, marks the check failed and deletes the file.
    m_host.onSave = [this] {
        QFile f(home() + QStringLiteral("Kalvento_upd.exe"));
        f.open(QIODevice::WriteOnly);
        f.write("swapped installer");
    };
    manualCheck();
    EXPECT_FALSE(m_host.ended);
    EXPECT_LT(m_host.indexOf(QStringLiteral("run:")), 0);
    EXPECT_TRUE(m_seq->UpdateFailed);
    EXPECT_FALSE(QFile::exists(home() + QStringLiteral("Kalvento_upd.exe")));
}
#else
// A packaged program is replaced by the package manager: a newer version is announced in one
// box, whatever the answers, and nothing is fetched or started; the data come as without it.
TEST_F(UpdateSequenceTest, ANewerProgramIsOnlyAnnouncedNeverFetchedOrStarted)
{
    // An installer is published with a correct hash and size, yet only the announcement may
    // appear.
    const QByteArray installer = "#!/bin/sh\ntouch ran\n";
    m_server.route("/setup.exe", installer);
    const QByteArray software = "PrgVer=v1.0.5\r\nURL.NewsSoftware=http://news/sw\r\nURL.Software=" +
                                m_server.url("/setup.exe").toLatin1() +
                                "\r\nSHA256.Software=" + Hex(Sha256(installer)) +
                                "\r\nSize.Software=" + QByteArray::number(installer.size()) + "\r\n";
    const QString announcement = QStringLiteral("Es liegt eine neue Kalvento Software vv1.0.5 vor.\r\n\r\n"
                                                "Sie erhalten sie über die Paketverwaltung Ihres Systems\r\n"
                                                "oder auf der Produkt-Homepage " KALVENTO_HOMEPAGE ".");
    publish(software, package());
    // The second check finds the data of the first installed.
    for (const char* round : {"with newer data", "with the same data"}) {
        SCOPED_TRACE(round);
        m_messages.boxes.clear();
        m_host.log.clear();
        // Three Yes answers are queued, yet only one box is shown and nothing acts on the answers.
        m_messages.answers = {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes};
        manualCheck();
        ASSERT_FALSE(m_messages.boxes.empty());
        EXPECT_EQ(m_messages.boxes[0].kind, MessageKind::Information);
        EXPECT_EQ(m_messages.boxes[0].text, announcement);
        EXPECT_EQ(m_messages.boxes.size(), 1u);
        // Through the host, which puts it above the update dialog.
        EXPECT_GE(m_host.indexOf(QStringLiteral("box:Es liegt eine neue Kalvento Software")), 0);
        EXPECT_GE(m_host.indexOf(QStringLiteral("open:http://news/sw")), 0);
        EXPECT_EQ(m_server.count("/setup.exe"), 0);
        EXPECT_LT(m_host.indexOf(QStringLiteral("run:")), 0);
        EXPECT_FALSE(m_host.ended);
        EXPECT_FALSE(QFile::exists(home() + QStringLiteral("Kalvento_upd.exe")));
        EXPECT_FALSE(m_seq->UpdateFailed);
        EXPECT_FALSE(m_host.dialog);
        // The first round installs the new data; the second finds them current and only shows the
        // announcement again.
        EXPECT_EQ(readAll(dataDir() + QStringLiteral("/db.ini")), kNewDbIni);
    }
}
#endif

TEST_F(UpdateSequenceTest, TheInstallationNoticeIsStoredOnlyForExactlyOk)
{
    // Only the exact body ok stores InstallVer in the settings file; OK and ok followed by a
    // newline do not.
    const std::pair<QByteArray, bool> cases[] = {{"ok", true}, {"OK", false}, {"ok\n", false}};
    for (const auto& [answer, stored] : cases) {
        SCOPED_TRACE(answer.toStdString());
        // Clears InstallVer in memory and in the file, so that a notice goes out.
        SetInstallVer(QString());
        SettingsFile(home()).EditSettings(
            [](IniFile& ini) { ini.eraseKey(QStringLiteral("Update"), QStringLiteral("InstallVer")); });
        m_server.route("/notice", answer);
        // DataDate 01.12.26 wins over publish's default and equals the local date, so no data are
        // fetched. URL.Install carries both placeholders and a space.
        publish("DataDate=01.12.26 00:00:00\r\nURL.Install=" +
                    m_server.url("/notice?v=%VER&id=%InstId&x=a b").toLatin1() + "\r\n",
                package());
        const int notices = m_server.count("/notice");
        manualCheck();
        EXPECT_FALSE(m_seq->UpdateFailed);
        // In memory, InstallVer becomes the running version in every case; only the stored value
        // depends on the answer.
        EXPECT_EQ(InstallVer(), AppVersion());
        ASSERT_EQ(m_server.count("/notice"), notices + 1);
        // The last request is the notice, carrying the version and the installation ID, with the
        // space encoded as %20.
        EXPECT_EQ(m_server.requests().at(m_server.requests().size() - 1).path,
                  "/notice?v=" KALVENTO_VERSION "&id=" + InstallID().toLatin1() + "&x=a%20b");
        EXPECT_EQ(SettingsFile(home()).readPlain().readString(QStringLiteral("Update"),
                                                              QStringLiteral("InstallVer"), QString()),
                  stored ? AppVersion() : QString());
        // Not sent again in this run.
        manualCheck();
        EXPECT_EQ(m_server.count("/notice"), notices + 1);
    }
}

TEST_F(UpdateSequenceTest, AFailedFetchShowsItsBoxOnlyWhileTheSettingsDialogShows)
{
    // The settings dialog is showing, so the failure box appears with the caption Kalvento-Update.
    manualCheck(); // nothing published: 404
    EXPECT_TRUE(m_seq->UpdateFailed);
    EXPECT_TRUE(m_seq->InfoDone);
    EXPECT_FALSE(m_seq->Busy);
    ASSERT_EQ(m_messages.boxes.size(), 1u);
    EXPECT_EQ(m_messages.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(m_messages.boxes[0].caption, QStringLiteral("Kalvento-Update"));
    EXPECT_TRUE(m_messages.boxes[0].text.startsWith(
        QStringLiteral("Die Software-Aktualisierung ist leider fehlgeschlagen!")));
    EXPECT_TRUE(m_messages.boxes[0].text.endsWith(QStringLiteral(KALVENTO_HOMEPAGE) +
                                                  QStringLiteral(" eine aktuelle Software-Version manuell\r\n"
                                                                 "herunterladen und installieren!")));

    // Automatic: no box, and no further check in this online period.
    m_messages.boxes.clear();
    // A fresh online period with the settings dialog closed runs an automatic check, which fails
    // the same way.
    m_online = false;
    m_seq->UpdateTick();
    m_online = true;
    m_host.setup = false;
    drive();
    EXPECT_TRUE(m_messages.boxes.empty());
    // After the failure, ten more seconds send no request: with checks on every connection, a
    // failure blocks further starts.
    const qsizetype requests = m_server.requests().size();
    for (int i = 0; i < 10; ++i) {
        m_seq->UpdateTick();
        m_seq->TimerUpdateTimer();
    }
    EXPECT_EQ(m_server.requests().size(), requests);
}

TEST_F(UpdateSequenceTest, AnUnusableFileIsReportedInTheDialogAndChangesNothing)
{
    // The unusable file must leave Kalvento.ini byte for byte as it was.
    const QByteArray settingsBefore = readAll(home() + QStringLiteral("Kalvento.ini"));
    m_server.route("/update/de/kalvento.ver",
                   ScrambledVer("[Update]\r\nPrgVer=9.9\r\nDataDate=05.12.26\r\n"));
    m_host.setup = true;
    m_seq->StartManualCheck();
    // One dialog step fetches the file; the sequence reports it as unusable in the dialog's label.
    m_seq->TimerUpdateTimer();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_seq->http().busy(); }, 5000));
    EXPECT_EQ(m_host.label1, QStringLiteral("Update-Informationen nicht abrufbar?!"));
    EXPECT_TRUE(m_host.dialog);
    EXPECT_TRUE(m_seq->InfoDone);
    EXPECT_FALSE(m_seq->Busy);
    EXPECT_EQ(readAll(home() + QStringLiteral("Kalvento.ini")), settingsBefore);
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_EQ(ServerDataDate(), ZeroDateTime());
    // The next step reports the state as current, with the previous LastCheck.
    m_seq->TimerUpdateTimer();
    ASSERT_EQ(m_messages.boxes.size(), 1u);
    EXPECT_TRUE(m_messages.boxes[0].text.startsWith(
        QStringLiteral("Software und Tarif-Daten sind auf dem neuesten")));
}

// None of these may install or start anything, or lose or change the data in use.
TEST_F(UpdateSequenceTest, HostileServersAndFilesChangeNothing)
{
    // A good package and three hostile inputs: a shell script to plant, a table of 8192 bytes of
    // x, and the first half of the good package.
    const QByteArray good = package();
    const QString evil = m_work.path() + QStringLiteral("/evil.sh");
    {
        QFile f(evil);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nrm -rf /\n");
    }
    const QString badTable = m_work.path() + QStringLiteral("/Tarife.DAT");
    {
        QFile f(badTable);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(8192, 'x'));
    }
    const QString tarife = m_new.path(TarifeTableDef());
    const QString dbIni = m_new.dataDir() + QStringLiteral("/db.ini");
    QByteArray truncatedArchive = good.left(good.size() / 2);

    using Response = TestHttpServer::Response;
    using Length = Response::Length;
    const QByteArray verPath = "/update/de/kalvento.ver";
    // Builds the plain update information for a package, with that package's own hash and size.
    auto signedPlain = [&](const QByteArray& pkg) {
        return "[Update]\r\nPrgVer=" KALVENTO_VERSION "\r\nDataDate=05.12.26 00:00:00\r\nURL.Data=" +
               m_server.url("/pkg.db").toLatin1() + "\r\nSHA256.Data=" + Hex(Sha256(pkg)) +
               "\r\nSize.Data=" + QByteArray::number(pkg.size()) + "\r\n";
    };
    const UpdateKeyPair stranger = GenerateUpdateKeyPair();

    const struct
    {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"unsigned file", [&] { m_server.route(verPath, ScrambledVer(signedPlain(good))); }},
        {"signed by another key",
         [&] { m_server.route(verPath, SignedVer(signedPlain(good), stranger.secretKey)); }},
        {"one character flipped",
         [&] {
             // Signed first and changed afterwards, so the signature no longer matches the text.
             QByteArray p = SignUpdateText(signedPlain(good), m_keys.secretKey);
             p.replace("05.12.26", "06.12.26");
             m_server.route(verPath, ScrambledVer(p));
         }},
        {"a line removed",
         [&] {
             QByteArray p = SignUpdateText(signedPlain(good), m_keys.secretKey);
             // Removes the Size.Data line with its CR LF: the length runs from the key to the line
             // end, plus two.
             p.remove(p.indexOf("Size.Data"),
                      p.indexOf("\r\n", p.indexOf("Size.Data")) - p.indexOf("Size.Data") + 2);
             m_server.route(verPath, ScrambledVer(p));
         }},
        {"update information above 64 KiB",
         [&] {
             QByteArray p = signedPlain(good);
             // Comment padding to past 70000 bytes, above the 64 KiB limit, although the text is
             // correctly signed.
             while (p.size() < 70000)
                 p += "; ............................................................\r\n";
             m_server.route(verPath, SignedVer(p, m_keys.secretKey));
         }},
        {"wrong package size",
         [&] {
             QByteArray p = signedPlain(good);
             p.replace("Size.Data=" + QByteArray::number(good.size()),
                       "Size.Data=" + QByteArray::number(good.size() + 1));
             m_server.route(verPath, SignedVer(p, m_keys.secretKey));
         }},
        {"wrong hash",
         [&] {
             QByteArray other = good;
             // The information names the good package's hash, while the served package differs in
             // the lowest bit of its last byte.
             other[other.size() - 1] = char(other[other.size() - 1] ^ 1);
             m_server.route(verPath, SignedVer(signedPlain(good), m_keys.secretKey));
             m_server.route("/pkg.db", other);
         }},
        {"truncated body",
         [&] {
             // The header announces the full size, but only 100 bytes are sent.
             m_server.route("/pkg.db", Response{200, good.left(100), Length::Value, good.size()});
         }},
        {"no Content-Length on the package",
         [&] {
             m_server.route("/pkg.db", Response{200, good, Length::None});
         }},
        {"404 for the package",
         [&] {
             m_server.route("/pkg.db", Response{404, good});
         }},
        {"500 for the information",
         [&] {
             m_server.route(verPath, Response{500, "x"});
         }},
        {"stalled package download",
         [&] {
             Response r{200, good};
             // The package stalls after ten bytes, so the short stall timeout gives the fetch up.
             r.stallAfter = 10;
             m_server.route("/pkg.db", r);
         }},
        {"member names leaving the directory",
         [&] {
             // Two members whose names climb out of the data directory: one with backslashes, one
             // behind a drive letter with slashes.
             const QByteArray pkg = package({{tarife, "C:\\data\\de\\Tarife.DAT"},
                                             {dbIni, "C:\\data\\de\\db.ini"},
                                             {evil, "..\\..\\..\\..\\evil.sh"},
                                             {evil, "C:/../../evil2.sh"}});
             m_server.route(verPath, SignedVer(signedPlain(pkg), m_keys.secretKey));
             m_server.route("/pkg.db", pkg);
         }},
        {"a damaged table in the package",
         [&] {
             // Tarife.DAT is replaced by the 8192 bytes of x.
             const QByteArray pkg =
                 package({{badTable, "C:\\data\\de\\Tarife.DAT"}, {dbIni, "C:\\data\\de\\db.ini"}});
             m_server.route(verPath, SignedVer(signedPlain(pkg), m_keys.secretKey));
             m_server.route("/pkg.db", pkg);
         }},
        {"a signed package that does not unpack",
         [&] {
             m_server.route(verPath, SignedVer(signedPlain(truncatedArchive), m_keys.secretKey));
             m_server.route("/pkg.db", truncatedArchive);
         }},
        {"signed information without a package hash",
         [&] {
             QByteArray p = signedPlain(good);
             // Cuts the text at SHA256.Data, which drops Size.Data with it.
             p.truncate(p.indexOf("SHA256.Data"));
             m_server.route(verPath, SignedVer(p, m_keys.secretKey));
         }},
    };

    // The reference snapshot is taken with the tables closed, like every comparison below.
    m_db->CloseTables();
    const auto before = snapshot(dataDir());
    m_db->ReopenTables();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from good information and a good package; arrange then replaces what
        // the case needs.
        m_server.route(verPath, SignedVer(signedPlain(good), m_keys.secretKey));
        m_server.route("/pkg.db", good);
        c.arrange();
        // An offline tick resets the sequence between cases.
        m_online = false;
        m_seq->UpdateTick();
        m_online = true;
        m_host.log.clear();
        m_searchResult.clear();
        manualCheck();

        // Each case must end in at least one of the three failure states.
        EXPECT_TRUE(m_seq->UpdateFailed || m_seq->lastInfoUnusable() || m_seq->lastInstallFailed());
        EXPECT_FALSE(m_host.ended);
        EXPECT_LT(m_host.indexOf(QStringLiteral("run:")), 0);
        EXPECT_TRUE(m_db->tablesOpen());
        EXPECT_EQ(m_host.messagesWhileClosed, 0);
        // A search after a refused install must find the old data.
        if (m_host.indexOf(QStringLiteral("search")) >= 0) {
            EXPECT_EQ(m_searchResult, QStringLiteral("Altanbieter"));
        }
        EXPECT_EQ(LocalDataDate(), QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        EXPECT_EQ(leftovers(), QStringList());
        m_db->CloseTables();
        EXPECT_TRUE(snapshot(dataDir()) == before);
        m_db->ReopenTables();
        // No evil file may appear anywhere below the home directory or in its parent.
        QDirIterator inside(home(), {QStringLiteral("evil*")}, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_FALSE(inside.hasNext());
        EXPECT_TRUE(QDir(home() + QStringLiteral("..")).entryList({QStringLiteral("evil*")}).isEmpty());
    }
}

} // namespace

// The new tables do not open and then neither do the old ones: the check still ends cleanly,
// the old data set is back in place, and the next check runs (and installs).
TEST_F(UpdateSequenceTest, AFailingReopenDuringTheRollbackStillEndsTheCheck)
{
    const std::map<QString, QByteArray> before = snapshot(dataDir());
    publish("", package());
    // Every reopen throws, both after installing the new tables and during the rollback.
    m_host.onReopen = [] { throw SqliteError(QStringLiteral("Tabelle kann nicht geöffnet werden")); };
    // Cleared because the search asserts open tables, and here the tables never reopen.
    m_host.onSearch = {};
    m_host.setup = true;
    m_seq->StartManualCheck();
    drive();

    EXPECT_TRUE(m_seq->UpdateFailed);
    EXPECT_FALSE(m_seq->Busy);
    EXPECT_FALSE(m_host.dialog);
    // The failure's reason is the message of the thrown error.
    EXPECT_EQ(m_seq->lastInstallWhy(), QStringLiteral("Tabelle kann nicht geöffnet werden"));
    // There are two reopen attempts: one after installing and one in the rollback.
    EXPECT_EQ(m_host.log.count(QStringLiteral("reopen")), 2);
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_TRUE(snapshot(dataDir()) == before);

    // Restores a working reopen and opens the tables by hand, because both reopens threw;
    // UpdateFailed is cleared before the next check.
    m_host.onReopen = [this] { m_db->ReopenTables(); };
    m_db->ReopenTables();
    m_seq->UpdateFailed = false;
    manualCheck();
    EXPECT_FALSE(m_seq->UpdateFailed);
    EXPECT_EQ(readAll(dataDir() + QStringLiteral("/db.ini")), kNewDbIni);
}

// Offline during the package download: the fetch is given up at once, nothing of it stays, and
// the check after going online again gets its own answers and installs.
TEST_F(UpdateSequenceTest, AFetchGivenUpWhenGoingOfflineNeverAnswersTheNextRequest)
{
    const QByteArray pkg = package();
    publish("", pkg);
    // The package stalls half way, and the long stall timeout keeps the fetch open until the test
    // goes offline.
    TestHttpServer::Response stalled{200, pkg};
    stalled.stallAfter = pkg.size() / 2;
    m_server.route("/pkg.db", stalled);
    m_seq->http().setStallTimeout(60000);
    m_host.setup = true;
    m_seq->StartManualCheck();
    // Ticks until the sequence is fetching the data, at most 20 times.
    for (int i = 0; i < 20 && m_seq->PendingRequest != QLatin1String("data"); ++i) {
        m_seq->UpdateTick();
        m_seq->TimerUpdateTimer();
        QTest::qWait(20);
    }
    ASSERT_EQ(m_seq->PendingRequest, QStringLiteral("data"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_server.count("/pkg.db") == 1; }, 5000));
    QTest::qWait(100); // the first half of the package arrives

    m_online = false;
    // Going offline gives up the fetch at once: no transfer, no pending request and no partial
    // file remain.
    m_seq->UpdateTick();
    EXPECT_FALSE(m_seq->http().busy());
    EXPECT_TRUE(m_seq->PendingRequest.isEmpty());
    EXPECT_EQ(leftovers(), QStringList());

    m_online = true;
    // Back online, with the short timeout and a complete package, the next check installs.
    m_seq->http().setStallTimeout(500);
    m_server.route("/pkg.db", pkg);
    manualCheck();
    EXPECT_FALSE(m_seq->UpdateFailed);
    EXPECT_EQ(readAll(dataDir() + QStringLiteral("/db.ini")), kNewDbIni);
    EXPECT_EQ(m_searchResult, QStringLiteral("Neuanbieter"));
}

// The destinations abroad travel as a pair: a package with one of the two tables is refused, one
// with both brings them, and one without them leaves none of the old set's behind.
TEST_F(UpdateSequenceTest, DestinationTablesComeAsAPairAndLeaveWithAPackageWithoutThem)
{
    // Both destination tables are created in the new set, with one destination and one tariff that
    // uses it.
    for (const TableDef* def : DestinationTableDefs())
        CreateTableFile(m_new.path(*def), *def);
    m_new.exec(ZieleTableDef(), QStringLiteral("INSERT INTO Ziele VALUES ('90', 'Türkei')"));
    m_new.exec(TarifZieleTableDef(), QStringLiteral("INSERT INTO TarifZiele VALUES (1, '90')"));
    const auto members = [this](std::initializer_list<const char*> names) {
        std::vector<std::pair<QString, std::string>> list;
        for (const char* name : names)
            list.emplace_back(m_new.dataDir() + u'/' + QLatin1String(name),
                              std::string("C:\\Kalvento\\data\\de\\") + name);
        return list;
    };
    // Counts the tariffs for a number abroad at 10 o'clock; the count is 1 only while both
    // destination tables are installed.
    const auto abroad = [this] {
        TarifQuery q;
        q.Target = kTargetAbroad;
        q.Destination = QStringLiteral("902121234567");
        q.Hour = 10;
        return m_engine->ListTarifs(q, kNow.date()).Rows.size();
    };

    m_db->CloseTables();
    const auto before = snapshot(dataDir());
    m_db->ReopenTables();
    // The first package has Ziele.DAT without TarifZiele.DAT: the install fails and the data
    // directory stays as it was.
    publish("", package(members({"Anbieter.DAT", "Tarife.DAT", "Tarifedt.DAT", "Ziele.DAT", "db.ini"})));
    manualCheck();
    EXPECT_TRUE(m_seq->lastInstallFailed());
    m_db->CloseTables();
    EXPECT_TRUE(snapshot(dataDir()) == before);
    m_db->ReopenTables();

    // With both tables in the package, the install succeeds and the query abroad finds the one
    // tariff.
    publish("", package(members({"Anbieter.DAT", "Tarife.DAT", "Tarifedt.DAT", "areacode.dat", "Ziele.DAT",
                                 "TarifZiele.DAT", "db.ini"})));
    manualCheck();
    EXPECT_FALSE(m_seq->lastInstallFailed());
    EXPECT_TRUE(m_db->hasDestinations());
    EXPECT_EQ(abroad(), 1u);

    // A later DataDate makes the standard package newer than the installed data. It has no
    // destination tables, and afterwards none of their files remain.
    publish("DataDate=06.12.26 00:00:00\r\n", package());
    manualCheck();
    EXPECT_FALSE(m_seq->lastInstallFailed());
    EXPECT_FALSE(m_db->hasDestinations());
    EXPECT_EQ(abroad(), 0u);
    for (const TableDef* def : DestinationTableDefs())
        EXPECT_FALSE(QFileInfo::exists(dataDir() + u'/' + QLatin1String(def->fileName))) << def->fileName;
    EXPECT_EQ(leftovers(), QStringList());
}
