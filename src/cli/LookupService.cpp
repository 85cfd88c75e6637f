// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LookupService.h"

#include "cli/QueryAnswer.h"
#include "core/Errors.h"
#include "core/ProgramDir.h"
#include "engine/TarifEngine.h"
#include "tariffdb/DataSwap.h"
#include "tariffdb/DbIni.h"
#include "tariffdb/TariffDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <csignal>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <microhttpd.h>
#endif

namespace {

int startError(const QString& message)
{
    std::fprintf(stderr, "kalvento-cli: %s\n", message.toLocal8Bit().constData());
    return 1;
}

bool numericHost(const QString& host)
{
#ifdef Q_OS_UNIX
    in6_addr buffer;
    const QByteArray h = host.toLatin1();
    return inet_pton(AF_INET, h.constData(), &buffer) == 1 ||
           inet_pton(AF_INET6, h.constData(), &buffer) == 1;
#else
    return !host.isEmpty();
#endif
}

bool unsignedValue(const QString& text, unsigned max, unsigned& value)
{
    if (text.isEmpty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    const qulonglong v = text.toULongLong();
    value = static_cast<unsigned>(v);
    return v <= max;
}

} // namespace

bool LookupServiceOptions(const QString& data, const QString& listen, const QString& idleTimeout,
                          const QString& cacheMiB, LookupServiceConfig& config, QString& error)
{
    if (data.isEmpty()) {
        config.programDir = ProgramDir();
        config.dataDir = DataDir();
    } else {
        if (!QFileInfo(data).isDir()) {
            error = QStringLiteral("--data: Verzeichnis %1 gibt es nicht").arg(data);
            return false;
        }
        // As for query: DIR is <Programmverzeichnis>/data/de, installations unpack beside it.
        config.dataDir = QDir(data).absolutePath();
        config.programDir = QDir(config.dataDir + QStringLiteral("/../..")).absolutePath() + u'/';
    }
    if (!listen.isEmpty()) {
        QString host;
        QString port;
        if (listen.startsWith(u'[')) {
            const qsizetype close = listen.indexOf(QStringLiteral("]:"));
            if (close > 0) {
                host = listen.mid(1, close - 1);
                port = listen.mid(close + 2);
            }
        } else {
            const qsizetype colon = listen.lastIndexOf(u':');
            if (colon >= 0 && listen.indexOf(u':') == colon) {
                host = colon == 0 ? config.host : listen.left(colon);
                port = listen.mid(colon + 1);
            }
        }
        if (!numericHost(host) || !unsignedValue(port, 65535, config.port)) {
            error = QStringLiteral("--listen erwartet ADRESSE:PORT mit einer IP-Adresse und einem Port von 0 "
                                   "bis 65535 (0: ein freier), etwa 127.0.0.1:8080 oder [::1]:0");
            return false;
        }
        config.host = host;
    }
    if (!idleTimeout.isEmpty() &&
        (!unsignedValue(idleTimeout, 3600, config.idleTimeoutSeconds) || config.idleTimeoutSeconds == 0)) {
        error = QStringLiteral("--idle-timeout erwartet Sekunden von 1 bis 3600");
        return false;
    }
    if (!cacheMiB.isEmpty() && !unsignedValue(cacheMiB, 4096, config.answerCacheMiB)) {
        error = QStringLiteral("--cache erwartet MiB von 0 (aus) bis 4096");
        return false;
    }
    return true;
}

#ifndef Q_OS_UNIX

int RunLookupService(const LookupServiceConfig&)
{
    return startError(QStringLiteral("serve gibt es auf diesem System nicht"));
}

#else

namespace {

using Clock = std::chrono::steady_clock;

// A failed opening of a changed data set is tried again after this long, unless the files change
// again first (a swap that ends changes them).
constexpr auto kRetryAfter = std::chrono::milliseconds(200);

// ---- What identifies the files of a data set ----------------------------------------------------

// The data set's files (see DataFileStamp) and "swapping": an installation has recorded a swap
// and not yet finished it; the files in the data directory may then be a mix of both sets.
struct DataStamp
{
    std::vector<DataFileStamp> files; // in the order of DataSetFileNames()
    bool swapping = false;
    bool operator==(const DataStamp&) const = default;
};

// ---- Process-wide values of the data set in use -------------------------------------------------

// ReadDbIniFrom fills process-wide values (data date, holidays) that answering reads, and opening
// tables sets SQLite's process-wide temporary directory. Answers run shared; opening a set and
// putting it in place run alone. Writers go first: under steady load the readers overlap
// without a gap, and a lock that lets readers in past a waiting writer would never swap.
class AnswerGate
{
public:
    void lockShared()
    {
        std::unique_lock l(m_m);
        m_cv.wait(l, [&] { return !m_writer && m_writersWaiting == 0; });
        ++m_readers;
    }
    void unlockShared()
    {
        std::lock_guard l(m_m);
        if (--m_readers == 0)
            m_cv.notify_all();
    }
    void lock()
    {
        std::unique_lock l(m_m);
        ++m_writersWaiting;
        m_cv.wait(l, [&] { return !m_writer && m_readers == 0; });
        --m_writersWaiting;
        m_writer = true;
    }
    void unlock()
    {
        std::lock_guard l(m_m);
        m_writer = false;
        m_cv.notify_all();
    }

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

// ---- One opened data set ------------------------------------------------------------------------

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
    DataStamp stamp;
    QString dataDate;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::unique_ptr<OpenEngine>> idle;

