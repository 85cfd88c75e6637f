// SPDX-License-Identifier: GPL-3.0-or-later
// The banner rules against a recording host: timing, which display, when a fetch starts, and
// the click. Image files are real files in a temporary data directory.
#include "banner/BannerDisplay.h"
#include "BuildConfig.h"
#include "QtPrint.h"
#include "core/IniFile.h"
#include "core/MessageService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The arguments of one startFetch call.
struct Fetch
{
    QString agent, url, file;
};

// Fake host whose public flags set the answers of the query methods and whose lists record every
// call. startFetch sets busy, so a test ends a fetch by clearing busy itself.
class RecordingHost : public BannerHost
{
public:
    bool isOnline = true;
    bool isInfoDone = true;
    bool visible = false;
    bool busy = false;
    QStringList opened;
    QStringList shown; // "animated:<name>:<options>:<hint>" or "picture:..."
    int hides = 0;
    std::vector<Fetch> fetches;

    bool online() const override { return isOnline; }
    bool infoDone() const override { return isInfoDone; }
    void openUrl(const QString& address) override { opened << address; }
    bool panelVisible() const override { return visible; }
    void HideBanner() override
    {
        ++hides;
        visible = false;
    }
    void ShowAnimatedBanner(const QString& file, const QString& options, const QString& hint) override
    {
        record(QStringLiteral("animated"), file, options, hint);
    }
    void ShowPictureBanner(const QString& file, const QString& options, const QString& hint) override
    {
        record(QStringLiteral("picture"), file, options, hint);
    }
    bool fetchRunning() const override { return busy; }
    void startFetch(const QString& agent, const QString& url, const QString& file) override
    {
        fetches.push_back({agent, url, file});
        busy = true;
    }

private:
    void record(const QString& kind, const QString& file, const QString& options, const QString& hint)
    {
        // Only the file name part is recorded, so comparisons do not depend on the temporary
        // directory.
        shown << kind + u':' + QFileInfo(file).fileName() + u':' + options + u':' + hint;
        visible = true;
    }
};

// Fails the test on any message that is not Information; it does not register itself, so the test
// must call SetMessageService.
class RecordingMessages : public MessageService
{
public:
    QStringList texts;
    MessageAnswer show(MessageKind kind, const QString& text, MessageButtons, const QString&) override
    {
        EXPECT_EQ(kind, MessageKind::Information);
        texts << text;
        return MessageAnswer::Ok;
    }
};

// dir and host are declared before display, so both exist when display is constructed with them.
class BannerDisplayTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    RecordingHost host;
    BannerDisplay display{host, dir.path()};

    // The banner slots are global, so each test starts and ends with them cleared.
    void SetUp() override { ClearBannerSlots(); }
    void TearDown() override { ClearBannerSlots(); }

    // Fills a slot as a settings load would.
    tBannerRec& slot(int n, const QString& filename, int filesize, int delay = 0)
    {
        tBannerRec& b = BannerSlots()[n];
        b = tBannerRec{};
        b.BannerURL = QStringLiteral("http://ads.example/img/") + filename;
        b.TargetURL = QStringLiteral("http://shop.example/");
        b.Filename = filename;
        b.Filesize = filesize;
        b.Hint = QStringLiteral("Jetzt sparen");
        b.Options = QStringLiteral("stretch");
        b.DisplayDelay = delay;
        b.Duration = 60;
        b.Active = true;
        return b;
    }

    void writeImage(const QString& name, int size)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
};

} // namespace

