// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <QLocalServer>
#include <QLocalSocket>
#include <windows.h>
#else
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#endif

namespace {

const QByteArray kRequest = QByteArrayLiteral("show\n");
// "number " and the number as percent-encoded UTF-8, so that the line is ASCII without a line break.
const QByteArray kNumberRequest = QByteArrayLiteral("number ");
const QByteArray kShown = QByteArrayLiteral("shown\n");
const QByteArray kNotShown = QByteArrayLiteral("busy\n");
// A request longer than this is no request of the program: a number of the longest length handed
// over, each UTF-16 unit at most three bytes of UTF-8, each byte at most three characters encoded.
constexpr qsizetype kMaxLine = 16 + SingleInstance::kMaxHandedOverNumber * 9;

QString defaultRuntimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

#ifndef Q_OS_WIN
// A socket descriptor, closed with the object.
class Socket
{
public:
    explicit Socket(int fd = -1) : m_fd(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { reset(); }
    int fd() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Hands the descriptor over; this object no longer closes it.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

int streamSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

bool addressOf(const QString& path, sockaddr_un& address)
{
    const QByteArray native = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || size_t(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return true;
}

// Waits until fd has one of events, at most until the deadline.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int n = ::poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1 << 30)));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Binds fd to path so that only this user may connect: bound in a private directory, made
// private, then moved into place, so no other user can reach it in between.
bool bindPrivately(int fd, const QString& path)
{
    sockaddr_un address;
    QTemporaryDir staging(QFileInfo(path).absolutePath() + QStringLiteral("/.Kalvento-XXXXXX"));
    const QString staged = staging.path() + QStringLiteral("/s");
    if (staging.isValid() && addressOf(staged, address) &&
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const QByteArray from = QFile::encodeName(staged);
        return ::chmod(from.constData(), S_IRUSR | S_IWUSR) == 0 &&
               ::rename(from.constData(), QFile::encodeName(path).constData()) == 0;
    }
    // A path too long for the staging name: bound in place and made private right after.
    if (!addressOf(path, address) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    return ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0;
}
#endif

} // namespace

#ifdef Q_OS_WIN

class SingleInstance::Server : public QLocalServer
{
public:
    explicit Server(SingleInstance& owner) : m_owner(owner)
    {
        setSocketOptions(QLocalServer::UserAccessOption);
        connect(this, &QLocalServer::newConnection, this, &Server::answer);
    }

private:
    void answer()
    {
        while (QLocalSocket* socket = nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray request = socket->readLine(kMaxLine);
                socket->write(m_owner.answer(request) ? kShown : kNotShown);
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    }

    SingleInstance& m_owner;
};

#else

// The listening socket and the connections it answers, each with a notifier of the event loop.
class SingleInstance::Server : public QObject
{
public:
    Server(SingleInstance& owner, int fd)
        : m_owner(owner), m_socket(fd), m_notifier(fd, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Server::accept);
    }

private:
    // One asking start: reads its line, answers, hangs up.
    class Peer : public QObject
    {
    public:
        Peer(Server& server, int fd)
            : QObject(&server), m_server(server), m_socket(fd), m_notifier(fd, QSocketNotifier::Read)
        {
            connect(&m_notifier, &QSocketNotifier::activated, this, &Peer::read);
        }

    private:
        void read()
        {
            char buffer[kMaxLine];
            for (;;) {
                const ssize_t n = ::recv(m_socket.fd(), buffer, sizeof buffer, 0);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    return; // the rest of the line comes later
                if (n <= 0)
                    return close(); // gone before asking
                m_line.append(buffer, n);
                if (const qsizetype end = m_line.indexOf('\n'); end >= 0)
                    return answer(m_line.left(end + 1));
                if (m_line.size() > kMaxLine)
                    return close();
            }
        }

        void answer(const QByteArray& request)
        {
            const QByteArray& reply = m_server.m_owner.answer(request) ? kShown : kNotShown;
            // A few bytes into a fresh connection's empty buffer: written at once or not at all.
            ssize_t written;
            do
                written = ::send(m_socket.fd(), reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            while (written < 0 && errno == EINTR);
            close();
        }

        void close()
        {
            m_notifier.setEnabled(false);
            m_socket.reset();
            deleteLater();
        }

        Server& m_server;
        Socket m_socket;
        QSocketNotifier m_notifier;
        QByteArray m_line;
    };

    void accept()
    {
        for (;;) {
            const int fd = ::accept4(m_socket.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // EAGAIN: nobody else waits
            }
            new Peer(*this, fd);
        }
    }

    SingleInstance& m_owner;
    Socket m_socket;
    QSocketNotifier m_notifier;
};

#endif

SingleInstance::SingleInstance(const QString& runtimeDir, QObject* parent)
    : QObject(parent), m_dir(runtimeDir.isEmpty() ? defaultRuntimeDir() : runtimeDir)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server.reset();
#ifndef Q_OS_WIN
        // Still holding the lock: the name is this copy's.
        QFile::remove(socketPath());
#endif
    }
#ifdef Q_OS_WIN
    if (m_mutex)
        CloseHandle(static_cast<HANDLE>(m_mutex));
#endif
}

QString SingleInstance::lockPath() const
{
    return m_dir + QStringLiteral("/Kalvento.lock");
}

QString SingleInstance::socketPath() const
{
#ifdef Q_OS_WIN
    // Pipe names are global; the user's name keeps two sessions apart.
    return QStringLiteral("Kalvento-") + qEnvironmentVariable("USERNAME");
#else
    return m_dir + QStringLiteral("/Kalvento.sock");
#endif
}

SingleInstance::Answer SingleInstance::AskRunningCopyToShow(int timeoutMs)
{
    return ask(kRequest, timeoutMs);
}

SingleInstance::Answer SingleInstance::HandOverNumber(const QString& number, int timeoutMs)
{
    if (number.isEmpty() || number.size() > kMaxHandedOverNumber)
        return Answer::NotShown;
    return ask(kNumberRequest + number.toUtf8().toPercentEncoding() + '\n', timeoutMs);
}

bool SingleInstance::answer(const QByteArray& request) const
{
    if (!m_show || !request.endsWith('\n'))
        return false;
    if (request == kRequest)
        return m_show(QString());
    if (!request.startsWith(kNumberRequest))
        return false;
    const QString number =
        QString::fromUtf8(QByteArray::fromPercentEncoding(request.mid(kNumberRequest.size()).chopped(1)));
    return !number.isEmpty() && number.size() <= kMaxHandedOverNumber && m_show(number);
}

#ifdef Q_OS_WIN

SingleInstance::Answer SingleInstance::ask(const QByteArray& request, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return Answer::NoCopy;
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs))
        return Answer::NotShown;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return Answer::NotShown; // still starting: its message loop does not run yet
    }
    return socket.readLine() == kShown ? Answer::Shown : Answer::NotShown;
}

