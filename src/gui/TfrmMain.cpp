// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TfrmMain.h"

#include "BuildConfig.h"
#include "banner/BannerSlots.h"
#include "core/Formats.h"
#include "core/MessageService.h"
#include "core/ProgramDir.h"
#include "engine/RankTarifs.h"
#include "gui/Accessibility.h"
#include "gui/Artwork.h"
#include "gui/TSearchPanel.h"
#include "gui/TUrlLabel.h"
#include "gui/TarifGrid.h"
#include "gui/TfrmInfo.h"
#include "gui/TfrmSetup.h"
#include "gui/UiStyle.h"
#include "settings/Scrambler.h"
#include "settings/SettingsFile.h"
#include "shell/ClosingRule.h"
#include "shell/Desktop.h"
#include "shell/ShellHooks.h"
#include "tariffdb/DbIni.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>

namespace {

// The layout's client area: inside a fixed dialog frame 498 pixels wide and 382 high plus the
// caption bar, with a border of 3 pixels. The 498 × 400 at which the window comes back from the
// notification area is the same frame with the layout's 18-pixel caption. The area stays this
// size whatever frame and caption the window manager draws around it.
constexpr QSize kClientSize(498 - 2 * 3, 382 - 2 * 3);
constexpr int kGradientHeight = 151;
constexpr int kMainGradientSteps = 96;

const QString kHomeOffline = QStringLiteral(
    "Bitte zunächst eine Online-Verbindung herstellen,\r\num die Produkt-Homepage aufzurufen!");

QPushButton* makeFaceButton(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    return MakeButton(parent, name, text, place, KColor::ButtonFace);
}

} // namespace

QString Warning0190Text()
{
    return QStringLiteral(
        "Achtung: Bitte verwende die 0190/0900 Tarife mit aller Vorsicht!\r\n\r\nEinige Anbieter ändern "
        "leider "
        "immer wieder sehr kurzfristig die\r\nKonditionen, so dass unter Umständen höhere Kosten als "
        "erwartet\r\nanfallen können. Seriöse Anbieter nennen Dir jedoch kostenfrei\r\nvor Gesprächsbeginn "
        "stets die aktuellen Preise!\r\n\r\nWir bemühen uns, die Tarif-Datenbank immer auf dem neuesten "
        "Stand\r\nzu halten und berücksichtigen dabei natürlich auch Deine Hinweise!\r\n\r\nEin ggf. "
        "vorliegendes Tarif-Update erhälst Du automatisch, sobald\r\nauf Deinem Rechner eine "
        "Internet-Verbindung hergestellt wurde!\r\n\r\nHinweis: Nach einer vorläufigen Entscheidung der "
        "RegTP\r\nwerden Telefonate über 0190/0900 Rufnummern evtl. ab Dezember 2003\r\nnicht mehr "
        "angeboten!");
}

