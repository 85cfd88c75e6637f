// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TfrmUpdate.h"
#include "core/MessageService.h"
#include "core/ProgramDir.h"
#include "gui/MessageBoxService.h"
#include "gui/TfrmMain.h"
#include "gui/TfrmSetup.h"
#include "settings/TAutoRun.h"
#include "shell/Desktop.h"
#include "shell/ShellHooks.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Points the program directory at a temporary directory and makes the online probe return
// m_online. It also registers the update dialog as the update hooks, so calls through Updates()
// drive this dialog.
class TfrmUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProgramDir(m_home.path());
        SetOnlineProbe([this] { return m_online; });
        m_main = std::make_unique<TfrmMain>();
        m_update = std::make_unique<TfrmUpdate>(*m_main, nullptr);
        SetUpdateHooks(m_update.get());
    }
    void TearDown() override
    {
        // The dialog goes before the main window it was built with. The probe, whose lambda
        // captures this fixture, is cleared last.
        m_update.reset();
        m_main.reset();
        SetOnlineProbe({});
    }

    QTemporaryDir m_home;
    // A test sets it to false so the next update tick finds the network gone.
    bool m_online = true;
    std::unique_ptr<TfrmMain> m_main;
    std::unique_ptr<TfrmUpdate> m_update;
};

TEST_F(TfrmUpdateTest, LooksLikeTheSmallUpdateWindow)
{
    TfrmUpdate& w = *m_update;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kalvento Update"));
    EXPECT_EQ(w.size(), QSize(324, 58));
    // Equal minimum and maximum sizes keep the window at a fixed size.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(197, 226, 226));
    EXPECT_EQ(w.font().pixelSize(), 11);
    EXPECT_EQ(w.label1()->geometry(), QRect(10, 9, 309, 13));
    EXPECT_EQ(w.label2()->geometry(), QRect(8, 31, 308, 13));
    EXPECT_EQ(w.label1()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(w.label2()->palette().color(QPalette::Window), QColor(109, 190, 146));
    EXPECT_TRUE(w.label2()->isHidden());
    EXPECT_FALSE(w.timerUpdate().isActive());
    EXPECT_EQ(w.timerUpdate().interval(), 1000);
}

TEST_F(TfrmUpdateTest, TheProgramsHooksDriveTheDialog)
{
    Updates().StartManualCheck();
    EXPECT_TRUE(m_update->isVisible());
    EXPECT_TRUE(m_update->timerUpdate().isActive());
    EXPECT_TRUE(m_update->label2()->isHidden());

    m_update->setLabel2Visible(true);
    // Total first, then bytes received: 512 of 2048.
    m_update->sequence().HTTPProgress(2048, 512);
    EXPECT_EQ(m_update->label2()->text(), QStringLiteral("512 von 2048 Bytes"));
    // Showing the window again hides the progress line.
    m_update->hide();
    m_update->show();
    EXPECT_TRUE(m_update->label2()->isHidden());

    // With the probe offline, one tick hides the dialog and stops its timer.
    m_online = false;
    Updates().UpdateTick();
    EXPECT_FALSE(m_update->isVisible());
    EXPECT_FALSE(m_update->timerUpdate().isActive());
}

// The dialog stays on top of every window: a box of the check that belonged to another window
// would lie under it, its text and buttons covered.
TEST_F(TfrmUpdateTest, TheChecksBoxesBelongToTheDialog)
{
    MessageBoxService boxes;
    SetMessageService(&boxes);
    TfrmSetup setup(*m_main, {},
                    std::make_unique<XdgAutostartStore>(m_home.filePath(QStringLiteral("autostart"))));
    setup.show();
    // A visible settings window is registered with the dialog, giving the box another window it
    // could have gone to.
    m_update->setSettingsDialog(&setup);

    QWidget* owner = nullptr;
    QString text;
    // Queues a call that runs inside the message box's modal loop. It records the box's parent and
    // text, then accepts the box so the call under test returns.
    const auto answerTheBox = [&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            owner = box->parentWidget();
            text = box->text();
            box->accept();
        });
    };

    Updates().StartManualCheck();
    ASSERT_TRUE(m_update->isVisible());
    answerTheBox();
    m_update->showBox(MessageKind::Information, QStringLiteral("Es liegt eine neue Version vor."),
                      MessageButtons::Ok);
    EXPECT_EQ(owner, m_update.get());
    EXPECT_EQ(text, QStringLiteral("Es liegt eine neue Version vor."));

    owner = nullptr;
    answerTheBox();
    // An HTTP error shows its box parented to the dialog and then hides the dialog.
    m_update->sequence().HTTPError();
    EXPECT_EQ(owner, m_update.get());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Die Software-Aktualisierung ist leider fehlgeschlagen!")));
    EXPECT_FALSE(m_update->isVisible());

    // Hidden, the dialog covers nothing: the box goes to the active window as every other.
    owner = m_update.get();
    answerTheBox();
    m_update->showBox(MessageKind::Information, QStringLiteral("x"), MessageButtons::Ok);
    EXPECT_NE(owner, m_update.get());
    SetMessageService(nullptr);
}

} // namespace