bool SingleInstance::Acquire()
{
    // The named mutex of the program title, held for the life of the process.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Kalvento");
    if (!mutex)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    m_mutex = mutex;
    return true;
}

bool SingleInstance::Listen(Show show)
{
    m_show = std::move(show);
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<Server>(*this);
    return m_server->listen(socketPath());
}

#else

SingleInstance::Answer SingleInstance::ask(const QByteArray& request, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    sockaddr_un address;
    if (!addressOf(socketPath(), address))
        return Answer::NoCopy;
    const Socket socket(streamSocket());
    if (!socket.valid())
        return Answer::NoCopy;
    // A full queue of waiting connections (EAGAIN) is tried again until the deadline; a missing
    // or refused socket means nobody listens.
    while (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || deadline.hasExpired())
            return Answer::NoCopy;
        ::usleep(10000);
    }
    // A request of at most kMaxLine bytes into a fresh connection's empty buffer: written at once.
    ssize_t written;
    do
        written = ::send(socket.fd(), request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    while (written < 0 && errno == EINTR);
    if (written != request.size())
        return Answer::NotShown;
    QByteArray line;
    while (!line.contains('\n')) {
        if (!waitFor(socket.fd(), POLLIN, deadline))
            return Answer::NotShown; // still starting: its message loop does not run yet
        char buffer[kMaxLine];
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0 || line.size() > kMaxLine)
            return Answer::NotShown;
        line.append(buffer, n);
    }
    return line.left(line.indexOf('\n') + 1) == kShown ? Answer::Shown : Answer::NotShown;
}

bool SingleInstance::Acquire()
{
    QDir().mkpath(m_dir);
    auto lock = std::make_unique<QLockFile>(lockPath());
    // 0: a lock is never stale by age, only when the process that holds it is gone.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    return true;
}

bool SingleInstance::Listen(Show show)
{
    m_show = std::move(show);
    // Only the lock holder gets here, so a socket file left by a crashed copy can go.
    QFile::remove(socketPath());
    Socket socket(streamSocket());
    if (!socket.valid() || !bindPrivately(socket.fd(), socketPath()) || ::listen(socket.fd(), SOMAXCONN) != 0)
        return false;
    m_server = std::make_unique<Server>(*this, socket.release());
    return true;
}

#endif