    // Answers of this set; it goes with the set, so a replaced set never answers from here.
    std::mutex cacheMutex;
    std::unordered_map<QByteArray, QByteArray> cache;
    std::size_t cacheBytes = 0;

    bool cached(const QByteArray& key, QByteArray& answer)
    {
        std::lock_guard l(cacheMutex);
        const auto it = cache.find(key);
        if (it == cache.end())
            return false;
        answer = it->second;
        return true;
    }
    void keep(const QByteArray& key, const QByteArray& answer, std::size_t limit)
    {
        const std::size_t size = static_cast<std::size_t>(key.size() + answer.size());
        if (size > limit)
            return;
        std::lock_guard l(cacheMutex);
        // Full: start afresh. The questions of the hour come back within a few requests.
        if (cacheBytes + size > limit) {
            cache.clear();
            cacheBytes = 0;
        }
        if (cache.emplace(key, answer).second)
            cacheBytes += size;
    }

    std::unique_ptr<OpenEngine> take()
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return !idle.empty(); });
        auto e = std::move(idle.back());
        idle.pop_back();
        return e;
    }
    void give(std::unique_ptr<OpenEngine> e)
    {
        {
            std::lock_guard l(m);
            idle.push_back(std::move(e));
        }
        cv.notify_one();
    }
};

struct Reply
{
    int status = 200;
    QByteArray body;
};

Reply jsonReply(int status, const QJsonObject& o)
{
    return {status, QJsonDocument(o).toJson(QJsonDocument::Indented)};
}

Reply errorReply(int status, const QString& message)
{
    return jsonReply(status, QJsonObject{{QStringLiteral("error"), message}});
}

using Params = std::vector<std::pair<QString, QString>>;

// The URL parameters of /query, as the options of "query" without their dashes.
struct TextParam
{
    const char* name;
    std::optional<QString> QueryInput::*field;
};
const TextParam kTextParams[] = {
    {"target", &QueryInput::target}, {"duration", &QueryInput::duration},
    {"hour", &QueryInput::hour},     {"day", &QueryInput::day},
    {"today", &QueryInput::today},   {"area-code", &QueryInput::areaCode},
};
const char* const kExclude0190 = "exclude-0190";

// ---- The service without HTTP -------------------------------------------------------------------

