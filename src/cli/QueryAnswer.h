#pragma once
#include "engine/TarifEngine.h"
#include "engine/TarifQuery.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

// One tariff question as it arrives as text, from the command line or from a URL.
// An empty text means the value was not given.
struct QueryInput
{
    QString target;
    QString duration;
    QString hour;
    QString day;
    QString today; // JJJJ-MM-TT
    QString areaCode;
    bool exclude0190 = false;
};

// The question with the values actually used.
struct CheckedQuery
{
    TarifQuery query;
    QDate today;
    bool dayGiven = false; // without it the day range follows today (weekend, holiday)
};

// Checks and converts the values; on a bad one returns false and sets error to one line
// naming the option and the values it allows.
bool CheckQueryInput(const QueryInput& in, CheckedQuery& out, QString& error);

// Answers a checked question from open tables. The day range of a question without one is
// taken from today, so the holidays of db.ini must have been read before.
TarifResult AnswerQuery(TarifEngine& engine, CheckedQuery& q);

// The answer as the JSON object scripts read (kalvento-cli query --json).
QJsonObject QueryAnswerJson(const TarifResult& r, const CheckedQuery& q);
