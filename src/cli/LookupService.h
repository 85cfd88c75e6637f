// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstddef>

// The lookup service of "kalvento-cli serve": tariff questions over HTTP for scripts and telephone
// systems, answered with exactly the JSON of "kalvento-cli query --json".
//
//   GET /query?target=&duration=&hour=&day=[&today=][&area-code=][&exclude-0190=1][&at=][&seconds=]
//              [&whole-call=1][&number=]
//   GET /dial?number=[&duration=&hour=&day=&today=&area-code=&exclude-0190=1&at=&seconds=&whole-call=1]
//             the digits of "kalvento-cli dial" as text/plain; 422 with the reason when there is
//             nothing to dial
//   GET /health   the data date of the set in use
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
    unsigned idleTimeoutSeconds = 15;           // a connection without a request for so long is closed
    // Per connection: holds the request line and all header lines, so it bounds them together.
    std::size_t connectionMemory = 32 * 1024;
    unsigned maxConnections = 256;
    unsigned workers =
        0; // answering threads, each with its own open tables; 0: one per processor, at least 2
    // Answers kept per data set, keyed by the question's values (with today and the hour filled
    // in): a telephone system asks the same few questions all day. 0: every answer is searched.
    unsigned answerCacheMiB = 16;
};

// Fills the configuration from the option values as given (empty: not given). False with a
// one-line error naming the option when a value is malformed.
bool LookupServiceOptions(const QString& data, const QString& listen, const QString& idleTimeout,
                          const QString& cacheMiB, LookupServiceConfig& config, QString& error);

// Opens the data set, listens, prints the bound address ("ADDRESS:PORT") as the first line on
// stdout and answers until SIGTERM or SIGINT. Returns the exit code: 0 after a signal, 1 when
// the data cannot be opened or the address cannot be bound (with a line on stderr).
int RunLookupService(const LookupServiceConfig& config);
