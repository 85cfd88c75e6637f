// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <vector>

// One record of a report table: one ranked offer of one time band for one call target.
struct tReportRec
{
    int ID = 0;        // numbered in insertion order; never reused within a run
    int TimeIdx = 0;   // time band 1..5
    QString Tarifname; // the dial prefix
    QString Provider;
    QString FromTo;
    QString CentMin;
    QString Takt;
    QString CostTotal; // never filled
};

// Field sizes in characters; a longer text is cut. CentMin holds ten characters so that a
// price of 100 cents or more per minute (up to "-12345.67") keeps all its digits.
namespace ReportFieldSize {
constexpr int Tarifname = 15;
constexpr int Provider = 20;
constexpr int FromTo = 15;
constexpr int CentMin = 10;
constexpr int Takt = 8;
constexpr int CostTotal = 10;
constexpr int CalcTimeScale = 30;
} // namespace ReportFieldSize

// One of the three report tables ("Result0", "ResultF", "ResultM"), kept in memory for the
// whole run. Records are read back in the order they were appended.
class ReportTable
{
public:
    explicit ReportTable(QString name) : m_name(std::move(name)) {}

    const QString& name() const { return m_name; }
    const std::vector<tReportRec>& records() const { return m_records; }

    // Removes every record; IDs keep counting, as an auto-increment field does.
    void clear() { m_records.clear(); }
    // Appends a record, cutting its texts to the field sizes and giving it the next ID.
    void append(tReportRec rec);

private:
    QString m_name;
    std::vector<tReportRec> m_records;
    int m_nextId = 1;
};

// The five time bands of the report: the hour and day range that stand for each band.
struct TimeBand
{
    int TimeIdx;
    const char16_t* Caption; // with its leading blank
    int Hour;
    int DayRange; // item index of the day-range selector: 0 "Mo. - Fr.", 1 "Wochenende"
};

constexpr TimeBand kTimeBands[] = {
    {1, u" Werktags 8 - 12 Uhr", 10, 0},    {2, u" Werktags 12 - 18 Uhr", 14, 0},
    {3, u" Werktags 18 - 0 Uhr", 20, 0},    {4, u" Werktags 0 - 8 Uhr", 0, 0},
    {5, u" Wochenende & Feiertage", 12, 1},
};

// The caption of a record's time band (the calculated field of the Ortsnetz table); empty for
// any other TimeIdx.
QString CalcTimeScale(int timeIdx);
