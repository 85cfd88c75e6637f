// SPDX-License-Identifier: GPL-3.0-or-later
#include "serve/LookupAnswers.h"

#include "core/Errors.h"
#include "engine/QueryAnswer.h"
#include "serve/LookupPage.h"
#include "tariffdb/DbIni.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// The URL parameters of /query, as the options of "query" without their dashes.
struct TextParam
{
    const char* name;
    std::optional<QString> QueryInput::*field;
};
const TextParam kTextParams[] = {
    {"target", &QueryInput::target}, {"duration", &QueryInput::duration},
    {"hour", &QueryInput::hour},     {"day", &QueryInput::day},
    {"today", &QueryInput::today},   {"area-code", &QueryInput::areaCode},
    {"at", &QueryInput::at},         {"seconds", &QueryInput::seconds},
    {"number", &QueryInput::number}, {"destination", &QueryInput::destination},
};
// The switches: 1 sets them, 0 or an empty value does not.
struct FlagParam
{
    const char* name;
    bool QueryInput::*field;
    const char* meaning; // of 1
};
const FlagParam kFlagParams[] = {
    {"exclude-0190", &QueryInput::exclude0190, "ohne 0190/0900-Vorwahlen"},
    {"whole-call", &QueryInput::wholeCall, "nach dem Preis des ganzen Gesprächs"},
    {"include-0190", &QueryInput::include0190, "auch über 0190/0900-Einwahlnummern wählen"},
};

bool inputFrom(const Params& params, QueryInput& in, QString& error)
{
    std::vector<QString> seen;
    // Named references rather than a structured binding: clang 14 lets no lambda capture one.
    for (const auto& param : params) {
        const QString& name = param.first;
        const QString& value = param.second;
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            error = QStringLiteral("Parameter %1 ist mehrfach angegeben").arg(name);
            return false;
        }
        seen.push_back(name);
        const auto flag = std::find_if(std::begin(kFlagParams), std::end(kFlagParams),
                                       [&](const FlagParam& p) { return name == QLatin1String(p.name); });
        if (flag != std::end(kFlagParams)) {
            if (value != u"1" && value != u"0" && !value.isEmpty()) {
                error =
                    QStringLiteral("%1 erwartet 1 (%2) oder 0").arg(name, QString::fromUtf8(flag->meaning));
                return false;
            }
            in.*(flag->field) = value == u"1";
            continue;
        }
        const auto known = std::find_if(std::begin(kTextParams), std::end(kTextParams),
                                        [&](const TextParam& p) { return name == QLatin1String(p.name); });
        if (known == std::end(kTextParams)) {
            error = QStringLiteral("Unbekannter Parameter %1").arg(name);
            return false;
        }
        // An empty parameter, as a form sends an unfilled field, counts as not given.
        if (!value.isEmpty())
            in.*(known->field) = value;
    }
    return true;
}

// The digits of /dial as a dial plan reads them: one line of plain text.
Reply dialReply(const QByteArray& digits)
{
    return {200, digits + '\n', "text/plain; charset=utf-8"};
}

Reply pageReply(int status, const PageView& view)
{
    return {status, LookupPageHtml(view), "text/html; charset=utf-8", true};
}

} // namespace

Reply JsonReply(int status, const QJsonObject& o)
{
    return {status, QJsonDocument(o).toJson(QJsonDocument::Indented)};
}

Reply ErrorReply(int status, const QString& message)
{
    return JsonReply(status, QJsonObject{{QStringLiteral("error"), message}});
}

Reply PageErrorReply(int status, const QString& message)
{
    PageView view;
    view.refusal = message;
    view.hourNow = QTime::currentTime().hour();
    return pageReply(status, view);
}

Lookup::Lookup(const LookupServiceConfig& config, unsigned engines)
    : m_config(config), m_data(config, engines)
{
}

bool Lookup::open(QString& why)
{
    return m_data.open(why);
}

