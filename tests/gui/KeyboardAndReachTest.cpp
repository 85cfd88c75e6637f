// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard as on Linux desktops, and no window out of reach.
#include "UiFixture.h"
#include "gui/MessageBoxService.h"
#include "gui/TUrlLabel.h"
#include "gui/TfrmUpdate.h"
#include "gui/UiStyle.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Counts the pixels that differ between two grabs of one widget; grabs of different size count as
// wholly different, so a control that resizes when focused still reads as a large change.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
}

} // namespace

// Each listed button, once focused, must emit clicked exactly once for Return and once for keypad
// Enter; keypad Enter is sent with KeypadModifier because that is how a keypad key arrives.
TEST_F(UiTest, EnterPressesTheFocusedButtonInEveryWindow)
{
    main->show();
    setup->ShowDialog();
    settle();
    const std::pair<QWidget*, const char*> buttons[] = {
        {main.get(), "BtnHelp"}, {main.get(), "BtnReport"}, {setup.get(), "BtnCheckUpd"}};
    for (const auto& [window, name] : buttons) {
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)},
              std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
            SCOPED_TRACE(std::string(name) + (key == Qt::Key_Enter ? " keypad Enter" : " Return"));
            QSignalSpy clicked(button, &QPushButton::clicked);
            button->setFocus();
            QTest::keyClick(button, key, modifiers);
            // The click may arrive after keyClick returns, so the spy waits up to a second before
            // counting; a second click would still make the count 2 and fail.
            if (clicked.isEmpty())
                clicked.wait(1000);
            EXPECT_EQ(clicked.count(), 1);
        }
    }
}

TEST_F(UiTest, GridKeysMoveBetweenRowsOnly)
{
    main->show();
    settle();
    main->ListTarifs();
    QTableWidget* grid = main->tarifList();
    const int last = grid->rowCount() - 1;
    // At least three rows are needed, so that Down from row 0 landing on row 1 differs from a jump
    // to the last row.
    ASSERT_GT(last, 1);
    grid->setFocus();
    const struct
    {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_End, last}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, last}, {Qt::Key_PageUp, 0},
                 {Qt::Key_Right, 0},  {Qt::Key_Down, 1}, {Qt::Key_Left, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(QKeySequence(s.key).toString().toStdString());
        QTest::keyClick(grid, s.key);
        EXPECT_EQ(grid->currentRow(), s.row);
        EXPECT_EQ(grid->currentColumn(), 0);
        // The prefix column stays in view, the comparison row lined up under the list.
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    }
}

TEST_F(UiTest, FocusIsVisibleOnGridLinkAndButtons)
{
    main->show();
    settle();
    main->ListTarifs();
    auto* link = main->findChild<TUrlLabel*>(QStringLiteral("HomeLink"));
    auto* support = main->findChild<TUrlLabel*>(QStringLiteral("SupportLink"));
    auto* button = main->findChild<QPushButton*>(QStringLiteral("BtnInfo"));
    for (QWidget* w : std::initializer_list<QWidget*>{main->tarifList(), link, support, button}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // Focus goes to the target selector first, so the grab without focus shows each control in
        // its unfocused state.
        main->cbTarget()->setFocus();
        settle();
        const QImage without = w->grab().toImage();
        w->setFocus();
        settle();
        ASSERT_TRUE(w->hasFocus());
        // A ring around the control (the grid: around its row), not a bolder letter or two.
        const int changed = differingPixels(without, w->grab().toImage());
        // The grid's ring spans a whole row and must change more than 400 pixels; the links and
        // the button must change more than 150.
        EXPECT_GT(changed, w == main->tarifList() ? 400 : 150);
    }
}

