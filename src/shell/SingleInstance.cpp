// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QByteArray kRequest = QByteArrayLiteral("show\n");
const QByteArray kShown = QByteArrayLiteral("shown\n");
const QByteArray kNotShown = QByteArrayLiteral("busy\n");

QString defaultRuntimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

} // namespace

SingleInstance::SingleInstance(const QString& runtimeDir, QObject* parent)
    : QObject(parent), m_dir(runtimeDir.isEmpty() ? defaultRuntimeDir() : runtimeDir)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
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
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return Answer::NoCopy;
    socket.write(kRequest);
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
#ifdef Q_OS_WIN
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
#else
    QDir().mkpath(m_dir);
    auto lock = std::make_unique<QLockFile>(lockPath());
    // 0: a lock is never stale by age, only when the process that holds it is gone.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    return true;
#endif
}

bool SingleInstance::Listen(std::function<bool()> show)
{
    m_show = std::move(show);
    // Only the lock holder gets here, so a socket file left by a crashed copy can go.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    return m_server->listen(socketPath());
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine();
            const bool shown = request == kRequest && m_show && m_show();
            socket->write(shown ? kShown : kNotShown);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}
