// SPDX-License-Identifier: GPL-3.0-or-later
// The banner in its widgets, fetching from a server on 127.0.0.1 that the test starts.
#include "BuildConfig.h"
#include "QtPrint.h"
#include "TestHttpServer.h"
#include "core/MessageService.h"
#include "gui/TMainBanner.h"
#include "shell/Desktop.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A GIF of w x h pixels with one frame per entry of frameColours (indexes into a four-colour
// table), looping for ever, 10 ms per frame. Each pixel is preceded by a clear code, so the
// LZW codes stay 3 bits wide and no dictionary is needed.
QByteArray Gif(int w, int h, std::initializer_list<int> frameColours)
{
    // Appends v as two bytes, low byte first, the order GIF uses for its widths, heights and
    // delays.
    auto le16 = [](QByteArray& out, int v) {
        out += char(v & 0xff);
        out += char((v >> 8) & 0xff);
    };
    QByteArray out("GIF89a");
    le16(out, w);
    le16(out, h);
    out += char(0x91); // global table of 4 colours
    out += char(0);
    out += char(0);
    out += QByteArray::fromHex("ffffff"
                               "ff0000"
                               "00ff00"
                               "0000ff");
    out += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" +
           QByteArray::fromHex("030100"
                               "0000");
    // Every frame repeats the same header bytes and an image descriptor covering the full w x h
    // area; frames differ only in the colour index given to every pixel.
    for (const int colour : frameColours) {
        out += QByteArray::fromHex("21f904"
                                   "00"
                                   "0100"
                                   "00"
                                   "00");
        out += char(0x2c);
        le16(out, 0);
        le16(out, 0);
        le16(out, w);
        le16(out, h);
        out += char(0);
        out += char(2); // LZW minimum code size
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        // Packs 3-bit codes into bits, least significant bit first, and moves out each full byte.
        // Codes 4, 1, 4 give bits 268 after the third code; its low byte 12 is written, leaving
        // bits 1 and count 1.
        auto emit = [&](int code) {
            bits |= quint32(code) << count;
            count += 3;
            while (count >= 8) {
                data += char(bits & 0xff);
                bits >>= 8;
                count -= 8;
            }
        };
        // Two codes per pixel, so a 6 x 4 frame takes 24 × 2 × 3 = 144 bits, exactly 18 bytes.
        for (int i = 0; i < w * h; ++i) {
            emit(4);
            emit(colour);
        }
        // The end code follows, then the last partial byte: 144 + 3 bits give 19 data bytes for a
        // 6 x 4 frame.
        emit(5);
        if (count > 0)
            data += char(bits & 0xff);
        // The data is split into sub-blocks of at most 255 bytes, each led by its length; the
        // zero-length block after the loop ends the frame.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            out += char(block.size());
            out += block;
        }
        out += char(0);
    }
    out += char(0x3b);
    return out;
}

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Records each message text and answers Ok without showing anything, so tests can check what the
// user would have been told.
class Messages : public MessageService
{
public:
    QStringList texts;
    MessageAnswer show(MessageKind, const QString& text, MessageButtons, const QString&) override
    {
        texts << text;
        return MessageAnswer::Ok;
    }
};

class BannerPanelTest : public ::testing::Test
{
protected:
    // Banner files are stored in this directory, which TMainBanner gets as its storage path; tests
    // look for fetched files there.
    QTemporaryDir dir;
    TestHttpServer server;
    bool online = true;
    QStringList opened;
    Messages messages;
    QWidget window;
    // panel and bottomLabel sit at the same place in window. The banner is expected to show one
    // and hide the other, which panelShows checks.
    QWidget* panel = new QWidget(&window);
    QLabel* bottomLabel = new QLabel(QStringLiteral("Beim nächsten Telefon-Gespräch"), &window);
    std::unique_ptr<TMainBanner> banner;

    // Slots are cleared, and the online check, URL opener and message service are replaced before
    // the banner is built, so it sees only test hooks. The panel starts hidden, and infoDone
    // reports the update information as already received.
    void SetUp() override
    {
        ClearBannerSlots();
        SetOnlineProbe([this] { return online; });
        SetUrlOpener([this](const QUrl& url) { opened << url.toString(); });
        SetMessageService(&messages);
        window.resize(500, 400);
        panel->setGeometry(8, 240, 470, 62);
        panel->hide();
        bottomLabel->setGeometry(8, 240, 470, 39);
        banner = std::make_unique<TMainBanner>(panel, bottomLabel, dir.path());
        banner->setInfoDone([] { return true; });
        window.show();
    }