class Lookup
{
public:
    Lookup(const LookupServiceConfig& config, unsigned engines) : m_config(config), m_engines(engines)
    {
        m_paths = DataSetFilePaths(config.dataDir);
        m_swapState =
            QFile::encodeName(config.programDir + QStringLiteral("data/temp/") + kDataSwapStateName);
        m_dbIniCopy = m_scratch.filePath(QStringLiteral("db.ini"));
    }

    bool open(QString& why)
    {
        if (!m_scratch.isValid()) {
            why = QStringLiteral("kein temporäres Verzeichnis");
            return false;
        }
        return load(readStamp(), why);
    }

    Reply handle(const QByteArray& path, const Params& params)
    {
        if (path == "/query")
            return query(params);
        if (path == "/health") {
            if (!params.empty())
                return errorReply(400, QStringLiteral("Unbekannter Parameter %1").arg(params.front().first));
            refreshIfChanged();
            SharedGate g(m_gate);
            return jsonReply(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                              {QStringLiteral("dataDate"), m_current->dataDate}});
        }
        return errorReply(
            404,
            QStringLiteral("Unbekannter Pfad %1 (es gibt /query und /health)").arg(QString::fromUtf8(path)));
    }

private:
    Reply query(const Params& params)
    {
        QueryInput in;
        QString error;
        if (!inputFrom(params, in, error))
            return errorReply(400, error);
        CheckedQuery q;
        if (!CheckQueryInput(in, q, error)) {
            // The check speaks of command-line options; here they are URL parameters.
            for (const TextParam& p : kTextParams)
                error.replace(QStringLiteral("--") + QLatin1String(p.name), QLatin1String(p.name));
            return errorReply(400, error);
        }
        refreshIfChanged();
        // Everything the answer depends on besides the data set: the checked values, with the
        // clock's today and hour where none was given (a day range not given follows today).
        const TarifQuery& t = q.query;
        QByteArray key;
        for (const int v : {t.Target, t.DurationIndex, t.Hour, q.dayGiven ? t.DayRange : -2})
            key += QByteArray::number(v) + '\x1f';
        key += t.CallerAreaCode.toUtf8() + '\x1f' + q.today.toString(Qt::ISODate).toLatin1() + '\x1f' +
               (t.Exclude0190 ? '1' : '0');
        const std::size_t cacheLimit = std::size_t(m_config.answerCacheMiB) * 1024 * 1024;
        try {
            SharedGate g(m_gate);
            const std::shared_ptr<DataSet> set = m_current;
            QByteArray answer;
            if (cacheLimit && set->cached(key, answer))
                return {200, answer};
            std::unique_ptr<OpenEngine> e = set->take();
            struct GiveBack
            {
                DataSet& set;
                std::unique_ptr<OpenEngine>& e;
                ~GiveBack() { set.give(std::move(e)); }
            } giveBack{*set, e};
            const TarifResult r = AnswerQuery(e->engine, q);
            answer = QByteArray::fromStdString(QueryAnswerJson(r, q));
            if (cacheLimit)
                set->keep(key, answer, cacheLimit);
            return {200, answer};
        } catch (const KalventoError& ex) {
            return errorReply(500, ex.message());
        } catch (const std::exception& ex) {
            return errorReply(500, QString::fromLocal8Bit(ex.what()));
        }
    }

    static bool inputFrom(const Params& params, QueryInput& in, QString& error)
    {
        std::vector<QString> seen;
        for (const auto& [name, value] : params) {
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
                error = QStringLiteral("Parameter %1 ist mehrfach angegeben").arg(name);
                return false;
            }
            seen.push_back(name);
            if (name == QLatin1String(kExclude0190)) {
                if (value != u"1" && value != u"0" && !value.isEmpty()) {
                    error = QStringLiteral("%1 erwartet 1 (ohne 0190/0900-Vorwahlen) oder 0").arg(name);
                    return false;
                }
                in.exclude0190 = value == u"1";
                continue;
            }
            const auto known =
                std::find_if(std::begin(kTextParams), std::end(kTextParams),
                             [&](const TextParam& p) { return name == QLatin1String(p.name); });
            if (known == std::end(kTextParams)) {
                error = QStringLiteral("Unbekannter Parameter %1").arg(name);
                return false;
            }
            // An empty parameter, as a form sends an unfilled field, counts as not given.
            if (!value.isEmpty())
                in.*(known->field) = value;
        }
        return true;
    }

    DataStamp readStamp() const
    {
        DataStamp s;
        s.files = StampFiles(m_paths);
        struct stat st;
        s.swapping = ::stat(m_swapState.constData(), &st) == 0;
        return s;
    }

    // A few stat calls per request, far below the cost of a search: a request that starts after
    // an installation has finished is answered from the new set.
    void refreshIfChanged()
    {
        const DataStamp now = readStamp();
        {
            SharedGate g(m_gate);
            if (now == m_current->stamp)
                return;
        }
        // One thread opens the new set. A request that saw the change waits for it, so that it
        // is answered from the new set; requests already answering finish with the old one.
        std::lock_guard reloading(m_reload);
        {
            SharedGate g(m_gate);
            if (now == m_current->stamp)
                return;
        }
        if (now == m_failedStamp && Clock::now() - m_failedAt < kRetryAfter)
            return;
        QString why;
        if (!load(now, why)) {
            m_failedStamp = now;
            m_failedAt = Clock::now();
        }
    }

    // Opens the set the stamp describes and puts it in place. Fails, leaving the set in use, while
    // a swap is under way, when a table does not open, or when the files changed meanwhile.
    bool load(const DataStamp& stamp, QString& why)
    {
        if (stamp.swapping) {
            why = QStringLiteral("Die Tarif-Daten werden gerade ausgetauscht");
            return false;
        }
        for (std::size_t i = 0; i < stamp.files.size(); ++i) {
            if (!stamp.files[i].exists && DataSetFileNames()[static_cast<qsizetype>(i)] != u"db.ini") {
                why = QStringLiteral("%1 fehlt").arg(DataSetFileNames()[static_cast<qsizetype>(i)]);
                return false;
            }
        }
        // db.ini is read from a copy taken while the stamps held: the file in the data directory
        // may be replaced again before the set is put in place.
        QByteArray ini;
        const bool hasIni = QFile::exists(m_config.dataDir + QStringLiteral("/db.ini"));
        if (hasIni) {
            QFile f(m_config.dataDir + QStringLiteral("/db.ini"));
            if (!f.open(QIODevice::ReadOnly)) {
                why = f.errorString();
                return false;
            }
            ini = f.readAll();
        }
        auto set = std::make_shared<DataSet>();
        set->stamp = stamp;
        try {
            ExclusiveGate g(m_gate);
            for (unsigned i = 0; i < m_engines; ++i) {
                auto e = std::make_unique<OpenEngine>(m_config.programDir, m_config.dataDir);
                e->db.ReopenTables();
                // Attached now, so that the set never mixes in a later area-code file.
                e->db.EnsureAreaCode();
                set->idle.push_back(std::move(e));
            }
        } catch (const KalventoError& e) {
            why = e.message();
            return false;
        }
        if (!(readStamp() == stamp)) {
            why = QStringLiteral("Die Tarif-Daten haben sich beim Öffnen geändert");
            return false;
        }
        QFile copy(m_dbIniCopy);
        if (hasIni &&
            (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(ini) != ini.size())) {
            why = copy.errorString();
            return false;
        }
        copy.close();
        if (!hasIni)
            QFile::remove(m_dbIniCopy);
        ExclusiveGate g(m_gate);
        ReadDbIniFrom(m_dbIniCopy);
        set->dataDate = LocalDataDate().toString(Qt::ISODate);
        m_current.swap(set);
        return true; // the old set closes with its last request (or here, with `set`)
    }

    const LookupServiceConfig m_config;
    const unsigned m_engines;
    std::vector<QByteArray> m_paths;
    QByteArray m_swapState;
    QTemporaryDir m_scratch;
    QString m_dbIniCopy;

    AnswerGate m_gate;
    std::shared_ptr<DataSet> m_current; // replaced only under m_gate, exclusively
    std::mutex m_reload;
    DataStamp m_failedStamp; // guarded by m_reload
    Clock::time_point m_failedAt;
};

