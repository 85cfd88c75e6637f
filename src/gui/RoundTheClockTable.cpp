// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/RoundTheClockTable.h"

#include "banner/BannerSlots.h"
#include "core/ProgramDir.h"
#include "gui/TfrmMain.h"
#include "gui/TfrmReportPreview.h"
#include "report/ReportHost.h"
#include "settings/SettingsFile.h"

namespace {

// The report never sets the window's selectors, so handing the window back is its own search.
class MainWindowReportHost : public ReportHost
{
public:
    // The host holds only a reference to the window, which it uses during one report build.
    explicit MainWindowReportHost(TfrmMain& main) : m_main(main) {}
    TarifQuery currentQuery() const override { return m_main.query(); }
    // Handing the window back only means running its list again.
    void restoreAndSearch() override { m_main.ListTarifs(); }

private:
    TfrmMain& m_main;
};

} // namespace

void ShowRoundTheClockTable(TfrmMain& main, TfrmReport& report, TfrmReportPreview& preview,
                            const TfrmReport::Search& search)
{
    // The builder captures main, report and search by reference, so they must still exist when the
    // preview calls it.
    preview.ShowReport([&] {
        MainWindowReportHost host(main);
        TfrmReport::Inputs in;
        in.lastCheck = LastCheck();
        // Only the first banner slot goes into the report.
        in.bannerSlot0 = BannerSlots()[0];
        in.dataDir = DataDir();
        return report.Generate(search, host, in);
    });
}
