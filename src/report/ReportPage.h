// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "report/ReportTable.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <array>
#include <vector>

class QPainter;

// Everything one printed page of the round-the-clock table shows, fixed when the report is
// generated, so the preview and a later print show the same page.
struct ReportPage
{
    // Records of the Ortsnetz, Fern and Mobil tables; the k-th records form the k-th row.
    std::array<std::vector<tReportRec>, 3> Columns;
    QString DurationText; // the preset the data was collected for, "ca. 15 Minuten"
    QDateTime PrintedAt;
    QDateTime LastCheck;
    QImage BannerImage; // null: no footer picture
    QString BannerText; // empty unless banner slot 0 is active
};

// The A4 page in portrait, in millimetres.
namespace ReportPaper {
constexpr double Width = 210.0;
constexpr double Height = 297.0;
constexpr double MarginLeft = 10.0;
constexpr double MarginTop = 10.0;
constexpr double MarginRight = 10.0;
constexpr double MarginBottom = 15.0;
} // namespace ReportPaper

// The duration preset's text as the duration selector shows it ("ca. 15 Minuten").
QString DurationPresetText(int durationIndex);

// The page's texts in reading order, one line per row of the table ("ORTSNETZ: 01010 Sparwahl,
// 1,49 Cent, 60/1, 0-24 | FERN: ..."): what a screen reader reads instead of the picture.
QString ReportPageText(const ReportPage& page);

// Paints the page. The painter's origin must be the paper's top left corner and its device's
// logical resolution the real one: positions are converted from millimetres with it, and
// fonts given in points follow it by themselves, so the painter must not be scaled.
void PaintReportPage(QPainter& painter, const ReportPage& page);
