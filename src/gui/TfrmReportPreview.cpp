// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TfrmReportPreview.h"

#include "core/MessageService.h"
#include "gui/Accessibility.h"
#include "gui/KalventoApplication.h"
#include "gui/UiStyle.h"
#include "report/ReportPrinting.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPrintDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>

namespace {

constexpr int kToolbarHeight = 41;
const QColor kWindowColour(212, 208, 200);
const QColor kToolbarColour(207, 207, 207);
constexpr double kScreenPixelsPerMm = 96.0 / 25.4; // 100 % shows the page at 96 pixels per inch

QPushButton* makeSilverButton(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    return MakeButton(parent, name, text, place, KColor::Silver);
}

// The normal cursor comes back however the printing ends.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The printing dialog proposes its output file in the working directory (in the home folder when
// that lies elsewhere): while it shows, the working directory is the documents folder.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const QString& dir) : m_previous(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~WorkingDirectory() { QDir::setCurrent(m_previous); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    QString m_previous;
};

bool askPrinter(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile);
    return dialog.exec() == QDialog::Accepted;
}

QString askPdfFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Tabelle als PDF speichern"),
                       QDir(ReportFileDirectory()).filePath(QStringLiteral("Kalvento-Tarif-Vergleich.pdf")),
                       QStringLiteral("PDF-Dateien (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog completes a name typed without ".pdf" before it asks whether to replace the
    // file, so its question is about the file that is written.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString ReportFileDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

TfrmReportPreview::TfrmReportPreview(QWidget* parent)
    : QWidget(parent, Qt::Window), m_printerDialog(askPrinter), m_saveDialog(askPdfFile)
{
    setObjectName(QStringLiteral("frmReportPreview"));
    SetLayoutPalette(this, kWindowColour);
    SetBackground(this, kWindowColour);
    // The window's own font, whatever size the desktop theme gives its default one.
    setFont(VerdanaPixels(11));
    resize(590, 550);
    // Narrower, the toolbar's buttons would overlap; lower, the page scrolls, so a small screen
    // (or one at a high scale factor) gets the whole window with its caption.
    setMinimumSize(590, kToolbarHeight + 120);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_toolbar = new QFrame(this);
    m_toolbar->setObjectName(QStringLiteral("ToolbarPanel"));
    m_toolbar->setAccessibleName(QStringLiteral("Werkzeugleiste"));
    SetBackground(m_toolbar, kToolbarColour);
    m_bbPrint = makeSilverButton(m_toolbar, "bbPrint", QStringLiteral("DRUCKEN"), QRect(13, 11, 90, 22));
    m_bbZoomIn = makeSilverButton(m_toolbar, "bbZoomIn", QStringLiteral("ZOOM +"), QRect(184, 11, 90, 22));
    m_bbZoomOut = makeSilverButton(m_toolbar, "bbZoomOut", QStringLiteral("ZOOM -"), QRect(287, 11, 90, 22));
    m_bbSavePdf = makeSilverButton(m_toolbar, "bbSavePdf", QStringLiteral("ALS PDF"), QRect(390, 11, 75, 22));
    m_bbClose = makeSilverButton(m_toolbar, "bbClose", QStringLiteral("SCHLIESSEN"), QRect(460, 11, 90, 22));
    connect(m_bbPrint, &QPushButton::clicked, this, &TfrmReportPreview::bbPrintClick);
    connect(m_bbSavePdf, &QPushButton::clicked, this, &TfrmReportPreview::bbSavePdfClick);
    connect(m_bbZoomIn, &QPushButton::clicked, this, &TfrmReportPreview::bbZoomInClick);
    connect(m_bbZoomOut, &QPushButton::clicked, this, &TfrmReportPreview::bbZoomOutClick);
    connect(m_bbClose, &QPushButton::clicked, this, &QWidget::close);

    m_preview = new QScrollArea(this);
    m_preview->setObjectName(QStringLiteral("QRPreview1"));
    m_preview->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_preview->setFrameShape(QFrame::NoFrame);
    SetBackground(m_preview->viewport(), QColor(128, 128, 128));
    m_pageView = new QLabel;
    m_pageView->setObjectName(QStringLiteral("PageView"));
    m_pageView->setContentsMargins(10, 10, 10, 10);
    // The property first: naming the page makes Qt pick its interface at once.
    m_pageView->setProperty(kAccessibleTextProperty, QString());
    m_pageView->setAccessibleName(QStringLiteral("Rund-um-die-Uhr Tabelle"));
    m_preview->setWidget(m_pageView);

    // The window takes the arrow keys whichever of its controls has the focus.
    const struct
    {
        Qt::Key key;
        int dx, dy;
    } arrows[] = {{Qt::Key_Left, -kArrowStep, 0},
                  {Qt::Key_Right, kArrowStep, 0},
                  {Qt::Key_Up, 0, -kArrowStep},
                  {Qt::Key_Down, 0, kArrowStep}};
    for (const auto& a : arrows) {
        auto* shortcut = new QShortcut(QKeySequence(a.key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, a] { scrollBy(a.dx, a.dy); });
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    auto* print = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    print->setContext(Qt::WindowShortcut);
    connect(print, &QShortcut::activated, this, &TfrmReportPreview::bbPrintClick);
    setZoom(kSmallZoom);
}

TfrmReportPreview::~TfrmReportPreview() = default;

void TfrmReportPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from the task bar is not opened anew.
    if (event->spontaneous())
        return;
    setWindowTitle(QStringLiteral("Kalvento Druck-Vorschau"));
    setZoom(kSmallZoom);
    FitOnScreen(this);
}

void TfrmReportPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_toolbar->setGeometry(0, 0, width(), kToolbarHeight);
    m_preview->setGeometry(0, kToolbarHeight, width(), height() - kToolbarHeight);
    m_bbClose->move(width() - kCloseFromRight, m_bbClose->y());
    m_bbSavePdf->move(width() - kCloseFromRight - 85, m_bbSavePdf->y());
}