    void TearDown() override
    {
        // The banner is destroyed before the hooks and slots it may still use are cleared.
        banner.reset();
        ClearBannerSlots();
        SetOnlineProbe({});
        SetUrlOpener({});
        SetMessageService(nullptr);
    }

    // Slot 1 served by the test server; its delay has passed at the first tick.
    tBannerRec& serve(const QString& name, const QByteArray& body, int filesize, const QString& options = {})
    {
        // Slot 1 is reset to a default record, so tries, Shown and Active from an earlier case do
        // not carry over. The returned reference points into the shared slot table, so a test can
        // change the record between ticks.
        server.route("/img/" + name.toLatin1(), body);
        tBannerRec& b = BannerSlots()[1];
        b = tBannerRec{};
        b.BannerURL = server.url(QStringLiteral("/img/") + name);
        b.TargetURL = QStringLiteral("http://shop.example/");
        b.Filename = name;
        b.Filesize = filesize;
        b.Options = options;
        b.Hint = QStringLiteral("Jetzt sparen");
        b.Active = true;
        return b;
    }

    // One main-timer turn, then the fetch it may have started is waited for.
    void tick()
    {
        banner->BannerTick();
        // Waits up to 10 seconds for the HTTP client to go idle; processEvents then lets work
        // queued by the finished fetch run before the test looks.
        QTRY_VERIFY_WITH_TIMEOUT(!banner->HTTPBan().busy(), 10000);
        QCoreApplication::processEvents();
    }

    // True only when the banner has swapped the panel in for the bottom label.
    bool panelShows() const { return panel->isVisible() && !bottomLabel->isVisible(); }
};

} // namespace