Reply Lookup::handle(const QByteArray& path, const Params& params)
{
    if (path == "/query")
        return answer(params, Kind::Query);
    if (path == "/dial")
        return answer(params, Kind::Dial);
    if (path == "/destinations")
        return destinations(params);
    if (path == "/")
        return params.empty() ? emptyPage() : answer(params, Kind::Page);
    if (path == "/health") {
        if (!params.empty())
            return ErrorReply(400, QStringLiteral("Unbekannter Parameter %1").arg(params.front().first));
        m_data.refreshIfChanged();
        SharedGate g(m_data.gate());
        const std::shared_ptr<DataSet>& set = m_data.current();
        if (!set)
            return JsonReply(503, QJsonObject{{QStringLiteral("status"), QStringLiteral("unavailable")},
                                              {QStringLiteral("error"), m_data.problem()}});
        if (m_data.problem().isEmpty())
            return JsonReply(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                              {QStringLiteral("dataDate"), set->dataDate}});
        // Answering still, from the last good set: what is wrong on disk, and which set answers.
        return JsonReply(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("degraded")},
                                          {QStringLiteral("problem"), m_data.problem()},
                                          {QStringLiteral("dataDate"), set->dataDate},
                                          {QStringLiteral("loaded"), set->loadedAt.toString(Qt::ISODate)}});
    }
    return ErrorReply(
        404,
        QStringLiteral("Unbekannter Pfad %1 (es gibt /, /query, /dial, /destinations, /health und /metrics)")
            .arg(QString::fromUtf8(path)));
}

ServiceMetrics::DataFacts Lookup::dataFacts()
{
    m_data.refreshIfChanged();
    SharedGate g(m_data.gate());
    ServiceMetrics::DataFacts facts;
    if (m_data.current()) {
        facts.dataDate = m_data.current()->dataDateTime;
        facts.degraded = !m_data.problem().isEmpty();
    }
    facts.reloads = m_data.reloads();
    facts.failedReloads = m_data.failedReloads();
    return facts;
}

Reply Lookup::emptyPage()
{
    PageView view;
    view.hourNow = QTime::currentTime().hour();
    m_data.refreshIfChanged();
    SharedGate g(m_data.gate());
    // The kinds of day follow the holidays of the set in use.
    if (m_data.current()) {
        view.dayRangeNow = DayRangeOf(QDate::currentDate());
        view.dataDate = m_data.current()->dataDateTime;
        try {
            view.destinations = &m_data.current()->pageDestinations();
        } catch (const KalventoError& ex) {
            return PageErrorReply(500, ex.message());
        }
        return pageReply(200, view);
    }
    view.refusal = m_data.problem();
    return pageReply(503, view);
}

