// SPDX-License-Identifier: GPL-3.0-or-later
// kalvento-cli serve as a client sees it: the real program on a copy of the demo data, a plain
// socket client on 127.0.0.1 speaking HTTP/1.1 byte by byte.
#include "ForeignNumberCases.h"
#include "NumberCases.h"
#include "settings/Scrambler.h"
#include "tariffdb/DataSwap.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const QString kCli = QStringLiteral(KALVENTO_BIN_DIR "/kalvento-cli");
const QStringList kTableFiles = {QStringLiteral("Anbieter.DAT"), QStringLiteral("Tarife.DAT"),
                                 QStringLiteral("Tarifedt.DAT"), QStringLiteral("areacode.dat"),
                                 QStringLiteral("db.ini")};

struct Response
{
    int status = 0;                             // 0: no answer, the connection was closed
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string header(const std::string& name) const
    {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// One keep-alive connection. Reads exactly one response per request (Content-Length framed).
class Connection
{
public:
    // from: the client's own loopback address (127.0.0.1 unless given), for tests that play
    // several clients.
    explicit Connection(int port, const char* from = nullptr)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in own{};
            own.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &own.sin_addr);
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&own), sizeof own);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Connection() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    // Sends without waiting for an answer; false when the connection is gone.
    bool write(const std::string& raw) { return ::send(m_fd, raw.data(), raw.size(), MSG_NOSIGNAL) > 0; }
    Response answer() { return read(); }

    Response get(const std::string& target)
    {
        return send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }

    Response send(const std::string& raw)
    {
        for (std::size_t sent = 0; sent < raw.size();) {
            const ssize_t n = ::send(m_fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        return read();
    }

    // True when the server closed the connection (within the receive timeout).
    bool closedByServer()
    {
        char c;
        const ssize_t n = ::recv(m_fd, &c, 1, 0);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    Response read()
    {
        Response r;
        std::size_t headerEnd;
        while ((headerEnd = m_buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!fill())
                return r;
        }
        const std::string head = m_buffer.substr(0, headerEnd);
        m_buffer.erase(0, headerEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        r.status = std::stoi(head.substr(9, 3));
        while (lineEnd != std::string::npos) {
            const std::size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line =
                head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            const std::size_t colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            lineEnd = next;
        }
        const std::size_t length =
            r.headers.count("content-length") ? std::stoul(r.header("content-length")) : 0;
        while (m_buffer.size() < length) {
            if (!fill())
                return Response{};
        }
        r.body = m_buffer.substr(0, length);
        m_buffer.erase(0, length);
        return r;
    }

    bool fill()
    {
        char chunk[16384];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
    std::string m_buffer;
};

std::string runQueryJson(const QString& dataDir, const QStringList& options)
{
    QProcess p;
    p.start(kCli, QStringList{QStringLiteral("query"), QStringLiteral("--json"), QStringLiteral("--data"),
                              dataDir} +
                      options);
    EXPECT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

void copyFiles(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : kTableFiles) {
        QFile::remove(to + u'/' + name);
        ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name)) << name.toStdString();
    }
    // The destinations abroad, where the set has them.
    for (const QString& name : OptionalDataSetFileNames()) {
        QFile::remove(to + u'/' + name);
        if (QFileInfo::exists(from + u'/' + name)) {
            ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name)) << name.toStdString();
        }
    }
}