void TfrmReportPreview::ShowReport(const std::function<ReportPage()>& generate)
{
    show();
    raise();
    activateWindow();
    ReportPage page = generate();
    m_page = std::move(page);
    m_hasPage = true;
    m_pageView->setProperty(kAccessibleTextProperty, ReportPageText(m_page));
    renderPage();
    m_preview->horizontalScrollBar()->setValue(0);
    m_preview->verticalScrollBar()->setValue(0);
}

void TfrmReportPreview::setZoom(int percent)
{
    const bool rendered =
        !m_pageView->pixmap().isNull() && m_pageView->pixmap().devicePixelRatio() == devicePixelRatioF();
    if (percent != m_zoom || !rendered) {
        m_zoom = percent;
        renderPage();
    }
    // Each button can be pressed exactly when it would change the zoom; the focus goes over to the
    // other one when the pressed one gives up.
    const bool zoomInFocused = m_bbZoomIn->hasFocus();
    const bool zoomOutFocused = m_bbZoomOut->hasFocus();
    m_bbZoomIn->setEnabled(m_zoom < kLargeZoom);
    m_bbZoomOut->setEnabled(m_zoom > kSmallZoom);
    if (zoomInFocused && !m_bbZoomIn->isEnabled())
        m_bbZoomOut->setFocus();
    if (zoomOutFocused && !m_bbZoomOut->isEnabled())
        m_bbZoomIn->setFocus();
}

void TfrmReportPreview::renderPage()
{
    if (!m_hasPage)
        return;
    // Drawn at the screen's own pixel density, so the page stays sharp at 1.5 and 2 times.
    const qreal ratio = devicePixelRatioF();
    QPixmap page = QPixmap::fromImage(RenderReportPage(m_page, kScreenPixelsPerMm * m_zoom / 100.0 * ratio));
    page.setDevicePixelRatio(ratio);
    m_pageView->setPixmap(page);
    m_pageView->adjustSize();
}

void TfrmReportPreview::bbZoomInClick()
{
    setZoom(kLargeZoom);
}

void TfrmReportPreview::bbZoomOutClick()
{
    setZoom(kSmallZoom);
}

void TfrmReportPreview::scrollBy(int dx, int dy)
{
    // The scroll bars clamp the positions to their ranges.
    QScrollBar* h = m_preview->horizontalScrollBar();
    QScrollBar* v = m_preview->verticalScrollBar();
    h->setValue(h->value() + dx);
    v->setValue(v->value() + dy);
}

void TfrmReportPreview::bbPrintClick()
{
    // The printer is made on the first print: it asks the print system for its printers,
    // which costs the program's start a noticeable time and memory.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    SetupReportPrinter(*m_printer);
    bool chosen = false;
    {
        WorkingDirectory documents(ReportFileDirectory());
        chosen = m_printerDialog(*m_printer, this);
    }
    if (!chosen)
        return;
    try {
        WaitCursor wait;
        PrintReport(*m_printer, m_page);
    } catch (...) {
        ShowCurrentException();
        return;
    }
    close();
}

void TfrmReportPreview::bbSavePdfClick()
{
    QString path = m_saveDialog(this);
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        // A dialog that handed back the name as typed asked about another file, if at all.
        path += QStringLiteral(".pdf");
        if (QFileInfo::exists(path) &&
            !AskYesNo(QStringLiteral("%1 existiert bereits.\r\nSoll die Datei ersetzt werden?")
                          .arg(QDir::toNativeSeparators(path))))
            return;
    }
    try {
        WaitCursor wait;
        WriteReportPdf(path, m_page);
    } catch (...) {
        ShowCurrentException();
    }
}
