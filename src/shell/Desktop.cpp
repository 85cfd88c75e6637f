// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QProcess>
#include <QTimer>

namespace {

std::function<bool()> g_onlineProbe;
std::function<void(const QUrl&)> g_urlOpener;

constexpr unsigned kRouteUp = 0x0001; // RTF_UP

#ifdef Q_OS_LINUX
bool systemInterfaceUp(const QString& name)
{
    const QNetworkInterface iface = QNetworkInterface::interfaceFromName(name);
    if (!iface.isValid())
        return false;
    const auto flags = iface.flags();
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
           !flags.testFlag(QNetworkInterface::IsLoopBack);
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

// Loaded once per run; nullptr when no backend is available.
QNetworkInformation* networkInformation()
{
    static QNetworkInformation* info = [] {
        if (!QCoreApplication::instance())
            return static_cast<QNetworkInformation*>(nullptr);
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            return static_cast<QNetworkInformation*>(nullptr);
        return QNetworkInformation::instance();
    }();
    return info;
}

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
    if (QNetworkInformation* info = networkInformation()) {
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Online:
            return true;
        case QNetworkInformation::Reachability::Unknown:
            break; // the backend cannot tell; ask the routing table
        default:
            return false;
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
