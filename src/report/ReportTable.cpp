// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ReportTable.h"

// IDs come from m_nextId, which clear() never resets. Each text is cut to its ReportFieldSize, so
// a 25-character provider keeps its first 20.
void ReportTable::append(tReportRec rec)
{
    rec.ID = m_nextId++;
    rec.Tarifname.truncate(ReportFieldSize::Tarifname);
    rec.Provider.truncate(ReportFieldSize::Provider);
    rec.FromTo.truncate(ReportFieldSize::FromTo);
    rec.CentMin.truncate(ReportFieldSize::CentMin);
    rec.Takt.truncate(ReportFieldSize::Takt);
    rec.CostTotal.truncate(ReportFieldSize::CostTotal);
    m_records.push_back(std::move(rec));
}

// Searches the five bands in turn and cuts the caption, leading blank included, to 30 characters.
// An unknown index gives an empty string.
QString CalcTimeScale(int timeIdx)
{
    for (const TimeBand& band : kTimeBands) {
        if (band.TimeIdx == timeIdx)
            return QString::fromUtf16(band.Caption).left(ReportFieldSize::CalcTimeScale);
    }
    return QString();
}
