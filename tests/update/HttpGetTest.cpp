// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/HttpGet.h"

#include "BuildConfig.h"
#include "TestHttpServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Length = TestHttpServer::Response::Length;

// prepare turns String into an empty file name and BinaryFile into binary mode. TextFile writes a
// file with binary mode off.
enum class Mode { BinaryFile, TextFile, String };
enum class Outcome { File, String, Error };

// maxSize goes to setMaxSize. The cases left at 0 fetch a 5003-byte body without hitting a limit.
struct Case
{
    const char* name;
    TestHttpServer::Response response;
    Mode mode;
    Outcome expected;
    qint64 maxSize = 0;
};

// size stays -1 unless a file was written, and progressEvents counts the Progress signals of one
// fetch.
struct Result
{
    Outcome outcome = Outcome::Error;
    qint64 size = -1;
    QByteArray text;
    int progressEvents = 0;
};

// Every connection uses ctx as its context, so all of them are dropped when fetch returns. Without
// that, a later fetch on the same object would write through references to this dead stack frame.
Result fetch(HttpGet& http, int timeoutMs = 5000)
{
    Result r;
    bool done = false;
    QObject ctx;
    QObject::connect(&http, &HttpGet::DoneFile, &ctx, [&](const QString&, qint64 size) {
        // Rebuilding r in one assignment keeps the Progress count gathered so far.
        r = {Outcome::File, size, {}, r.progressEvents};
        done = true;
    });
    QObject::connect(&http, &HttpGet::DoneString, &ctx, [&](const QByteArray& text) {
        r = {Outcome::String, -1, text, r.progressEvents};
        done = true;
    });
    // On failure only the outcome is set; size and text keep their defaults.
    QObject::connect(&http, &HttpGet::Error, &ctx, [&] {
        r.outcome = Outcome::Error;
        done = true;
    });
    QObject::connect(&http, &HttpGet::Progress, &ctx, [&](qint64, qint64) { ++r.progressEvents; });
    http.Get();
    // On a timeout r still says Error, and the check fails as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, timeoutMs));
    return r;
}

class HttpGetTest : public ::testing::Test
{
protected:
    QString target() const { return m_dir.path() + QStringLiteral("/download.bin"); }
    void prepare(HttpGet& http, Mode mode, const QString& path = QStringLiteral("/x"))
    {
        http.setUrl(m_server.url(path));
        // An empty file name selects the in-memory fetch.
        http.setFileName(mode == Mode::String ? QString() : target());
        http.setBinary(mode == Mode::BinaryFile);
    }

    QTemporaryDir m_dir;
    TestHttpServer m_server;
};

// The body is 5003 bytes. Without a length, file fetches fail while the in-memory fetch succeeds.
// Empty bodies, short bodies and non-2xx statuses fail. A limit of 1000 fails whether the length
// is announced or not, and a limit of exactly 5003 succeeds, so the limit is inclusive.
TEST_F(HttpGetTest, SuccessOnlyWithTheAnnouncedLengthAndAStatusOf2xx)
{
    const QByteArray body = QByteArray(5000, 'a') + "end";
    const Case cases[] = {
        {"exact body into a binary file", {200, body}, Mode::BinaryFile, Outcome::File},
        {"exact body into a text-mode file", {200, body}, Mode::TextFile, Outcome::File},
        {"exact body into memory", {200, body}, Mode::String, Outcome::String},
        {"no length, binary file: fails at the headers",
         {200, body, Length::None},
         Mode::BinaryFile,
         Outcome::Error},
        {"no length, text-mode file: nothing announced",
         {200, body, Length::None},
         Mode::TextFile,
         Outcome::Error},
        {"no length into memory", {200, body, Length::None}, Mode::String, Outcome::String},
        {"empty text", {200, ""}, Mode::String, Outcome::Error},
        {"zero-byte file leaves no file", {200, ""}, Mode::BinaryFile, Outcome::Error},
        {"zero-byte text-mode file leaves no file", {200, ""}, Mode::TextFile, Outcome::Error},
        {"truncated body", {200, body, Length::Value, body.size() + 100}, Mode::BinaryFile, Outcome::Error},
        {"truncated text", {200, body, Length::Value, body.size() + 1}, Mode::String, Outcome::Error},
        {"404", {404, body}, Mode::BinaryFile, Outcome::Error},
        {"500 into memory", {500, "ok"}, Mode::String, Outcome::Error},
        {"204 leaves no file", {204, ""}, Mode::BinaryFile, Outcome::Error},
        {"announced above the limit", {200, body}, Mode::BinaryFile, Outcome::Error, 1000},
        {"unannounced body above the limit", {200, body, Length::None}, Mode::String, Outcome::Error, 1000},
        {"exactly at the limit", {200, body}, Mode::BinaryFile, Outcome::File, body.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the target first keeps a file from the previous case from passing as this
        // case's result.
        QFile::remove(target());
        m_server.route("/x", c.response);
        HttpGet http;
        prepare(http, c.mode);
        http.setMaxSize(c.maxSize);
        const Result r = fetch(http);
        EXPECT_EQ(r.outcome, c.expected);
        // The object is idle again after success and after failure alike.
        EXPECT_FALSE(http.busy());
        if (r.outcome == Outcome::File) {
            EXPECT_EQ(r.size, c.response.body.size());
            QFile f(target());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.response.body);
        } else {
            // A failed or in-memory fetch leaves no file behind.
            EXPECT_FALSE(QFile::exists(target()));
        }
        if (r.outcome == Outcome::String) {
            EXPECT_EQ(r.text, c.response.body);
        }
    }
}