TfrmMain::TfrmMain(Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })), m_tick(m_clock)
{
    setTrayProbe({});
    // The process-wide random generator is seeded by the system; nothing to do for it here.
    setObjectName(QStringLiteral("frmMain"));
    setFont(VerdanaPixels(11));
    SetLayoutPalette(this, Qt::white);
    setWindowIcon(KalventoIcon());

    createControls();
    createTray();
    // Ctrl+Q ends the program, as the tray menu's "Beenden" does: without a notification area it
    // is the keyboard's way out.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setObjectName(QStringLiteral("QuitShortcut"));
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, &TfrmMain::Beenden);
    setFixedSize(kClientSize);
    setCaption(QStringLiteral(KALVENTO_TITLE));

    // The banner place covers the bottom text; only one of the two shows at a time.
    m_bannerPanel->move(m_tarifPanel->x(), m_tarifPanel->y() + m_tarifPanel->height() + 3);
    m_bannerPanel->hide();
    m_bottomLabel->show();

    m_tarifList->setFocus();
    SetupFormats();
    // Every later step relies on the program directory; store it again now that it is settled.
    SetProgramDir(ProgramDir());
    KeyScrambler();
    m_searchPanel->cbTarget()->setCurrentIndex(0);
    m_searchPanel->cbDauer()->setCurrentIndex(3);
    Updates().DeleteLeftoverDownloads();
    ClearBannerSlots();

    m_mainTimer = new QTimer(this);
    m_mainTimer->setObjectName(QStringLiteral("MainTimer"));
    m_mainTimer->setInterval(1000);
    // The turns wait until the window has painted once, which shows the first result (the first
    // show posts the search, and posted messages come before the paint): their online checks load
    // the network module, whose libraries must not hold up a start slower than the first second.
    // A window that cannot paint (in the tray, minimised) has nothing to wait for.
    connect(m_mainTimer, &QTimer::timeout, this, [this] {
        if (isVisible() && !isMinimized() && !m_painted)
            return;
        KeepWithinReach();
        MainTimerTimer();
    });
    m_mainTimer->start();

    // Runs once the message loop runs, after every window of the start exists.
    QMetaObject::invokeMethod(this, &TfrmMain::RegistryMessage, Qt::QueuedConnection);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::createControls()
{
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("Header"));
    m_header->setGeometry(9, 1, 468, 60);
    m_header->setScaledContents(true);
    m_header->setPixmap(KalventoLogo(QSize(468, 60), devicePixelRatioF()));

    m_btnSetup = makeFaceButton(this, "BtnSetup", QStringLiteral("EINSTELLUNGEN"), QRect(9, 65, 106, 22));
    m_btnInfo = makeFaceButton(this, "BtnInfo", QStringLiteral("INFO"), QRect(371, 65, 49, 22));
    m_btnHelp = makeFaceButton(this, "BtnHelp", QStringLiteral("HILFE"), QRect(430, 65, 49, 22));
    connect(m_btnSetup, &QPushButton::clicked, this, &TfrmMain::ShowSettings);
    connect(m_btnInfo, &QPushButton::clicked, this, &TfrmMain::ShowInfo);
    connect(m_btnHelp, &QPushButton::clicked, this, &TfrmMain::BtnHelpClick);

    m_tarifPanel = new QFrame(this);
    m_tarifPanel->setObjectName(QStringLiteral("TarifPanel"));
    m_tarifPanel->setGeometry(9, 90, 470, 216);
    SetBackground(m_tarifPanel, KColor::TarifPanel);

    auto* heading = MakeLabel(m_tarifPanel, QStringLiteral("GÜNSTIGSTE CALL-BY-CALL ANBIETER"), {10, 5},
                              VerdanaPixels(11, true));
    heading->setObjectName(QStringLiteral("Heading"));
    const QFont small = VerdanaPixels(9);
    m_searchPanel = new TSearchPanel(m_result, this);
    m_searchPanel->createSelectors(m_tarifPanel);
    connect(m_searchPanel, &TSearchPanel::searchRequested, this, &TfrmMain::ListTarifs);
    connect(m_searchPanel, &TSearchPanel::rankRequested, this, &TfrmMain::RankAgain);
    connect(m_searchPanel, &TSearchPanel::resultCleared, this, [this] {
        m_result = TarifResult{};
        ShowTarifResult(m_tarifList, m_compareList, m_result);
    });

    m_tarifList = new TarifTable(m_tarifPanel);
    m_tarifList->setObjectName(QStringLiteral("TarifList"));
    // Five whole rows under the header inside the one-pixel frame; the comparison row likewise whole.
    m_tarifList->setGeometry(10, 62, 449, 92);
    SetupTarifList(m_tarifList);

    m_compareList = new TarifTable(m_tarifPanel);
    m_compareList->setObjectName(QStringLiteral("CompareList"));
    m_compareList->setGeometry(10, 155, 434, 17);
    SetupCompareList(m_compareList);

    m_cbIgnore0190 = new QCheckBox(QStringLiteral("0190 / 0900 Tarife ausblenden"), m_tarifPanel);
    m_cbIgnore0190->setObjectName(QStringLiteral("cbIgnore0190"));
    m_cbIgnore0190->setGeometry(9, 176, 185, 15);
    m_cbIgnore0190->setFont(small);
    connect(m_cbIgnore0190, &QCheckBox::toggled, this, &TfrmMain::on0190Changed);
    m_btnReport = makeFaceButton(m_tarifPanel, "BtnReport", QStringLiteral("RUND-UM-DIE-UHR TABELLE"),
                                 QRect(256, 175, 187, 18));
    connect(m_btnReport, &QPushButton::clicked, this, &TfrmMain::reportRequested);

    auto* disclaimer =
        MakeLabel(m_tarifPanel, QStringLiteral("Alle Angaben ohne Gewähr!"), {11, 199}, small, KColor::Grey);
    disclaimer->setObjectName(QStringLiteral("Disclaimer"));
    auto* support = MakeLabel(m_tarifPanel, QStringLiteral("Tarif-Hinweise bitte per E-Mail an "), {163, 199},
                              small, KColor::Grey);
    support->setObjectName(QStringLiteral("SupportText"));
    m_supportLink =
        new TUrlLabel(QStringLiteral(KALVENTO_SUPPORT_MAIL), QStringLiteral("mailto:" KALVENTO_SUPPORT_MAIL),
                      KColor::SupportLink, m_tarifPanel);
    m_supportLink->setObjectName(QStringLiteral("SupportLink"));
    m_supportLink->setFont(VerdanaPixels(9, true));
    m_supportLink->setToolTip(QStringLiteral("E-Mail senden"));
    m_supportLink->adjustSize();
    m_supportLink->move(support->x() + support->width(), 199);

    m_bottomLabel = new QLabel(QStringLiteral("Beim nächsten Telefon-Gespräch einfach eine\ngünstige "
                                              "Anbieter-Vorwahl + eigentliche Rufnummer\nwählen und sofort "
                                              "Geld sparen!"),
                               this);
    m_bottomLabel->setObjectName(QStringLiteral("BottomLabel"));
    m_bottomLabel->setGeometry(8, 310, 470, 39);
    m_bottomLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_bottomLabel->setFont(VerdanaPixels(11, true));
    SetTextColour(m_bottomLabel, KColor::Yellow);

    m_bannerPanel = new QWidget(this);
    m_bannerPanel->setObjectName(QStringLiteral("BannerPanel"));
    m_bannerPanel->resize(470, 62);

    m_homeLink = new TUrlLabel(ShownAddress(QStringLiteral(KALVENTO_HOMEPAGE)),
                               QStringLiteral(KALVENTO_HOMEPAGE), KColor::HomeLink, this);
    m_homeLink->setObjectName(QStringLiteral("HomeLink"));
    m_homeLink->setGeometry(8, 350, 470, 13);
    m_homeLink->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_homeLink->setFont(VerdanaPixels(11, true));
    m_homeLink->setToolTip(QStringLiteral("Homepage im Internet-Browser aufrufen"));
    m_homeLink->setClickAction([] {
        if (!IsOnline())
            ShowMessage(MessageKind::Information, kHomeOffline);
    });

    m_searchPanel->createNumberControls(this, m_tarifPanel, m_btnSetup, m_btnInfo, m_tarifList,
                                        m_compareList);

    // Tab walks the controls in reading order, row by row, and around.
    const TSearchPanel& search = *m_searchPanel;
    const QList<QWidget*> order = {
        m_btnSetup,          search.edNumber(),    m_btnInfo,        m_btnHelp, // the row under the logo
        search.cbTarget(),   search.cbLand(),      search.cbDauer(), search.cbZeit(),
        search.cbDayRange(),                                      // the selectors
        m_tarifList,         search.btnCopyDial(),                // the result
        m_cbIgnore0190,      m_btnReport,          m_supportLink, // under the grids
        m_homeLink,                                               // the foot of the window
    };
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    setupAccessibility();
}

