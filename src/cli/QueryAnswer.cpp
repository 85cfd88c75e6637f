// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/QueryAnswer.h"

#include "tariffdb/DbIni.h"

#include <QJsonArray>
#include <algorithm>
#include <QTime>

namespace {

// Keys in column order: rowJson pairs key k with row.column(k), so this list must follow
// TarifRow's column order.
const char* const kRowKeys[TarifRow::kColumns] = {"Vorwahl", "Anbieter", "VonBis", "Einwahl", "Cent",
                                                  "Takt",    "Euro",     "Marks",  "SortKey", "TarifID"};

QJsonObject rowJson(const TarifRow& row)
{
    QJsonObject o;
    for (int k = 0; k < TarifRow::kColumns; ++k)
        o.insert(QLatin1String(kRowKeys[k]), row.column(k));
    // A missing remark is written as JSON null, so every row object has the same keys.
    o.insert(QStringLiteral("Remark"), row.Remark ? QJsonValue(*row.Remark) : QJsonValue(QJsonValue::Null));
    return o;
}

// One selector value: its range 0..max, -1 for "no selection", or not given (the fallback).
bool selectorValue(const QString& option, const std::optional<QString>& text, int max, const QString& meaning,
                   int fallback, int& value, QString& error)
{
    // Not given: the caller's fallback applies and no range check is made.
    if (!text) {
        value = fallback;
        return true;
    }
    bool ok = false;
    value = text->toInt(&ok);
    // Accepts -1 ("no selection") up to max. For example, with max 23, "24" or "-2" fails, and
    // text that is not a number fails because toInt clears ok.
    if (ok && value >= -1 && value <= max)
        return true;
    error = QStringLiteral("%1 erwartet %2 oder -1 (keine Auswahl), nicht \"%3\"").arg(option, meaning, text->trimmed());
    return false;
}

} // namespace

bool CheckQueryInput(const QueryInput& in, CheckedQuery& out, QString& error)
{
    // Resets out so that nothing from an earlier question survives a partial fill.
    out = CheckedQuery();
    if (!in.today) {
        out.today = QDate::currentDate();
    } else {
        out.today = QDate::fromString(*in.today, Qt::ISODate);
        // fromString also takes a date followed by a time; the option wants exactly a date.
        if (!out.today.isValid() || in.today->size() != 10) {
            error = QStringLiteral("--today erwartet ein Datum JJJJ-MM-TT, nicht \"%1\"").arg(*in.today);
            return false;
        }
    }
    TarifQuery& q = out.query;
    // Short-circuits at the first bad option, so error names only that one. The fallbacks are
    // target 0, duration 3, the current hour and day 0; AnswerQuery replaces that day 0 unless the
    // day was given.
    if (!selectorValue(QStringLiteral("--target"), in.target, 2,
                       QStringLiteral("0 (Ortsnetz), 1 (Ferngespräch), 2 (Mobilfunk)"), 0, q.Target, error) ||
        !selectorValue(QStringLiteral("--duration"), in.duration, 5,
                       QStringLiteral("0 (ca. 1 Minute) bis 5 (ca. 1 Stunde)"), 3, q.DurationIndex, error) ||
        !selectorValue(QStringLiteral("--hour"), in.hour, 23, QStringLiteral("eine Stunde von 0 bis 23"),
                       QTime::currentTime().hour(), q.Hour, error) ||
        !selectorValue(QStringLiteral("--day"), in.day, 2,
                       QStringLiteral("0 (Mo. - Fr.), 1 (Wochenende), 2 (Feiertag)"), 0, q.DayRange, error))
        return false;
    const QString areaCode = in.areaCode.value_or(QString());
    // all_of is true for an empty text, so an area code that was not given passes here. The test
    // below then rejects only an area code that was given empty.
    const bool digits = std::all_of(areaCode.begin(), areaCode.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Given, it names an area: an empty text is as wrong as letters.
    if (!digits || areaCode.size() > kMaxAreaCodeDigits || (in.areaCode && areaCode.isEmpty())) {
        error = QStringLiteral("--area-code erwartet eine Ortsvorwahl aus höchstens %1 Ziffern, nicht \"%2\"")
                    .arg(kMaxAreaCodeDigits)
                    .arg(areaCode);
        return false;
    }
    // Without this flag, a fallback day 0 could not be told apart from an explicit --day 0.
    out.dayGiven = in.day.has_value();
    q.Exclude0190 = in.exclude0190;
    q.CallerAreaCode = areaCode;
    return true;
}

TarifResult AnswerQuery(TarifEngine& engine, CheckedQuery& q)
{
    // A question without a day gets its day range from today's calendar date, including weekends
    // and holidays.
    if (!q.dayGiven)
        q.query.DayRange = DayRangeOf(q.today);
    // Stored in the question so that QueryAnswerJson can report it; an invalid date becomes null
    // there.
    q.dataDate = LocalDataDate();
    return engine.ListTarifs(q.query, q.today);
}

QJsonObject QueryAnswerJson(const TarifResult& r, const CheckedQuery& q)
{
    QJsonArray rows;
    for (const auto& row : r.Rows)
        rows.append(rowJson(row));
    QJsonObject o;
    o.insert(QStringLiteral("rows"), rows);
    QJsonValue comparison(QJsonValue::Null);
    if (r.Comparison) {
        QJsonObject c = rowJson(*r.Comparison);
        // Overwrites the row's own TarifID column with the comparison's ID.
        c.insert(QStringLiteral("TarifID"), r.ComparisonTarifID);
        c.insert(QStringLiteral("TarifVorwahl"), r.ComparisonVorwahl);
        comparison = c;
    }
    o.insert(QStringLiteral("comparison"), comparison);

    // Echoes the values actually used, such as the filled-in hour and the derived day range,
    // rather than the raw input.
    QJsonObject used;
    used.insert(QStringLiteral("target"), q.query.Target);
    used.insert(QStringLiteral("duration"), q.query.DurationIndex);
    used.insert(QStringLiteral("hour"), q.query.Hour);
    used.insert(QStringLiteral("day"), q.query.DayRange);
    used.insert(QStringLiteral("today"), q.today.toString(Qt::ISODate));
    used.insert(QStringLiteral("areaCode"), q.query.CallerAreaCode);
    used.insert(QStringLiteral("exclude0190"), q.query.Exclude0190);
    o.insert(QStringLiteral("query"), used);
    o.insert(QStringLiteral("dataDate"),
             q.dataDate.isValid() ? QJsonValue(q.dataDate.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null));
    return o;
}