Reply Lookup::answer(const Params& params, Kind kind)
{
    const bool dial = kind == Kind::Dial;
    const bool page = kind == Kind::Page;
    // One look at the files per request, before the page's form takes the destinations of the set
    // in use; the set is held, so that the list stays valid however long the answer takes.
    m_data.refreshIfChanged();
    std::shared_ptr<DataSet> pageSet;
    const std::vector<Destination>* destinations = nullptr;
    if (page) {
        SharedGate g(m_data.gate());
        pageSet = m_data.current();
        try {
            if (pageSet)
                destinations = &pageSet->pageDestinations();
        } catch (const KalventoError&) {
            // The answer below meets the same fault and says so.
        }
    }
    // A page keeps the values as given in its form, so that a refused one can be mended there.
    const auto refuse = [&](int status, const QString& why) {
        if (!page)
            return ErrorReply(status, why);
        PageView view;
        view.params = &params;
        view.refusal = why;
        view.hourNow = QTime::currentTime().hour();
        view.destinations = destinations;
        return pageReply(status, view);
    };
    QueryInput in;
    in.storedAreaCode = m_config.storedAreaCode;
    in.dial = dial;
    // The page shows the number with its place.
    in.numberPlace = page;
    QString error;
    if (!inputFrom(params, in, error))
        return refuse(400, error);
    if (page) {
        // The form's "Ausland" asks by the destination of its "Land" selector. Every other target,
        // also "aus der Nr." (an empty target), and a number leave that selector out: it may still
        // hold an earlier choice. Only a question without a target field (an address written as
        // for /query) asks by the destination alone.
        const bool targetField =
            std::any_of(params.begin(), params.end(), [](const auto& p) { return p.first == u"target"; });
        if (in.target == QLatin1String(kPageTargetAbroad)) {
            in.target.reset();
            if (!in.destination)
                return refuse(400, QStringLiteral("Für Ausland bitte ein Land wählen."));
        } else if (targetField || in.number) {
            in.destination.reset();
        }
    }
    if (dial && in.destination)
        return refuse(400, QStringLiteral("/dial nimmt kein destination: das Ziel folgt aus der Rufnummer"));
    if (dial && in.target)
        return refuse(400, QStringLiteral("/dial nimmt kein target: das Ziel folgt aus der Rufnummer"));
    if (dial && !in.number)
        return refuse(400, QStringLiteral("/dial braucht number, die Rufnummer"));
    CheckedQuery q;
    if (!CheckQueryInput(in, q, error)) {
        // The check speaks of command-line options; here they are URL parameters.
        for (const TextParam& p : kTextParams)
            error.replace(QStringLiteral("--") + QLatin1String(p.name), QLatin1String(p.name));
        for (const FlagParam& p : kFlagParams)
            error.replace(QStringLiteral("--") + QLatin1String(p.name), QLatin1String(p.name));
        return refuse(400, error);
    }
    // A well-formed number that no prefix can carry: for a script a question it may not ask
    // (422), for a person at the page a value to mend.
    if (!q.numberRefusal.isEmpty())
        return refuse(page ? 400 : 422, q.numberRefusal);
    QByteArray key = AnswerCacheKey(q);
    if (dial) {
        key += "\x1f/dial";
    } else if (page) {
        // The page repeats the values as typed in its form.
        key += "\x1f/";
        for (const auto& param : params)
            key += '\x1f' + param.first.toUtf8() + '=' + param.second.toUtf8();
    }
    const std::size_t cacheLimit = std::size_t(m_config.answerCacheMiB) * 1024 * 1024;
    const auto done = [&](const QByteArray& answer) {
        if (dial)
            return dialReply(answer);
        return Reply{200, answer, page ? "text/html; charset=utf-8" : nullptr, page};
    };
    try {
        SharedGate g(m_data.gate());
        const std::shared_ptr<DataSet> set = m_data.current();
        if (!set)
            return refuse(503, m_data.problem());
        QByteArray answer;
        if (cacheLimit && set->cache.cached(key, answer))
            return done(answer);
        const EngineLease e(*set);
        const TarifResult r = AnswerQuery(e->engine, q);
        if (q.query.Target == kTargetAbroad && !q.destination)
            return refuse(422, UnknownDestination(q));
        if (page) {
            PageView view;
            view.params = &params;
            view.query = &q;
            view.result = &r;
            view.destinations = destinations;
            answer = LookupPageHtml(view);
        } else {
            answer = dial ? CheapestDial(r, q).toLatin1() : QByteArray::fromStdString(QueryAnswerJson(r, q));
        }
        if (dial && answer.isEmpty())
            return refuse(422, NothingToDial(q));
        if (cacheLimit)
            set->cache.keep(key, answer, cacheLimit);
        return done(answer);
    } catch (const KalventoError& ex) {
        return refuse(500, ex.message());
    } catch (const std::exception& ex) {
        return refuse(500, QString::fromLocal8Bit(ex.what()));
    }
}

Reply Lookup::destinations(const Params& params)
{
    QDate today = QDate::currentDate();
    for (const auto& param : params) {
        if (param.first != u"today")
            return ErrorReply(400, QStringLiteral("Unbekannter Parameter %1").arg(param.first));
        today = QDate::fromString(param.second, Qt::ISODate);
        if (!today.isValid() || param.second.size() != 10)
            return ErrorReply(
                400, QStringLiteral("today erwartet ein Datum JJJJ-MM-TT, nicht \"%1\"").arg(param.second));
    }
    m_data.refreshIfChanged();
    try {
        SharedGate g(m_data.gate());
        const std::shared_ptr<DataSet> set = m_data.current();
        if (!set)
            return ErrorReply(503, m_data.problem());
        const EngineLease e(*set);
        TarifQuery q;
        q.CallerAreaCode = m_config.storedAreaCode;
        return {200, DestinationsJson(e->engine.ListDestinations(q, today))};
    } catch (const KalventoError& ex) {
        return ErrorReply(500, ex.message());
    } catch (const std::exception& ex) {
        return ErrorReply(500, QString::fromLocal8Bit(ex.what()));
    }
}
