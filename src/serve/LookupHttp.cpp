// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP front of the lookup service: the listening socket, libmicrohttpd and its framing, the
// signals that end the service. What is answered is LookupAnswers' business.
#include "serve/LookupService.h"

#include <QString>

#include <cstdio>

#ifdef Q_OS_UNIX
#include "core/NumberModule.h"
#include "serve/LookupAnswers.h"
#include "serve/LookupConnections.h"
#include "serve/LookupMetrics.h"
#include "serve/LookupPage.h"
#include "tariffdb/TariffDatabase.h"

#include <QLibrary>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

#include <arpa/inet.h>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <microhttpd.h>
#endif

namespace {

int startError(const QString& message)
{
    std::fprintf(stderr, "kalvento-cli: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

#ifndef Q_OS_UNIX

int RunLookupService(const LookupServiceConfig&)
{
    return startError(QStringLiteral("serve gibt es auf diesem System nicht"));
}

#else

namespace {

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
    decltype(&MHD_get_connection_info) get_connection_info = nullptr;
    decltype(&MHD_quiesce_daemon) quiesce_daemon = nullptr;
    decltype(&MHD_add_connection) add_connection = nullptr;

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
        get(get_connection_info, "MHD_get_connection_info");
        get(quiesce_daemon, "MHD_quiesce_daemon");
        get(add_connection, "MHD_add_connection");
        if (!ok)
            error = QStringLiteral("libmicrohttpd: Funktion fehlt (%1)").arg(lib.errorString());
        return ok;
    }
};

struct HttpFront
{
    Mhd mhd;
    Lookup* lookup = nullptr;
    ConnectionWatch* watch = nullptr;
    // Host names (lower case, without port) a request may name; empty: any. Set when bound to a
    // loopback address, so that a web page cannot reach the service through DNS rebinding.
    QStringList allowedHosts;
    // Bound to another address with names given (--allow-host): an address typed as digits
    // passes as well, as DNS rebinding always brings a name.
    bool numericHostsAllowed = false;
    std::atomic<bool> stopping{false}; // answers then close their connection
    bool accessLog = false;
    ServiceMetrics metrics;
};

// Bounds far above any question the service answers, below what the library's per-connection
// memory holds, so that the refusal is the service's own JSON answer. A request line and a header
// line may each be 8000 bytes long, as HTTP/1.1 recommends a server to accept.
constexpr std::size_t kMaxTarget = 8000; // bytes of path and parameters
constexpr int kMaxParams = 32;
constexpr std::size_t kMaxHeaderLine = 8000;            // bytes of one header line: name, ": ", value
constexpr std::size_t kMaxHeaders = 2 * kMaxHeaderLine; // bytes of all header names and values

// The per-request slot holds what onTarget found in the request target, then, once the head has
// been seen, kHeadSeen.
enum TargetFinding { TargetFine, TargetNul, TargetTooLong, TargetTooManyParams, TargetFindings };
char kTargetTags[TargetFindings];
char kHeadSeen;

// Called by the library with the request target as sent, before it splits off the parameters and
// decodes them: a "%00" would end a name or value early after decoding, so the whole request is
// refused. The library stores every parameter in the connection's fixed memory; a target with
// more of them than it holds would leave the connection unable to answer at all, so a refused
// target's parameters are cut off here (the target lies in the library's own writable buffer).
void* socketContext(const Mhd& mhd, MHD_Connection* connection);

void* onTarget(void* cls, const char* target, MHD_Connection* connection)
{
    const HttpFront& front = *static_cast<const HttpFront*>(cls);
    front.watch->requestBegun(socketContext(front.mhd, connection));
    const std::size_t length = std::strlen(target);
    int finding = TargetFine;
    if (length > kMaxTarget) {
        finding = TargetTooLong;
    } else {
        int params = 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (target[i] == '%' && i + 2 < length && target[i + 1] == '0' && target[i + 2] == '0')
                finding = TargetNul;
            params += target[i] == '&';
        }
        if (finding == TargetFine && params >= kMaxParams)
            finding = TargetTooManyParams;
    }
    if (finding != TargetFine) {
        char* query = const_cast<char*>(std::strchr(target, '?'));
        if (query && query[1])
            query[1] = '\0';
    }
    return &kTargetTags[finding];
}

void* socketContext(const Mhd& mhd, MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = mhd.get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? info->socket_context : nullptr;
}

void onConnection(void* cls, MHD_Connection* connection, void** slot, MHD_ConnectionNotificationCode code)
{
    HttpFront& front = *static_cast<HttpFront*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info =
            front.mhd.get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info)
            front.watch->opened(info->connect_fd, slot);
    } else {
        front.watch->closed(*slot);
        *slot = nullptr;
    }
}

