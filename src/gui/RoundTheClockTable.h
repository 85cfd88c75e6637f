// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "report/TfrmReport.h"

class TfrmMain;
class TfrmReportPreview;

// What the main window's "RUND-UM-DIE-UHR TABELLE" does: shows the preview, then builds the
// table for the window's 0190/0900 setting with the given search and shows it there. The
// window runs its own search once afterwards, also when a search of the table failed.
void ShowRoundTheClockTable(TfrmMain& main, TfrmReport& report, TfrmReportPreview& preview,
                            const TfrmReport::Search& search);
