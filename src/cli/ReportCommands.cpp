// SPDX-License-Identifier: GPL-3.0-or-later
#include "banner/BannerSlots.h"
#include "cli/CliCommand.h"
#include "cli/ProgramSession.h"
#include "core/ProgramDir.h"
#include "engine/TarifEngine.h"
#include "report/ReportHost.h"
#include "report/ReportPrinting.h"
#include "report/TfrmReport.h"
#include "settings/PlainSettingsHolder.h"
#include "settings/SettingsFile.h"
#include "tariffdb/TariffDatabase.h"

#include <QFileInfo>

namespace {

int runReport(const QCommandLineParser& a)
{
    const QString pdf = a.value(QStringLiteral("pdf"));
    // An empty --pdf value is refused the same way as a missing option, so no PDF is written
    // without a path.
    if (pdf.isEmpty())
        return UsageError(QStringLiteral("report: --pdf <DATEI> fehlt"));
    const QDate today = TodayFrom(a);
    if (!today.isValid())
        return UsageError(QStringLiteral("--today erwartet ein Datum JJJJ-MM-TT, nicht \"%1\"")
                              .arg(a.value(QStringLiteral("today"))));
    // The option checks above run first, so a bad --pdf or --today gives a usage error before
    // anything else. A failure here ends with exit code 2, and a session that is not usable ends
    // with 1.
    if (!ApplyHome(a))
        return 2;

    // As at the program's start: the settings give the 0190/0900 exclusion, the data date and
    // the banner of the footer.
    ProgramSession session;
    if (!session.usable())
        return 1;
    PlainSettingsHolder& holder = session.holder;

    // Only the target, the duration index and the 0190 exclusion come from the settings; every
    // other query field keeps its default.
    TarifQuery query;
    query.Target = holder.TarifTarget;
    query.DurationIndex = holder.TarifDauer;
    query.Exclude0190 = holder.Ignore0190;
    PlainReportHost host(query);

    TfrmReport report;
    TfrmReport::Inputs in;
    in.today = today;
    in.lastCheck = LastCheck();
    in.bannerSlot0 = BannerSlots()[0];
    in.dataDir = DataDir();
    // The path is made absolute against the current directory before writing. The report is
    // generated and handed straight to WriteReportPdf, and the command returns 0 without looking
    // at a result from either call.
    WriteReportPdf(QFileInfo(pdf).absoluteFilePath(), report.Generate(session.engine, host, in));
    return 0;
}

} // namespace

// Registers "report". Its options are --pdf plus the shared home and today options, which
// runReport reads by the same names.
void AddReportCommands(CliCommands& commands)
{
    CliCommand c = NamedCliCommand("report");
    c.description = QStringLiteral("Schreibt die RUND-UM-DIE-UHR TABELLE als PDF-Datei (eine Seite A4), mit "
                                   "Ziel, Dauer und 0190-Wahl aus den Einstellungen.");
    c.options = {QCommandLineOption(QStringLiteral("pdf"), QStringLiteral("Die zu schreibende PDF-Datei."),
                                    QStringLiteral("<DATEI>")),
                 HomeOption(), TodayOption()};
    c.run = runReport;
    commands.push_back(c);
}