void TfrmMain::setupAccessibility()
{
    m_header->setAccessibleName(QStringLiteral("Kalvento – Telefon Call-by-Call Tarif-Ratgeber"));
    m_tarifPanel->setAccessibleName(QStringLiteral("Günstigste Call-by-Call Anbieter"));
    m_searchPanel->setupAccessibility(m_tarifPanel);
    MarkAccessibleGrid(m_tarifList, QStringLiteral("Günstigste Anbieter"));
    MarkAccessibleGrid(m_compareList, QStringLiteral("Vergleich mit Deutsche Telekom"));
}

QComboBox* TfrmMain::cbTarget() const
{
    return m_searchPanel->cbTarget();
}

QComboBox* TfrmMain::cbDauer() const
{
    return m_searchPanel->cbDauer();
}

QComboBox* TfrmMain::cbZeit() const
{
    return m_searchPanel->cbZeit();
}

QComboBox* TfrmMain::cbDayRange() const
{
    return m_searchPanel->cbDayRange();
}

QComboBox* TfrmMain::cbLand() const
{
    return m_searchPanel->cbLand();
}

QLineEdit* TfrmMain::edNumber() const
{
    return m_searchPanel->edNumber();
}

QLabel* TfrmMain::dialLabel() const
{
    return m_searchPanel->dialLabel();
}

QPushButton* TfrmMain::btnCopyDial() const
{
    return m_searchPanel->btnCopyDial();
}

QString TfrmMain::dialDigits() const
{
    return m_searchPanel->dialDigits();
}

void TfrmMain::CopyDial()
{
    m_searchPanel->CopyDial();
}

QString TfrmMain::callerAreaCode() const
{
    return m_searchPanel->callerAreaCode();
}

