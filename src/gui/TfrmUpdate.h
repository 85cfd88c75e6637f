// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "shell/ShellHooks.h"
#include "update/UpdateSequence.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class TariffDatabase;
class TfrmMain;
class TfrmSetup;

// "Kalvento Update": the small always-on-top window that shows what a running update check is
// doing, with the check's one-second timer. The check itself is the UpdateSequence it owns;
// this window only shows its two lines and connects it to the other windows, the tables and
// the system. It also takes the main timer's update turn and the settings dialog's button
// (installed as the program's UpdateHooks).
class TfrmUpdate : public QDialog, public UpdateHost, public UpdateHooks
{
    Q_OBJECT
public:
    // db may be null when the tables could not be opened.
    TfrmUpdate(TfrmMain& main, TariffDatabase* db, QWidget* parent = nullptr);
    ~TfrmUpdate() override;

    // Created after this window; read for the radio buttons and whether it shows.
    void setSettingsDialog(TfrmSetup* setup) { m_setup = setup; }

    UpdateSequence& sequence() { return m_sequence; }
    QLabel* label1() const { return m_label1; }
    QLabel* label2() const { return m_label2; }
    QTimer& timerUpdate() { return m_timerUpdate; }

    // UpdateHooks
    void NewDayBegins() override { m_sequence.NewDayBegins(); }
    void UpdateTick() override { m_sequence.UpdateTick(); }
    void StartManualCheck() override { m_sequence.StartManualCheck(); }
    void DeleteLeftoverDownloads() override { m_sequence.DeleteLeftoverDownloads(); }

    // UpdateHost
    void showDialog() override;
    void hideDialog() override { hide(); }
    bool dialogShowing() const override { return isVisible(); }
    void setLabel1(const QString& text) override;
    void setLabel2(const QString& text) override;
    void setLabel2Visible(bool visible) override;
    void repaintDialog() override { repaint(); }
    void setTimerEnabled(bool enabled) override;
    bool setupShowing() const override;
    bool mainWindowShowing() const override;
    void showMainWindow() override;
    void bringToFront() override;
    void setCaption(const QString& caption) override;
    void showFailureBox(const QString& text, const QString& caption) override;
    MessageAnswer showBox(MessageKind kind, const QString& text, MessageButtons buttons) override;
    bool updateEvery() const override;
    bool updateDaily() const override;
    void openUrl(const QString& address) override;
    void waitWithMessages(int ms) override;
    void processMessages() override;
    void runProgram(const QString& path) override;
    void endProgram() override;
    void saveSettings() override;
    void closeTables() override;
    void reopenTables() override;
    void repeatSearch() override;
    void prefetchBanner() override { Banners().PrefetchBanner(); }
    void hideBanner() override { Banners().HideBanner(); }

public Q_SLOTS:
    // Escape and the close box end the running check.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TfrmMain& m_main;
    TariffDatabase* m_db;
    TfrmSetup* m_setup = nullptr;
    QLabel* m_label1;
    QLabel* m_label2;
    QTimer m_timerUpdate;
    UpdateSequence m_sequence;
};
