// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QString>

class QPrinter;
struct ReportPage;

// Paper A4 portrait with the report's margins, painting from the paper's corner, and the job
// title; the printer choice and the number of copies stay as they are.
void SetupReportPrinter(QPrinter& printer);

// Prints the page on the printer (paper or PDF). Raises KalventoError when the printer
// cannot be started.
void PrintReport(QPrinter& printer, const ReportPage& page);

// Writes the page as a one-page PDF file.
void WriteReportPdf(const QString& path, const ReportPage& page);

// The page as a picture at the given resolution (pixels per millimetre), for the preview.
QImage RenderReportPage(const ReportPage& page, double pixelsPerMm);
