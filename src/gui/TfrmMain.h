// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/TarifQuery.h"
#include "engine/TarifRow.h"
#include "shell/MainTick.h"
#include "shell/StartupMessages.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;
class TSearchPanel;
class TfrmSetup;
class TUrlLabel;

// The main window: the search panel (TSearchPanel: the selectors, the number field, the dial
// line), the 0190/0900 box, the result grids, the buttons to the other windows and the web, the
// banner place, the main timer and the tray icon. It computes nothing about tariffs: each change
// hands a TarifQuery to the search and shows the TarifResult.
//
// Closing it saves the settings and then hides it in the tray (minimises it while the desktop has
// no notification area), or, with QuitOnClose, asks and ends the program (terminationRequested).
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using Search = std::function<TarifResult(const TarifQuery&, const QDate& today)>;
    // The destinations abroad of the open data set (empty without them or without tables).
    using DestinationSource = std::function<std::vector<Destination>()>;
    // Whether the desktop has a notification area right now.
    using TrayProbe = std::function<bool()>;

    explicit TfrmMain(Clock clock = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The tariff search (the engine on the open database); without one every result is empty.
    void setSearch(Search search) { m_search = std::move(search); }
    // Where the destinations abroad come from; read at once and again by ReloadDestinations.
    void setDestinationSource(DestinationSource source);
    // The data set has changed (an installation): its destinations are read again.
    void ReloadDestinations();
    // The settings dialog: the holder of the settings the window saves and reads.
    void setSettingsDialog(TfrmSetup* setup) { m_setup = setup; }
    void setClock(Clock clock);
    // Replaces the question to the desktop; an empty probe restores it.
    void setTrayProbe(TrayProbe probe);

    // The query made of the selectors' current values.
    TarifQuery query() const;
    // Runs the search with the selectors and shows the result; an error of the search leaves
    // both grids empty and goes on to the caller.
    void ListTarifs();
    // Ranks the shown result again for the current duration (the duration selector's change).
    void RankAgain();
    const TarifResult& result() const { return m_result; }

    // Makes the window visible (restoring it when minimised), brings it to the front, activates it
    // and gives it 498 x 400 at its place.
    void ShowFromTray();
    // A window hidden while the notification area has gone away is put back into the task bar,
    // minimised; the main timer asks every second.
    void KeepWithinReach();
    // A later start asks the running copy to show itself: only once the settings have given the
    // caption its data date (the program has finished starting). Tells whether it did.
    bool ShowForSecondStart();
    // A telephone number handed to the program (a tel: link, --number, a later start): into the
    // "Rufnummer" field as if typed there, and the window to the front.
    void takeNumber(const QString& number);

    // The values this window holds for the settings file.
    bool ignore0190() const;
    void setIgnore0190(bool on);
    int tarifTarget() const;
    // The target abroad (3) without a destination of the data set reads as "Ortsnetz".
    void setTarifTarget(int index);
    QString tarifZiel() const;
    void setTarifZiel(const QString& ziel);
    int tarifDauer() const;
    void setTarifDauer(int index);
    // The caller's own area code (valid or empty), which the search and the number field read.
    QString callerAreaCode() const;
    void setCallerAreaCode(const QString& code);
    void setCaption(const QString& caption);
    void setTrayIcon(bool shown);
    bool trayIconShown() const { return m_trayShown; }
    // The icon in the notification area; null until it is first shown.
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }

    // Controls other parts of the program place or drive.
    TSearchPanel* searchPanel() const { return m_searchPanel; }
    QComboBox* cbTarget() const;
    QComboBox* cbDauer() const;
    QComboBox* cbZeit() const;
    QComboBox* cbDayRange() const;
    QComboBox* cbLand() const;
    QCheckBox* cbIgnore0190() const { return m_cbIgnore0190; }
    QTableWidget* tarifList() const { return m_tarifList; }
    QTableWidget* compareList() const { return m_compareList; }
    QFrame* tarifPanel() const { return m_tarifPanel; }
    QWidget* bannerPanel() const { return m_bannerPanel; }
    QLabel* bottomLabel() const { return m_bottomLabel; }
    QLineEdit* edNumber() const;
    QLabel* dialLabel() const;
    QPushButton* btnCopyDial() const;
    QMenu* trayMenu() const { return m_trayMenu; }
    QTimer* mainTimer() const { return m_mainTimer; }
    const MainTick& mainTick() const { return m_tick; }
    bool warned0190() const { return m_warned0190; }
    bool firstShow() const { return m_startup.firstShow(); }

    // The main timer's turn, also called directly by tests.
    void MainTimerTimer();
    // Handlers of the two messages the window posts to itself.
    void StartupMessage();
    void RegistryMessage();

    // The digits to dial for the selected row and the number entered; empty when there is no
    // number, it was refused, or no row is listed.
    QString dialDigits() const;
    // Puts dialDigits() on the clipboard (the copy button and Ctrl+C).
    void CopyDial();

    // Tray menu and buttons.
    void Beenden();
    void ShowSettings();
    void ShowInfo();
    void BtnHelpClick();

Q_SIGNALS:
    // The program is to end (the tray menu's "Beenden" or a confirmed close).
    void terminationRequested();
    // A search result has been put into the grids (at start: the first one).
    void resultShown();
    // The "RUND-UM-DIE-UHR TABELLE" button: the preview is to show a freshly built table.
    void reportRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void createControls();
    // Names, labels and grids as a screen reader presents them.
    void setupAccessibility();
    void createTray();
    void applyTrayIcon();
    void on0190Changed(bool checked);
    void saveSettings();

    Clock m_clock;
    Search m_search;
    DestinationSource m_destinationSource;
    TrayProbe m_trayProbe;
    TfrmSetup* m_setup = nullptr;
    TarifResult m_result;
    MainTick m_tick;
    StartupMessageHandler m_startup;
    bool m_warned0190 = false;
    bool m_centred = false;
    bool m_trayShown = false;
    bool m_trayApplyPending = false;
    bool m_trayAfterStart = false;
    bool m_painted = false;

    QLabel* m_header = nullptr;
    QPushButton* m_btnSetup = nullptr;
    QPushButton* m_btnInfo = nullptr;
    QPushButton* m_btnHelp = nullptr;
    QFrame* m_tarifPanel = nullptr;
    TSearchPanel* m_searchPanel = nullptr;
    QTableWidget* m_tarifList = nullptr;
    QTableWidget* m_compareList = nullptr;
    QCheckBox* m_cbIgnore0190 = nullptr;
    QPushButton* m_btnReport = nullptr;
    TUrlLabel* m_supportLink = nullptr;
    QLabel* m_bottomLabel = nullptr;
    QWidget* m_bannerPanel = nullptr;
    TUrlLabel* m_homeLink = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QTimer* m_mainTimer = nullptr;
};

// The warning shown the first time in a run that the 0190/0900 box is cleared.
QString Warning0190Text();