void TfrmMain::setCallerAreaCode(const QString& code)
{
    m_searchPanel->setCallerAreaCode(code);
}

void TfrmMain::createTray()
{
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("TrayMenu"));
    m_trayMenu->addAction(QStringLiteral("Kalvento anzeigen"), this, &TfrmMain::ShowFromTray);
    m_trayMenu->addAction(QStringLiteral("Einstellungen"), this, &TfrmMain::ShowSettings);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("Beenden"), this, &TfrmMain::Beenden);
}

void TfrmMain::applyTrayIcon()
{
    m_trayApplyPending = false;
    // The icon waits until the first result shows: asking the desktop for its notification
    // area is slow and must not hold up the start.
    if (isVisible() && m_startup.firstShow()) {
        m_trayAfterStart = true;
        return;
    }
    // Without a notification area the icon is not made at all: Qt's stand-in for one watches
    // for an X11 tray and warns on every other display (Wayland) at start.
    if (m_trayShown && !m_trayIcon && m_trayProbe()) {
        m_trayIcon = new QSystemTrayIcon(this);
        m_trayIcon->setObjectName(QStringLiteral("TrayIcon"));
        m_trayIcon->setIcon(windowIcon());
        m_trayIcon->setToolTip(QStringLiteral("Kalvento"));
        m_trayIcon->setContextMenu(m_trayMenu);
        connect(m_trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                        ShowFromTray();
                });
    }
    if (m_trayIcon)
        m_trayIcon->setVisible(m_trayShown);
}

void TfrmMain::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_tick.setClock(m_clock);
}

