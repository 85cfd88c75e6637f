// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <cstddef>

// The lookup service of "kalvento-cli serve": tariff questions over HTTP for scripts and telephone
// systems, answered with exactly the JSON of "kalvento-cli query --json".
//
//   GET /query?target=&duration=&hour=&day=[&today=][&area-code=][&exclude-0190=1][&at=][&seconds=]
//              [&whole-call=1][&number=]
//   GET /dial?number=[&duration=&hour=&day=&today=&area-code=&exclude-0190=1&at=&seconds=&whole-call=1]
//             [&include-0190=1]
//             the digits of "kalvento-cli dial" as text/plain (never through a 0190/0900 row unless
//             include-0190=1); 422 with the reason when there is nothing to dial
//   GET /health   the data date of the set in use
//   GET /metrics  counters in the Prometheus text format
//   GET /[?the parameters of /query]   the web page: the form and, after a search, the answer of
//             /query as an HTML table with the digits of /dial
//
// HTTP itself is libmicrohttpd's, loaded only when the service starts: the other commands of the
// program start without it and the TLS libraries it brings along.
struct LookupServiceConfig
{
    QString programDir; // ends with '/'; its data/temp is where installations unpack and swap
    QString dataDir;
    // The own area code of the settings when the service started, for questions without
    // area-code= (empty: none).
    QString storedAreaCode;
    QString host = QStringLiteral("127.0.0.1"); // a numeric IPv4 or IPv6 address
    unsigned port = 8080;                       // 0: any free port
    // A connection that has not sent a whole request head so long after its start or its previous
    // answer is closed, however slowly bytes trickle in.
    unsigned idleTimeoutSeconds = 10;
    // Per connection: holds the request line and all header lines with room to parse them, so
    // that the longest head the service accepts (see LookupHttp.cpp) always fits.
    std::size_t connectionMemory = 64 * 1024;
    unsigned maxConnections = 256;
    // Open at once from one client address. A telephone system is one address with a connection
    // per worker process; the default leaves three quarters of maxConnections to everyone else.
    unsigned connectionsPerClient = 64;
    // Bound to a loopback address, requests must name it in Host: "localhost", the address, or
    // one of these names (lower case). Bound to another address, so once names are given here, and
    // an address written as digits passes as well.
    QStringList allowedHosts;
    unsigned workers =
        0; // answering threads, each with its own open tables; 0: one per processor, at least 2
    // Answers kept per data set, keyed by the question's values (with today and the hour filled
    // in): a telephone system asks the same few questions all day. 0: every answer is searched.
    unsigned answerCacheMiB = 16;
    bool accessLog = false; // one line per request on stderr
};

// Fills the configuration from the option values as given (empty: not given). False with a
// one-line error naming the option when a value is malformed.
bool LookupServiceOptions(const QString& data, const QString& listen, const QString& idleTimeout,
                          const QString& cacheMiB, const QString& perClient, const QStringList& allowHosts,
                          LookupServiceConfig& config, QString& error);

// Finishes or undoes a data swap left behind, opens the data set, listens, prints the bound
// address ("ADDRESS:PORT") as the first line on stdout and answers until SIGTERM or SIGINT; then
// answers every request already sent on an open connection (for a few seconds at most). The last
// good set stays in use whatever happens to the files on disk; while there has been none since
// the start, /query and /health answer 503 with the reason. Returns the exit code: 0 after a
// signal, 1 when a file of the set may not be read at start or the address cannot be bound (with
// a line on stderr).
int RunLookupService(const LookupServiceConfig& config);
