// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "settings/SettingsHolder.h"
#include "settings/TAutoRun.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TfrmMain;

// "Kalvento Einstellungen": how the program starts, what closing the main window does, how
// often updates are looked for, the caller's own area code. Created once at start-up, where it loads the
// settings, and then only shown (not modally) and hidden. Every way of closing it saves, reloads and runs the
// search again; while the own area code is malformed it does not close.
//
// It is the holder of the settings: its own boxes and buttons, and, through the main window,
// the 0190/0900 box, the two selectors, the caption and the tray icon.
class TfrmSetup : public QDialog, public SettingsHolder
{
    Q_OBJECT
public:
    // The load and save of the settings file, handed in so they can be observed.
    struct Store
    {
        std::function<void(SettingsHolder&)> load;
        std::function<void(const SettingsHolder&)> save;
    };

    // autorunStore: where the autostart entry goes (nullptr: the system's).
    TfrmSetup(TfrmMain& main, Store store, std::unique_ptr<AutoRunStore> autorunStore = {},
              QWidget* parent = nullptr);
    ~TfrmSetup() override;

    void LoadSettings();
    void SaveSettings();
    void ShowDialog();
    // "Empfohlene Voreinstellung".
    void cbDefaultsClick();
    // "Jetzt auf Update prüfen".
    void BtnCheckUpdClick();

    QCheckBox* cbAutostart() const { return m_cbAutostart; }
    QLineEdit* edAreaCode() const { return m_edAreaCode; }
    // The refusal of a malformed own area code; empty while the field holds one or nothing.
    QLabel* areaCodeMessage() const { return m_areaCodeMessage; }
    TAutoRun& autoRun() { return m_autoRun; }

    // SettingsHolder
    bool autorun() const override;
    void setAutorun(bool on) override;
    bool minToTrayOnStart() const override;
    void setMinToTrayOnStart(bool on) override;
    bool ignore0190() const override;
    void setIgnore0190(bool on) override;
    bool updateEvery() const override;
    void setUpdateEvery(bool on) override;
    bool updateDaily() const override;
    void setUpdateDaily(bool on) override;
    bool quitOnClose() const override;
    void setQuitOnClose(bool on) override;
    bool minToTray() const override;
    void setMinToTray(bool on) override;
    int tarifTarget() const override;
    void setTarifTarget(int index) override;
    QString tarifZiel() const override;
    void setTarifZiel(const QString& ziel) override;
    int tarifDauer() const override;
    void setTarifDauer(int index) override;
    QString callerAreaCode() const override;
    void setCallerAreaCode(const QString& code) override;
    QString urlUpdate() const override { return m_urlUpdate; }
    void setUrlUpdate(const QString& url) override { m_urlUpdate = url; }
    void setCaption(const QString& caption) override;
    void setTrayIcon(bool shown) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

public Q_SLOTS:
    // Escape closes like the close box: with saving.
    void reject() override;

private:
    QGroupBox* group(const char* name, const QString& title, const QRect& place);

    TfrmMain& m_main;
    Store m_store;
    TAutoRun m_autoRun;
    QString m_urlUpdate;

    QGroupBox* m_groupBox3 = nullptr;
    QCheckBox* m_cbAutostart = nullptr;
    QCheckBox* m_minToTrayOnStart = nullptr;
    QRadioButton* m_quitOnClose = nullptr;
    QRadioButton* m_minToTray = nullptr;
    QRadioButton* m_updateEvery = nullptr;
    QRadioButton* m_updateDaily = nullptr;
    QPushButton* m_btnCheckUpd = nullptr;
    QPushButton* m_btnSaveSetup = nullptr;
    QPushButton* m_cbDefaults = nullptr;
    QLineEdit* m_edAreaCode = nullptr;
    QLabel* m_areaCodeMessage = nullptr;
};
