// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/QueryAnswer.h"

#include "core/NumberModule.h"

#include "tariffdb/Schema.h"

#include "engine/WholeCall.h"
#include "tariffdb/DbIni.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <QTime>
#include <algorithm>
#include <string>

namespace {

// The answer is written as the indented JSON text QJsonDocument writes, byte for byte (keys in
// its order, four spaces per level, the same escapes), without building the document first:
// for a one-shot query that is most of the work after the search.
void appendString(std::string& out, const QString& s)
{
    // Writes s as a JSON string literal, turning UTF-16 code units into UTF-8 as it goes; the hex
    // table is lower-case, so every escape comes out with lower-case digits.
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // s.size() counts UTF-16 code units, not characters, so end lies just past the last unit and a
    // surrogate pair takes two steps of p.
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const char16_t* const end = p + s.size();
    while (p != end) {
        const char16_t u = *p++;
        // Printable ASCII other than the quote and the backslash goes out as itself; the quote,
        // the backslash and every control character below 0x20 get a backslash escape.
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                out.push_back(static_cast<char>(u));
                continue;
            }
            out += '\\';
            switch (u) {
            case u'"':
                out += '"';
                break;
            case u'\\':
                out += '\\';
                break;
            case 0x8:
                out += 'b';
                break;
            case 0xc:
                out += 'f';
                break;
            case 0xa:
                out += 'n';
                break;
            case 0xd:
                out += 'r';
                break;
            case 0x9:
                out += 't';
                break;
            default:
                out += "u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            }
        } else if (u < 0x800) {
            // Two UTF-8 bytes for U+0080..U+07FF: U+00E4 gives 0xc0 | 3 = 0xC3, then 0x80 | 0x24 =
            // 0xA4.
            out += static_cast<char>(0xc0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            // A high surrogate followed by a low one is one code point above U+FFFF, written as
            // four bytes, and p steps past the low half: U+1F600 gives F0 9F 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            // No UTF-8 for half a pair: an escape, as QJsonDocument writes it.
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(u >> shift) & 0xf];
        } else {
            // The rest of the BMP from U+0800 takes three bytes: U+20AC gives 0xE2, 0x82, 0xAC.
            out += static_cast<char>(0xe0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (u & 0x3f));
        }
    }
    out += '"';
}

// One object's members, given in key order; values are written by the callback.
class ObjectWriter
{
public:
    // Writes "{" with no indent of its own, so the caller has already placed it after a key or on
    // an indented line; key(), string() and raw() must then come in key order, and end() must be
    // called once to close the object.
    ObjectWriter(std::string& out, int level) : m_out(out), m_level(level) { m_out += "{\n"; }
    void key(const char* name)
    {
        // The comma before every member but the first also ends the line of the previous member.
        if (m_members++ > 0)
            m_out += ",\n";
        m_out.append(static_cast<std::size_t>(4 * (m_level + 1)), ' ');
        m_out += '"';
        m_out += name;
        m_out += "\": ";
    }
    void string(const char* name, const QString& value)
    {
        key(name);
        appendString(m_out, value);
    }
    // The value goes in unescaped, so it must already be JSON: a number, true, false, null, or
    // nothing when a nested writer follows the key.
    void raw(const char* name, const std::string& value)
    {
        key(name);
        m_out += value;
    }
    void end()
    {
        // With no members the object is "{", a newline, the indent and "}".
        if (m_members > 0)
            m_out += '\n';
        m_out.append(static_cast<std::size_t>(4 * m_level), ' ');
        m_out += '}';
    }

private:
    std::string& m_out;
    int m_level;
    int m_members = 0;
};

