// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TfrmSetup.h"

#include "core/Formats.h"
#include "core/MessageService.h"
#include "gui/KalventoApplication.h"
#include "gui/TfrmMain.h"
#include "gui/UiStyle.h"
#include "shell/ShellHooks.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

constexpr int kSetupWidth = 434;

// The desktop's own words for the session start and the notification area.
#ifdef Q_OS_WIN
const QString kAutostartText = QStringLiteral("Beim Windows-Start automatisch laden");
const QString kMinToTrayOnStartText = QStringLiteral("Minimiert in der TrayBar neben der Uhrzeit anzeigen");
const QString kMinToTrayText = QStringLiteral("Als Symbol in der TrayBar neben der Uhrzeit anzeigen");
#else
const QString kAutostartText = QStringLiteral("Beim Anmelden automatisch starten");
const QString kMinToTrayOnStartText =
    QStringLiteral("Beim Start nur im Infobereich der Kontrollleiste anzeigen");
const QString kMinToTrayText = QStringLiteral("Als Symbol im Infobereich der Kontrollleiste anzeigen");
#endif
constexpr int kSetupHeight = 329;

// A radio button whose pair partner is cleared by the dialog: clicking a checked one keeps it
// checked, and the program may clear both of a pair (both stored as off).
class PairedRadioButton : public QRadioButton
{
public:
    PairedRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
    {
        setAutoExclusive(false);
    }

protected:
    void nextCheckState() override { setChecked(true); }
};

QRadioButton* radio(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* button = new PairedRadioButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setFont(VerdanaPoints(8));
    SetTextColour(button, Qt::black);
    return button;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    box->setFont(VerdanaPoints(8));
    SetTextColour(box, Qt::black);
    return box;
}

// A group box drawn as the layout has it: an etched frame whose top line runs through the middle
// of the caption, the caption 8 pixels in from the left on the dialog's face. The controls'
// places inside the box count from its outer edge, so the frame never crosses them.
class EtchedGroupBox : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QFontMetrics fm(font());
        const int lineY = fm.height() / 2;
        // A one-pixel pen's rectangle covers width + 1 by height + 1 pixels.
        const QRect frame(0, lineY, width() - 2, height() - lineY - 2);
        p.setPen(QColor(128, 128, 128));
        p.drawRect(frame);
        p.setPen(Qt::white);
        p.drawRect(frame.translated(1, 1));
        const QRect caption(8, 0, fm.horizontalAdvance(title()) + 1, fm.height());
        p.fillRect(caption, palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, title());
    }
};