// For 300000 bytes, the last Progress is (300000, 300000) and the received count grows strictly.
// The request carries the program's agent, accepts anything and asks for no caching.
TEST_F(HttpGetTest, ReportsProgressAndSendsTheAgentWithoutCaching)
{
    m_server.route("/x", QByteArray(300000, 'z'));
    HttpGet http;
    prepare(http, Mode::BinaryFile);
    QList<QPair<qint64, qint64>> progress;
    QObject::connect(&http, &HttpGet::Progress, [&](qint64 total, qint64 got) {
        progress.append({total, got});
    });
    EXPECT_EQ(fetch(http).outcome, Outcome::File);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), qMakePair(qint64(300000), qint64(300000)));
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].second, progress[i - 1].second);

    // The recorded header names are lower-case.
    const auto& h = m_server.requests().last().headers;
    EXPECT_EQ(h.value("user-agent"), KALVENTO_TITLE);
    EXPECT_EQ(h.value("accept"), "*/*");
    EXPECT_EQ(h.value("cache-control"), "no-cache");
}

TEST_F(HttpGetTest, AStalledConnectionFailsAndRemovesThePartialFile)
{
    // The server stops sending after 4000 of 10000 bytes; with a 300 ms stall timeout the fetch
    // fails and the partial file is removed.
    TestHttpServer::Response r{200, QByteArray(10000, 'x')};
    r.stallAfter = 4000;
    m_server.route("/x", r);
    HttpGet http;
    prepare(http, Mode::BinaryFile);
    http.setStallTimeout(300);
    EXPECT_EQ(fetch(http).outcome, Outcome::Error);
    EXPECT_FALSE(QFile::exists(target()));
}