// ---- HTTP ---------------------------------------------------------------------------------------

// The few entry points of libmicrohttpd, resolved when the service starts.
struct Mhd
{
    decltype(&MHD_start_daemon) start_daemon = nullptr;
    decltype(&MHD_stop_daemon) stop_daemon = nullptr;
    decltype(&MHD_create_response_from_buffer) create_response_from_buffer = nullptr;
    decltype(&MHD_add_response_header) add_response_header = nullptr;
    decltype(&MHD_queue_response) queue_response = nullptr;
    decltype(&MHD_destroy_response) destroy_response = nullptr;
    decltype(&MHD_get_connection_values) get_connection_values = nullptr;
    decltype(&MHD_lookup_connection_value) lookup_connection_value = nullptr;

    bool load(QString& error)
    {
        QLibrary lib;
        lib.setFileNameAndVersion(QStringLiteral("microhttpd"), 12); // the ABI of libmicrohttpd 0.9.x
        if (!lib.load()) {
            error = QStringLiteral("libmicrohttpd kann nicht geladen werden: %1").arg(lib.errorString());
            return false;
        }
        bool ok = true;
        const auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib.resolve(name));
            ok = ok && fn;
        };
        get(start_daemon, "MHD_start_daemon");
        get(stop_daemon, "MHD_stop_daemon");
        get(create_response_from_buffer, "MHD_create_response_from_buffer");
        get(add_response_header, "MHD_add_response_header");
        get(queue_response, "MHD_queue_response");
        get(destroy_response, "MHD_destroy_response");
        get(get_connection_values, "MHD_get_connection_values");
        get(lookup_connection_value, "MHD_lookup_connection_value");
        if (!ok)
            error = QStringLiteral("libmicrohttpd: Funktion fehlt (%1)").arg(lib.errorString());
        return ok;
    }
};

