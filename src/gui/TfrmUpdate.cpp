// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TfrmUpdate.h"

#include "core/Errors.h"
#include "core/MessageService.h"
#include "core/ProgramDir.h"
#include "gui/MessageBoxService.h"
#include "gui/TfrmMain.h"
#include "gui/TfrmSetup.h"
#include "gui/UiStyle.h"
#include "shell/Desktop.h"
#include "tariffdb/TariffDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <optional>

namespace {

constexpr int kClientWidth = 324;
constexpr int kClientHeight = 58;
const QColor kBackground(197, 226, 226);
const QColor kProgressBackground(109, 190, 146);

QLabel* line(QWidget* parent, const char* name, const QRect& place)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

} // namespace

TfrmUpdate::TfrmUpdate(TfrmMain& main, TariffDatabase* db, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_main(main), m_db(db), m_label1(line(this, "Label1", QRect(10, 9, 309, 13))),
      m_label2(line(this, "Label2", QRect(8, 31, 308, 13))),
      m_sequence(
          *this, ProgramDir(), [] { return QDateTime::currentDateTime(); }, [] { return IsOnline(); })
{
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("Kalvento Update"));
    // The 324 by 58 client area holds both lines: Label1 ends at x 319 and Label2 at y 44. The
    // labels set no font of their own, so they take the 11-pixel font set here.
    setFixedSize(kClientWidth, kClientHeight);
    setFont(VerdanaPixels(11));
    SetBackground(this, kBackground);
    m_label2->setAutoFillBackground(true);
    QPalette p = m_label2->palette();
    p.setColor(QPalette::Window, kProgressBackground);
    m_label2->setPalette(p);
    // The progress line stays hidden until the sequence asks for it through setLabel2Visible.
    m_label2->hide();

    m_timerUpdate.setObjectName(QStringLiteral("TimerUpdate"));
    // The timer is not started here; the sequence turns it on and off through setTimerEnabled.
    m_timerUpdate.setInterval(1000);
    connect(&m_timerUpdate, &QTimer::timeout, this, [this] { m_sequence.TimerUpdateTimer(); });
}

TfrmUpdate::~TfrmUpdate()
{
    // The hooks are cleared only when this window is the one installed, so destroying another
    // instance leaves the installed hooks in place.
    if (&Updates() == this)
        SetUpdateHooks(nullptr);
}

void TfrmUpdate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each showing starts with the progress line hidden, whatever an earlier check left.
    m_label2->hide();
}

void TfrmUpdate::reject()
{
    // The window closes only when the sequence agrees to cancel; otherwise Escape and the close
    // box leave it open.
    if (m_sequence.Cancel())
        QDialog::reject();
}

void TfrmUpdate::showDialog()
{
    // The window is centred on the primary screen only when it comes up. A window already showing
    // keeps the place it was moved to.
    if (!isVisible()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), frameGeometry().size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
}

void TfrmUpdate::setLabel1(const QString& text)
{
    m_label1->setText(text);
}

void TfrmUpdate::setLabel2(const QString& text)
{
    m_label2->setText(text);
}

void TfrmUpdate::setLabel2Visible(bool visible)
{
    m_label2->setVisible(visible);
}

void TfrmUpdate::setTimerEnabled(bool enabled)
{
    // Enabling a running timer leaves its phase alone, like a timer component's Enabled.
    if (!enabled)
        m_timerUpdate.stop();
    else if (!m_timerUpdate.isActive())
        m_timerUpdate.start();
}

bool TfrmUpdate::setupShowing() const
{
    return m_setup && m_setup->isVisible();
}

bool TfrmUpdate::mainWindowShowing() const
{
    return m_main.isVisible();
}

void TfrmUpdate::showMainWindow()
{
    m_main.show();
}

void TfrmUpdate::bringToFront()
{
    // While this window is hidden, the main window is raised instead.
    QWidget* front = isVisible() ? static_cast<QWidget*>(this) : &m_main;
    front->raise();
    front->activateWindow();
}

void TfrmUpdate::setCaption(const QString& caption)
{
    m_main.setCaption(caption);
}

void TfrmUpdate::showFailureBox(const QString& text, const QString& caption)
{
    // Owned by this dialog, the box stays above it (the dialog stays on top of other windows).
    MessageBoxOwner owner(this);
    ShowMessage(MessageKind::Error, text, caption);
}

MessageAnswer TfrmUpdate::showBox(MessageKind kind, const QString& text, MessageButtons buttons)
{
    // Over this dialog while it shows: it stays on top and would cover a box of another window.
    std::optional<MessageBoxOwner> owner;
    // The owner is set only while this window shows; otherwise the box takes its usual owner.
    if (isVisible())
        owner.emplace(this);
    return Messages().show(kind, text, buttons, QString());
}

bool TfrmUpdate::updateEvery() const
{
    // Both choices read false until setSettingsDialog has been called.
    return m_setup && m_setup->updateEvery();
}

bool TfrmUpdate::updateDaily() const
{
    return m_setup && m_setup->updateDaily();
}

void TfrmUpdate::openUrl(const QString& address)
{
    OpenUrl(address);
}

void TfrmUpdate::waitWithMessages(int ms)
{
    WaitWithMessages(ms);
}

void TfrmUpdate::processMessages()
{
    QCoreApplication::processEvents();
}

void TfrmUpdate::runProgram(const QString& path)
{
    RunProgram(path);
}

void TfrmUpdate::endProgram()
{
    // The event loop ends with code 0; nothing is saved here.
    QCoreApplication::exit(0);
}

void TfrmUpdate::saveSettings()
{
    // Saving is skipped while no settings dialog is known.
    if (m_setup)
        m_setup->SaveSettings();
}

void TfrmUpdate::closeTables()
{
    // With no database, closing and reopening the tables does nothing.
    if (m_db)
        m_db->CloseTables();
}

void TfrmUpdate::reopenTables()
{
    if (m_db)
        m_db->ReopenTables();
}

void TfrmUpdate::repeatSearch()
{
    // The installation goes on whatever the search says; its error is the user's to see.
    try {
        // The installed set may bring other destinations abroad, or none.
        m_main.ReloadDestinations();
        // The destinations are reloaded first, so the list is built from the newly installed set.
        // Only KalventoError is caught here; any other exception leaves this method.
        m_main.ListTarifs();
    } catch (const KalventoError& e) {
        ShowMessage(MessageKind::Error, e.message());
    }
}
