// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serve/LookupDataSet.h"
#include "serve/LookupMetrics.h"
#include "serve/LookupService.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <utility>
#include <vector>

// The lookup service without HTTP: a path and its URL parameters in, a status and JSON (or, for
// /dial, the digits) out.

struct Reply
{
    int status = 200;
    QByteArray body;
    const char* contentType = nullptr; // JSON unless given
};

Reply JsonReply(int status, const QJsonObject& o);
// {"error": message}
Reply ErrorReply(int status, const QString& message);

using Params = std::vector<std::pair<QString, QString>>;

class Lookup
{
public:
    Lookup(const LookupServiceConfig& config, unsigned engines);

    // Opens the data set. False with the reason when it cannot be opened.
    bool open(QString& why);

    Reply handle(const QByteArray& path, const Params& params);

    // The facts of the data set for GET /metrics.
    ServiceMetrics::DataFacts dataFacts();

private:
    // /query (the JSON of query --json) and /dial (the digits of the cheapest offer).
    Reply answer(const Params& params, bool dial);
    // GET /destinations: the destinations abroad with the prefixes serving them today, as
    // "kalvento-cli destinations --json" lists them.
    Reply destinations(const Params& params);

    const LookupServiceConfig m_config;
    DataSetWatch m_data;
};