// A result row's members in key order; the comparison row adds its tariff's own prefix, and
// its TarifID is the comparison tariff's.
// wholeCall: the question gave a start, so the row carries its whole-call price (or null).
void appendRow(std::string& out, int level, const TarifRow& row, bool wholeCall,
               const QString* tarifId = nullptr, const QString* tarifVorwahl = nullptr,
               const QString* dial = nullptr)
{
    // The keys follow the byte order of their names, which is why Remark sits between Marks and
    // SortKey.
    ObjectWriter o(out, level);
    o.string("Anbieter", row.Anbieter);
    o.string("Cent", row.Cent);
    o.string("Einwahl", row.Einwahl);
    o.string("Euro", row.Euro);
    o.string("Marks", row.Marks);
    // A missing remark still gets its key, with the value null.
    if (row.Remark)
        o.string("Remark", *row.Remark);
    else
        o.raw("Remark", "null");
    o.string("SortKey", row.SortKey);
    o.string("Takt", row.Takt);
    // For the comparison row the TarifID comes from the comparison tariff instead of the row.
    o.string("TarifID", tarifId ? *tarifId : row.TarifID);
    if (tarifVorwahl)
        o.string("TarifVorwahl", *tarifVorwahl);
    o.string("VonBis", row.VonBis);
    o.string("Vorwahl", row.Vorwahl);
    // The WholeCallCent key appears only when the question gave a start; a row that has no
    // whole-call price then shows null.
    if (wholeCall) {
        if (row.WholeCallCent)
            o.string("WholeCallCent", *row.WholeCallCent);
        else
            o.raw("WholeCallCent", "null");
    }
    // Lower-case keys sort after the capitalised ones.
    if (dial)
        o.string("dial", *dial);
    o.end();
}

// One selector value: its range 0..max, -1 for "no selection", or not given (the fallback).
bool selectorValue(const QString& option, const std::optional<QString>& text, int max, const QString& meaning,
                   int fallback, int& value, QString& error)
{
    // When the option is absent the fallback is taken as it is, without the range check.
    if (!text) {
        value = fallback;
        return true;
    }
    bool ok = false;
    // toInt fails on anything that is not a whole number; -1 passes as "no selection", and "--hour
    // 24" fails because max is 23.
    value = text->toInt(&ok);
    if (ok && value >= -1 && value <= max)
        return true;
    // The error quotes the text trimmed, while toInt read it untrimmed.
    error = QStringLiteral("%1 erwartet %2 oder -1 (keine Auswahl), nicht \"%3\"")
                .arg(option, meaning, text->trimmed());
    return false;
}

// The start, the exact length and the whole-call ranking.
bool checkCall(const QueryInput& in, CheckedQuery& out, QString& error)
{
    TarifQuery& q = out.query;
    // --seconds excludes --duration; an exact length from 1 to kMaxCallSeconds is accepted.
    if (in.seconds) {
        if (in.duration) {
            error = QStringLiteral("--seconds und --duration schließen sich aus");
            return false;
        }
        bool ok = false;
        q.Seconds = in.seconds->toInt(&ok);
        if (!ok || q.Seconds < 1 || q.Seconds > kMaxCallSeconds) {
            error =
                QStringLiteral("--seconds erwartet eine Gesprächsdauer von 1 bis %1 Sekunden, nicht \"%2\"")
                    .arg(kMaxCallSeconds)
                    .arg(in.seconds->trimmed());
            return false;
        }
    }
    if (in.at) {
        if (in.hour) {
            error = QStringLiteral("--at und --hour schließen sich aus: --at setzt die Stunde");
            return false;
        }
        // Built once per process: both hours and minutes need two digits, so "7:30" is refused,
        // and seconds may be left off.
        static const QRegularExpression time(
            QStringLiteral("^([01][0-9]|2[0-3]):([0-5][0-9])(?::([0-5][0-9]))?$"));
        const QRegularExpressionMatch m = time.match(*in.at);
        if (!m.hasMatch()) {
            error =
                QStringLiteral("--at erwartet eine Uhrzeit HH:MM oder HH:MM:SS, nicht \"%1\"").arg(*in.at);
            return false;
        }
        q.Hour = m.captured(1).toInt();
        // Missing seconds capture as an empty text, which toInt makes 0: "14:05:30" gives Hour 14
        // and StartSecond 14*3600 + 5*60 + 30 = 50730.
        q.StartSecond = q.Hour * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
    }
    // A whole-call ranking needs the start, and its days come from the calendar, so --day is
    // refused next to it.
    if (in.wholeCall) {
        if (!in.at) {
            error = QStringLiteral("--whole-call braucht --at, den Beginn des Gesprächs");
            return false;
        }
        if (in.day) {
            error = QStringLiteral("--whole-call und --day schließen sich aus: die Tage folgen dem Kalender");
            return false;
        }
        q.RankByWholeCall = true;
    }
    return true;
}

} // namespace

