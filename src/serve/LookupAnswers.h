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
    bool page = false;                 // the web page: served with its security policy
};

Reply JsonReply(int status, const QJsonObject& o);
// {"error": message}
Reply ErrorReply(int status, const QString& message);
// The web page without a result, saying why in one German line (a refused value, a method other
// than GET): a browser shows that rather than JSON.
Reply PageErrorReply(int status, const QString& message);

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
    enum class Kind { Query, Dial, Page };
    // /query (the JSON of query --json), /dial (the digits of the cheapest offer) and / (the web
    // page, its result rendered from the same answer).
    Reply answer(const Params& params, Kind kind);
    // The page without a search: the form preset to now.
    Reply emptyPage();
    // GET /destinations: the destinations abroad with the prefixes serving them today, as
    // "kalvento-cli destinations --json" lists them.
    Reply destinations(const Params& params);

    const LookupServiceConfig m_config;
    DataSetWatch m_data;
};
