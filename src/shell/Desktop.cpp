// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Desktop.h"

#include "core/NetModule.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

std::function<bool()> g_onlineProbe;
std::function<void(const QUrl&)> g_urlOpener;

constexpr unsigned kRouteUp = 0x0001; // RTF_UP

#ifdef Q_OS_LINUX
// Asked of the kernel directly (the flags in /sys/class/net leave out whether the link runs).
bool systemInterfaceUp(const QString& name)
{
    const QByteArray latin = name.toLatin1();
    ifreq request{};
    if (latin.isEmpty() || latin.size() >= IFNAMSIZ)
        return false;
    std::memcpy(request.ifr_name, latin.constData(), latin.size());
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool known = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    ::close(fd);
    const unsigned flags = known ? static_cast<unsigned short>(request.ifr_flags) : 0;
    return (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
}

QByteArray readProcFile(const char* path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll(); // proc files report size 0, so read until the end
}

bool routeOnline()
{
    return HasDefaultRoute(readProcFile("/proc/net/route"), readProcFile("/proc/net/ipv6_route"),
                           systemInterfaceUp);
}
#endif

} // namespace

bool HasDefaultRoute(const QByteArray& route, const QByteArray& ipv6Route,
                     const std::function<bool(const QString&)>& interfaceUp)
{
    // IPv4: "Iface Destination Gateway Flags ..." with a header line; a default route has the
    // destination 00000000.
    const QList<QByteArray> lines = route.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 4 || f[1] != "00000000")
            continue;
        bool ok = false;
        const unsigned flags = f[3].toUInt(&ok, 16);
        if (ok && (flags & kRouteUp) && interfaceUp(QString::fromLatin1(f[0])))
            return true;
    }
    // IPv6: "dest plen src splen nexthop metric refcnt use flags iface", no header.
    for (const QByteArray& line : ipv6Route.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 10 || f[0] != QByteArray(32, '0') || f[1] != "00")
            continue;
        bool ok = false;
        const unsigned flags = f[8].toUInt(&ok, 16);
        if (ok && (flags & kRouteUp) && interfaceUp(QString::fromLatin1(f[9])))
            return true;
    }
    return false;
}

bool IsOnline()
{
    if (g_onlineProbe)
        return g_onlineProbe();
    // The backend lives in the network module, loaded here on the first question.
    if (NetModule* module = LoadNetModule()) {
        switch (module->reachability()) {
        case NetModule::Reachability::Online:
            return true;
        case NetModule::Reachability::Offline:
            return false;
        case NetModule::Reachability::Unknown:
            break; // the backend cannot tell; ask the routing table
        }
    }
#ifdef Q_OS_LINUX
    return routeOnline();
#else
    return false;
#endif
}

void OpenUrl(const QString& address)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto"))
        return;
    if (g_urlOpener)
        g_urlOpener(url);
    else
        QDesktopServices::openUrl(url);
}

void RunProgram(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    if (g_urlOpener) {
        g_urlOpener(QUrl::fromLocalFile(info.absoluteFilePath()));
        return;
    }
    if (info.isExecutable() && info.isFile())
        QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath());
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void WaitWithMessages(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ms <= 0)
        return;
    // A nested loop instead of spinning: timers, transfers and clicks are handled as they come,
    // without burning a core while nothing happens.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void SetOnlineProbe(std::function<bool()> probe)
{
    g_onlineProbe = std::move(probe);
}

void SetUrlOpener(std::function<void(const QUrl&)> opener)
{
    g_urlOpener = std::move(opener);
}