// The banner appears in tick delay + 1, and a negative delay acts like 0: delay 10 gives nothing
// in ticks 1 to 10 and the banner in tick 11.
TEST_F(BannerDisplayTest, ShowsSlotOneInTheSecondAfterItsDelay)
{
    struct Case
    {
        int delay;
        int shownInTick;
    };
    for (const Case c : {Case{10, 11}, Case{0, 1}, Case{-5, 1}}) {
        SCOPED_TRACE(c.delay);
        // Host and counter are reset per case because the fixture is shared by all three cases.
        host = RecordingHost{};
        display.SecondsSinceStart = 0;
        slot(1, QStringLiteral("ad.gif"), 4, c.delay);
        writeImage(QStringLiteral("ad.gif"), 4);
        for (int tick = 1; tick < c.shownInTick; ++tick)
            display.BannerTick();
        EXPECT_TRUE(host.shown.isEmpty());
        display.BannerTick();
        EXPECT_EQ(host.shown, QStringList{QStringLiteral("animated:ad.gif:stretch:Jetzt sparen")});
        EXPECT_TRUE(BannerSlots()[1].Shown);
        // Shown once: the tick leaves a visible panel alone.
        display.BannerTick();
        EXPECT_EQ(host.shown.size(), 1);
        EXPECT_TRUE(host.fetches.empty());
    }
}

// Slot 0 is never shown by the tick and slot 1 is inactive, so five ticks only advance
// SecondsSinceStart to 5.
TEST_F(BannerDisplayTest, TickLeavesInactiveSlotAndOtherSlotsAlone)
{
    slot(0, QStringLiteral("zero.gif"), 4);
    slot(1, QStringLiteral("ad.gif"), 4).Active = false;
    writeImage(QStringLiteral("zero.gif"), 4);
    writeImage(QStringLiteral("ad.gif"), 4);
    for (int i = 0; i < 5; ++i)
        display.BannerTick();
    EXPECT_EQ(display.SecondsSinceStart, 5);
    EXPECT_TRUE(host.shown.isEmpty());
    EXPECT_EQ(host.hides, 0);
}

// The animated display is chosen when the file name contains lower-case ".gif" anywhere, so
// "ad.gif.png" is animated and "AD.GIF" is not.
TEST_F(BannerDisplayTest, DisplayFollowsTheLowerCaseGifInThePath)
{
    struct Case
    {
        const char* name;
        const char* kind;
    };
    for (const Case c :
         {Case{"ad.gif", "animated"}, Case{"AD.GIF", "picture"}, Case{"ad.Gif", "picture"},
          Case{"ad.png", "picture"}, Case{"ad.jpg", "picture"}, Case{"ad.gif.png", "animated"}}) {
        SCOPED_TRACE(c.name);
        host = RecordingHost{};
        const QString name = QString::fromLatin1(c.name);
        tBannerRec& b = slot(1, name, 3);
        writeImage(name, 3);
        display.ShowBanner(b);
        ASSERT_EQ(host.shown.size(), 1);
        EXPECT_TRUE(host.shown[0].startsWith(QLatin1String(c.kind) + u':' + name + u':'));
    }
}