bool CheckQueryInput(const QueryInput& in, CheckedQuery& out, QString& error)
{
    // out is reset first, so nothing from an earlier query survives; on an error out may be left
    // partly filled.
    out = CheckedQuery();
    if (!in.today) {
        out.today = QDate::currentDate();
    } else {
        // The length check keeps exactly the ten characters of JJJJ-MM-TT.
        out.today = QDate::fromString(*in.today, Qt::ISODate);
        // fromString also takes a date followed by a time; the option wants exactly a date.
        if (!out.today.isValid() || in.today->size() != 10) {
            error = QStringLiteral("--today erwartet ein Datum JJJJ-MM-TT, nicht \"%1\"").arg(*in.today);
            return false;
        }
    }
    TarifQuery& q = out.query;
    // Checked in order target, duration, hour, day, stopping at the first error; absent values
    // default to Ortsnetz, preset 3, the current hour and Mo.-Fr.
    if (!selectorValue(QStringLiteral("--target"), in.target, 2,
                       QStringLiteral("0 (Ortsnetz), 1 (Ferngespräch), 2 (Mobilfunk)"), 0, q.Target, error) ||
        !selectorValue(QStringLiteral("--duration"), in.duration, 5,
                       QStringLiteral("0 (ca. 1 Minute) bis 5 (ca. 1 Stunde)"), 3, q.DurationIndex, error) ||
        !selectorValue(QStringLiteral("--hour"), in.hour, 23, QStringLiteral("eine Stunde von 0 bis 23"),
                       QTime::currentTime().hour(), q.Hour, error) ||
        !selectorValue(QStringLiteral("--day"), in.day, 2,
                       QStringLiteral("0 (Mo. - Fr.), 1 (Wochenende), 2 (Feiertag)"), 0, q.DayRange, error))
        return false;
    // --destination sets the target to abroad itself, so it cannot go together with --target or
    // --number.
    if (in.destination && (in.target || in.number)) {
        error = QStringLiteral("--destination schließt --target und --number aus");
        return false;
    }
    if (in.destination) {
        if (!IsZiel(*in.destination)) {
            error = QStringLiteral(
                        "--destination erwartet ein Ziel aus 1 bis %1 Ziffern wie 90 oder 905, nicht \"%2\"")
                        .arg(kZielMaxDigits)
                        .arg(*in.destination);
            return false;
        }
        q.Target = kTargetAbroad;
        q.Destination = *in.destination;
    }
    if (in.number && in.target) {
        error =
            QStringLiteral("--target und --number schließen einander aus: das Ziel folgt aus der Rufnummer");
        return false;
    }
    // A given area code wins over the stored one; an empty stored code passes, but an empty given
    // one is refused below.
    const QString areaCode = in.areaCode.value_or(in.storedAreaCode);
    const bool digits =
        std::all_of(areaCode.begin(), areaCode.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Given, it names an area: an empty text is as wrong as letters.
    if (!digits || areaCode.size() > kMaxAreaCodeDigits || (in.areaCode && areaCode.isEmpty())) {
        error = QStringLiteral("--area-code erwartet eine Ortsvorwahl aus höchstens %1 Ziffern, nicht \"%2\"")
                    .arg(kMaxAreaCodeDigits)
                    .arg(areaCode);
        return false;
    }
    // --include-0190 is accepted only together with dial and without --exclude-0190.
    if (in.include0190 && (!in.dial || in.exclude0190)) {
        error = in.dial ? QStringLiteral("--include-0190 und --exclude-0190 schließen einander aus")
                        : QStringLiteral("--include-0190 gilt nur für die zu wählenden Ziffern (dial)");
        return false;
    }
    out.dayGiven = in.day.has_value();
    // For dial the 0190 and 0900 prefixes are left out unless --include-0190 asks for them.
    q.Exclude0190 = in.exclude0190 || (in.dial && !in.include0190);
    q.CallerAreaCode = areaCode;
    // When the reading yields neither a number nor a refusal, a refusal text is supplied, so a
    // caller always has one of the two.
    if (in.number) {
        const CallNumberReading reading = ReadNumber(*in.number, areaCode, in.numberPlace);
        out.number = reading.Number;
        out.numberRefusal = reading.Refusal;
        if (!reading.Number && reading.Refusal.isEmpty())
            out.numberRefusal = QStringLiteral("Keine Rufnummer angegeben");
        // The target follows from the number; a number abroad also supplies the destination.
        if (out.number) {
            q.Target = out.number->Target;
            if (q.Target == kTargetAbroad)
                q.Destination = out.number->International;
        }
    }
    // Runs after the selectors, so a time from --at overwrites the hour taken from --hour or from
    // the clock.
    return checkCall(in, out, error);
}

QString StartText(int startSecond)
{
    // Seconds since midnight as HH:mm:ss: 50730 gives "14:05:30".
    return QTime::fromMSecsSinceStartOfDay(startSecond * 1000).toString(QStringLiteral("HH:mm:ss"));
}

void CompleteQuery(CheckedQuery& q)
{
    // Without --day the day class comes from the calendar; a whole-call query always lands here,
    // since it refuses --day.
    if (!q.dayGiven)
        q.query.DayRange = DayRangeOf(q.today);
    q.dataDate = LocalDataDate();
}

TarifResult AnswerQuery(PreparedTarifs& prepared, CheckedQuery& q)
{
    // The query is completed first, so the search sees the calendar's day class; abroad with no
    // known destination returns an empty result.
    CompleteQuery(q);
    if (q.query.Target == kTargetAbroad && !TakeDestination(q, prepared.findDestination(q.query.Destination)))
        return {};
    return prepared.search(q.query, q.today);
}

bool TakeDestination(CheckedQuery& q, std::optional<Destination> found)
{
    // When no Ziel matches but a number was read, the answer still names the number's country,
    // with an empty Ziel and 0 offers; false is returned either way.
    q.destination = std::move(found);
    if (q.destination)
        return true;
    if (q.number)
        q.destination = Destination{QString(), q.number->Country, 0};
    return false;
}

QString NoOffersAbroad(const QString& name)
{
    return QStringLiteral("Für %1 sind keine Tarife bekannt").arg(name);
}

QString UnknownDestination(const CheckedQuery& q)
{
    return QStringLiteral("Die Tarif-Daten kennen kein Ziel, mit dem %1 beginnt.").arg(q.query.Destination);
}

std::string QueryAnswerJson(const TarifResult& r, const CheckedQuery& q)
{
    // Whole-call keys appear whenever a start was given, whether or not the ranking uses it.
    const bool wholeCall = q.query.StartSecond >= 0;
    std::string out;
    // Only a capacity guess of about 400 bytes per row; out grows past it when needed.
    out.reserve(512 + r.Rows.size() * 400);
    // The top-level keys comparison, dataDate, query and rows are written in sorted order.
    ObjectWriter o(out, 0);
    const auto dialOf = [&q](const QString& prefix) {
        return q.number ? std::optional<QString>(CallDialDigits(prefix, *q.number)) : std::nullopt;
    };
    o.key("comparison");
    if (r.Comparison) {
        // Dial digits appear only when a number was read.
        const std::optional<QString> dial = dialOf(r.ComparisonVorwahl);
        appendRow(out, 1, *r.Comparison, wholeCall, &r.ComparisonTarifID, &r.ComparisonVorwahl,
                  dial ? &*dial : nullptr);
    } else {
        out += "null";
    }
    if (q.dataDate.isValid())
        o.string("dataDate", q.dataDate.toString(Qt::ISODate));
    else
        o.raw("dataDate", "null");

    o.key("query");
    // The nested writer follows the key directly and must be closed before the rows key is
    // written.
    ObjectWriter used(out, 1);
    // The keys of the start and the length only when they were asked for: without them the
    // answer is the one it always was.
    used.string("areaCode", q.query.CallerAreaCode);
    if (wholeCall)
        used.string("at", StartText(q.query.StartSecond));
    used.raw("day", std::to_string(q.query.DayRange));
    if (q.destination) {
        used.key("destination");
        ObjectWriter destination(out, 2);
        destination.string("name", q.destination->Name);
        // A number whose digits begin no destination of the data set: its country, without a Ziel.
        if (q.destination->Ziel.isEmpty())
            destination.raw("ziel", "null");
        else
            destination.string("ziel", q.destination->Ziel);
        destination.end();
    }
    // With an exact length the preset is shown as null.
    used.raw("duration", q.query.Seconds > 0 ? "null" : std::to_string(q.query.DurationIndex));
    used.raw("exclude0190", q.query.Exclude0190 ? "true" : "false");
    used.raw("hour", std::to_string(q.query.Hour));
    if (q.number)
        used.string("number", q.number->Digits);
    if (q.query.Seconds > 0)
        used.raw("seconds", std::to_string(q.query.Seconds));
    used.raw("target", std::to_string(q.query.Target));
    used.string("today", q.today.toString(Qt::ISODate));
    if (wholeCall)
        used.raw("wholeCall", q.query.RankByWholeCall ? "true" : "false");
    used.end();

    o.key("rows");
    out += "[\n";
    for (std::size_t i = 0; i < r.Rows.size(); ++i) {
        if (i > 0)
            out += ",\n";
        // Each row object's brace is written without indent, so the eight spaces of level 2 go in
        // here; the closing bracket below takes level 1's four.
        out.append(8, ' ');
        const std::optional<QString> dial = dialOf(r.Rows[i].Vorwahl);
        appendRow(out, 2, r.Rows[i], wholeCall, nullptr, nullptr, dial ? &*dial : nullptr);
    }
    if (!r.Rows.empty())
        out += '\n';
    out += "    ]";
    o.end();
    // The text ends with a newline after the closing brace.
    out += '\n';
    return out;
}

QString NothingToDial(const CheckedQuery& q)
{
    // Abroad with a known destination the message names it; otherwise it names the number's
    // digits, empty when no number was read.
    if (q.query.Target == kTargetAbroad && q.destination)
        return NoOffersAbroad(q.destination->Name);
    return QStringLiteral("Für %1 gibt es zu dieser Zeit keinen Tarif.")
        .arg(q.number ? q.number->Digits : QString());
}

QString CheapestDial(const TarifResult& r, const CheckedQuery& q)
{
    // Empty when no number was read or nothing was found; otherwise the first row of the ranking
    // gives the prefix dialled before the number.
    if (!q.number || r.Rows.empty())
        return {};
    return CallDialDigits(r.Rows.front().Vorwahl, *q.number);
}

QByteArray DestinationsJson(const std::vector<Destination>& list)
{
    // Built by QJsonDocument rather than the hand writer; QJsonObject keeps its keys sorted, so
    // each item reads name, offers, ziel.
    QJsonArray array;
    for (const Destination& d : list)
        array.append(QJsonObject{{QStringLiteral("ziel"), d.Ziel},
                                 {QStringLiteral("name"), d.Name},
                                 {QStringLiteral("offers"), d.Offers}});
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
