// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP front of the lookup service: the listening socket, libmicrohttpd and its framing, the
// signals that end the service. What is answered is LookupAnswers' business.
#include "cli/LookupService.h"

#include <QString>

#include <cstdio>

#ifdef Q_OS_UNIX
#include "cli/LookupAnswers.h"
#include "tariffdb/TariffDatabase.h"

#include <QLibrary>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <type_traits>

#include <arpa/inet.h>
#include <csignal>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/select.h>
#include <sys/socket.h>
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
    if (path != "/query" && path != "/dial" && path != "/health") {
        reply = front.lookup->handle(path, {});
    } else if (verb != "GET" && verb != "HEAD") {
        reply =
            ErrorReply(405, QStringLiteral("Nur GET ist erlaubt, nicht %1").arg(QString::fromLatin1(verb)));
    } else if (hasBody) {
        reply = ErrorReply(413, QStringLiteral("Eine Anfrage hat keinen Inhalt"));
    } else {
        Params params;
        mhd.get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectParam, &params);
        reply = front.lookup->handle(path, params);
    }
    MHD_Response* response = mhd.create_response_from_buffer(static_cast<size_t>(reply.body.size()),
                                                             reply.body.data(), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    mhd.add_response_header(response, "Content-Type", reply.contentType.constData());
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
