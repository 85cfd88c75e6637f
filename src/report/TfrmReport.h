// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "banner/BannerSlots.h"
#include "engine/TarifQuery.h"
#include "engine/TarifRow.h"
#include "report/ReportPage.h"
#include "report/ReportTable.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <functional>

class ReportHost;
class TarifEngine;

// The report form of the round-the-clock table: owns the three report tables for the whole
// run, collects them anew for every generation and turns them into the printed page. It has
// no window of its own; the preview window shows and prints what it generates.
class TfrmReport
{
public:
    // The cheapest offers are always collected for this duration preset ("ca. 15 Minuten").
    static constexpr int kDurationIndex = 3;
    static constexpr int kRowsPerBand = 3;
    static QString JobTitle() { return QStringLiteral("Kalvento Tarif-Vergleich"); }

    // One tariff search (listing and ranking): the engine's on the open tables. An empty one
    // (no usable tariff database) finds nothing, and the page shows empty rows.
    using Search = std::function<TarifResult(const TarifQuery& query, const QDate& today)>;
    static Search EngineSearch(TarifEngine& engine);

    // What a generation reads from the rest of the program.
    struct Inputs
    {
        QDate today = QDate::currentDate();           // for the tariffs' validity dates
        QDateTime now = QDateTime::currentDateTime(); // the print date
        QDateTime lastCheck;                          // the data date on the page
        tBannerRec bannerSlot0;                       // printed in the footer
        QString dataDir;                              // where the banner image lies
    };

    TfrmReport(); // CreateReportTables

    const ReportTable& TblReportO() const { return m_tables[0]; }
    const ReportTable& TblReportF() const { return m_tables[1]; }
    const ReportTable& TblReportM() const { return m_tables[2]; }
    // Table of call target 0 "Ortsnetz", 1 "Ferngespräch", 2 "Mobilfunk".
    const ReportTable& table(int target) const { return m_tables[target]; }

    // Empties the tables and fills each with 15 records: bands 1 to 5, three ranked offers per
    // band, empty texts where a search found fewer. The host's restoreAndSearch runs at the end
    // in every case; an error of a search propagates after it.
    void CollectReportData(const Search& search, ReportHost& host, const QDate& today = QDate::currentDate());
    void CollectReportData(TarifEngine& engine, ReportHost& host, const QDate& today = QDate::currentDate())
    {
        CollectReportData(EngineSearch(engine), host, today);
    }

    // Whether the footer shows banner slot 0 (its hint, and its picture when that loads): the
    // slot must be active and describe a banner. A slot filled from a missing section is
    // active but has no address; its made-up hint is not printed.
    static bool FooterShowsBanner(const tBannerRec& slot0);

    // The footer picture: slot 0's image when the slot is active and its file in dataDir loads;
    // else none. Never fails.
    void PrepareFooterBanner(const tBannerRec& slot0, const QString& dataDir);
    const QImage& footerImage() const { return m_footerImage; }

    // Collects the data, prepares the footer and returns the page to paint.
    ReportPage Generate(const Search& search, ReportHost& host, const Inputs& in);
    ReportPage Generate(TarifEngine& engine, ReportHost& host, const Inputs& in)
    {
        return Generate(EngineSearch(engine), host, in);
    }

private:
    void collect(const Search& search, const TarifQuery& hostQuery, const QDate& today);

    ReportTable m_tables[3];
    QImage m_footerImage;
};