void onCompleted(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode)
{
    HttpFront& front = *static_cast<HttpFront*>(cls);
    front.watch->answered(socketContext(front.mhd, connection));
}

// What the checks need of a request's header lines, gathered in one pass.
struct HeadFacts
{
    std::vector<QByteArray> lengths; // Content-Length values
    std::vector<QByteArray> hosts;   // Host values
    std::size_t bytes = 0;           // of every header's name and value
    std::size_t longestLine = 0;     // name, ": " and value
};

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    auto& h = *static_cast<HeadFacts*>(cls);
    const QByteArray v(value ? value : "");
    const std::size_t line = std::strlen(key) + static_cast<std::size_t>(v.size());
    h.bytes += line;
    h.longestLine = std::max(h.longestLine, line + 2);
    if (qstricmp(key, "Content-Length") == 0)
        h.lengths.push_back(v);
    else if (qstricmp(key, "Host") == 0)
        h.hosts.push_back(v);
    return MHD_YES;
}

bool allDigits(const QByteArray& text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A Host value: a name or IPv4 address, or an IPv6 address in brackets, with an optional port.
// Returns the host part in lower case, empty when malformed.
QByteArray hostOf(const QByteArray& value)
{
    QByteArray host = value;
    QByteArray port;
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        if (close < 2)
            return {};
        port = host.mid(close + 1);
        host = host.left(close + 1);
        if (!port.isEmpty() && (!port.startsWith(':') || !allDigits(port.mid(1))))
            return {};
        for (const char c : host.mid(1, host.size() - 2)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return {};
        }
        return host.toLower();
    }
    const qsizetype colon = host.indexOf(':');
    if (colon >= 0) {
        if (!allDigits(host.mid(colon + 1)))
            return {};
        host = host.left(colon);
    }
    if (host.isEmpty())
        return {};
    for (const char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_')
            return {};
    }
    return host.toLower();
}

// An IPv4 address, or an IPv6 address in brackets.
bool numericHost(const QByteArray& host)
{
    in6_addr buffer;
    if (host.startsWith('['))
        return inet_pton(AF_INET6, host.mid(1, host.size() - 2).constData(), &buffer) == 1;
    return inet_pton(AF_INET, host.constData(), &buffer) == 1;
}

// An absolute-form target ("http://host:port/path") becomes its path; returns the authority,
// empty for the usual form.
QByteArray takeAuthority(QByteArray& path)
{
    if (path.size() < 8 || qstrnicmp(path.constData(), "http://", 7) != 0)
        return {};
    const qsizetype slash = path.indexOf('/', 7);
    const QByteArray authority = path.mid(7, slash < 0 ? -1 : slash - 7);
    path = slash < 0 ? QByteArray("/") : path.mid(slash);
    return authority;
}

// The checks on a request's head; false with the refusal when it breaks a rule.
bool headAcceptable(const HttpFront& front, MHD_Connection* connection, const void* tag, QByteArray path,
                    const char* version, Reply& refusal)
{
    if (tag == &kTargetTags[TargetNul]) {
        refusal = ErrorReply(400, QStringLiteral("Die Anfrage enthält ein NUL-Zeichen (%00)"));
        return false;
    }
    if (tag == &kTargetTags[TargetTooLong]) {
        refusal =
            ErrorReply(414, QStringLiteral("Das Ziel der Anfrage ist länger als %1 Bytes").arg(kMaxTarget));
        return false;
    }
    if (tag == &kTargetTags[TargetTooManyParams]) {
        refusal = ErrorReply(400, QStringLiteral("Mehr als %1 Parameter").arg(kMaxParams));
        return false;
    }
    HeadFacts head;
    front.mhd.get_connection_values(connection, MHD_HEADER_KIND, collectHeader, &head);
    if (head.longestLine > kMaxHeaderLine) {
        refusal =
            ErrorReply(431, QStringLiteral("Eine Kopfzeile ist länger als %1 Bytes").arg(kMaxHeaderLine));
        return false;
    }
    if (head.bytes > kMaxHeaders) {
        refusal = ErrorReply(431, QStringLiteral("Die Kopfzeilen sind länger als %1 Bytes").arg(kMaxHeaders));
        return false;
    }
    // Two lengths that disagree leave the end of the request open to interpretation: what one
    // reader takes as the body, another takes as the next request.
    if (std::any_of(head.lengths.begin(), head.lengths.end(),
                    [&](const QByteArray& v) { return v != head.lengths.front(); })) {
        refusal =
            ErrorReply(400, QStringLiteral("Content-Length ist mehrfach mit verschiedenen Werten angegeben"));
        return false;
    }
    if (head.hosts.size() > 1 || (head.hosts.empty() && qstrcmp(version, "HTTP/1.1") == 0)) {
        refusal = ErrorReply(400, QStringLiteral("Eine Anfrage nennt genau einen Host"));
        return false;
    }
    QByteArray host;
    if (!head.hosts.empty()) {
        host = hostOf(head.hosts.front());
        if (host.isEmpty()) {
            refusal = ErrorReply(
                400, QStringLiteral("Host %1 ist ungültig").arg(QString::fromLatin1(head.hosts.front())));
            return false;
        }
    }
    // The absolute form names the host in the target itself; it stands for the Host line.
    const QByteArray authority = takeAuthority(path);
    if (!authority.isEmpty()) {
        host = hostOf(authority);
        if (host.isEmpty()) {
            refusal = ErrorReply(400, QStringLiteral("Das Ziel der Anfrage nennt keinen gültigen Host"));
            return false;
        }
    }
    if (!front.allowedHosts.isEmpty() && !host.isEmpty() &&
        !front.allowedHosts.contains(QString::fromLatin1(host)) &&
        !(front.numericHostsAllowed && numericHost(host))) {
        refusal =
            ErrorReply(403, QStringLiteral("Host %1 ist nicht zugelassen (weitere Namen mit --allow-host)")
                                .arg(QString::fromLatin1(host)));
        return false;
    }
    return true;
}

