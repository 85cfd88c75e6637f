// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPrint.h"
#include "core/Errors.h"
#include "core/MessageService.h"
#include "gui/RoundTheClockTable.h"
#include "gui/TfrmMain.h"
#include "gui/TfrmReportPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Records each message's kind and text instead of showing a box, and returns the preset answer.
// Tests can then check what the preview reported and steer its questions.
class RecordedMessages : public MessageService
{
public:
    MessageAnswer show(MessageKind kind, const QString& text, MessageButtons, const QString&) override
    {
        shown.push_back({kind, text});
        return answer;
    }
    std::vector<std::pair<MessageKind, QString>> shown;
    // Ok unless a test sets Yes or No to answer the overwrite question when saving a PDF.
    MessageAnswer answer = MessageAnswer::Ok;
};

// Builds a page whose every column holds 15 records with TimeIdx running 1 to 5 in groups of
// three. The print time is 9:minute, so a test can tell which call produced the page the preview
// shows.
ReportPage pageFor(int minute)
{
    ReportPage page;
    for (auto& column : page.Columns) {
        for (int k = 0; k < 15; ++k) {
            tReportRec r;
            // Integer division: k = 0, 1, 2 give 1 and k = 12, 13, 14 give 5.
            r.TimeIdx = k / 3 + 1;
            r.Tarifname = QStringLiteral("01010");
            column.push_back(r);
        }
    }
    page.DurationText = QStringLiteral("ca. 15 Minuten");
    page.PrintedAt = QDateTime(QDate(2026, 12, 14), QTime(9, minute));
    page.LastCheck = page.PrintedAt;
    return page;
}

// Each test gets a fresh preview window and temporary directory. The recording service is
// installed for the test's length, so no real message box blocks the run.
class Preview : public ::testing::Test
{
protected:
    void SetUp() override { SetMessageService(&messages); }
    // The fixture's messages object is destroyed after the test, so the service is cleared before
    // that.
    void TearDown() override { SetMessageService(nullptr); }

    // Pending events are processed so layout and painting are done before a test measures widgets.
    void open(int minute = 0)
    {
        w.ShowReport([minute] { return pageFor(minute); });
        QCoreApplication::processEvents();
    }
    // Width of the widget inside the scroll area: the scaled page plus the 10-pixel margin on each
    // side.
    int pageWidth() const { return w.QRPreview1()->widget()->width(); }

    RecordedMessages messages;
    TfrmReportPreview w;
    QTemporaryDir dir;
};

// At 100 % the page is 210 mm at 96 pixels per inch; the viewer keeps a margin of 10 pixels.
constexpr int kMargins = 20;
// 210 mm is 210 / 25.4 × 96 ≈ 793.7 pixels, taken as 794. At 45 % the view is about 794 × 0.45 +
// 20 ≈ 377 pixels wide.
constexpr int kFullWidth = 794;

} // namespace