struct HttpFront
{
    Mhd mhd;
    Lookup* lookup = nullptr;
};

MHD_Result collectParam(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    static_cast<Params*>(cls)->emplace_back(QString::fromUtf8(key),
                                            value ? QString::fromUtf8(value) : QString());
    return MHD_YES;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char*, size_t* uploadSize, void** state)
{
    HttpFront& front = *static_cast<HttpFront*>(cls);
    const Mhd& mhd = front.mhd;
    const QByteArray path(url);
    const QByteArray verb(method);
    const bool hasBody =
        mhd.lookup_connection_value(connection, MHD_HEADER_KIND, "Transfer-Encoding") ||
        (mhd.lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length") &&
         qstrcmp(mhd.lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length"), "0"));
    // The first call brings the headers only. Answering then is reserved for a request with a
    // body, which is refused unread (the library closes that connection); every other request is
    // answered on the second call, after which the connection stays open for the next one.
    static int headersSeen;
    if (!*state && !hasBody) {
        *state = &headersSeen;
        return MHD_YES;
    }
    if (*uploadSize && !hasBody)
        return MHD_NO;
    Reply reply;
    if (path != "/query" && path != "/health") {
        reply = front.lookup->handle(path, {});
    } else if (verb != "GET" && verb != "HEAD") {
        reply =
            errorReply(405, QStringLiteral("Nur GET ist erlaubt, nicht %1").arg(QString::fromLatin1(verb)));
    } else if (hasBody) {
        reply = errorReply(413, QStringLiteral("Eine Anfrage hat keinen Inhalt"));
    } else {
        Params params;
        mhd.get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectParam, &params);
        reply = front.lookup->handle(path, params);
    }
    MHD_Response* response = mhd.create_response_from_buffer(static_cast<size_t>(reply.body.size()),
                                                             reply.body.data(), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    mhd.add_response_header(response, "Content-Type", "application/json; charset=utf-8");
    if (reply.status == 405)
        mhd.add_response_header(response, "Allow", "GET, HEAD");
    const MHD_Result queued = mhd.queue_response(connection, static_cast<unsigned>(reply.status), response);
    mhd.destroy_response(response);
    return queued;
}

// Binds the listening socket here rather than in the library: a bind failure is then reported
// with its cause, and the port chosen for port 0 is known.
int bindListener(const LookupServiceConfig& config, QString& address, QString& error)
{
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray port = QByteArray::number(config.port);
    if (getaddrinfo(config.host.toLatin1().constData(), port.constData(), &hints, &found) != 0 || !found) {
        error = QStringLiteral("Adresse %1 ist ungültig").arg(config.host);
        return -1;
    }
    const int family = found->ai_family;
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
    if (ok && family == AF_INET6)
        ok = ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0;
    ok = ok && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 128) == 0;
    freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ok = ok && ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) == 0;
    if (!ok) {
        error = QStringLiteral("%1:%2 kann nicht belegt werden: %3")
                    .arg(config.host)
                    .arg(config.port)
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    char text[INET6_ADDRSTRLEN] = {};
    unsigned boundPort = 0;
    if (family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&bound);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        boundPort = ntohs(a->sin6_port);
        address = QStringLiteral("[%1]:%2").arg(QLatin1String(text)).arg(boundPort);
    } else {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&bound);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        boundPort = ntohs(a->sin_port);
        address = QStringLiteral("%1:%2").arg(QLatin1String(text)).arg(boundPort);
    }
    return fd;
}

} // namespace