// One line per request on stderr: client, method and target, status, bytes, milliseconds.
void logAccess(const HttpFront& front, MHD_Connection* connection, const char* method, const char* url,
               const Reply& reply, std::chrono::nanoseconds took)
{
    char client[INET6_ADDRSTRLEN] = "-";
    const MHD_ConnectionInfo* info =
        front.mhd.get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info && info->client_addr) {
        const sockaddr* a = info->client_addr;
        if (a->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, client, sizeof client);
        else if (a->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, client, sizeof client);
    }
    std::fprintf(stderr, "%s \"%s %s\" %d %lld %.3f\n", client, method, url, reply.status,
                 static_cast<long long>(reply.body.size()),
                 std::chrono::duration<double, std::milli>(took).count());
}

MHD_Result queueReply(HttpFront& front, MHD_Connection* connection, const Reply& reply, bool close,
                      const char* method, const char* url, std::chrono::steady_clock::time_point began)
{
    const auto took = std::chrono::steady_clock::now() - began;
    front.metrics.count(reply.status, took, reply.page);
    if (front.accessLog)
        logAccess(front, connection, method, url, reply, took);
    const Mhd& mhd = front.mhd;
    MHD_Response* response = mhd.create_response_from_buffer(
        static_cast<size_t>(reply.body.size()), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    mhd.add_response_header(response, "Content-Type",
                            reply.contentType ? reply.contentType : "application/json; charset=utf-8");
    if (reply.status == 405)
        mhd.add_response_header(response, "Allow", "GET, HEAD");
    // No answer is to be read as another type than it says, and no address of this service
    // travels on to another site.
    mhd.add_response_header(response, "X-Content-Type-Options", "nosniff");
    mhd.add_response_header(response, "Referrer-Policy", "no-referrer");
    if (reply.page)
        mhd.add_response_header(response, "Content-Security-Policy", LookupPagePolicy().constData());
    if (close || front.stopping)
        mhd.add_response_header(response, "Connection", "close");
    const MHD_Result queued = mhd.queue_response(connection, static_cast<unsigned>(reply.status), response);
    mhd.destroy_response(response);
    return queued;
}

MHD_Result collectParam(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    static_cast<Params*>(cls)->emplace_back(QString::fromUtf8(key),
                                            value ? QString::fromUtf8(value) : QString());
    return MHD_YES;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char* version, const char*, size_t* uploadSize, void** state)
{
    HttpFront& front = *static_cast<HttpFront*>(cls);
    const Mhd& mhd = front.mhd;
    const auto began = std::chrono::steady_clock::now();
    QByteArray path(url);
    const QByteArray verb(method);
    const bool hasBody =
        mhd.lookup_connection_value(connection, MHD_HEADER_KIND, "Transfer-Encoding") ||
        (mhd.lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length") &&
         qstrcmp(mhd.lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length"), "0"));
    // The first call brings the head only: it is checked then, and a request that breaks a rule
    // or carries a body is answered at once and its connection closed (a body is never read).
    // Every other request is answered on the second call, after which the connection stays open
    // for the next one.
    const bool first = *state != &kHeadSeen;
    if (first) {
        front.watch->headComplete(socketContext(mhd, connection));
        Reply refusal;
        if (!headAcceptable(front, connection, *state, path, version, refusal))
            return queueReply(front, connection, refusal, true, method, url, began);
        if (!hasBody) {
            *state = &kHeadSeen;
            return MHD_YES;
        }
    } else if (*uploadSize) {
        return MHD_NO;
    }
    takeAuthority(path);
    Reply reply;
    if (path == "/metrics" && (verb == "GET" || verb == "HEAD") && !hasBody) {
        reply = {200, front.metrics.text(front.lookup->dataFacts()),
                 "text/plain; version=0.0.4; charset=utf-8"};
    } else if (path != "/" && path != "/query" && path != "/dial" && path != "/destinations" &&
               path != "/health" && path != "/metrics") {
        reply = front.lookup->handle(path, {});
    } else if (verb != "GET" && verb != "HEAD") {
        const QString why = QStringLiteral("Nur GET ist erlaubt, nicht %1").arg(QString::fromLatin1(verb));
        reply = path == "/" ? PageErrorReply(405, why) : ErrorReply(405, why);
    } else if (hasBody) {
        const QString why = QStringLiteral("Eine Anfrage hat keinen Inhalt");
        reply = path == "/" ? PageErrorReply(413, why) : ErrorReply(413, why);
    } else {
        Params params;
        mhd.get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectParam, &params);
        reply = front.lookup->handle(path, params);
    }
    return queueReply(front, connection, reply, first, method, url, began);
}

// How long a stopping service goes on answering the requests it has received.
constexpr auto kStopBound = std::chrono::seconds(5);

// Connections the system has completed on the listening socket that the library has not yet
// taken: their clients may have sent a request already. They are handed to the library to be
// answered like the others, before the listening socket closes.
void takePending(const Mhd& mhd, MHD_Daemon* daemon, int listener)
{
    ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
    for (;;) {
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        const int fd =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: none left
        }
        if (mhd.add_connection(daemon, fd, reinterpret_cast<sockaddr*>(&from), length) != MHD_YES)
            ::close(fd);
    }
}

bool isLoopback(const QString& host)
{
    return host.startsWith(QStringLiteral("127.")) || host == u"::1";
}

// The address a listening socket is bound to: "ADDRESS:PORT" (IPv6 in brackets) and the address
// alone. False when it is not an IPv4 or IPv6 socket.
bool describeListener(int fd, QString& address, QString& host)
{
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0)
        return false;
    char text[INET6_ADDRSTRLEN] = {};
    if (bound.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&bound);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        host = QLatin1String(text);
        address = QStringLiteral("[%1]:%2").arg(host).arg(ntohs(a->sin6_port));
        return true;
    }
    if (bound.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&bound);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        host = QLatin1String(text);
        address = QStringLiteral("%1:%2").arg(host).arg(ntohs(a->sin_port));
        return true;
    }
    return false;
}