TEST_F(Preview, OpeningAndTheTwoZoomLevels)
{
    open();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kalvento Druck-Vorschau"));
    // Each zoom button is enabled exactly when it would change the zoom.
    EXPECT_EQ(w.zoom(), 45);
    EXPECT_TRUE(w.bbZoomIn()->isEnabled());
    EXPECT_FALSE(w.bbZoomOut()->isEnabled());
    // Expected 794 × 0.45 + 20 = 377.3, allowed to differ by one pixel for rounding.
    EXPECT_NEAR(pageWidth(), kFullWidth * 0.45 + kMargins, 1);

    QTest::mouseClick(w.bbZoomIn(), Qt::LeftButton);
    EXPECT_EQ(w.zoom(), 100);
    EXPECT_FALSE(w.bbZoomIn()->isEnabled());
    EXPECT_TRUE(w.bbZoomOut()->isEnabled());
    EXPECT_NEAR(pageWidth(), kFullWidth + kMargins, 1);

    // Opened again while showing: a new page at the zoom in force.
    open(30);
    // The minute of PrintedAt tells the pages apart, so 9:30 shows the second producer was used.
    EXPECT_EQ(w.page().PrintedAt.time(), QTime(9, 30));
    EXPECT_EQ(w.zoom(), 100);
    EXPECT_NEAR(pageWidth(), kFullWidth + kMargins, 1);

    // Closed and opened again: back to 45 %.
    QTest::mouseClick(w.bbClose(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    open(45);
    EXPECT_EQ(w.zoom(), 45);
    EXPECT_TRUE(w.bbZoomIn()->isEnabled());
    EXPECT_FALSE(w.bbZoomOut()->isEnabled());
    EXPECT_NEAR(pageWidth(), kFullWidth * 0.45 + kMargins, 1);
}

TEST_F(Preview, ZoomButtonsByKeyboard)
{
    open();
    w.activateWindow();
    // Tab reaches the enabled zoom button; Enter and keypad Enter press it, and the focus goes on
    // to the other one, which can now act.
    w.bbPrint()->setFocus();
    QTest::keyClick(w.bbPrint(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.bbZoomIn());
    QTest::keyClick(w.bbZoomIn(), Qt::Key_Return);
    QTest::qWait(300); // the button's pressed look lasts a moment
    EXPECT_EQ(w.zoom(), 100);
    EXPECT_EQ(QApplication::focusWidget(), w.bbZoomOut());
    // Keypad Enter arrives as Key_Enter with KeypadModifier, a different key from Return; both
    // must press the button.
    QTest::keyClick(w.bbZoomOut(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::qWait(300);
    EXPECT_EQ(w.zoom(), 45);
    EXPECT_EQ(QApplication::focusWidget(), w.bbZoomIn());

    // A disabled button looks it: its text is drawn in another colour.
    const QPalette& pal = w.bbZoomOut()->palette();
    EXPECT_NE(pal.color(QPalette::Disabled, QPalette::ButtonText),
              pal.color(QPalette::Active, QPalette::ButtonText));
    // The disabled zoom-out button is compared, pixel for pixel, with the same-sized area of the
    // enabled zoom-in button, and they must differ.
    EXPECT_NE(w.bbZoomOut()->grab().toImage(), w.bbZoomIn()->grab().toImage().copy(w.bbZoomOut()->rect()));
}

TEST_F(Preview, PageIsDrawnAtTheScreensPixelDensity)
{
    open();
    // The page is shown as the pixmap of the QLabel named PageView.
    const QPixmap page = w.findChild<QLabel*>(QStringLiteral("PageView"))->pixmap();
    EXPECT_EQ(page.devicePixelRatio(), w.devicePixelRatioF());
    // The pixmap is sized in device pixels. At ratio 2 and 45 % it is about 794 × 0.45 × 2 ≈ 715
    // pixels wide, and a tolerance of 2 covers rounding.
    EXPECT_NEAR(page.width(), kFullWidth * 0.45 * w.devicePixelRatioF(), 2);
}

TEST_F(Preview, FileDialogsStartInTheDocumentsFolder)
{
    const QString documents = ReportFileDirectory();
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home directory when the documents location is not an existing directory.
    EXPECT_EQ(documents, QFileInfo(expected).isDir() ? expected : QDir::homePath());
    // The process's working directory is no place for them.
    const QString before = QDir::currentPath();
    // The working directory moves into the temporary directory, so a dialog started there cannot
    // be mistaken for one started in the documents folder.
    QDir::setCurrent(dir.path());
    open();
    QString printDirectory;
    // The injected printer dialog records the working directory while it runs and returns false as
    // a cancel. The test then checks that the preview pointed it at the documents folder and
    // restored the working directory afterwards.
    w.setPrinterDialog([&](QPrinter&, QWidget*) {
        printDirectory = QDir::currentPath();
        return false;
    });
    QTest::mouseClick(w.bbPrint(), Qt::LeftButton);
    EXPECT_EQ(QFileInfo(printDirectory).canonicalFilePath(), QFileInfo(documents).canonicalFilePath());
    EXPECT_EQ(QDir::currentPath(), dir.path());

    // The real save dialog, read while it shows and then cancelled.
    TfrmReportPreview fresh;
    fresh.ShowReport([] { return pageFor(0); });
    QString saveDirectory;
    // A zero-delay timer fires at the next event processing, which happens inside the modal save
    // dialog's own loop. The dialog is read there and rejected so bbSavePdfClick returns.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            saveDirectory = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    fresh.bbSavePdfClick();
    EXPECT_EQ(QFileInfo(saveDirectory).canonicalFilePath(), QFileInfo(documents).canonicalFilePath());
    // Restores the working directory so later tests do not run inside the temporary directory.
    QDir::setCurrent(before);
}

TEST_F(Preview, ArrowKeysScrollByFiftyPixelsWithinTheRange)
{
    open();
    // Zooming out and in again leaves the preview at 100 %, where both scroll bars range beyond
    // 100 pixels.
    w.bbZoomOutClick();
    w.bbZoomInClick();
    QScrollBar* h = w.QRPreview1()->horizontalScrollBar();
    QScrollBar* v = w.QRPreview1()->verticalScrollBar();
    ASSERT_GT(h->maximum(), 100);
    ASSERT_GT(v->maximum(), 100);

    // Whichever control has the focus.
    for (QWidget* target : {static_cast<QWidget*>(w.bbPrint()), static_cast<QWidget*>(w.QRPreview1())}) {
        h->setValue(0);
        v->setValue(0);
        QTest::keyClick(target, Qt::Key_Down);
        QTest::keyClick(target, Qt::Key_Down);
        QTest::keyClick(target, Qt::Key_Right);
        // Two Down presses of 50 pixels give 100, and one Right gives 50.
        EXPECT_EQ(v->value(), 100);
        EXPECT_EQ(h->value(), 50);
        QTest::keyClick(target, Qt::Key_Up);
        QTest::keyClick(target, Qt::Key_Left);
        QTest::keyClick(target, Qt::Key_Left);
        EXPECT_EQ(v->value(), 50);
        EXPECT_EQ(h->value(), 0);
    }
    // Only 10 pixels remain below, so the 50-pixel step stops at the maximum.
    v->setValue(v->maximum() - 10);
    QTest::keyClick(&w, Qt::Key_Down);
    EXPECT_EQ(v->value(), v->maximum());
}

TEST_F(Preview, KeysCloseAndPrint)
{
    int asked = 0;
    w.setPrinterDialog([&](QPrinter&, QWidget*) {
        ++asked;
        return false;
    });
    open();
    QTest::keyClick(w.QRPreview1(), Qt::Key_P, Qt::ControlModifier);
    // Ctrl+P asks the print dialog once, and since the dialog answers false the window stays open.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.isVisible());

    const std::pair<Qt::Key, Qt::KeyboardModifiers> closers[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                                 {Qt::Key_W, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : closers) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        open();
        ASSERT_TRUE(w.isVisible());
        // Sent to a zoom button so the shortcuts must work whatever control has the focus.
        QTest::keyClick(w.bbZoomIn(), key, modifiers);
        EXPECT_FALSE(w.isVisible());
    }
}

TEST_F(Preview, SizeAndThePlaceOfSchliessen)
{
    open();
    EXPECT_EQ(w.size(), QSize(590, 550));
    // It shrinks to the toolbar's width and little height; the page then scrolls.
    EXPECT_EQ(w.minimumSize(), QSize(590, 41 + 120));
    w.resize(w.minimumSize());
    EXPECT_EQ(w.size(), QSize(590, 161));
    EXPECT_GT(w.QRPreview1()->verticalScrollBar()->maximum(), 0);
    w.resize(1000, 700);
    // At width 1000 the 90-pixel button spans 885 to 975, leaving 25 pixels to the right edge.
    EXPECT_EQ(w.bbClose()->x(), 885);
    EXPECT_EQ(w.bbClose()->size(), QSize(90, 22));
    EXPECT_EQ(w.bbPrint()->geometry(), QRect(13, 11, 90, 22));
    EXPECT_EQ(w.QRPreview1()->geometry(), QRect(0, 41, 1000, 700 - 41));
    // No button overlaps another at the smallest size.
    w.resize(590, 550);
    const QList<QPushButton*> buttons = {w.bbPrint(), w.bbZoomIn(), w.bbZoomOut(), w.bbSavePdf(),
                                         w.bbClose()};
    // In toolbar order, each button's right edge lies left of the next button's x.
    for (int i = 0; i + 1 < buttons.size(); ++i)
        EXPECT_LT(buttons[i]->geometry().right(), buttons[i + 1]->x()) << i;
}

TEST_F(Preview, PrintingCancelledDoneAndFailed)
{
    open();
    int asked = 0;
    QString output;
    w.setPrinterDialog([&](QPrinter& printer, QWidget*) {
        ++asked;
        // While output is empty the callback acts as a cancelled dialog and leaves the printer
        // untouched.
        if (output.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        return true;
    });

    QTest::mouseClick(w.bbPrint(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(messages.shown.empty());

    // The PDF cannot be written into a directory that does not exist. Printing must report exactly
    // one Error, keep the window open and leave no override cursor.
    output = dir.filePath(QStringLiteral("missing-dir/page.pdf"));
    QTest::mouseClick(w.bbPrint(), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first, MessageKind::Error);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    output = dir.filePath(QStringLiteral("page.pdf"));
    QTest::mouseClick(w.bbPrint(), Qt::LeftButton);
    // More than 1000 bytes shows a page was rendered. A successful print closes the window and
    // adds no message.
    EXPECT_GT(QFileInfo(output).size(), 1000);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(Preview, SavingAsPdfKeepsTheWindowOpen)
{
    open();
    QString answer;
    // The injected save dialog returns whatever answer holds. The first click must write nothing,
    // leaving the temporary directory empty.
    w.setSaveDialog([&](QWidget*) { return answer; });
    QTest::mouseClick(w.bbSavePdf(), Qt::LeftButton);
    EXPECT_TRUE(dir.isValid() && QDir(dir.path()).isEmpty());

    answer = dir.filePath(QStringLiteral("tabelle"));
    QTest::mouseClick(w.bbSavePdf(), Qt::LeftButton);
    // The answer has no suffix, so the file is written under the name with ".pdf" appended.
    EXPECT_GT(QFileInfo(answer + QStringLiteral(".pdf")).size(), 1000);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(messages.shown.empty());

    // The completed name is an existing file the dialog did not ask about: asked here.
    const QString pdf = answer + QStringLiteral(".pdf");
    // Cutting the file to 5 bytes lets the test see by its size whether it was overwritten.
    QFile::resize(pdf, 5);
    messages.answer = MessageAnswer::No;
    QTest::mouseClick(w.bbSavePdf(), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first, MessageKind::Confirmation);
    EXPECT_TRUE(
        messages.shown[0].second.startsWith(QDir::toNativeSeparators(pdf) + QStringLiteral(" existiert")));
    EXPECT_EQ(QFileInfo(pdf).size(), 5);
    messages.answer = MessageAnswer::Yes;
    QTest::mouseClick(w.bbSavePdf(), Qt::LeftButton);
    EXPECT_GT(QFileInfo(pdf).size(), 1000);

    // A name with the suffix was the dialog's to ask about.
    answer = pdf;
    QTest::mouseClick(w.bbSavePdf(), Qt::LeftButton);
    // The count stays at the two questions asked above: an answer that already ends in .pdf
    // triggers no question here.
    EXPECT_EQ(messages.shown.size(), 2u);
}

// The main window's button, through to the table: the window's selectors stay as the user set
// them, the table is searched with its own queries, and the window runs its own search once at
// the end, also when a search of the table fails.
TEST_F(Preview, TableFromTheMainWindowHandsTheWindowBack)
{
    TfrmMain main;
    std::vector<TarifQuery> asked;
    int failAt = 0;
    // Records every query and throws a KalventoError on the failAt-th call, counting from 1, so 0
    // never fails. Otherwise it returns two rows, the first with a Vorwahl ending in the query's
    // Target.
    const TfrmReport::Search search = [&](const TarifQuery& q, const QDate&) {
        asked.push_back(q);
        if (static_cast<int>(asked.size()) == failAt)
            throw KalventoError(QStringLiteral("Die Tabelle Tarife ist beschädigt."));
        TarifResult r;
        r.Rows.resize(2);
        r.Rows[0].Vorwahl = QStringLiteral("0101%1").arg(q.Target);
        return r;
    };
    main.setSearch(search);
    // The window's own selectors are set to values the table does not use, such as duration index
    // 0, so the final search can be told apart.
    main.cbTarget()->setCurrentIndex(2);
    main.cbDauer()->setCurrentIndex(0);
    main.cbZeit()->setCurrentIndex(7);
    main.cbDayRange()->setCurrentIndex(1);
    main.cbIgnore0190()->setChecked(true);
    const TarifQuery own = main.query();
    ASSERT_EQ(own.DurationIndex, 0);
    ASSERT_TRUE(own.Exclude0190);

    // The button only emits reportRequested. The table itself is built by the
    // ShowRoundTheClockTable calls below.
    QSignalSpy requested(&main, &TfrmMain::reportRequested);
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("BtnReport")), Qt::LeftButton);
    EXPECT_EQ(requested.count(), 1);

    const auto selectors = [&] {
        return QList<int>{main.cbTarget()->currentIndex(), main.cbDauer()->currentIndex(),
                          main.cbZeit()->currentIndex(), main.cbDayRange()->currentIndex()};
    };
    const QList<int> before = selectors();
    TfrmReport report;
    // fail = 0 lets all searches succeed, and fail = 5 throws on the fifth search of the table.
    for (int fail : {0, 5}) {
        SCOPED_TRACE(fail);
        asked.clear();
        failAt = fail;
        if (fail == 0)
            ShowRoundTheClockTable(main, report, w, search);
        else
            EXPECT_THROW(ShowRoundTheClockTable(main, report, w, search), KalventoError);
        // 15 table searches when none fails, or 5 when the fifth throws. One more search of the
        // window's own query follows in both cases.
        const size_t reportSearches = fail == 0 ? 15 : fail;
        ASSERT_EQ(asked.size(), reportSearches + 1);
        for (size_t i = 0; i < reportSearches; ++i) {
            EXPECT_EQ(asked[i].DurationIndex, 3);
            // Table queries cycle through targets 0, 1, 2 with duration index 3 and keep the
            // window's exclusion of 0190 numbers.
            EXPECT_EQ(asked[i].Target, static_cast<int>(i % 3));
            EXPECT_TRUE(asked[i].Exclude0190);
        }
        const TarifQuery& last = asked.back();
        // The final search uses the window's own target, duration, hour and day range again.
        EXPECT_EQ(QList<int>({last.Target, last.DurationIndex, last.Hour, last.DayRange}),
                  QList<int>({own.Target, own.DurationIndex, own.Hour, own.DayRange}));
        EXPECT_EQ(selectors(), before);
        EXPECT_TRUE(w.isVisible());
    }
    ASSERT_EQ(w.page().Columns[2].size(), 15u);
    // The stub's Vorwahl for target 2, "01012", appears as the Tarifname of column 2's first
    // record.
    EXPECT_EQ(w.page().Columns[2][0].Tarifname, QStringLiteral("01012"));
}
