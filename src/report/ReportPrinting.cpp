// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ReportPrinting.h"

#include "core/Errors.h"
#include "report/ReportPage.h"
#include "report/TfrmReport.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <cmath>

// Gives every job the same A4 portrait layout from the ReportPaper constants (10 mm left, top and
// right, 15 mm bottom). Full-page mode puts the painter's origin at the paper's corner, which
// PaintReportPage expects. It changes neither the printer's name nor its copy count.
void SetupReportPrinter(QPrinter& printer)
{
    printer.setDocName(TfrmReport::JobTitle());
    printer.setCreator(TfrmReport::JobTitle());
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(ReportPaper::MarginLeft, ReportPaper::MarginTop,
                                                ReportPaper::MarginRight, ReportPaper::MarginBottom),
                                      QPageLayout::Millimeter));
    // The page is laid out from the paper's corner; the margins above are part of the layout.
    printer.setFullPage(true);
}

void PrintReport(QPrinter& printer, const ReportPage& page)
{
    // Sets the layout first, so a printer chosen in a dialog and the PDF path both paint the same
    // page.
    SetupReportPrinter(printer);
    QPainter painter;
    // A non-empty output file name means the job writes a file, so the error names that file;
    // otherwise it names the printer.
    if (!painter.begin(&printer)) {
        throw KalventoError(
            printer.outputFileName().isEmpty()
                ? QStringLiteral("Der Drucker \"%1\" kann nicht drucken.").arg(printer.printerName())
                : QStringLiteral("Die Datei %1 kann nicht geschrieben werden.")
                      .arg(printer.outputFileName()));
    }
    PaintReportPage(painter, page);
    // end() returning false means the job failed after painting, for example while spooling or
    // writing the file.
    if (!painter.end())
        throw KalventoError(QStringLiteral("Der Druck der Tabelle ist fehlgeschlagen."));
}

void WriteReportPdf(const QString& path, const ReportPage& page)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The file name is set before PrintReport, so a failing begin() reports the path.
    printer.setOutputFileName(path);
    PrintReport(printer, page);
}

QImage RenderReportPage(const ReportPage& page, double pixelsPerMm)
{
    // The size follows the paper: at 4 pixels per mm the image is 840 × 1188 pixels, and
    // dotsPerMeter is 4000.
    QImage image(static_cast<int>(std::lround(ReportPaper::Width * pixelsPerMm)),
                 static_cast<int>(std::lround(ReportPaper::Height * pixelsPerMm)), QImage::Format_RGB32);
    // The resolution travels with the image, so fonts in points come out at the page's scale.
    const int dotsPerMeter = static_cast<int>(std::lround(pixelsPerMm * 1000.0));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // QImage leaves new pixel data uninitialised, so the white fill gives the page its background.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintReportPage(painter, page);
    return image;
}