// A second set beside the demo's: another data date and a provider renamed (to newName), built by
// import-csv into workDir/new.
QString changedSet(const QString& workDir, const QByteArray& newName = "Sparwahl Neu")
{
    const QString csv = workDir + QStringLiteral("/csv");
    const QString newSet = workDir + QStringLiteral("/new");
    QDir().mkpath(csv);
    for (const char* name : {"Anbieter.csv", "Tarife.csv", "Tarifedt.csv", "areacode.csv", "db.ini"}) {
        QFile in(QStringLiteral(KALVENTO_SOURCE_DIR "/data/de/") + QLatin1String(name));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        bytes.replace("DataDate=01.12.2026", "DataDate=15.12.2026")
            .replace(",Sparwahl,", "," + newName + ",");
        QFile out(csv + u'/' + QLatin1String(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QProcess import;
    import.start(kCli, {QStringLiteral("import-csv"), csv, newSet});
    EXPECT_TRUE(import.waitForFinished(30000));
    EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
    return newSet;
}

// A program directory with a copy of the demo data and a running "serve" on it.
class Serve : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        dataDir = m_home.filePath(QStringLiteral("data/de"));
        tempDir = m_home.filePath(QStringLiteral("data/temp"));
        copyFiles(QStringLiteral(KALVENTO_BIN_DIR "/data/de"), dataDir);
        QDir().mkpath(tempDir);
    }

    void TearDown() override
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        // SIGTERM ends the service cleanly.
        m_server.terminate();
        ASSERT_TRUE(m_server.waitForFinished(10000));
        EXPECT_EQ(m_server.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_server.exitCode(), 0) << m_server.readAllStandardError().toStdString();
    }

    void start(const QStringList& extra = {}, const QString& listen = QStringLiteral("127.0.0.1:0"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KALVENTO_HOME"), m_home.path());
        m_server.setProcessEnvironment(env);
        m_server.start(kCli, QStringList{QStringLiteral("serve"), QStringLiteral("--data"), dataDir,
                                         QStringLiteral("--listen"), listen} +
                                 extra);
        ASSERT_TRUE(m_server.waitForStarted(10000));
        while (!m_server.canReadLine())
            ASSERT_TRUE(m_server.waitForReadyRead(20000)) << m_server.readAllStandardError().toStdString();
        const QString first = QString::fromLatin1(m_server.readLine()).trimmed();
        ASSERT_TRUE(first.startsWith(listen.left(listen.lastIndexOf(u':') + 1))) << first.toStdString();
        port = first.mid(first.lastIndexOf(u':') + 1).toInt();
        ASSERT_GT(port, 0);
    }

    QTemporaryDir m_home;
    QProcess m_server;
    QString dataDir;
    QString tempDir;
    int port = 0;
};

TEST_F(Serve, AnswersEqualQueryJson)
{
    start();
    const struct
    {
        std::string url;
        QStringList options;
    } cases[] = {
        {"/query?target=0&duration=1&hour=10&day=0&today=2026-12-02",
         {"--target", "0", "--duration", "1", "--hour", "10", "--day", "0", "--today", "2026-12-02"}},
        {"/query?target=1&duration=5&hour=23&day=1&today=2026-12-05",
         {"--target", "1", "--duration", "5", "--hour", "23", "--day", "1", "--today", "2026-12-05"}},
        {"/query?target=2&duration=0&hour=7&day=2&today=2026-12-25&exclude-0190=1",
         {"--target", "2", "--duration", "0", "--hour", "7", "--day", "2", "--today", "2026-12-25",
          "--exclude-0190"}},
        // Without a day the day range follows today: 25.12. is a holiday of the demo's db.ini.
        {"/query?target=1&duration=2&hour=12&today=2026-12-25",
         {"--target", "1", "--duration", "2", "--hour", "12", "--today", "2026-12-25"}},
        // Percent-encoded values, and the regional tariffs of an area code.
        {"/query?target=%30&duration=3&hour=18&day=0&today=2026-12-02&area-code=%30%33%30",
         {"--target", "0", "--duration", "3", "--hour", "18", "--day", "0", "--today", "2026-12-02",
          "--area-code", "030"}},
        {"/query?target=-1&duration=-1&hour=9&day=-1&today=2026-12-02",
         {"--target", "-1", "--duration", "-1", "--hour", "9", "--day", "-1", "--today", "2026-12-02"}},
        // A start and an exact length, with and without the whole-call ranking: answers of their
        // own, not those kept for the same hour.
        {"/query?target=1&at=17:59:30&seconds=121&today=2026-12-04",
         {"--target", "1", "--at", "17:59:30", "--seconds", "121", "--today", "2026-12-04"}},
        {"/query?target=1&at=17:59:30&seconds=121&today=2026-12-04&whole-call=1",
         {"--target", "1", "--at", "17:59:30", "--seconds", "121", "--today", "2026-12-04", "--whole-call"}},
        {"/query?target=1&at=23:59&seconds=3600&today=2026-12-04&whole-call=1",
         {"--target", "1", "--at", "23:59", "--seconds", "3600", "--today", "2026-12-04", "--whole-call"}},
        // Abroad: a country, and a mobile zone some prefixes price apart from their country.
        {"/query?destination=90&duration=1&hour=12&day=0&today=2026-12-02",
         {"--destination", "90", "--duration", "1", "--hour", "12", "--day", "0", "--today", "2026-12-02"}},
        {"/query?destination=905321234567&duration=1&hour=12&day=0&today=2026-12-02",
         {"--destination", "905321234567", "--duration", "1", "--hour", "12", "--day", "0", "--today",
          "2026-12-02"}},
    };
    Connection c(port);
    ASSERT_TRUE(c.connected());
    for (const auto& q : cases) {
        SCOPED_TRACE(q.url);
        const std::string expected = runQueryJson(dataDir, q.options);
        // The second time the answer is the one kept from the first.
        for (int pass = 0; pass < 2; ++pass) {
            const Response r = c.get(q.url);
            EXPECT_EQ(r.status, 200) << r.body;
            EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
            EXPECT_EQ(r.body, expected);
        }
    }
    const Response health = c.get("/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(
        QJsonDocument::fromJson(QByteArray::fromStdString(health.body)).object().value("dataDate").toString(),
        QStringLiteral("2026-12-01T00:00:00"));
}

TEST_F(Serve, RefusesBadRequestsWithJsonErrors)
{
    start();
    const struct
    {
        std::string request;
        int status;
        std::string inError; // a word the error text must hold
    } cases[] = {
        {"GET /query?target=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "target"},
        {"GET /query?today=2026-13-01 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "today"},
        {"GET /query?exclude-0190=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "exclude-0190"},
        {"GET /query?target=1&colour=red HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "colour"},
        {"GET /query?hour=1&hour=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "hour"},
        {"GET /query?at=25:00 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "at erwartet"},
        {"GET /query?seconds=86401 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "seconds erwartet"},
        {"GET /query?whole-call=1&hour=17 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "whole-call braucht at"},
        {"GET /query?whole-call=yes HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "whole-call erwartet 1"},
        {"GET /health?verbose=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "verbose"},
        {"GET /query/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, "/query/"},
        {"GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, "/query"},
        {"POST /query HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", 405, "GET"},
        {"DELETE /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405, "GET"},
        {"GET /query HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello", 413, "Inhalt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        Connection conn(port);
        const Response r = conn.send(c.request);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
        EXPECT_NE(o.value("error").toString().toStdString().find(c.inError), std::string::npos) << r.body;
        if (c.status == 405) {
            EXPECT_EQ(r.header("allow"), "GET, HEAD");
        }
    }

    // A header beyond the bound is refused and its connection closed; the service goes on.
    Connection big(port);
    const Response r =
        big.send("GET /health HTTP/1.1\r\nX-Filler: " + std::string(64 * 1024, 'a') + "\r\n\r\n");
    EXPECT_TRUE(r.status == 0 || r.status == 431 || r.status == 413 || r.status == 414) << r.status;
    EXPECT_TRUE(big.closedByServer());
    EXPECT_EQ(Connection(port).get("/health").status, 200);
}

// What a hostile client tries on the request head: each is refused at once with a JSON error and
// its connection closed, and the service goes on answering others.
TEST_F(Serve, RefusesBrokenHeadsPromptlyAndCloses)
{
    start({QStringLiteral("--allow-host"), QStringLiteral("Tarife.Example")});
    std::string manyParams = "/query?target=1";
    for (int i = 0; i < 480; ++i)
        manyParams += "&a=1";
    const std::string h = "Host: 127.0.0.1\r\n";
    const struct
    {
        std::string request;
        int status;
        std::string inError;
    } cases[] = {
        // A NUL would cut a name or value short once decoded.
        {"GET /query?target=1&duration=1&hour=1%000&day=0 HTTP/1.1\r\n" + h + "\r\n", 400, "NUL"},
        {"GET /health%00x HTTP/1.1\r\n" + h + "\r\n", 400, "NUL"},
        {"GET /query?target%00=1 HTTP/1.1\r\n" + h + "\r\n", 400, "NUL"},
        // Beyond what any question needs, but within what the connection can hold.
        {"GET " + manyParams + " HTTP/1.1\r\n" + h + "\r\n", 400, "Parameter"},
        // One byte beyond the 8000 of a request target or a header line.
        {"GET /" + std::string(8000, 'a') + " HTTP/1.1\r\n" + h + "\r\n", 414, "8000 Bytes"},
        {"GET /health HTTP/1.1\r\n" + h + "X-Filler: " + std::string(8001 - 10, 'a') + "\r\n\r\n", 431,
         "Kopfzeile ist länger als 8000"},
        {"GET /health HTTP/1.1\r\n" + h + "X-A: " + std::string(7000, 'a') +
             "\r\nX-B: " + std::string(7000, 'b') + "\r\nX-C: " + std::string(7000, 'c') + "\r\n\r\n",
         431, "Kopfzeilen sind länger"},
        // Two lengths: the "body" must not be read as a second request.
        {"GET /health HTTP/1.1\r\n" + h +
             "Content-Length: 0\r\nContent-Length: 31\r\n\r\nGET /health HTTP/1.1\r\n" + h + "\r\n",
         400, "Content-Length"},
        {"GET /health HTTP/1.1\r\n\r\n", 400, "Host"},
        {"GET /health HTTP/1.1\r\n" + h + h + "\r\n", 400, "Host"},
        {"GET /health HTTP/1.1\r\nHost: a b\r\n\r\n", 400, "Host"},
        {"GET /health HTTP/1.1\r\nHost: 127.0.0.1:x\r\n\r\n", 400, "Host"},
        // Bound to loopback: a page of another site, its name rebound to 127.0.0.1, is refused.
        {"GET /health HTTP/1.1\r\nHost: attacker.example\r\n\r\n", 403, "attacker.example"},
        {"GET http://attacker.example/health HTTP/1.1\r\n" + h + "\r\n", 403, "attacker.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 120));
        Connection conn(port);
        const auto begin = std::chrono::steady_clock::now();
        const Response r = conn.send(c.request);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5)); // not the idle time
        EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
        EXPECT_NE(o.value("error").toString().toStdString().find(c.inError), std::string::npos) << r.body;
        EXPECT_TRUE(conn.closedByServer());
    }

    // The longest request target and header line accepted: 8000 bytes each, together and beside
    // the usual headers; the service answers them as it answers any other request.
    const std::string longest = "GET /" + std::string(7999, 'a') + " HTTP/1.1\r\n" + h +
                                "User-Agent: kalvento-test\r\nX-Filler: " + std::string(8000 - 10, 'f') +
                                "\r\n\r\n";
    const Response accepted = Connection(port).send(longest);
    EXPECT_EQ(accepted.status, 404) << accepted.body;
    EXPECT_NE(accepted.body.find("Unbekannter Pfad /aaaa"), std::string::npos)
        << accepted.body.substr(0, 200);
    const Response header = Connection(port).send("GET /health HTTP/1.1\r\n" + h +
                                                  "X-Filler: " + std::string(8000 - 10, 'f') + "\r\n\r\n");
    EXPECT_EQ(header.status, 200) << header.body;

    // Accepted: the names of the address, the absolute form, HTTP/1.0 without Host.
    for (const std::string& request : std::vector<std::string>{
             "GET /health HTTP/1.1\r\nHost: localhost:8080\r\n\r\n",
             "GET /health HTTP/1.1\r\nHost: tarife.example\r\n\r\n",
             "GET http://127.0.0.1:" + std::to_string(port) + "/health HTTP/1.1\r\n" + h + "\r\n",
             std::string("GET /health HTTP/1.0\r\n\r\n")}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(Connection(port).send(request).status, 200);
    }
}

// serve only reads the data directory: a damaged or incomplete set is answered with 503 and the
// reason, its files stay as they are, and a whole set is taken up once it is in place.
TEST_F(Serve, DamagedSetIsRefusedUntilAWholeOneIsInPlace)
{
    const QString whole = m_home.filePath(QStringLiteral("whole"));
    copyFiles(dataDir, whole);
    const auto fileBytes = [&] {
        std::map<QString, QByteArray> bytes;
        for (const QString& name : QDir(dataDir).entryList(QDir::Files)) {
            QFile f(dataDir + u'/' + name);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            bytes[name] = f.readAll();
        }
        return bytes;
    };
    const struct
    {
        const char* damage;
        QString file;
    } cases[] = {{"garbage", QStringLiteral("Tarife.DAT")},
                 {"half", QStringLiteral("Tarifedt.DAT")},
                 {"missing", QStringLiteral("db.ini")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        copyFiles(whole, dataDir);
        QFile f(dataDir + u'/' + c.file);
        if (qstrcmp(c.damage, "missing") == 0) {
            ASSERT_TRUE(f.remove());
        } else {
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            if (qstrcmp(c.damage, "half") == 0)
                ASSERT_TRUE(f.resize(f.size() / 2));
            else
                f.write(QByteArray(4096, '\x5a'));
            f.close();
        }
        const auto before = fileBytes();
        start();
        for (const char* target : {"/health", "/query?target=1&duration=1&hour=10&day=0"}) {
            const Response r = Connection(port).get(target);
            EXPECT_EQ(r.status, 503) << r.body;
            EXPECT_NE(r.body.find(c.file.toStdString()), std::string::npos) << r.body;
        }
        EXPECT_EQ(fileBytes(), before);

        copyFiles(whole, dataDir);
        int status = 0;
        for (int i = 0; i < 100 && status != 200; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            status = Connection(port).get("/health").status;
        }
        EXPECT_EQ(status, 200);
        EXPECT_EQ(Connection(port).get("/query?target=1&duration=1&hour=10&day=0").status, 200);
        m_server.terminate();
        ASSERT_TRUE(m_server.waitForFinished(10000));
        EXPECT_EQ(m_server.exitCode(), 0);
    }
}

QJsonObject healthOf(int port)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(Connection(port).get("/health").body)).object();
}

// Waits until /health says status, at most bound; returns how long that took (bound when never).
std::chrono::milliseconds untilHealth(int port, const QString& status, std::chrono::milliseconds bound,
                                      const QString& dataDate = {})
{
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        const QJsonObject h = healthOf(port);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
        if ((h.value("status").toString() == status &&
             (dataDate.isEmpty() || h.value("dataDate").toString() == dataDate)) ||
            took >= bound)
            return took;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Damage to the files of the set in use, under clients asking all the time: every question is
// still answered from the set loaded before, /health says "degraded" with the file and why, and
// the set put back whole is taken up again.
TEST_F(Serve, DamageOnDiskKeepsTheLastGoodSet)
{
    const QString whole = m_home.filePath(QStringLiteral("whole"));
    copyFiles(dataDir, whole);
    start({QStringLiteral("--cache"), QStringLiteral("0")});
    const std::string question = "/query?target=1&duration=1&hour=10&day=0&today=2026-12-02";
    const std::string goodAnswer = Connection(port).get(question).body;
    ASSERT_NE(goodAnswer.find("\"rows\""), std::string::npos);

    std::atomic<bool> stop{false};
    std::atomic<int> good{0};
    std::atomic<int> other{0};
    std::map<int, int> otherByStatus;
    std::vector<std::thread> clients;
    for (int i = 0; i < 2; ++i) {
        clients.emplace_back([&] {
            Connection c(port);
            while (!stop) {
                const Response r = c.get(question);
                if (r.status == 200 && r.body == goodAnswer) {
                    ++good;
                } else {
                    ++other;
                    static std::mutex m;
                    std::lock_guard l(m);
                    ++otherByStatus[r.status];
                }
            }
        });
    }
    const auto rewrite = [&](const QString& name, qint64 at, const QByteArray& bytes) {
        QFile f(dataDir + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(at));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    const struct
    {
        const char* damage;
        QString file; // named in the problem
        std::function<void()> act;
    } cases[] = {
        {"renamed over by other bytes", QStringLiteral("Tarife.DAT"),
         [&] {
             const QString part = dataDir + QStringLiteral("/Tarife.DAT.part");
             QFile f(part);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, '\x5a'));
             f.close();
             ASSERT_EQ(::rename(QFile::encodeName(part).constData(),
                                QFile::encodeName(dataDir + QStringLiteral("/Tarife.DAT")).constData()),
                       0);
         }},
        {"overwritten in place", QStringLiteral("Tarifedt.DAT"),
         [&] { rewrite(QStringLiteral("Tarifedt.DAT"), 0, QByteArray(4096, '\x5a')); }},
        {"cut to half", QStringLiteral("Anbieter.DAT"),
         [&] {
             QFile f(dataDir + QStringLiteral("/Anbieter.DAT"));
             ASSERT_TRUE(f.resize(f.size() / 2));
         }},
        // Permissions do not stop a test run as root: a link to itself cannot be read by anyone.
        {"unreadable", QStringLiteral("Tarife.DAT"),
         [&] {
             const QString table = dataDir + QStringLiteral("/Tarife.DAT");
             ASSERT_TRUE(QFile::remove(table));
             ASSERT_EQ(::symlink("Tarife.DAT", QFile::encodeName(table).constData()), 0);
         }},
        {"directory removed", QStringLiteral("Anbieter.DAT"),
         [&] { ASSERT_TRUE(QDir(dataDir).removeRecursively()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        c.act();
        const auto noticed = untilHealth(port, QStringLiteral("degraded"), std::chrono::seconds(5));
        const QJsonObject h = healthOf(port);
        EXPECT_EQ(h.value("status").toString(), QStringLiteral("degraded"));
        EXPECT_TRUE(h.value("problem").toString().contains(c.file))
            << h.value("problem").toString().toStdString();
        EXPECT_EQ(h.value("dataDate").toString(), QStringLiteral("2026-12-01T00:00:00"));
        EXPECT_FALSE(h.value("loaded").toString().isEmpty());
        EXPECT_NE(Connection(port).get("/metrics").body.find("kalvento_data_degraded 1\n"),
                  std::string::npos);
        std::printf("%s: degraded after %lld ms: %s\n", c.damage, static_cast<long long>(noticed.count()),
                    h.value("problem").toString().toUtf8().constData());
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // answered under the damage
        QDir(dataDir).removeRecursively();
        copyFiles(whole, dataDir);
        EXPECT_LT(untilHealth(port, QStringLiteral("ok"), std::chrono::seconds(5)), std::chrono::seconds(2));
    }
    stop = true;
    for (std::thread& t : clients)
        t.join();
    std::printf("questions under damage: %d answered 200 from the good set, %d otherwise\n", good.load(),
                other.load());
    EXPECT_EQ(other, 0) << "first other status "
                        << (otherByStatus.empty() ? 0 : otherByStatus.begin()->first);
    EXPECT_GT(good, 100);
}

// An installation killed after any step of its swap: serve's start finishes it, as every start of
// the program does, and answers the whole new set. Where it cannot finish it, 503 names the swap.
TEST_F(Serve, StartFinishesAnInterruptedSwap)
{
    QTemporaryDir work;
    const QString newSet = changedSet(work.path());
    const QString oldSet = work.filePath(QStringLiteral("old"));
    copyFiles(dataDir, oldSet);
    struct Killed
    {
    };
    for (const char* step : {"aside Tarifedt.DAT", "in Tarife.DAT", "in db.ini", "done"}) {
        SCOPED_TRACE(step);
        copyFiles(oldSet, dataDir);
        copyFiles(newSet, tempDir);
        SetDataSwapHook([&](const QString& s) {
            if (s == QLatin1String(step))
                throw Killed{};
        });
        const auto install = [&] {
            if (SwapInDataSet(tempDir, dataDir, kTableFiles, {}))
                FinishDataSwap(tempDir);
        };
        EXPECT_THROW(install(), Killed);
        SetDataSwapHook({});
        ASSERT_TRUE(QFile::exists(tempDir + QStringLiteral("/swap.state")));
        start();
        const QJsonObject h = healthOf(port);
        EXPECT_EQ(h.value("status").toString(), QStringLiteral("ok"))
            << h.value("error").toString().toStdString();
        EXPECT_EQ(h.value("dataDate").toString(), QStringLiteral("2026-12-15T00:00:00"));
        const Response r = Connection(port).get("/query?target=1&duration=1&hour=10&day=0&today=2026-12-02");
        EXPECT_NE(r.body.find("\"Sparwahl Neu\""), std::string::npos) << r.body;
        EXPECT_FALSE(QFile::exists(tempDir + QStringLiteral("/swap.state")));
        m_server.terminate();
        ASSERT_TRUE(m_server.waitForFinished(10000));
    }

    // A swap record serve cannot act on (here: the record's own name is taken by a directory, as
    // good as a folder it may not write): 503 naming the record, and nothing answered half.
    copyFiles(oldSet, dataDir);
    ASSERT_TRUE(QDir().mkpath(tempDir + QStringLiteral("/swap.state/x")));
    start();
    for (const char* target : {"/health", "/query?target=1&duration=1&hour=10&day=0"}) {
        const Response r = Connection(port).get(target);
        EXPECT_EQ(r.status, 503) << r.body;
        EXPECT_NE(r.body.find("swap.state"), std::string::npos) << r.body;
    }
}

// A running serve meets an installation killed half-way: it goes on answering the set it has;
// once the next start of a program has finished the swap, it takes up the new set within 2 s,
// without a question asked meanwhile.
TEST_F(Serve, CompletedSwapIsTakenUpWithinTwoSeconds)
{
    QTemporaryDir work;
    const QString newSet = changedSet(work.path());
    start();
    struct Killed
    {
    };
    copyFiles(newSet, tempDir);
    SetDataSwapHook([](const QString& s) {
        if (s == QLatin1String("in Tarife.DAT"))
            throw Killed{};
    });
    EXPECT_THROW(SwapInDataSet(tempDir, dataDir, kTableFiles, {}), Killed);
    SetDataSwapHook({});
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    QJsonObject h = healthOf(port);
    EXPECT_EQ(h.value("status").toString(), QStringLiteral("ok"));
    EXPECT_EQ(h.value("dataDate").toString(), QStringLiteral("2026-12-01T00:00:00"));

    ASSERT_TRUE(RecoverDataSwap(tempDir, dataDir));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    h = healthOf(port);
    EXPECT_EQ(h.value("status").toString(), QStringLiteral("ok"));
    EXPECT_EQ(h.value("dataDate").toString(), QStringLiteral("2026-12-15T00:00:00"));
    const Response r = Connection(port).get("/query?target=1&duration=1&hour=10&day=0&today=2026-12-02");
    EXPECT_NE(r.body.find("\"Sparwahl Neu\""), std::string::npos) << r.body;
}

// A file the service may not read ends the start with its name and the system's reason. (A link to
// itself: permissions do not stop a test run as root.)
TEST_F(Serve, UnreadableTableEndsTheStartNamingIt)
{
    const QString table = dataDir + QStringLiteral("/Tarife.DAT");
    ASSERT_TRUE(QFile::remove(table));
    ASSERT_EQ(::symlink("Tarife.DAT", QFile::encodeName(table).constData()), 0);
    QProcess p;
    p.start(kCli, {QStringLiteral("serve"), QStringLiteral("--data"), dataDir, QStringLiteral("--listen"),
                   QStringLiteral("127.0.0.1:0")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find("Tarife.DAT"), std::string::npos) << err;
    EXPECT_NE(err.find(std::strerror(ELOOP)), std::string::npos) << err;
}

// Clients that send their head a byte at a time neither shut others out nor keep their
// connections: one address holds only a few connections, and a head must be whole within the
// idle time however slowly it trickles.
TEST_F(Serve, TricklingClientsNeitherShutOutOthersNorHoldOn)
{
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    ASSERT_GE(files.rlim_cur, 1100u) << "too few file descriptors for the test";

    start({QStringLiteral("--idle-timeout"), QStringLiteral("2")});
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 1000; ++i)
        slow.push_back(std::make_unique<Connection>(port, "127.0.0.2"));
    Connection lone(port, "127.0.0.3");
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        const std::string head = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        for (std::size_t i = 0; !stop; ++i) {
            const std::string byte(1, i < head.size() ? head[i] : 'a');
            for (auto& c : slow)
                c->write(byte);
            lone.write(byte);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const auto begin = std::chrono::steady_clock::now();
    const Response r = Connection(port).get("/health");
    const auto answeredAfter = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(r.status, 200);
    std::printf(
        "a normal client beside 1000 trickling connections: answered after %lld ms\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(answeredAfter).count()));
    // Closed by its head's deadline, although a byte arrives every 300 ms.
    const auto lonesBegin = std::chrono::steady_clock::now();
    EXPECT_TRUE(lone.closedByServer());
    EXPECT_LT(std::chrono::steady_clock::now() - lonesBegin, std::chrono::seconds(8));
    stop = true;
    trickle.join();
    slow.clear();
    EXPECT_EQ(Connection(port).get("/health").status, 200);
}

// A telephone system is one address with a connection per worker: --connections-per-client lets
// it keep more open than the default 64, and the default still holds others off.
TEST_F(Serve, ConnectionsPerClientIsAnOption)
{
    const auto openFrom = [&](const char* address, int count) {
        std::vector<std::unique_ptr<Connection>> open;
        int answered = 0;
        for (int i = 0; i < count; ++i) {
            open.push_back(std::make_unique<Connection>(port, address));
            answered += open.back()->get("/health").status == 200;
        }
        return answered;
    };
    start({QStringLiteral("--connections-per-client"), QStringLiteral("100")});
    EXPECT_EQ(openFrom("127.0.0.7", 100), 100);
    m_server.terminate();
    ASSERT_TRUE(m_server.waitForFinished(10000));
    start();
    EXPECT_EQ(openFrom("127.0.0.7", 100), 64);

    for (const char* wrong : {"0", "257", "x"}) {
        QProcess p;
        p.start(kCli, {QStringLiteral("serve"), QStringLiteral("--data"), dataDir,
                       QStringLiteral("--connections-per-client"), QLatin1String(wrong)});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 2) << wrong;
        EXPECT_TRUE(
            p.readAllStandardError().contains("--connections-per-client erwartet eine Anzahl von 1 bis 256"))
            << wrong;
    }
}

// SIGTERM: what has been received is answered, then the service ends with 0. Half the clients are
// kept alive from an earlier answer, as a telephone system does; the other half have just
// connected, some perhaps not yet taken from the listening socket. A few rounds, as the moment of
// the signal falls differently each time.
TEST_F(Serve, StopAnswersTheRequestsAlreadyReceived)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        start({QStringLiteral("--cache"), QStringLiteral("0")});
        std::vector<std::unique_ptr<Connection>> clients;
        const char* const addresses[] = {"127.0.0.1", "127.0.0.4", "127.0.0.5", "127.0.0.6"};
        for (int i = 0; i < 100; ++i) {
            clients.push_back(std::make_unique<Connection>(port, addresses[i % 4]));
            if (i % 2 == 0) {
                ASSERT_EQ(clients.back()->get("/health").status, 200);
            }
        }
        for (int i = 0; i < 100; ++i) {
            const std::string question = "/query?target=" + std::to_string(i % 3) +
                                         "&duration=" + std::to_string(i % 6) +
                                         "&hour=" + std::to_string(i % 24) + "&day=0&today=2026-12-02";
            ASSERT_TRUE(clients[static_cast<std::size_t>(i)]->write("GET " + question +
                                                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        }
        if (round == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_server.terminate();
        int answered = 0;
        for (auto& c : clients)
            answered += c->answer().status == 200;
        EXPECT_EQ(answered, 100);
        ASSERT_TRUE(m_server.waitForFinished(10000));
        EXPECT_EQ(m_server.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_server.exitCode(), 0);
    }
}

TEST_F(Serve, KeepsConnectionsAliveUntilIdle)
{
    start({QStringLiteral("--idle-timeout"), QStringLiteral("1")});
    Connection c(port);
    EXPECT_EQ(c.get("/health").status, 200);
    const Response second = c.get("/query?target=0&duration=0&hour=10&day=0&today=2026-12-02");
    EXPECT_EQ(second.status, 200);
    EXPECT_NE(second.body.find("\"rows\""), std::string::npos);
    // Left idle beyond the timeout, the connection is closed by the service.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.closedByServer());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

// The data set is swapped by the installation's own rename steps while a client keeps asking:
// no request fails, and once the swap is done every answer comes from the new set.
TEST_F(Serve, ReplacedDataSetIsUsedWithoutAFailedRequest)
{
    QTemporaryDir work;
    const QString newSet = changedSet(work.path());
    const QString oldSet = work.filePath(QStringLiteral("old"));
    copyFiles(dataDir, oldSet);

    const std::string question = "/query?target=1&duration=1&hour=10&day=0&today=2026-12-02";
    const QStringList options = {"--target", "1",     "--duration", "1",       "--hour",
                                 "10",       "--day", "0",          "--today", "2026-12-02"};
    const std::string oldAnswer = runQueryJson(dataDir, options);
    ASSERT_NE(oldAnswer.find("\"Sparwahl\""), std::string::npos);

    start();
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};
    std::string lastFailure;
    std::thread client([&] {
        Connection c(port);
        while (!stop) {
            const Response r = c.get(question);
            const bool known = r.body.find("\"Sparwahl\"") != std::string::npos ||
                               r.body.find("\"Sparwahl Neu\"") != std::string::npos;
            if (r.status != 200 || !known) {
                ++failed;
                lastFailure = std::to_string(r.status) + " " + r.body;
                return;
            }
            ++answered;
        }
    });

    const auto health = [&] {
        const Response r = Connection(port).get("/health");
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.body))
            .object()
            .value("dataDate")
            .toString()
            .toStdString();
    };
    // Back and forth a few times, each swap exactly as an installation does it.
    for (int round = 0; round < 4; ++round) {
        const bool toNew = round % 2 == 0;
        copyFiles(toNew ? newSet : oldSet, tempDir);
        ASSERT_TRUE(SwapInDataSet(tempDir, dataDir, kTableFiles, {}));
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // requests meet the half-swapped files
        FinishDataSwap(tempDir);
        // Taken up once the files have settled.
        const std::string expected = toNew ? "2026-12-15T00:00:00" : "2026-12-01T00:00:00";
        for (int i = 0; i < 40 && health() != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(health(), expected);
        const int before = answered;
        while (answered < before + 20 && failed == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    copyFiles(newSet, tempDir);
    ASSERT_TRUE(SwapInDataSet(tempDir, dataDir, kTableFiles, {}));
    FinishDataSwap(tempDir);
    for (int i = 0; i < 40 && health() != "2026-12-15T00:00:00"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string after = Connection(port).get(question).body;
    stop = true;
    client.join();
    EXPECT_EQ(failed, 0) << lastFailure;
    EXPECT_GT(answered, 40);
    EXPECT_NE(after, oldAnswer);
    EXPECT_EQ(after, runQueryJson(dataDir, options));
    EXPECT_NE(after.find("\"Sparwahl Neu\""), std::string::npos);
}

// A set copied in by hand, file by file, under a client asking all the time: every answer comes
// from the old set or the new one, and the new one is taken up soon after the last file.
TEST_F(Serve, SetCopiedInFileByFileIsNeverAnsweredHalfOldHalfNew)
{
    QTemporaryDir work;
    const QString newSet = changedSet(work.path());
    start({QStringLiteral("--cache"), QStringLiteral("0")});
    const std::string question = "/query?target=1&duration=1&hour=10&day=0&today=2026-12-02";
    const std::string oldAnswer = Connection(port).get(question).body;
    const std::string newAnswer = runQueryJson(
        newSet, {"--target", "1", "--duration", "1", "--hour", "10", "--day", "0", "--today", "2026-12-02"});
    ASSERT_NE(oldAnswer, newAnswer);

    std::atomic<bool> stop{false};
    std::atomic<bool> newSeen{false};
    std::atomic<int> mixed{0};
    std::string lastMixed;
    std::thread client([&] {
        Connection c(port);
        while (!stop) {
            const Response r = c.get(question);
            if (r.body == newAnswer) {
                newSeen = true;
            } else if (r.body != oldAnswer || newSeen) { // neither, or back to the old after the new
                ++mixed;
                lastMixed = std::to_string(r.status) + " " + r.body;
            }
        }
    });
    for (const QString& name : kTableFiles) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // As a file manager copies: the new file replaces the old one's directory entry.
        const QString part = dataDir + u'/' + name + QStringLiteral(".part");
        ASSERT_TRUE(QFile::copy(newSet + u'/' + name, part));
        ASSERT_EQ(::rename(QFile::encodeName(part).constData(),
                           QFile::encodeName(dataDir + u'/' + name).constData()),
                  0);
    }
    const auto copied = std::chrono::steady_clock::now();
    while (!newSeen && std::chrono::steady_clock::now() - copied < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto takenUpAfter = std::chrono::steady_clock::now() - copied;
    stop = true;
    client.join();
    EXPECT_EQ(mixed, 0) << lastMixed;
    EXPECT_TRUE(newSeen);
    std::printf(
        "new set taken up %lld ms after the last file\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(takenUpAfter).count()));
}

// Started by the service manager's socket activation: serve answers on the socket it is handed,
// as it answers on one it binds itself.
TEST_F(Serve, AnswersOnTheSocketTheServiceManagerHandsOver)
{
    const QString activate = QStandardPaths::findExecutable(QStringLiteral("systemd-socket-activate"));
    if (activate.isEmpty())
        GTEST_SKIP() << "systemd-socket-activate (package systemd) is not installed";
    int free = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(free, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(free, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port = ntohs(a.sin_port);
    ::close(free);

    const QString listen = QStringLiteral("127.0.0.1:%1").arg(port);
    m_server.start(activate, {QStringLiteral("-l"), listen, kCli, QStringLiteral("serve"),
                              QStringLiteral("--data"), dataDir});
    ASSERT_TRUE(m_server.waitForStarted(10000));
    // The socket is there before the service: the first connection starts it.
    std::unique_ptr<Connection> c;
    for (int i = 0; i < 200 && !(c && c->connected()); ++i) {
        if (i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        c = std::make_unique<Connection>(port);
    }
    ASSERT_TRUE(c->connected());
    const std::string url = "/query?target=1&duration=1&hour=20&day=0&today=2026-12-14";
    const Response r = c->get(url);
    EXPECT_EQ(r.status, 200) << m_server.readAllStandardError().toStdString();
    EXPECT_EQ(r.body, runQueryJson(dataDir, {"--target", "1", "--duration", "1", "--hour", "20", "--day", "0",
                                             "--today", "2026-12-14"}));
    while (!m_server.canReadLine())
        ASSERT_TRUE(m_server.waitForReadyRead(10000));
    EXPECT_EQ(QString::fromLatin1(m_server.readLine()).trimmed(), listen);
}

// What an administrator watches: a line per request when asked, a line per set taken up, and
// /metrics in the Prometheus text format.
// The web page: the form, a search rendered from the answer of /query with the digits of /dial, a
// refused value as the page with its line, every reflected or stored text escaped, the headers that
// keep it to itself, and its requests counted.
TEST_F(Serve, WebPageAnswersAsQueryAndDialInHtml)
{
    start();
    Connection c(port);
    const auto isPage = [](const Response& r) {
        EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8");
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
        EXPECT_EQ(r.header("referrer-policy"), "no-referrer");
        const std::string policy = r.header("content-security-policy");
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
        EXPECT_NE(policy.find("script-src 'sha256-"), std::string::npos) << policy;
        EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
        EXPECT_NE(r.body.find("<html lang=\"de\">"), std::string::npos);
        EXPECT_NE(r.body.find("<form id=\"suche\" method=\"get\" action=\"/\""), std::string::npos);
    };
    const auto count = [](const std::string& body, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = body.find(part); at != std::string::npos; at = body.find(part, at + 1))
            ++n;
        return n;
    };

    const Response empty = c.get("/");
    EXPECT_EQ(empty.status, 200);
    isPage(empty);
    EXPECT_EQ(empty.body.find("id=\"tarife\""), std::string::npos);
    EXPECT_NE(empty.body.find("Tarife vom 01.12.2026"), std::string::npos);

    const std::string question = "number=030%201234567&hour=20&day=0&today=2026-12-02&duration=2";
    const Response page = c.get("/?" + question);
    EXPECT_EQ(page.status, 200);
    isPage(page);
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(c.get("/query?" + question).body)).object();
    const QJsonArray rows = json.value("rows").toArray();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(count(page.body, "<tr><th scope=\"row\">"), std::size_t(rows.size()) + 1); // and the comparison
    std::size_t at = 0;
    for (const QJsonValue& row : rows) {
        const std::string cell = "<tr><th scope=\"row\">" +
                                 row.toObject().value("Vorwahl").toString().toStdString() +
                                 "</th><td class=\"anbieter\"><span class=\"name\">" +
                                 row.toObject().value("Anbieter").toString().toStdString() + "</span>";
        at = page.body.find(cell, at);
        ASSERT_NE(at, std::string::npos) << cell; // in the order of /query
    }
    const Response dial = c.get("/dial?" + question);
    ASSERT_EQ(dial.status, 200);
    EXPECT_NE(page.body.find("data-ziffern=\"" + dial.body.substr(0, dial.body.size() - 1) + "\""),
              std::string::npos);
    // The form keeps the values of the search.
    EXPECT_NE(page.body.find("value=\"030 1234567\""), std::string::npos);
    EXPECT_NE(page.body.find("<option value=\"20\" selected>"), std::string::npos);
    EXPECT_NE(page.body.find("<input type=\"hidden\" name=\"today\" value=\"2026-12-02\">"),
              std::string::npos);
    EXPECT_EQ(c.get("/?" + question).body, page.body); // the kept answer

    // A question abroad by its destination names it, with the rows of /query.
    const std::string abroad = "destination=90&hour=20&day=0&today=2026-12-02";
    const Response abroadPage = c.get("/?" + abroad);
    EXPECT_EQ(abroadPage.status, 200);
    EXPECT_NE(abroadPage.body.find("Ausland: Türkei"), std::string::npos) << abroadPage.body;
    const QJsonObject abroadJson =
        QJsonDocument::fromJson(QByteArray::fromStdString(c.get("/query?" + abroad).body)).object();
    ASSERT_FALSE(abroadJson.value("rows").toArray().isEmpty());
    EXPECT_EQ(count(abroadPage.body, "<tr><th scope=\"row\">"),
              std::size_t(abroadJson.value("rows").toArray().size()) +
                  (abroadJson.value("comparison").isObject() ? 1 : 0));

    const struct
    {
        std::string request;
        int status;
        std::string line; // as the page shows it
    } refusals[] = {
        {"GET /?number=110 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400,
         QJsonDocument::fromJson(QByteArray::fromStdString(c.get("/query?number=110").body))
             .object()
             .value("error")
             .toString()
             .toStdString()},
        {"GET /?hour=25 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "hour erwartet"},
        {"GET /?number=0301234567&target=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400,
         "schließen einander aus"},
        {"GET /?number=%3Cscript%3E%22%26%27 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400,
         "value=\"&lt;script&gt;&quot;&amp;&#39;\""},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", 405, "Nur GET"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.request);
        const Response answer = Connection(port).send(r.request);
        EXPECT_EQ(answer.status, r.status);
        isPage(answer);
        EXPECT_NE(answer.body.find(r.line), std::string::npos) << answer.body;
        EXPECT_EQ(answer.body.find("<script>\""), std::string::npos);
        EXPECT_EQ(answer.body.find("id=\"tarife\""), std::string::npos);
    }

    const Response metrics = c.get("/metrics");
    for (const char* line : {"kalvento_page_requests_total{status=\"200\"} 4\n",
                             "kalvento_page_requests_total{status=\"400\"} 4\n",
                             "kalvento_page_requests_total{status=\"405\"} 1\n"})
        EXPECT_NE(metrics.body.find(line), std::string::npos) << line << metrics.body;
}

// With destinations abroad the form offers "Ausland" and a "Land" selector of them by name; its
// plain GET asks as /query?destination= does. A Land left chosen under another target counts not.
TEST_F(Serve, WebPageOffersTheDestinationsAbroadWhereTheSetHasThem)
{
    start();
    Connection c(port);
    const Response empty = c.get("/");
    ASSERT_EQ(empty.status, 200);
    EXPECT_NE(empty.body.find("<option value=\"3\">Ausland</option></select>"), std::string::npos);
    const std::size_t land =
        empty.body.find("<div class=\"feld land\"><label for=\"destination\">Land</label>"
                        "<select id=\"destination\" name=\"destination\">"
                        "<option value=\"\" selected>bitte wählen</option>");
    ASSERT_NE(land, std::string::npos) << empty.body;
    // German order: Ö with O, names before their longer forms, the value the Ziel.
    std::size_t at = land;
    for (const char* option :
         {"<option value=\"31\">Niederlande</option>", "<option value=\"43\">Österreich</option>",
          "<option value=\"48\">Polen</option>", "<option value=\"90\">Türkei</option>",
          "<option value=\"905\">Türkei Mobilfunk</option>",
          "<option value=\"1\">USA/Kanada</option></select>"}) {
        at = empty.body.find(option, at);
        ASSERT_NE(at, std::string::npos) << option;
    }

    const std::string when = "&duration=2&hour=20&day=0&today=2026-12-02";
    const auto rowsOf = [](const std::string& body) {
        std::vector<std::string> rows;
        for (std::size_t at = body.find("<tr><th scope=\"row\">"); at != std::string::npos;
             at = body.find("<tr><th scope=\"row\">", at + 1))
            rows.push_back(body.substr(at, body.find("</tr>", at) - at));
        return rows;
    };
    const Response byForm = c.get("/?number=&target=3&destination=905" + when);
    ASSERT_EQ(byForm.status, 200) << byForm.body;
    EXPECT_NE(byForm.body.find("Ausland: Türkei Mobilfunk"), std::string::npos);
    EXPECT_NE(byForm.body.find("<option value=\"3\" selected>Ausland</option>"), std::string::npos);
    EXPECT_NE(byForm.body.find("<option value=\"905\" selected>Türkei Mobilfunk</option>"),
              std::string::npos);
    const Response byAddress = c.get("/?destination=905" + when);
    EXPECT_EQ(rowsOf(byForm.body), rowsOf(byAddress.body));
    EXPECT_NE(byAddress.body.find("<option value=\"3\" selected>Ausland</option>"), std::string::npos);
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(c.get("/query?destination=905" + when).body))
            .object();
    ASSERT_FALSE(json.value("rows").toArray().isEmpty());
    EXPECT_EQ(rowsOf(byForm.body).size(), std::size_t(json.value("rows").toArray().size()) +
                                              (json.value("comparison").isObject() ? 1 : 0));

    // Ausland without a Land: the line, the form as sent.
    const Response noLand = c.get("/?number=&target=3&destination=" + when);
    EXPECT_EQ(noLand.status, 400);
    EXPECT_NE(noLand.body.find("<p class=\"fehler\">Für Ausland bitte ein Land wählen.</p>"),
              std::string::npos);
    EXPECT_NE(noLand.body.find("<option value=\"3\" selected>Ausland</option>"), std::string::npos);
    // Another target, or a number from the field: the Land left chosen does not count.
    const Response domestic = c.get("/?number=&target=1&destination=90" + when);
    EXPECT_EQ(domestic.status, 200);
    EXPECT_NE(domestic.body.find("<p class=\"ziel\" id=\"ziel\">Ferngespräch · "), std::string::npos);
    EXPECT_EQ(rowsOf(domestic.body), rowsOf(c.get("/?target=1" + when).body));
    const Response number = c.get("/?number=030%201234567&target=&destination=90" + when);
    EXPECT_EQ(number.status, 200);
    EXPECT_EQ(number.body.find("Ausland"), number.body.find("Ausland</option>"));
}

TEST_F(Serve, WebPageWithoutDestinationsOffersTheDomesticTargetsOnly)
{
    QTemporaryDir work;
    copyFiles(changedSet(work.path()), dataDir);
    for (const QString& name : OptionalDataSetFileNames())
        QFile::remove(dataDir + u'/' + name);
    start();
    const Response empty = Connection(port).get("/");
    ASSERT_EQ(empty.status, 200);
    EXPECT_NE(empty.body.find("<option value=\"2\">Mobilfunk</option></select>"), std::string::npos);
    EXPECT_EQ(empty.body.find("Ausland"), std::string::npos);
    EXPECT_EQ(empty.body.find("id=\"destination\""), std::string::npos);
}

// Names from the data set are text on the page, whatever they hold.
TEST_F(Serve, WebPageShowsTheDataSetsNamesAsText)
{
    QTemporaryDir work;
    copyFiles(changedSet(work.path(), "\"<b>Sp\"\"ar</b> & 'W'\""), dataDir);
    start();
    const Response page = Connection(port).get("/?target=0&duration=1&hour=10&day=0&today=2026-12-02");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<span class=\"name\">&lt;b&gt;Sp&quot;ar&lt;/b&gt; &amp; &#39;W&#39;</span>"),
              std::string::npos)
        << page.body;
    EXPECT_EQ(page.body.find("<b>Sp"), std::string::npos);
}

// Served to the household: with names given, a request names one of them, localhost or an
// address; without, any name, as before.
TEST_F(Serve, NamesAreCheckedOnANetworkAddressOnceGiven)
{
    const auto status = [this](const std::string& host) {
        return Connection(port).send("GET /health HTTP/1.1\r\nHost: " + host + "\r\n\r\n").status;
    };
    start({QStringLiteral("--allow-host"), QStringLiteral("tarife.example")}, QStringLiteral("0.0.0.0:0"));
    EXPECT_EQ(status("tarife.example:8080"), 200);
    EXPECT_EQ(status("192.0.2.7:8080"), 200);
    EXPECT_EQ(status("[2001:db8::7]:8080"), 200);
    EXPECT_EQ(status("localhost"), 200);
    EXPECT_EQ(status("attacker.example"), 403);
    EXPECT_EQ(status("192.0.2.7.attacker.example"), 403);
    m_server.terminate();
    ASSERT_TRUE(m_server.waitForFinished(10000));
    start({}, QStringLiteral("0.0.0.0:0"));
    EXPECT_EQ(status("attacker.example"), 200);
}

TEST_F(Serve, LogsAndCountsForTheAdministrator)
{
    start({QStringLiteral("--access-log")});
    Connection c(port);
    EXPECT_EQ(c.get("/query?target=1&duration=1&hour=10&day=0").status, 200);
    EXPECT_EQ(c.get("/nowhere").status, 404);
    const Response r = c.get("/metrics");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
    for (const char* line :
         {"kalvento_requests_total{status=\"200\"} 1\n", "kalvento_requests_total{status=\"404\"} 1\n",
          "kalvento_request_duration_seconds_bucket{le=\"+Inf\"} 2\n",
          "kalvento_request_duration_seconds_count 2\n", "kalvento_data_reloads_total 0\n",
          "kalvento_data_reloads_failed_total 0\n", "kalvento_data_degraded 0\n"})
        EXPECT_NE(r.body.find(line), std::string::npos) << line << r.body;
    const qint64 dataDate = QDateTime(QDate(2026, 12, 1), QTime(0, 0)).toSecsSinceEpoch();
    EXPECT_NE(r.body.find("kalvento_data_date_seconds " + std::to_string(dataDate) + "\n"), std::string::npos)
        << r.body;

    m_server.terminate();
    ASSERT_TRUE(m_server.waitForFinished(10000));
    const std::string log = m_server.readAllStandardError().toStdString();
    EXPECT_NE(log.find("Tarif-Daten vom 2026-12-01T00:00:00"), std::string::npos) << log;
    EXPECT_NE(log.find("127.0.0.1 \"GET /query\" 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("127.0.0.1 \"GET /nowhere\" 404 "), std::string::npos) << log;
}

} // namespace

// One process of kalvento-cli on the service's data: exit code, stdout, stderr.
struct CliRun
{
    int exitCode;
    std::string out;
    QString err;
};

CliRun runCli(const QString& dataDir, const QStringList& args)
{
    QProcess p;
    p.start(kCli, args + QStringList{QStringLiteral("--data"), dataDir});
    EXPECT_TRUE(p.waitForFinished(20000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST_F(Serve, DialAndQueryNumberAnswerAsTheCommandLineForEveryNumber)
{
    // The own area code the settings hold when the service starts, as the command line reads it.
    KeyScrambler();
    QFile ini(m_home.filePath(QStringLiteral("Kalvento.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(ScrambleBytes(QByteArray("[Settings]\r\nAreaCode=") + kOwnAreaCode + "\r\n", QString()));
    ini.close();
    start();
    Connection c(port);
    ASSERT_TRUE(c.connected());
    const QStringList when = {QStringLiteral("--hour=10"), QStringLiteral("--day=0"),
                              QStringLiteral("--today=2026-12-14")};
    const std::string whenUrl = "&hour=10&day=0&today=2026-12-14";
    // A number asked of the service, /dial and /query, and of the command line's dial.
    struct Asked
    {
        Response dial, query;
        CliRun cliDial;
        QString reason; // the command line's line, after "kalvento-cli: "
    };
    const auto ask = [&](const QString& text) {
        const std::string number = QUrl::toPercentEncoding(text).toStdString();
        Asked a{c.get("/dial?number=" + number + whenUrl), c.get("/query?number=" + number + whenUrl),
                runCli(dataDir, QStringList{QStringLiteral("dial"), text} + when), QString()};
        a.reason = a.cliDial.err.mid(14).trimmed();
        return a;
    };
    const auto errorOf = [](const Response& r) {
        EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object().value("error").toString();
    };
    for (const NumberCase& n : NumberCases()) {
        SCOPED_TRACE(n.text);
        const QString text = QString::fromUtf8(n.text);
        const Asked a = ask(text);
        if (n.target < 0) {
            // 422 with the reason the command line gives.
            for (const Response* r : {&a.dial, &a.query}) {
                EXPECT_EQ(r->status, 422) << r->body;
                EXPECT_EQ(errorOf(*r), a.reason);
            }
            EXPECT_TRUE(a.reason.contains(QString::fromUtf8(n.national))) << a.reason.toStdString();
            continue;
        }
        EXPECT_EQ(a.dial.status, 200) << a.dial.body;
        EXPECT_EQ(a.dial.header("content-type"), "text/plain; charset=utf-8");
        EXPECT_EQ(a.dial.body, a.cliDial.out);
        EXPECT_EQ(a.query.status, 200) << a.query.body;
        EXPECT_EQ(a.query.body, runQueryJson(dataDir, QStringList{QStringLiteral("--number"), text} + when));
    }
    // Foreign numbers: the same destination, offers and digits; a refusal, and a destination
    // without offers for /dial, 422 with the command line's line.
    for (const ForeignNumberCase& n : ForeignNumberCases()) {
        SCOPED_TRACE(n.text);
        const QString text = QString::fromUtf8(n.text);
        const Asked a = ask(text);
        if (a.cliDial.exitCode != 0) {
            EXPECT_EQ(a.dial.status, 422) << a.dial.body;
            EXPECT_EQ(errorOf(a.dial), a.reason);
        } else {
            EXPECT_EQ(a.dial.status, 200) << a.dial.body;
            EXPECT_EQ(a.dial.body, a.cliDial.out);
        }
        if (!n.international) {
            EXPECT_EQ(a.query.status, 422) << a.query.body;
            EXPECT_EQ(errorOf(a.query), a.reason);
            continue;
        }
        EXPECT_EQ(a.query.status, 200) << a.query.body;
        EXPECT_EQ(a.query.body, runQueryJson(dataDir, QStringList{QStringLiteral("--number"), text} + when));
    }
    // A question without a number, a target beside one, and the number missing.
    for (const auto& [url, status] : std::vector<std::pair<std::string, int>>{
             {"/dial?duration=1", 400},
             {"/dial?number=0301234567&target=1", 400},
             {"/query?number=0301234567&target=1", 400},
             {"/dial?number=", 400},
             {"/query?number=0301234567&include-0190=1", 400},
             {"/dial?number=0301234567&include-0190=1&exclude-0190=1", 400}}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(c.get(url).status, status);
    }
    // Through a premium-rate dial-in number only when asked, as the command line.
    for (const char* number : {"030 1234567", "089 1234567", "0171 1234567"}) {
        SCOPED_TRACE(number);
        const std::string encoded = QUrl::toPercentEncoding(QLatin1String(number)).toStdString();
        const CliRun asked = runCli(dataDir, QStringList{QStringLiteral("dial"), QLatin1String(number),
                                                         QStringLiteral("--include-0190")} +
                                                 when);
        EXPECT_EQ(c.get("/dial?number=" + encoded + whenUrl + "&include-0190=1").body, asked.out);
    }
}

TEST_F(Serve, ListsTheDestinationsAbroadAsTheCommandLine)
{
    start();
    Connection c(port);
    const Response r = c.get("/destinations?today=2026-12-02");
    EXPECT_EQ(r.status, 200) << r.body;
    QProcess cli;
    cli.start(kCli, {QStringLiteral("destinations"), QStringLiteral("--json"), QStringLiteral("--data"),
                     dataDir, QStringLiteral("--today"), QStringLiteral("2026-12-02")});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(r.body, cli.readAllStandardOutput().toStdString());
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).array().size(), 12);
    // Digits that begin no destination, a destination for /dial, a parameter of another path.
    EXPECT_EQ(c.get("/query?destination=99&hour=12").status, 422);
    EXPECT_EQ(c.get("/dial?destination=90&number=0301234567").status, 400);
    EXPECT_EQ(c.get("/destinations?target=1").status, 400);
}
