// SPDX-License-Identifier: GPL-3.0-or-later
#include "serve/LookupService.h"

#include "core/ProgramDir.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace {

// True when the text parses as a dotted IPv4 or an IPv6 address; the in6_addr buffer holds either
// result, which is then dropped. Names such as localhost and an empty text fail. Without the Unix
// headers, any non-empty text passes.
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

// Only digits, at most ten, so the number fits a qulonglong. The value is stored before the range
// check, so the field can hold an out-of-range number when false comes back. Example: "70000" with
// max 65535 gives false.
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
                          const QString& cacheMiB, const QString& perClient, const QStringList& allowHosts,
                          LookupServiceConfig& config, QString& error)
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
        // Example: /opt/k/data/de gives programDir /opt/k/, since absolutePath removes the ".."
        // parts.
        config.programDir = QDir(config.dataDir + QStringLiteral("/../..")).absolutePath() + u'/';
    }
    if (!listen.isEmpty()) {
        QString host;
        QString port;
        // Example: "[::1]:0" finds "]:" at 4, giving host "::1" and port "0"; "[]:80" leaves an
        // empty host that numericHost rejects.
        if (listen.startsWith(u'[')) {
            const qsizetype close = listen.indexOf(QStringLiteral("]:"));
            if (close > 0) {
                host = listen.mid(1, close - 1);
                port = listen.mid(close + 2);
            }
        } else {
            // Without brackets only one colon is allowed, so a bare IPv6 address fails. ":8080"
            // keeps the host already in config and sets only the port; no colon leaves both parts
            // empty.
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
    if (!perClient.isEmpty() &&
        (!unsignedValue(perClient, config.maxConnections, config.connectionsPerClient) ||
         config.connectionsPerClient == 0)) {
        error = QStringLiteral("--connections-per-client erwartet eine Anzahl von 1 bis %1")
                    .arg(config.maxConnections);
        return false;
    }
    // ASCII letters and digits, '-', '.' and '_' only, so a port is refused. Names are lowered and
    // appended to any already in config, duplicates included.
    for (const QString& name : allowHosts) {
        if (name.isEmpty() || !std::all_of(name.begin(), name.end(), [](QChar c) {
                return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'.' || c == u'_';
            })) {
            error = QStringLiteral("--allow-host erwartet einen Rechnernamen wie kalvento.example ohne Port");
            return false;
        }
        config.allowedHosts.append(name.toLower());
    }
    return true;
}