void TfrmMain::setTrayProbe(TrayProbe probe)
{
    m_trayProbe =
        probe ? std::move(probe) : TrayProbe([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
}

TarifQuery TfrmMain::query() const
{
    TarifQuery q = m_searchPanel->query();
    q.Exclude0190 = m_cbIgnore0190->isChecked();
    return q;
}

void TfrmMain::ListTarifs()
{
    m_result = TarifResult{};
    try {
        if (m_search)
            m_result = m_search(query(), m_clock().date());
    } catch (...) {
        m_result = TarifResult{};
        ShowTarifResult(m_tarifList, m_compareList, m_result);
        throw;
    }
    ShowTarifResult(m_tarifList, m_compareList, m_result);
    m_searchPanel->showDial();
    Q_EMIT resultShown();
}

void TfrmMain::RankAgain()
{
    RankTarifs(m_result, query());
    ShowTarifResult(m_tarifList, m_compareList, m_result);
    m_searchPanel->showDial();
    Q_EMIT resultShown();
}

bool TfrmMain::ignore0190() const
{
    return m_cbIgnore0190->isChecked();
}

void TfrmMain::setIgnore0190(bool on)
{
    m_cbIgnore0190->setChecked(on);
}

int TfrmMain::tarifTarget() const
{
    return cbTarget()->currentIndex();
}

void TfrmMain::setTarifTarget(int index)
{
    m_searchPanel->setTarifTarget(index);
}

QString TfrmMain::tarifZiel() const
{
    return m_searchPanel->tarifZiel();
}

void TfrmMain::setTarifZiel(const QString& ziel)
{
    m_searchPanel->setTarifZiel(ziel);
}

void TfrmMain::setDestinationSource(DestinationSource source)
{
    m_destinationSource = std::move(source);
    ReloadDestinations();
}

void TfrmMain::ReloadDestinations()
{
    m_searchPanel->setDestinations(m_destinationSource ? m_destinationSource() : std::vector<Destination>{});
}

int TfrmMain::tarifDauer() const
{
    return cbDauer()->currentIndex();
}

void TfrmMain::setTarifDauer(int index)
{
    cbDauer()->setCurrentIndex(index >= 0 && index < cbDauer()->count() ? index : -1);
}

void TfrmMain::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void TfrmMain::setTrayIcon(bool shown)
{
    m_trayShown = shown;
    // Applied once the message loop runs; the icon itself is made only when first needed.
    if (!m_trayApplyPending && (shown || m_trayIcon)) {
        m_trayApplyPending = true;
        QMetaObject::invokeMethod(this, &TfrmMain::applyTrayIcon, Qt::QueuedConnection);
    }
}

void TfrmMain::on0190Changed(bool checked)
{
    if (isVisible() && !checked && !m_warned0190) {
        m_warned0190 = true;
        ShowMessage(MessageKind::Warning, Warning0190Text());
    }
    ListTarifs();
}

void TfrmMain::saveSettings()
{
    if (m_setup)
        m_setup->SaveSettings();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    saveSettings();
    const bool quitOnClose = m_setup && m_setup->quitOnClose();
    switch (DecideClose(isVisible(), quitOnClose, m_trayProbe,
                        [] { return AskYesNo(QString::fromUtf8(kQuitQuestion)); })) {
    case CloseOutcome::Quit:
        event->accept();
        Q_EMIT terminationRequested();
        break;
    case CloseOutcome::Hide:
        event->ignore();
        hide();
        break;
    case CloseOutcome::Minimise:
        event->ignore();
        setWindowState(windowState() | Qt::WindowMinimized);
        break;
    case CloseOutcome::Stay:
        event->ignore();
        break;
    }
}

void TfrmMain::Beenden()
{
    saveSettings();
    Q_EMIT terminationRequested();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The screen the window shows on may have another scale than the one it was made for.
    if (m_header->pixmap().devicePixelRatio() != devicePixelRatioF())
        m_header->setPixmap(KalventoLogo(QSize(468, 60), devicePixelRatioF()));
    // A window restored by the window system is not a new showing.
    if (event->spontaneous())
        return;
    if (!m_centred) {
        m_centred = true;
        if (const QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        FitOnScreen(this);
        m_tarifList->setFocus();
    }
    m_searchPanel->followClock(m_clock());
    QMetaObject::invokeMethod(this, &TfrmMain::StartupMessage, Qt::QueuedConnection);
}

void TfrmMain::KeepWithinReach()
{
    // Only a window hidden after it showed or while its icon was up depends on the notification
    // area; asking the desktop costs a little, so a visible window does not ask.
    if (isVisible() || !(m_centred || m_trayIcon) || m_trayProbe())
        return;
    setWindowState(windowState() | Qt::WindowMinimized);
    show();
}

void TfrmMain::ShowFromTray()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool TfrmMain::ShowForSecondStart()
{
    const QString title = windowTitle();
    if (!title.contains(QStringLiteral("Kalvento")) || !title.contains(QStringLiteral("mit Tarifen vom ")))
        return false;
    ShowFromTray();
    return true;
}

void TfrmMain::takeNumber(const QString& number)
{
    edNumber()->setText(number);
    ShowFromTray();
}

void TfrmMain::paintEvent(QPaintEvent*)
{
    m_painted = true;
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // White to teal over the lowest part of the window, in even bands.
    const int top = height() - kGradientHeight;
    for (int i = 0; i < kMainGradientSteps; ++i) {
        const int y0 = top + i * kGradientHeight / kMainGradientSteps;
        const int y1 = top + (i + 1) * kGradientHeight / kMainGradientSteps;
        const double t = double(i) / (kMainGradientSteps - 1);
        const QColor c(int(255 + (KColor::Teal.red() - 255) * t), int(255 + (KColor::Teal.green() - 255) * t),
                       int(255 + (KColor::Teal.blue() - 255) * t));
        p.fillRect(0, y0, width(), y1 - y0, c);
    }
}

void TfrmMain::MainTimerTimer()
{
    struct Turns : MainTick::Actions
    {
        TfrmMain* w;
        // The hour's search leaves the grids of a number abroad without offers empty: it has none at
        // any hour, and the selectors' offers would stand under its line.
        void ListTarifs() override
        {
            if (!w->searchPanel()->numberWithoutDestination())
                w->ListTarifs();
        }
        void NewDayBegins() override { Updates().NewDayBegins(); }
        void BannerTick() override { Banners().BannerTick(); }
        void UpdateTick() override { Updates().UpdateTick(); }
    } turns;
    turns.w = this;
    m_tick.Tick(turns);
}

void TfrmMain::StartupMessage()
{
    m_startup.Handle(m_clock(), LastCheck(), [this] { ListTarifs(); });
    if (m_trayAfterStart) {
        m_trayAfterStart = false;
        applyTrayIcon();
    }
}

void TfrmMain::RegistryMessage()
{
    WriteRegistryRecord(ProgramDir());
}

void TfrmMain::ShowSettings()
{
    if (m_setup)
        m_setup->ShowDialog();
}

void TfrmMain::ShowInfo()
{
    TfrmInfo info(this);
    info.exec();
}

void TfrmMain::BtnHelpClick()
{
    if (IsOnline())
        OpenUrl(QStringLiteral(KALVENTO_HOMEPAGE));
    else
        ShowMessage(MessageKind::Information, kHomeOffline);
}
