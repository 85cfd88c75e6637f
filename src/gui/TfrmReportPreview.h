// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "report/ReportPage.h"

#include <QPrinter>
#include <QWidget>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;

// Where the file dialogs of the table start: the user's documents folder, else the home folder.
QString ReportFileDirectory();

// The print preview of the round-the-clock table: one page at 45 % or 100 %, scrolled with
// the scroll bars or the arrow keys, printed on a printer the user picks or saved as PDF.
// Created hidden at start and kept for the whole run; closing only hides it.
class TfrmReportPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSmallZoom = 45;  // percent, the level of "ZOOM -"
    static constexpr int kLargeZoom = 100; // percent, the level of "ZOOM +"
    static constexpr int kArrowStep = 50;  // pixels of the zoomed page per arrow key
    static constexpr int kCloseFromRight = 115;

    // Lets the user pick the printer and the number of copies; false when cancelled.
    using PrinterDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;
    // Asks for the PDF file to write; empty when cancelled.
    using SaveDialog = std::function<QString(QWidget* parent)>;

    explicit TfrmReportPreview(QWidget* parent = nullptr);
    ~TfrmReportPreview() override;

    // Shows the window (its show handler runs when it was hidden), then builds the page with
    // generate and shows it from its top left corner at the zoom in force. An error of
    // generate goes on to the caller; the window then keeps what it showed.
    void ShowReport(const std::function<ReportPage()>& generate);

    // "DRUCKEN": the printer dialog, then the page on the chosen printer, then the window
    // closes. A failure is shown in a box and the window stays open.
    void bbPrintClick();
    // Writes the shown page into a PDF file the user names; the window stays open.
    void bbSavePdfClick();
    void bbZoomInClick();
    void bbZoomOutClick();

    void setPrinterDialog(PrinterDialog dialog) { m_printerDialog = std::move(dialog); }
    void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }

    int zoom() const { return m_zoom; }
    const ReportPage& page() const { return m_page; }
    QPushButton* bbPrint() const { return m_bbPrint; }
    QPushButton* bbSavePdf() const { return m_bbSavePdf; }
    QPushButton* bbZoomIn() const { return m_bbZoomIn; }
    QPushButton* bbZoomOut() const { return m_bbZoomOut; }
    QPushButton* bbClose() const { return m_bbClose; }
    QScrollArea* QRPreview1() const { return m_preview; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setZoom(int percent);
    void renderPage();
    void scrollBy(int dx, int dy);

    PrinterDialog m_printerDialog;
    SaveDialog m_saveDialog;
    std::unique_ptr<QPrinter> m_printer;
    ReportPage m_page;
    bool m_hasPage = false;
    int m_zoom = kSmallZoom;

    QFrame* m_toolbar = nullptr;
    QPushButton* m_bbPrint = nullptr;
    QPushButton* m_bbSavePdf = nullptr;
    QPushButton* m_bbZoomIn = nullptr;
    QPushButton* m_bbZoomOut = nullptr;
    QPushButton* m_bbClose = nullptr;
    QScrollArea* m_preview = nullptr;
    QLabel* m_pageView = nullptr;
};