TEST_F(BannerPanelTest, FetchedGifIsAnimatedInThePanel)
{
    const QByteArray gif = Gif(6, 4, {1, 2, 3});
    serve(QStringLiteral("ad.gif"), gif, int(gif.size()));
    EXPECT_FALSE(panelShows());
    tick();
    ASSERT_TRUE(panelShows());
    ASSERT_EQ(server.requests().size(), 1);
    // Fetches identify themselves with the build's title as user agent.
    EXPECT_EQ(server.requests()[0].headers.value("user-agent"), QByteArray(KALVENTO_TITLE));
    QFile file(dir.filePath(QStringLiteral("ad.gif")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The fetched body is stored unchanged under the slot's file name.
    EXPECT_EQ(file.readAll(), gif);

    QLabel* animator = banner->AdAnimator();
    EXPECT_TRUE(animator->isVisible());
    EXPECT_FALSE(banner->BannerJPG()->isVisible());
    EXPECT_EQ(animator->toolTip(), QStringLiteral("Jetzt sparen"));
    // A one-pixel margin inside the 470 x 62 panel: 470 - 2 = 468 wide, 62 - 2 = 60 high.
    EXPECT_EQ(animator->geometry(), QRect(1, 1, 468, 60));
    EXPECT_EQ(animator->alignment(), Qt::AlignCenter);
    ASSERT_NE(banner->movie(), nullptr);
    EXPECT_EQ(banner->movie()->frameCount(), 3);
    EXPECT_EQ(banner->movie()->state(), QMovie::Running);
    EXPECT_TRUE(BannerSlots()[1].Shown);

    // The next update information hides it; the following tick shows it from disk.
    banner->HideBanner();
    EXPECT_FALSE(panelShows());
    // HideBanner drops the movie as well as hiding the panel.
    EXPECT_EQ(banner->movie(), nullptr);
    tick();
    EXPECT_TRUE(panelShows());
    // Still one request: the stored file matches Filesize, so nothing is fetched again.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(BannerPanelTest, WronglySizedImageIsFetchedAtMostThreeTimes)
{
    const QByteArray gif = Gif(6, 4, {1, 2});
    // Filesize is one byte more than the served body, so no fetched file ever matches the record.
    tBannerRec& b = serve(QStringLiteral("ad.gif"), gif, int(gif.size()) + 1);
    tick();
    // The attempts go on without further ticks until three requests have been made.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!banner->HTTPBan().busy(), 10000);
    // Once DownloadTries reaches 3, ten more ticks start no fetch.
    for (int i = 0; i < 10; ++i) {
        tick();
        EXPECT_FALSE(banner->HTTPBan().busy());
    }
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(b.DownloadTries, 3);
    EXPECT_FALSE(panelShows());
    EXPECT_FALSE(banner->display().BannerDownloadRunning);

    // Filled again (the next update information): three more fetches.
    b.DownloadTries = 0;
    tick();
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 6, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!banner->HTTPBan().busy(), 10000);
    tick();
    EXPECT_EQ(server.requests().size(), 6);

    // The last fetch left the served file: a record with its size shows it without fetching.
    b.Filesize = int(gif.size());
    tick();
    EXPECT_TRUE(panelShows());
    EXPECT_EQ(server.requests().size(), 6);
}

TEST_F(BannerPanelTest, FailedFetchHidesAndIsRetriedByTheTick)
{
    // Filesize 10 with an empty body; the route is replaced right away by a 404 response.
    tBannerRec& b = serve(QStringLiteral("ad.gif"), {}, 10);
    server.route("/img/ad.gif", TestHttpServer::Response{404, "gone"});
    tick();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(panelShows());
    EXPECT_FALSE(banner->display().BannerDownloadRunning);
    // A failed fetch leaves no file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ad.gif"))));
    tick();
    EXPECT_EQ(server.requests().size(), 2);
    // After a failure each tick makes one new attempt, so two ticks give two tries and two
    // requests.
    EXPECT_EQ(b.DownloadTries, 2);
}

TEST_F(BannerPanelTest, BodyAboveOneMebibyteIsRefused)
{
    // The record would allow the size; the client stops reading past the limit.
    const QByteArray big(1024 * 1024 + 10, 'x');
    serve(QStringLiteral("ad.png"), big, 1024 * 1024);
    tick();
    // At least one request: the number of attempts on a refused body is not checked here.
    EXPECT_GE(server.requests().size(), 1);
    EXPECT_FALSE(panelShows());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ad.png"))));
}

TEST_F(BannerPanelTest, StillPicturesByExtension)
{
    QImage red(30, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray gif = Gif(30, 20, {1, 2});
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Even the upper-case GIF name is expected on the still-picture label, with no movie.
    const Case cases[] = {{"AD.GIF", gif}, {"ad.png", Encoded(red, "PNG")}, {"ad.jpg", Encoded(red, "JPEG")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the previous case's picture so each case starts from a hidden panel.
        banner->HideBanner();
        serve(QString::fromLatin1(c.name), c.bytes, int(c.bytes.size()), QStringLiteral("autosize,nocenter"));
        tick();
        ASSERT_TRUE(panelShows());
        QLabel* picture = banner->BannerJPG();
        EXPECT_TRUE(picture->isVisible());
        EXPECT_FALSE(banner->AdAnimator()->isVisible());
        EXPECT_EQ(banner->movie(), nullptr);
        EXPECT_EQ(picture->toolTip(), QStringLiteral("Jetzt sparen"));
        // With autosize the picture keeps its own 30 x 20 size, and with nocenter it is aligned
        // top-left.
        EXPECT_EQ(picture->geometry(), QRect(1, 3, 30, 20));
        EXPECT_EQ(picture->alignment(), Qt::AlignLeft | Qt::AlignTop);
        EXPECT_EQ(picture->pixmap().size(), QSize(30, 20));
    }
}

TEST_F(BannerPanelTest, StretchAndNoloop)
{
    const QByteArray gif = Gif(8, 4, {1, 2, 3});
    serve(QStringLiteral("ad.gif"), gif, int(gif.size()), QStringLiteral("stretch,noloop"));
    tick();
    ASSERT_TRUE(panelShows());
    EXPECT_TRUE(banner->AdAnimator()->hasScaledContents());
    QMovie* movie = banner->movie();
    ASSERT_NE(movie, nullptr);
    // Played once: it comes to rest on its last frame.
    QTRY_COMPARE_WITH_TIMEOUT(movie->state(), QMovie::Paused, 10000);
    EXPECT_EQ(movie->currentFrameNumber(), 2);

    // On a still picture the same options scale it and noloop means nothing.
    banner->HideBanner();
    QImage blue(10, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QByteArray png = Encoded(blue, "PNG");
    serve(QStringLiteral("ad.png"), png, int(png.size()), QStringLiteral("stretch,noloop"));
    tick();
    ASSERT_TRUE(panelShows());
    EXPECT_TRUE(banner->BannerJPG()->hasScaledContents());
    EXPECT_EQ(banner->BannerJPG()->geometry(), QRect(1, 3, 100, 54));
}

TEST_F(BannerPanelTest, UnloadableImageLeavesThePanelHiddenAndIsTriedEverySecond)
{
    // An empty file with Filesize 0 counts as present but cannot be loaded.
    for (const char* name : {"empty.png", "empty.gif", "ad.bmp"}) {
        SCOPED_TRACE(name);
        // Each file is created empty in the banner directory; with Filesize 0 it matches the
        // record, so no fetch is started.
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        serve(QString::fromLatin1(name), {}, 0);
        for (int i = 0; i < 3; ++i) {
            tick();
            EXPECT_FALSE(panelShows());
            EXPECT_TRUE(bottomLabel->isVisible());
        }
        // No request across the three ticks, and the slot stays active, so loading is tried again
        // on every tick.
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_TRUE(BannerSlots()[1].Active);
    }
}

TEST_F(BannerPanelTest, ClickOnTheAnimationOpensItsPage)
{
    const QByteArray gif = Gif(6, 4, {1, 2});
    tBannerRec& b = serve(QStringLiteral("ad.gif"), gif, int(gif.size()));
    // With RedirUrl set, a click opens it; once it is cleared, the click falls back to TargetURL.
    b.RedirUrl = QStringLiteral("http://redir.example/?id=7");
    tick();
    ASSERT_TRUE(panelShows());
    EXPECT_EQ(banner->AdAnimator()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(banner->AdAnimator(), Qt::LeftButton);
    b.RedirUrl.clear();
    QTest::mouseClick(banner->AdAnimator(), Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("http://redir.example/?id=7"),
                                   QStringLiteral("http://shop.example/")}));

    // Offline, a click opens nothing and shows the message instead.
    online = false;
    QTest::mouseClick(banner->AdAnimator(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(messages.texts,
              QStringList{QStringLiteral(
                  "Bitte zunächst eine Online-Verbindung herstellen,\r\num die Homepage aufzurufen!")});

    // A still picture has no click.
    online = true;
    banner->HideBanner();
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray png = Encoded(red, "PNG");
    serve(QStringLiteral("ad.png"), png, int(png.size()));
    tick();
    ASSERT_TRUE(banner->BannerJPG()->isVisible());
    QTest::mouseClick(banner->BannerJPG(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(BannerPanelTest, MissingImageBeforeTheUpdateInformationSwitchesTheSlotOff)
{
    // Before the update information has arrived, a missing file switches the slot off instead of
    // being fetched.
    banner->setInfoDone([] { return false; });
    const QByteArray gif = Gif(6, 4, {1, 2});
    tBannerRec& b = serve(QStringLiteral("ad.gif"), gif, int(gif.size()));
    tick();
    EXPECT_FALSE(b.Active);
    EXPECT_TRUE(server.requests().isEmpty());

    // The update information fills the slots again, hides the panel and prefetches slot 0.
    banner->setInfoDone([] { return true; });
    tBannerRec& refilled = serve(QStringLiteral("ad.gif"), gif, int(gif.size()));
    tBannerRec& zero = BannerSlots()[0];
    // Slot 0 copies slot 1 but has its own file name and URL, so its prefetch can be told apart on
    // disk and on the server.
    zero = refilled;
    zero.Filename = QStringLiteral("zero.gif");
    zero.BannerURL = server.url(QStringLiteral("/img/zero.gif"));
    server.route("/img/zero.gif", gif);
    // PrefetchBanner starts slot 0's fetch; the HideBanner right after it does not stop that
    // fetch, since zero.gif exists once the client is idle.
    banner->PrefetchBanner();
    banner->HideBanner();
    QTRY_VERIFY_WITH_TIMEOUT(!banner->HTTPBan().busy(), 10000);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("zero.gif"))));
    EXPECT_FALSE(panelShows());
    tick();
    EXPECT_TRUE(panelShows());
    // Two requests under /img/: the prefetch of zero.gif and the fetch of ad.gif at the last tick.
    EXPECT_EQ(server.count("/img/"), 2);
}