// In every case nothing is fetched or shown and the panel is hidden once; being offline or lacking
// update information deactivates the slot, while a bad record leaves it active.
TEST_F(BannerDisplayTest, WithoutImageOrUsableRecordNothingIsFetched)
{
    struct Case
    {
        const char* what;
        bool online;
        bool infoDone;
        bool staysActive;
        std::function<void(tBannerRec&)> change;
    };
    const Case cases[] = {
        {"offline", false, true, false, {}},
        {"no update information yet", true, false, false, {}},
        {"empty address", true, true, true, [](tBannerRec& b) { b.BannerURL.clear(); }},
        {"no file name", true, true, true, [](tBannerRec& b) { b.Filename.clear(); }},
        {"unsafe file name", true, true, true,
         [](tBannerRec& b) { b.Filename = QStringLiteral("../ad.gif"); }},
        {"image above 1 MiB", true, true, true, [](tBannerRec& b) { b.Filesize = 1024 * 1024 + 1; }},
        {"negative size", true, true, true, [](tBannerRec& b) { b.Filesize = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host = RecordingHost{};
        host.isOnline = c.online;
        host.isInfoDone = c.infoDone;
        tBannerRec& b = slot(1, QStringLiteral("ad.gif"), 4);
        if (c.change)
            c.change(b);
        display.ShowBanner(b);
        EXPECT_TRUE(host.fetches.empty());
        EXPECT_TRUE(host.shown.isEmpty());
        EXPECT_EQ(host.hides, 1);
        EXPECT_EQ(b.Active, c.staysActive);
        EXPECT_FALSE(display.BannerDownloadRunning);
    }
}

TEST_F(BannerDisplayTest, MissingImageIsFetchedIntoDataDirAfterTheUpdateInformation)
{
    tBannerRec& b = slot(1, QStringLiteral("ad.gif"), 4);
    // A present file whose size differs from Filesize is deleted before the fetch starts, as the
    // next checks show.
    writeImage(QStringLiteral("ad.gif"), 9); // wrong size: replaced
    display.ShowBanner(b);
    ASSERT_EQ(host.fetches.size(), 1u);
    EXPECT_EQ(host.fetches[0].agent, QStringLiteral(KALVENTO_TITLE));
    EXPECT_EQ(host.fetches[0].url, b.BannerURL);
    EXPECT_EQ(host.fetches[0].file, QDir(dir.path()).filePath(QStringLiteral("ad.gif")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ad.gif"))));
    EXPECT_TRUE(display.BannerDownloadRunning);
    // tag records which slot the running fetch belongs to, here slot 1.
    EXPECT_EQ(display.tag(), 1);
    EXPECT_EQ(b.DownloadTries, 1);

    // While it runs the tick hides and starts nothing.
    display.BannerTick();
    EXPECT_EQ(host.fetches.size(), 1u);

    // Simulates the client finishing and the image arriving with the expected size before the
    // completion handler runs.
    host.busy = false;
    writeImage(QStringLiteral("ad.gif"), 4);
    display.HTTPBanDoneFile();
    EXPECT_FALSE(display.BannerDownloadRunning);
    EXPECT_EQ(host.shown, QStringList{QStringLiteral("animated:ad.gif:stretch:Jetzt sparen")});
}

// A failed fetch hides the panel and clears the running flag, so the next tick starts a new fetch
// and counts a second try.
TEST_F(BannerDisplayTest, FailedFetchHidesAndTheNextTickFetchesAgain)
{
    tBannerRec& b = slot(1, QStringLiteral("ad.gif"), 4);
    display.BannerTick();
    ASSERT_EQ(host.fetches.size(), 1u);
    host.busy = false;
    host.visible = true;
    display.HTTPBanError();
    EXPECT_FALSE(display.BannerDownloadRunning);
    EXPECT_FALSE(host.visible);
    display.BannerTick();
    EXPECT_EQ(host.fetches.size(), 2u);
    EXPECT_EQ(b.DownloadTries, 2);
}

TEST_F(BannerDisplayTest, RequestDuringPrefetchCompletesIntoSlotOne)
{
    slot(0, QStringLiteral("zero.gif"), 4);
    tBannerRec& one = slot(1, QStringLiteral("ad.gif"), 4);
    // A prefetch fetches slot 0 with tag 0 but does not set BannerDownloadRunning.
    display.PrefetchBanner();
    ASSERT_EQ(host.fetches.size(), 1u);
    EXPECT_EQ(display.tag(), 0);
    EXPECT_EQ(BannerSlots()[0].DownloadTries, 1);
    EXPECT_FALSE(display.BannerDownloadRunning);

    // The client is busy: the request only leaves its tag.
    display.ShowBanner(one);
    EXPECT_EQ(host.fetches.size(), 1u);
    EXPECT_EQ(display.tag(), 1);
    EXPECT_TRUE(display.BannerDownloadRunning);
    EXPECT_EQ(one.DownloadTries, 0);

    host.busy = false;
    writeImage(QStringLiteral("zero.gif"), 4);
    display.HTTPBanDoneFile();
    ASSERT_EQ(host.fetches.size(), 2u);
    EXPECT_TRUE(host.fetches[1].file.endsWith(QLatin1String("/ad.gif")));
    EXPECT_EQ(one.DownloadTries, 1);

    // A present slot-0 image is not fetched again; its completion shows nothing.
    host = RecordingHost{};
    display.PrefetchBanner();
    EXPECT_TRUE(host.fetches.empty());
    // Cleared by hand because the earlier request left it set.
    display.BannerDownloadRunning = false;
    slot(0, QStringLiteral("other.gif"), 4);
    display.PrefetchBanner();
    host.busy = false;
    display.HTTPBanDoneFile();
    EXPECT_TRUE(host.shown.isEmpty());
    EXPECT_EQ(host.fetches.size(), 1u);
}

// Five prefetch attempts give three fetches, so slot 0 is fetched at most three times; refilling
// the record resets its tries and allows a fourth.
TEST_F(BannerDisplayTest, PrefetchIsBoundedAndSkipsInactiveSlot)
{
    slot(0, QStringLiteral("zero.gif"), 4).Active = false;
    display.PrefetchBanner();
    EXPECT_TRUE(host.fetches.empty());
    slot(0, QStringLiteral("zero.gif"), 4);
    for (int i = 0; i < 5; ++i) {
        display.PrefetchBanner();
        host.busy = false;
    }
    EXPECT_EQ(host.fetches.size(), 3u);
    // Filling the record again allows new fetches.
    slot(0, QStringLiteral("zero.gif"), 4);
    display.PrefetchBanner();
    EXPECT_EQ(host.fetches.size(), 4u);
}

TEST_F(BannerDisplayTest, ClickOpensRedirectionFirstAndNeedsAConnection)
{
    RecordingMessages messages;
    SetMessageService(&messages);
    tBannerRec& b = slot(1, QStringLiteral("ad.gif"), 4);
    // A non-empty RedirUrl is opened instead of TargetURL; without it the target address is
    // opened.
    b.RedirUrl = QStringLiteral("http://redir.example/?id=7");
    display.AdAnimatorClick();
    b.RedirUrl.clear();
    display.AdAnimatorClick();
    EXPECT_EQ(host.opened, (QStringList{QStringLiteral("http://redir.example/?id=7"),
                                        QStringLiteral("http://shop.example/")}));
    EXPECT_TRUE(messages.texts.isEmpty());

    // Offline, the click opens nothing and shows one information message instead.
    host.isOnline = false;
    display.AdAnimatorClick();
    EXPECT_EQ(host.opened.size(), 2);
    EXPECT_EQ(messages.texts,
              QStringList{QStringLiteral(
                  "Bitte zunächst eine Online-Verbindung herstellen,\r\num die Homepage aufzurufen!")});
    SetMessageService(nullptr);
}

// A signed update information may name any file; a banner must never fetch over the data set.
TEST_F(BannerDisplayTest, BannerNamingADataFileIsNoBanner)
{
    // Names of the program's data files and their variants in case or with suffixes, each of which
    // a banner must never use as its file name.
    const char* const kept[] = {
        "db.ini",     "Tarife.DAT", "Anbieter.DAT",         "Tarifedt.DAT",      "DB.INI",
        "tarife.dat", "temp",       "Tarifedt.DAT-journal", "Tarife.DAT.rebuild"};
    for (const char* name : kept) {
        SCOPED_TRACE(name);
        host = RecordingHost{};
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeImage(QString::fromLatin1(name), 7);
        // As the update information carries it: the file name given, or taken from the address.
        for (const QByteArray& keys :
             {"BannerURL=http://ads.example/x.gif\r\nFilesize=4\r\nFilename=" + QByteArray(name),
              "BannerURL=http://ads.example/" + QByteArray(name) + "\r\nFilesize=4"}) {
            ReadBannerSlots(IniFile("[Banner0]\r\n" + keys + "\r\n[Banner1]\r\n" + keys + "\r\n"),
                            QStringLiteral("TargetURL"));
            // Reading the slots must leave no file name, so no later call has a target file.
            EXPECT_TRUE(BannerSlots()[0].Filename.isEmpty());
            display.PrefetchBanner();
            display.ShowBanner(BannerSlots()[1]);
            display.BannerTick();
        }
        EXPECT_TRUE(host.fetches.empty());
        EXPECT_TRUE(host.shown.isEmpty());
        // The data file must still hold its seven bytes, so nothing deleted or replaced it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray(7, 'x'));
        f.close();
        // Removed so the next name starts without this file.
        QFile::remove(path);
    }
}
