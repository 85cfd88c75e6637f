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

int runReport(const QStringList& args)
{
    CliArgs a(args, {QStringLiteral("--home"), QStringLiteral("--pdf"), QStringLiteral("--today")}, {});
    if (!a.ok())
        return UsageError(a.error());
    if (!a.noPositional())
        return UsageError(a.error());
    const QString pdf = a.value(QStringLiteral("--pdf"));
    if (pdf.isEmpty())
        return UsageError(QStringLiteral("--pdf DATEI fehlt"));
    const QDate today = a.today();
    if (!a.ok() || !a.applyHome())
        return UsageError(a.error());

    // As at the program's start: the settings give the 0190/0900 exclusion, the data date and
    // the banner of the footer.
    ProgramSession session;
    if (!session.usable())
        return 1;
    PlainSettingsHolder& holder = session.holder;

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
    WriteReportPdf(QFileInfo(pdf).absoluteFilePath(), report.Generate(session.engine, host, in));
    return 0;
}

} // namespace

void AddReportCommands(CliCommands& commands)
{
    commands.push_back(
        {QStringLiteral("report"), QStringLiteral("--pdf DATEI [--home VERZEICHNIS] [--today JJJJ-MM-TT]"),
         QStringLiteral("schreibt die RUND-UM-DIE-UHR TABELLE als PDF-Datei (eine Seite A4)"), runReport});
}
