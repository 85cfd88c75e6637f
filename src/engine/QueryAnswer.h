// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/CallNumber.h"
#include "engine/PreparedTarifs.h"
#include "engine/TarifEngine.h"
#include "engine/TarifQuery.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <vector>

// One tariff question as it arrives as text, from the command line or from a URL.
// A value not given is empty; a value given, even as an empty text, is checked.
struct QueryInput
{
    std::optional<QString> target;
    std::optional<QString> duration;
    std::optional<QString> hour;
    std::optional<QString> day;
    std::optional<QString> today; // JJJJ-MM-TT
    std::optional<QString> areaCode;
    bool exclude0190 = false;
    std::optional<QString> at;      // the call's start, HH:MM or HH:MM:SS
    std::optional<QString> seconds; // its length, 1 to 86,400, instead of the duration preset
    bool wholeCall = false;         // rank by the whole-call price (needs at, excludes day)
    // A telephone number the target is taken from; not together with target.
    std::optional<QString> number;
    // Look up the number's place (for a person reading the answer; a script needs none).
    bool numberPlace = false;
    // A question for the digits to dial (dial, /dial): they never go through a 0190/0900 row,
    // a premium-rate dial-in number, unless include0190 asks for it.
    bool dial = false;
    bool include0190 = false;
    // A destination abroad by its Ziel (1 to 15 digits); not together with target or number.
    std::optional<QString> destination;
    // The own area code of the settings, used when areaCode is not given (empty: none).
    QString storedAreaCode;
};

// The longest area code a caller can have: the leading 0 and at most five digits.
constexpr int kMaxAreaCodeDigits = 6;

// The question with the values actually used.
struct CheckedQuery
{
    TarifQuery query;
    QDate today;
    bool dayGiven = false; // without it the day range follows today (weekend, holiday)
    // DataDate of the db.ini the answer was read with; set by AnswerQuery.
    QDateTime dataDate;
    // The number asked about, read with the caller's area code; its target is query.Target.
    std::optional<CallNumber> number;
    // Why the number asked about cannot be dialled through a prefix (one German line): the
    // question is well formed, but there is nothing to search.
    QString numberRefusal;
    // Abroad: the destination found in the data set by AnswerQuery, the longest Ziel that begins
    // the digits asked. Where the data set knows none the answer is empty, and this is none for a
    // question by Ziel, and the number's country (with an empty Ziel) for one by number.
    std::optional<Destination> destination;
};

// Checks and converts the values; on a bad one returns false and sets error to one line
// naming the option (as --target etc.) and the values it allows. Target, duration, hour and
// day take their range or -1 ("no selection", as the window's empty selectors); the area code
// is digits only, at most kMaxAreaCodeDigits of them. The start sets the hour (so the hour is
// not given with it), the seconds replace the duration, and the whole-call ranking needs the
// start and takes the kinds of day from the calendar (so no day with it). A number is read with
// the area code used and gives the target; one that cannot be dialled sets numberRefusal and still
// returns true.
bool CheckQueryInput(const QueryInput& in, CheckedQuery& out, QString& error);

// A start second of the day as the answers write it, HH:MM:SS.
QString StartText(int startSecond);

// Completes a checked question for answering: the day range of a question without one is
// taken from today, so the holidays of db.ini must have been read before; its data date is
// recorded in q.dataDate.
void CompleteQuery(CheckedQuery& q);

// Answers a checked question from a prepared data set, or from open tables (inline, so that
// a program without the tables links no database).
TarifResult AnswerQuery(PreparedTarifs& prepared, CheckedQuery& q);
// Sets q.destination for a question abroad from what the data set found for its digits; false
// when there is nothing to search: no destination begins the digits (for a number, q.destination
// then names its country, with no offers).
bool TakeDestination(CheckedQuery& q, std::optional<Destination> found);
inline TarifResult AnswerQuery(TarifEngine& engine, CheckedQuery& q)
{
    CompleteQuery(q);
    if (q.query.Target == kTargetAbroad && !TakeDestination(q, engine.FindDestination(q.query.Destination)))
        return {};
    return engine.ListTarifs(q.query, q.today);
}

// The line for a question abroad by a Ziel (--destination) that begins no destination of the data
// set; such a question has no q.destination after AnswerQuery.
QString UnknownDestination(const CheckedQuery& q);
// The line for a destination abroad without an offer: "Für Türkei sind keine Tarife bekannt".
QString NoOffersAbroad(const QString& name);
// The name a question abroad is shown under: its destination's, else (a number whose digits begin
// no destination) its country's; empty for a question at home.
QString DestinationName(const CheckedQuery& q);

// The answer as the indented JSON text scripts read (kalvento-cli query --json, serve):
// "rows", "comparison", "query" (the values used) and "dataDate", exactly as QJsonDocument
// would write it; for a question with a number also "query.number" and each row's "dial", for one
// abroad "query.destination".
// docs/query-json.md describes it.
std::string QueryAnswerJson(const TarifResult& r, const CheckedQuery& q);

// The digits to dial for the cheapest row of an answer to a question with a number; empty when
// nothing is listed.
QString CheapestDial(const TarifResult& r, const CheckedQuery& q);
// The reason when CheapestDial is empty.
QString NothingToDial(const CheckedQuery& q);

// The destinations abroad as scripts read them (kalvento-cli destinations --json, serve's
// /destinations): an indented array of {"ziel", "name", "offers"}.
QByteArray DestinationsJson(const std::vector<Destination>& list);