TEST_F(UiTest, CtrlQEndsTheProgramFromTheMainWindow)
{
    main->show();
    main->activateWindow();
    // The shortcut only reaches the main window while it is active; sent to its grid, Ctrl+Q must
    // request termination once and save at least once.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QSignalSpy ended(main.get(), &TfrmMain::terminationRequested);
    QTest::keyClick(main->tarifList(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_GE(saves, 1);
}

TEST_F(UiTest, HiddenWindowComesBackWhenTheNotificationAreaGoes)
{
    main->show();
    settle();
    main->close();
    ASSERT_FALSE(main->isVisible());
    // While the notification area exists, KeepWithinReach leaves a closed window hidden; once
    // trayAvailable is false it shows the window again, minimised, so it can still be reached.
    main->KeepWithinReach();
    EXPECT_FALSE(main->isVisible()); // the area is still there

    trayAvailable = false;
    main->KeepWithinReach();
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isMinimized());
}

TEST_F(UiTest, NoTrayIconWithoutANotificationArea)
{
    trayAvailable = false;
    main->setTrayIcon(true);
    settle();
    EXPECT_EQ(main->trayIcon(), nullptr);
}

TEST_F(UiTest, DialogsBelongToTheWindowThatOpensThem)
{
    EXPECT_EQ(setup->parentWidget(), main.get());
    EXPECT_TRUE(setup->isWindow());
    // A box shown while the settings are open belongs to them, not to the main window.
    MessageBoxService boxes;
    SetMessageService(&boxes);
    main->show();
    setup->ShowDialog();
    setup->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(setup.get()));
    QWidget* owner = nullptr;
    // The zero-delay timer fires inside the box's modal loop, records the box's parent and accepts
    // it, so ShowMessage returns.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            owner = box->parentWidget();
            box->accept();
        }
    });
    ShowMessage(MessageKind::Information, QStringLiteral("Hinweis"));
    SetMessageService(&messages);
    EXPECT_EQ(owner, setup.get());
}

TEST_F(UiTest, EscapeOnTheRunningCheckEndsItForGood)
{
    TfrmUpdate update(*main, db.get());
    update.setSettingsDialog(setup.get());
    setup->ShowDialog();
    // The manual check opens the window, and one timer tick starts the request; Escape must then
    // hide the window, stop its timer and abort the HTTP request.
    update.sequence().StartManualCheck();
    ASSERT_TRUE(update.isVisible());
    update.sequence().TimerUpdateTimer(); // the request is under way
    ASSERT_TRUE(update.sequence().Busy);

    QTest::keyClick(&update, Qt::Key_Escape);
    EXPECT_FALSE(update.isVisible());
    EXPECT_FALSE(update.timerUpdate().isActive());
    EXPECT_FALSE(update.sequence().http().busy());
    // Nothing comes later: the request is gone and the automatic check does not start again.
    for (int i = 0; i < 10; ++i)
        update.sequence().UpdateTick();
    settle();
    EXPECT_FALSE(update.timerUpdate().isActive());
    EXPECT_FALSE(update.isVisible());
    // The streamed text of the first box is only built when the check fails, that is, when a box
    // exists.
    EXPECT_TRUE(messages.boxes.empty()) << messages.boxes.front().text.toStdString();
}

// One rule for every window: the program's light look, also for its message boxes, whatever the
// desktop's palette and font.
TEST_F(UiTest, MessageBoxesKeepTheLightLookUnderADarkTheme)
{
    const QPalette paletteBefore = QApplication::palette();
    const QFont fontBefore = QApplication::font();
    // A dark palette and a 16-point font stand for the desktop; both are restored after the box
    // closes, so later tests start from the usual look.
    QPalette dark(QColor(53, 53, 53), QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    QApplication::setPalette(dark);
    QFont large = fontBefore;
    large.setPointSize(16);
    QApplication::setFont(large);

    MessageBoxService boxes;
    SetMessageService(&boxes);
    QColor face;
    QColor text;
    int pixels = 0;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            face = box->palette().color(QPalette::Window);
            text = box->palette().color(QPalette::WindowText);
            pixels = QFontInfo(box->font()).pixelSize();
            box->accept();
        }
    });
    ShowMessage(MessageKind::Information, QStringLiteral("Hinweis"));
    SetMessageService(&messages);
    QApplication::setPalette(paletteBefore);
    QApplication::setFont(fontBefore);
    EXPECT_EQ(face, KColor::DialogFace);
    EXPECT_EQ(text, QColor(Qt::black));
    // Whatever the application font, the box uses a 12-pixel font, the dialog face colour and
    // black text.
    EXPECT_EQ(pixels, 12);
}