int RunLookupService(const LookupServiceConfig& config)
{
    // Signals are taken by this thread with sigwait; every thread started from here on inherits
    // the blocked set, so none of them is interrupted by them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a client gone while its answer is written

    HttpFront front;
    QString error;
    if (!front.mhd.load(error))
        return startError(error);

    // The program's own start on the data directory: an interrupted installation is finished or
    // undone and damaged tables are repaired, as every start does.
    {
        TariffDatabase first(config.programDir, config.dataDir);
        first.OpenTariffDatabase();
        if (first.quitRequested())
            return startError(
                QStringLiteral("Die Tarif-Daten in %1 sind nicht brauchbar").arg(config.dataDir));
    }
    const unsigned workers =
        config.workers ? config.workers : std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    Lookup lookup(config, workers);
    if (!lookup.open(error))
        return startError(QStringLiteral("Die Tarif-Daten in %1 können nicht geöffnet werden: %2")
                              .arg(config.dataDir, error));
    front.lookup = &lookup;

    QString address;
    const int listener = bindListener(config, address, error);
    if (listener < 0)
        return startError(error);
    // ITC: stopping wakes every worker at once instead of waiting for its next event.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ITC;
#ifdef __linux__
    flags |= MHD_USE_EPOLL;
#else
    flags |= MHD_USE_POLL;
#endif
    if (config.host.contains(u':'))
        flags |= MHD_USE_IPv6;
    MHD_Daemon* daemon = front.mhd.start_daemon(
        flags, 0, nullptr, nullptr, &onRequest, &front, MHD_OPTION_LISTEN_SOCKET, listener,
        MHD_OPTION_THREAD_POOL_SIZE, workers, MHD_OPTION_CONNECTION_TIMEOUT, config.idleTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, config.connectionMemory, MHD_OPTION_CONNECTION_LIMIT,
        config.maxConnections, MHD_OPTION_END);
    if (!daemon) {
        ::close(listener);
        return startError(QStringLiteral("Der HTTP-Dienst kann nicht starten"));
    }
    std::printf("%s\n", address.toLatin1().constData());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Requests being answered are finished; the listening socket closes with the daemon.
    front.mhd.stop_daemon(daemon);
    return 0;
}

#endif