// Checking one of a pair clears the other; clearing one leaves the other alone.
void pair(QRadioButton* a, QRadioButton* b)
{
    QObject::connect(a, &QRadioButton::toggled, b, [b](bool on) {
        if (on)
            b->setChecked(false);
    });
    QObject::connect(b, &QRadioButton::toggled, a, [a](bool on) {
        if (on)
            a->setChecked(false);
    });
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& place,
                    const QColor& face)
{
    auto* b = MakeButton(parent, name, text, place, face);
    b->setFont(VerdanaPoints(8));
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmSetup::TfrmSetup(TfrmMain& main, Store store, std::unique_ptr<AutoRunStore> autorunStore, QWidget* parent)
    // Owned by the main window (unless told otherwise), so it stays above it and its boxes never
    // bring the main window up over it.
    : QDialog(parent ? parent : &main,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_main(main), m_store(std::move(store)), m_autoRun(std::move(autorunStore))
{
    setObjectName(QStringLiteral("frmSetup"));
    setFont(VerdanaPoints(8));
    // The maroon captions are drawn for the light dialog face.
    SetLayoutPalette(this, KColor::DialogFace);
    setFixedSize(kSetupWidth, kSetupHeight);
    setModal(false);

    m_groupBox3 = group("GroupBox3", QStringLiteral(" Start-Verhalten"), QRect(5, 8, 424, 69));
    m_cbAutostart = check(m_groupBox3, "cbAutostart", kAutostartText, QRect(13, 19, 324, 17));
    m_minToTrayOnStart =
        check(m_groupBox3, "MinToTrayOnStart", kMinToTrayOnStartText, QRect(13, 41, 372, 17));

    QGroupBox* groupBox4 =
        group("GroupBox4", QStringLiteral(" Beim Schließen des Hauptfensters ... "), QRect(5, 87, 424, 68));
    m_quitOnClose =
        radio(groupBox4, "QuitOnClose", QStringLiteral("Software beenden"), QRect(12, 20, 390, 17));
    m_minToTray = radio(groupBox4, "MinToTray", kMinToTrayText, QRect(12, 42, 390, 17));
    pair(m_quitOnClose, m_minToTray);

    QGroupBox* groupBox2 =
        group("GroupBox2", QStringLiteral(" Tarif- und Software-Aktualisierung "), QRect(5, 163, 424, 67));
    m_updateEvery = radio(groupBox2, "UpdateEvery", QStringLiteral("bei jeder Online-Verbindung prüfen"),
                          QRect(12, 18, 241, 17));
    m_updateDaily =
        radio(groupBox2, "UpdateDaily", QStringLiteral("nur einmal pro Tag prüfen"), QRect(12, 40, 241, 17));
    pair(m_updateEvery, m_updateDaily);
    m_btnCheckUpd = button(groupBox2, "BtnCheckUpd", QStringLiteral("Jetzt auf Update prüfen"),
                           QRect(261, 28, 151, 22), KColor::ButtonFace);
    connect(m_btnCheckUpd, &QPushButton::clicked, this, &TfrmSetup::BtnCheckUpdClick);

    QGroupBox* groupBox5 = group("GroupBox5", QStringLiteral(" Tarifsuche "), QRect(5, 238, 424, 60));
    m_edAreaCode = new QLineEdit(groupBox5);
    m_edAreaCode->setObjectName(QStringLiteral("EdAreaCode"));
    m_edAreaCode->setGeometry(140, 20, 70, 21);
    m_edAreaCode->setFont(VerdanaPoints(8));
    // Black on white like every field, not the maroon of the group's caption.
    SetTextColour(m_edAreaCode, Qt::black);
    m_edAreaCode->setMaxLength(12);
    m_edAreaCode->setAccessibleName(QStringLiteral("Eigene Ortsvorwahl"));
    m_edAreaCode->setToolTip(QStringLiteral("Für regionale Tarife und Rufnummern ohne Vorwahl, z. B. 030"));
    auto* areaLabel = new QLabel(QStringLiteral("Eigene &Ortsvorwahl"), groupBox5);
    areaLabel->setObjectName(QStringLiteral("AreaCodeLabel"));
    areaLabel->setFont(VerdanaPoints(8));
    SetTextColour(areaLabel, Qt::black);
    areaLabel->setGeometry(12, 22, 124, 17);
    areaLabel->setBuddy(m_edAreaCode);
    m_areaCodeMessage = new QLabel(groupBox5);
    m_areaCodeMessage->setObjectName(QStringLiteral("AreaCodeMessage"));
    m_areaCodeMessage->setGeometry(218, 14, 198, 40);
    m_areaCodeMessage->setWordWrap(true);
    m_areaCodeMessage->setFont(VerdanaPoints(7));
    SetTextColour(m_areaCodeMessage, KColor::Maroon);
    connect(m_edAreaCode, &QLineEdit::textChanged, this, [this] {
        const QString code = callerAreaCode();
        m_areaCodeMessage->setText(code.isEmpty() || IsAreaCode(code) ? QString() : AreaCodeRefusal());
    });

    m_btnSaveSetup = button(this, "BtnSaveSetup", QStringLiteral("Einstellungen speichern"),
                            QRect(6, 301, 175, 22), KColor::Silver);
    m_cbDefaults = button(this, "cbDefaults", QStringLiteral("Empfohlene Voreinstellung"),
                          QRect(253, 301, 175, 22), KColor::Silver);
    connect(m_btnSaveSetup, &QPushButton::clicked, this, &QWidget::close);
    connect(m_cbDefaults, &QPushButton::clicked, this, &TfrmSetup::cbDefaultsClick);

    // FormCreate
    setWindowTitle(QStringLiteral("Kalvento Einstellungen"));
    m_autoRun.AppItemName = QStringLiteral("Kalvento");
    m_autoRun.attachCheckBox([this](bool on) {
        const QSignalBlocker quiet(m_cbAutostart);
        m_cbAutostart->setChecked(on);
    });
    m_autoRun.setAutoRegister(true);
    connect(m_cbAutostart, &QCheckBox::toggled, this, [this](bool on) { m_autoRun.CheckBoxChanged(on); });
    m_main.setSettingsDialog(this);
    // A failed load is shown and the dialog lives on with what it got, like any other window
    // whose creation met an error.
    try {
        LoadSettings();
    } catch (...) {
        ShowCurrentException();
    }
}

TfrmSetup::~TfrmSetup()
{
    m_autoRun.detachCheckBox();
}

QGroupBox* TfrmSetup::group(const char* name, const QString& title, const QRect& place)
{
    auto* box = new EtchedGroupBox(title, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    box->setFont(VerdanaPoints(8, true));
    SetTextColour(box, KColor::Maroon);
    // Read out without the blanks and dots that set the caption off from the frame.
    QString spoken = title.trimmed();
    while (spoken.endsWith(u'.'))
        spoken.chop(1);
    box->setAccessibleName(spoken.trimmed());
    return box;
}

void TfrmSetup::LoadSettings()
{
    if (m_store.load)
        m_store.load(*this);
}

void TfrmSetup::SaveSettings()
{
    if (m_store.save)
        m_store.save(*this);
}

void TfrmSetup::ShowDialog()
{
    CentreOnWindow(this, &m_main);
    FitOnScreen(this);
    show();
    raise();
    activateWindow();
}

void TfrmSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_groupBox3->setFocus();
}

void TfrmSetup::closeEvent(QCloseEvent* event)
{
    // A malformed own area code is never stored: the dialog stays open with its refusal shown.
    if (!m_areaCodeMessage->text().isEmpty()) {
        event->ignore();
        m_edAreaCode->setFocus();
        m_edAreaCode->selectAll();
        return;
    }
    // There is no way out of the dialog without storing what it shows.
    event->accept();
    SaveSettings();
    LoadSettings();
    m_main.ListTarifs();
}

void TfrmSetup::reject()
{
    close();
}

void TfrmSetup::cbDefaultsClick()
{
    m_cbAutostart->setChecked(false);
    m_minToTrayOnStart->setChecked(false);
    m_main.setIgnore0190(false);
    m_updateEvery->setChecked(true);
    m_minToTray->setChecked(true);
    SaveSettings();
    LoadSettings();
    ShowMessage(MessageKind::Plain, QStringLiteral("Die empfohlenen Voreinstellungen wurden gesetzt!"));
    close();
}

void TfrmSetup::BtnCheckUpdClick()
{
    Updates().StartManualCheck();
}

bool TfrmSetup::autorun() const
{
    return m_cbAutostart->isChecked();
}

void TfrmSetup::setAutorun(bool on)
{
    m_cbAutostart->setChecked(on);
}

bool TfrmSetup::minToTrayOnStart() const
{
    return m_minToTrayOnStart->isChecked();
}

void TfrmSetup::setMinToTrayOnStart(bool on)
{
    m_minToTrayOnStart->setChecked(on);
}

bool TfrmSetup::ignore0190() const
{
    return m_main.ignore0190();
}

void TfrmSetup::setIgnore0190(bool on)
{
    m_main.setIgnore0190(on);
}

bool TfrmSetup::updateEvery() const
{
    return m_updateEvery->isChecked();
}

void TfrmSetup::setUpdateEvery(bool on)
{
    m_updateEvery->setChecked(on);
}

bool TfrmSetup::updateDaily() const
{
    return m_updateDaily->isChecked();
}

void TfrmSetup::setUpdateDaily(bool on)
{
    m_updateDaily->setChecked(on);
}

bool TfrmSetup::quitOnClose() const
{
    return m_quitOnClose->isChecked();
}

void TfrmSetup::setQuitOnClose(bool on)
{
    m_quitOnClose->setChecked(on);
}

bool TfrmSetup::minToTray() const
{
    return m_minToTray->isChecked();
}

void TfrmSetup::setMinToTray(bool on)
{
    m_minToTray->setChecked(on);
}

int TfrmSetup::tarifTarget() const
{
    return m_main.tarifTarget();
}

void TfrmSetup::setTarifTarget(int index)
{
    m_main.setTarifTarget(index);
}

QString TfrmSetup::tarifZiel() const
{
    return m_main.tarifZiel();
}

void TfrmSetup::setTarifZiel(const QString& ziel)
{
    m_main.setTarifZiel(ziel);
}

int TfrmSetup::tarifDauer() const
{
    return m_main.tarifDauer();
}

void TfrmSetup::setTarifDauer(int index)
{
    m_main.setTarifDauer(index);
}

QString TfrmSetup::callerAreaCode() const
{
    return m_edAreaCode->text().trimmed();
}

void TfrmSetup::setCallerAreaCode(const QString& code)
{
    m_edAreaCode->setText(code);
    // The window searches only with an area code that could be stored.
    m_main.setCallerAreaCode(IsAreaCode(code) ? code : QString());
}

void TfrmSetup::setCaption(const QString& caption)
{
    m_main.setCaption(caption);
}

void TfrmSetup::setTrayIcon(bool shown)
{
    m_main.setTrayIcon(shown);
}
