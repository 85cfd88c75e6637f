#include "cli/QueryAnswer.h"

#include "tariffdb/DbIni.h"

#include <QJsonArray>
#include <QTime>

namespace {

const char* const kRowKeys[TarifRow::kColumns] = {"Vorwahl", "Anbieter", "VonBis", "Einwahl", "Cent",
                                                  "Takt",    "Euro",     "Marks",  "SortKey", "TarifID"};

QJsonObject rowJson(const TarifRow& row)
{
    QJsonObject o;
    for (int k = 0; k < TarifRow::kColumns; ++k)
        o.insert(QLatin1String(kRowKeys[k]), row.column(k));
    o.insert(QStringLiteral("Remark"), row.Remark ? QJsonValue(*row.Remark) : QJsonValue(QJsonValue::Null));
    return o;
}

bool intValue(const QString& option, const QString& text, int fallback, int& value, QString& error)
{
    if (text.isEmpty()) {
        value = fallback;
        return true;
    }
    bool ok = false;
    value = text.toInt(&ok);
    if (!ok)
        error = QStringLiteral("Option %1 erwartet eine ganze Zahl, nicht \"%2\"").arg(option, text);
    return ok;
}

} // namespace

bool CheckQueryInput(const QueryInput& in, CheckedQuery& out, QString& error)
{
    out = CheckedQuery();
    if (in.today.isEmpty()) {
        out.today = QDate::currentDate();
    } else {
        out.today = QDate::fromString(in.today, Qt::ISODate);
        if (!out.today.isValid()) {
            error = QStringLiteral("--today erwartet ein Datum JJJJ-MM-TT");
            return false;
        }
    }
    TarifQuery& q = out.query;
    if (!intValue(QStringLiteral("--target"), in.target, 0, q.Target, error) ||
        !intValue(QStringLiteral("--duration"), in.duration, 3, q.DurationIndex, error) ||
        !intValue(QStringLiteral("--hour"), in.hour, QTime::currentTime().hour(), q.Hour, error) ||
        !intValue(QStringLiteral("--day"), in.day, 0, q.DayRange, error))
        return false;
    out.dayGiven = !in.day.isEmpty();
    q.Exclude0190 = in.exclude0190;
    q.CallerAreaCode = in.areaCode;
    return true;
}

TarifResult AnswerQuery(TarifEngine& engine, CheckedQuery& q)
{
    if (!q.dayGiven)
        q.query.DayRange = DayRangeOf(q.today);
    return engine.ListTarifs(q.query, q.today);
}

QJsonObject QueryAnswerJson(const TarifResult& r, const CheckedQuery& /*q*/)
{
    QJsonArray rows;
    for (const auto& row : r.Rows)
        rows.append(rowJson(row));
    QJsonObject o;
    o.insert(QStringLiteral("rows"), rows);
    o.insert(QStringLiteral("comparison"), r.Comparison ? QJsonValue(rowJson(*r.Comparison)) : QJsonValue(QJsonValue::Null));
    return o;
}