// A failed fetch knows why, in words a user can act on.
TEST_F(HttpGetTest, TheFailureNamesItsCause)
{
    using Kind = HttpGet::Failure::Kind;
    TestHttpServer::Response stalled{200, QByteArray(10000, 'x')};
    stalled.stallAfter = 4000;
    m_server.route("/missing", TestHttpServer::Response{404, "nicht da"});
    m_server.route("/stalled", stalled);
    // The response announces 10 bytes but sends 3, which is reported as incomplete.
    m_server.route("/short", TestHttpServer::Response{200, "abc", Length::Value, 10});
    const struct
    {
        const char* name;
        QString url;
        Kind kind;
        const char* words;
    } cases[] = {
        {"HTTP status", m_server.url(QStringLiteral("/missing")), Kind::HttpStatus, "HTTP-Status 404"},
        {"time-out", m_server.url(QStringLiteral("/stalled")), Kind::TimedOut, "Zeitüberschreitung"},
        {"incomplete", m_server.url(QStringLiteral("/short")), Kind::Incomplete, "unvollständig"},
        {"refused", QStringLiteral("http://127.0.0.1:1/x"), Kind::Refused, "abgelehnt"},
        {"name lookup", QStringLiteral("http://kalvento-test.invalid/x"), Kind::NameLookup,
         "Namensauflösung"},
        {"address", QStringLiteral("ftp://example.org/x"), Kind::BadAddress, "ungültig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpGet http;
        http.setUrl(c.url);
        // Short only where the stall is the cause: an emulated or loaded machine may take longer
        // than that for a whole answer.
        http.setStallTimeout(c.kind == Kind::TimedOut ? 300 : 30000);
        // 20 seconds leave room for a slow name lookup or refusal.
        EXPECT_EQ(fetch(http, 20000).outcome, Outcome::Error);
        EXPECT_EQ(http.lastFailure().kind, c.kind);
        // The cause text is checked only for the words a user would see.
        EXPECT_TRUE(FailureCauseText(http.lastFailure()).contains(QString::fromUtf8(c.words)))
            << FailureCauseText(http.lastFailure()).toStdString();
    }
}

// A byte every 50 ms never trips the stall timeout; the progress floor ends the fetch.
TEST_F(HttpGetTest, ATricklingServerCannotHoldAFetchOpen)
{
    // At one byte every 50 ms, bytes keep arriving inside the 5000 ms stall timeout. With a floor
    // of 1024 and 400, the fetch still ends in an error well within 3 seconds.
    TestHttpServer::Response r{200, QByteArray(2000, 'x')};
    r.trickleMs = 50;
    m_server.route("/x", r);
    HttpGet http;
    prepare(http, Mode::BinaryFile);
    http.setStallTimeout(5000);
    http.setProgressFloor(1024, 400);
    EXPECT_EQ(fetch(http, 3000).outcome, Outcome::Error);
    EXPECT_FALSE(QFile::exists(target()));

    // A slow but steady body above the floor completes.
    TestHttpServer::Response steady{200, QByteArray(200, 'y')};
    steady.trickleMs = 1;
    m_server.route("/x", steady);
    // The same object fetches again after its failure, now with a floor of 10 and 1000.
    http.setProgressFloor(10, 1000);
    // 200 bytes a millisecond apart: the wait is the bound of a slow (emulated) machine.
    EXPECT_EQ(fetch(http, 60000).outcome, Outcome::File);
}

TEST_F(HttpGetTest, OneFetchAtATimeAndAbortEndsItAsFailed)
{
    TestHttpServer::Response r{200, QByteArray(10000, 'x')};
    // Stopping after 10 bytes keeps the transfer open, so the object stays busy.
    r.stallAfter = 10;
    m_server.route("/x", r);
    HttpGet http;
    prepare(http, Mode::BinaryFile);
    QSignalSpy errors(&http, &HttpGet::Error);
    http.Get();
    // A second Get while busy sends no second request.
    http.Get();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.requests().size() == 1; }, 5000));
    // Waiting 100 ms gives a second request time to arrive if one had been sent.
    QTest::qWait(100);
    EXPECT_EQ(m_server.requests().size(), 1);
    EXPECT_TRUE(http.busy());
    // Abort emits Error exactly once and before it returns, leaves the object idle and removes the
    // partial file.
    http.Abort();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(http.busy());
    EXPECT_FALSE(QFile::exists(target()));
    http.Abort(); // nothing running: nothing happens
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(HttpGetTest, FollowsRedirectsButOnlyFetchesHttpAndHttps)
{
    TestHttpServer::Response moved{302, ""};
    // The Location header holds an absolute URL on the same test server.
    moved.headers.append({"Location", m_server.url(QStringLiteral("/real")).toLatin1()});
    m_server.route("/x", moved);
    m_server.route("/real", "payload");
    HttpGet http;
    prepare(http, Mode::String);
    const Result r = fetch(http);
    EXPECT_EQ(r.outcome, Outcome::String);
    EXPECT_EQ(r.text, "payload");

    // Other schemes, text that is no URL, and an empty URL all fail on the same reused object.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not a url", ""}) {
        SCOPED_TRACE(url);
        http.setUrl(QString::fromLatin1(url));
        EXPECT_EQ(fetch(http).outcome, Outcome::Error);
    }
}

} // namespace
