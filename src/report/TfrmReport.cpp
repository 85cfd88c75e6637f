// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/TfrmReport.h"

#include "engine/TarifEngine.h"
#include "report/ReportHost.h"

#include <QFileInfo>
#include <QImageReader>

// The tables are listed in call-target order, because collect() picks the table by q.Target.
TfrmReport::TfrmReport()
    : m_tables{ReportTable(QStringLiteral("Result0")), ReportTable(QStringLiteral("ResultF")),
               ReportTable(QStringLiteral("ResultM"))}
{
}

TfrmReport::Search TfrmReport::EngineSearch(TarifEngine& engine)
{
    // The lambda holds the engine by reference, so the engine must outlive the returned Search.
    return [&engine](const TarifQuery& query, const QDate& today) { return engine.ListTarifs(query, today); };
}

void TfrmReport::collect(const Search& search, const TarifQuery& hostQuery, const QDate& today)
{
    // Emptying first leaves exactly 15 records per table after each pass.
    for (ReportTable& t : m_tables)
        t.clear();
    // Bands are the outer loop, so each table is filled band by band, three records each. The k-th
    // records of the three tables then form row k of the page.
    for (const TimeBand& band : kTimeBands) {
        for (int target = 0; target < 3; ++target) {
            TarifQuery q;
            q.Target = target;
            // Duration, hour and day range are fixed per band. Only the 0190 exclusion and the
            // caller's area code come from the host.
            q.DurationIndex = kDurationIndex;
            q.Hour = band.Hour;
            q.DayRange = band.DayRange;
            q.Exclude0190 = hostQuery.Exclude0190;
            q.CallerAreaCode = hostQuery.CallerAreaCode;
            const TarifResult result = search ? search(q, today) : TarifResult{};
            for (int r = 0; r < kRowsPerBand; ++r) {
                tReportRec rec;
                rec.TimeIdx = band.TimeIdx;
                // Where the search found fewer than three rows, the remaining records keep only
                // their TimeIdx and print as empty rows.
                if (r < static_cast<int>(result.Rows.size())) {
                    const TarifRow& row = result.Rows[r];
                    rec.Tarifname = row.Vorwahl;
                    rec.Provider = row.Anbieter;
                    rec.FromTo = row.VonBis;
                    rec.CentMin = row.Cent;
                    rec.Takt = row.Takt;
                }
                m_tables[target].append(std::move(rec));
            }
        }
    }
}

void TfrmReport::CollectReportData(const Search& search, ReportHost& host, const QDate& today)
{
    // The host gets its selectors back and runs its own search whether or not a search of
    // the report failed; the failure is then left to the caller.
    try {
        collect(search, host.currentQuery(), today);
    } catch (...) {
        // The rethrow passes on the original exception after the host is restored.
        host.restoreAndSearch();
        throw;
    }
    host.restoreAndSearch();
}

bool TfrmReport::FooterShowsBanner(const tBannerRec& slot0)
{
    return slot0.Active && !slot0.BannerURL.isEmpty();
}

void TfrmReport::PrepareFooterBanner(const tBannerRec& slot0, const QString& dataDir)
{
    // Clearing first means a failed load leaves no picture, not the previous generation's one.
    m_footerImage = QImage();
    // The file name is checked before it is joined to dataDir.
    if (!FooterShowsBanner(slot0) || !IsSafeBannerFilename(slot0.Filename))
        return;
    const QString path = dataDir + u'/' + slot0.Filename;
    if (!QFileInfo(path).isFile())
        return;
    // The format is told by the content, not the name: a banner file keeps the name the
    // update information gave it.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (!image.isNull())
        m_footerImage = std::move(image);
}

ReportPage TfrmReport::Generate(const Search& search, ReportHost& host, const Inputs& in)
{
    CollectReportData(search, host, in.today);
    PrepareFooterBanner(in.bannerSlot0, in.dataDir);

    // The records are copied into the page, so a later collection leaves an already generated page
    // unchanged.
    ReportPage page;
    for (int t = 0; t < 3; ++t)
        page.Columns[t] = m_tables[t].records();
    page.DurationText = DurationPresetText(kDurationIndex);
    page.PrintedAt = in.now;
    page.LastCheck = in.lastCheck;
    page.BannerImage = m_footerImage;
    // The text depends only on the slot, while the picture also needs a loaded file, so the hint
    // can print without a picture.
    if (FooterShowsBanner(in.bannerSlot0))
        page.BannerText = in.bannerSlot0.Hint;
    return page;
}