// Binds the listening socket here rather than in the library: a bind failure is then reported
// with its cause, and the port chosen for port 0 is known.
int bindListener(const LookupServiceConfig& config, QString& address, QString& host, QString& error)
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
    if (!ok || !describeListener(fd, address, host)) {
        error = QStringLiteral("%1:%2 kann nicht belegt werden: %3")
                    .arg(config.host)
                    .arg(config.port)
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// The listening socket the service manager hands over (socket activation: LISTEN_PID names this
// process, LISTEN_FDS counts the sockets from descriptor 3 on). -1 when none is handed over;
// -2 with the error when what is handed over is not one listening TCP socket.
int handedListener(QString& address, QString& host, QString& error)
{
    const QByteArray pid = qgetenv("LISTEN_PID");
    const QByteArray fds = qgetenv("LISTEN_FDS");
    if (pid.isEmpty() || pid.toLongLong() != static_cast<qlonglong>(::getpid()))
        return -1;
    // Not for the programs this one starts.
    qunsetenv("LISTEN_PID");
    qunsetenv("LISTEN_FDS");
    qunsetenv("LISTEN_FDNAMES");
    constexpr int kFirst = 3;
    int listening = 0;
    socklen_t len = sizeof listening;
    if (fds.toInt() != 1 || ::getsockopt(kFirst, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 ||
        !listening || !describeListener(kFirst, address, host)) {
        error =
            QStringLiteral("Der übergebene Socket (LISTEN_FDS=%1) ist nicht genau ein wartender TCP-Socket")
                .arg(QString::fromLatin1(fds));
        return -2;
    }
    ::fcntl(kFirst, F_SETFD, FD_CLOEXEC);
    return kFirst;
}

// Tells the service manager how the service stands (READY=1, STOPPING=1), when it asks for that
// with NOTIFY_SOCKET; else nothing.
void notifyManager(const char* state)
{
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    sockaddr_un a{};
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof a.sun_path ||
        (path[0] != '/' && path[0] != '@'))
        return;
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    if (a.sun_path[0] == '@')
        a.sun_path[0] = '\0'; // an abstract name
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ::sendto(fd, state, std::strlen(state), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<std::size_t>(path.size())));
    ::close(fd);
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
    // Loaded before the first request, so that no request waits for it: numbers are half of what
    // telephone systems ask.
    if (!LoadNumberReader())
        return startError(NumberModuleMissing());

    // Repairing a damaged table is the business of the programs that write the data directory;
    // a set that cannot be answered from is reported here and answered with 503 until a whole one
    // is in place (an interrupted swap is finished when the set is opened).
    QString unreadable;
    if (!ReadableDataSet(config.dataDir, unreadable))
        return startError(unreadable);
    const unsigned workers =
        config.workers ? config.workers : std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    Lookup lookup(config, workers);
    if (!lookup.open(error))
        std::fprintf(stderr,
                     "kalvento-cli: Die Tarif-Daten in %s sind nicht brauchbar, bis dahin Antwort 503: %s\n",
                     config.dataDir.toLocal8Bit().constData(), error.toLocal8Bit().constData());
    front.lookup = &lookup;

    // Handed over by the service manager, or bound here.
    QString address;
    QString host;
    int listener = handedListener(address, host, error);
    if (listener == -2)
        return startError(error);
    if (listener < 0)
        listener = bindListener(config, address, host, error);
    if (listener < 0)
        return startError(error);
    // On loopback the names are always checked; on an address of the network once names are given
    // for it, so that a page served to the household cannot be read through a rebound name either.
    if (isLoopback(host) || !config.allowedHosts.isEmpty()) {
        front.allowedHosts =
            QStringList{QStringLiteral("localhost"), host.contains(u':') ? u'[' + host + u']' : host};
        for (const QString& name : config.allowedHosts)
            front.allowedHosts.append(name.toLower());
        front.numericHostsAllowed = !isLoopback(host);
    }
    front.accessLog = config.accessLog;
    ConnectionWatch watch(std::chrono::seconds(config.idleTimeoutSeconds));
    front.watch = &watch;
    // ITC: stopping wakes every worker at once instead of waiting for its next event, and lets
    // the listener close while the connections are still answered. poll(), not epoll: quiescing
    // a pool of epoll workers races inside libmicrohttpd 0.9.x (a worker and the quiescing thread
    // both take the listener out of the epoll set, and the loser aborts the process with "Failed
    // to remove listen FD from epoll set"); each worker watches at most its share of the
    // connection limit, where poll() costs no more.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ITC | MHD_USE_POLL;
    if (host.contains(u':'))
        flags |= MHD_USE_IPv6;
    MHD_Daemon* daemon = front.mhd.start_daemon(
        flags, 0, nullptr, nullptr, &onRequest, &front, MHD_OPTION_LISTEN_SOCKET, listener,
        MHD_OPTION_THREAD_POOL_SIZE, workers, MHD_OPTION_CONNECTION_TIMEOUT, config.idleTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, config.connectionMemory, MHD_OPTION_CONNECTION_LIMIT,
        config.maxConnections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, config.connectionsPerClient,
        MHD_OPTION_URI_LOG_CALLBACK, &onTarget, &front, MHD_OPTION_NOTIFY_CONNECTION, &onConnection, &front,
        MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, &front, MHD_OPTION_END);
    if (!daemon) {
        ::close(listener);
        return startError(QStringLiteral("Der HTTP-Dienst kann nicht starten"));
    }
    std::printf("%s\n", address.toLatin1().constData());
    std::fflush(stdout);
    notifyManager("READY=1");

    int signal = 0;
    sigwait(&stopSignals, &signal);
    // No new connections; requests already received are answered (each answer closing its
    // connection), for at most kStopBound, then the rest is closed.
    notifyManager("STOPPING=1");
    front.stopping = true;
    const int quiesced = front.mhd.quiesce_daemon(daemon);
    if (quiesced >= 0) {
        takePending(front.mhd, daemon, quiesced);
        ::close(quiesced);
    }
    watch.drain(kStopBound);
    front.mhd.stop_daemon(daemon);
    return 0;
}

#endif
