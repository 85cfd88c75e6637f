// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/MessageService.h"
#include "update/HttpGet.h"
#include "update/UpdateInfo.h"

#include <QDateTime>
#include <QString>
#include <functional>

// What the update sequence needs of the rest of the program: the update dialog's two lines and
// its timer, the other windows' state, the browser, the tables and the end of the program.
// The desktop implements it with its windows, the command-line tool with terminal lines, the
// tests with a recorder.
class UpdateHost
{
public:
    virtual ~UpdateHost() = default;

    // The update dialog.
    virtual void showDialog() = 0;
    virtual void hideDialog() = 0;
    virtual bool dialogShowing() const = 0;
    virtual void setLabel1(const QString& text) = 0;
    virtual void setLabel2(const QString& text) = 0;
    virtual void setLabel2Visible(bool visible) = 0;
    virtual void repaintDialog() {}
    // The dialog's one-second timer that calls TimerUpdateTimer while enabled.
    virtual void setTimerEnabled(bool enabled) = 0;

    // The other windows.
    virtual bool setupShowing() const = 0;
    virtual bool mainWindowShowing() const = 0;
    virtual void showMainWindow() {}
    virtual void bringToFront() {}
    virtual void setCaption(const QString& caption) { (void)caption; }
    // The box that tells a failed check; a desktop host makes it the update dialog's own.
    virtual void showFailureBox(const QString& text, const QString& caption)
    {
        ShowMessage(MessageKind::Error, text, caption);
    }
    // The sequence's other boxes; a desktop host makes them the update dialog's own while it
    // shows, so the dialog (which stays on top) never covers them.
    virtual MessageAnswer showBox(MessageKind kind, const QString& text, MessageButtons buttons)
    {
        return Messages().show(kind, text, buttons, QString());
    }
    // The two radio buttons of the settings dialog.
    virtual bool updateEvery() const = 0;
    virtual bool updateDaily() const = 0;

    // The world outside.
    virtual void openUrl(const QString& address) = 0;
    virtual void waitWithMessages(int ms) = 0;
    virtual void processMessages() = 0;
    virtual void runProgram(const QString& path) = 0;
    // Ends the program through the normal end of its event loop, without a question.
    virtual void endProgram() = 0;
    virtual void saveSettings() = 0;

    // The data module and the search. reopenTables throws when a table cannot be opened.
    virtual void closeTables() = 0;
    virtual void reopenTables() = 0;
    virtual void repeatSearch() = 0;

    // The banner display.
    virtual void prefetchBanner() {}
    virtual void hideBanner() {}
};

// The update check: its state, the automatic and the manual start, the one-second steps and
// the handling of the HTTP events, the processing of the update information and the
// downloads and installations that follow. The dialog only shows what the host is told.
//
// Everything runs on the GUI thread. Several steps let events run (waits, unpacking); Busy
// keeps the steps from starting anything meanwhile, and an installation in progress blocks
// them even when a manual start cleared Busy.
class UpdateSequence
{
public:
    static const QString kCaption; // "Kalvento-Update"

    UpdateSequence(UpdateHost& host, const QString& programDir, std::function<QDateTime()> clock,
                   std::function<bool()> online);

    // The main timer's turn, once per second.
    void UpdateTick();
    // A new day of the month: the daily check may run again.
    void NewDayBegins();
    // The settings dialog's "Jetzt auf Update prüfen".
    void StartManualCheck();
    // The user closed the running check's window: the check ends here, whatever it was waiting
    // for, and says nothing later. An installation under way cannot be stopped (false).
    bool Cancel();
    // One step of the sequence; the dialog's timer calls it every second while it is enabled.
    void TimerUpdateTimer();
    // Removes downloads left by an earlier run.
    void DeleteLeftoverDownloads();

    // The HTTP events (public so tests can drive them directly).
    void HTTPProgress(qint64 total, qint64 received);
    void HTTPDoneFile(const QString& fileName, qint64 size);
    void HTTPDoneString(const QByteArray& text);
    void HTTPError();

    // State.
    bool Busy = false;
    bool InfoDone = false;
    bool UpdateFailed = false;
    bool Silent = false;
    int OnlineSeconds = 0;
    QString PendingRequest;
    TUpdateInfo UpdateInfo;

    bool timerEnabled() const { return m_timerEnabled; }
    // How the last processing and the last data installation went (for scripted runs).
    bool lastInfoUnusable() const { return m_lastInfoUnusable; }
    bool lastInstallFailed() const { return m_lastInstallFailed; }
    const QString& lastInstallWhy() const { return m_lastInstallWhy; }
    bool installing() const { return m_installing; }
    HttpGet& http() { return m_http; }
    const QString& programDir() const { return m_dir; }

    // Local files.
    QString verFile() const { return m_dir + QStringLiteral("Kalvento.ver"); }
    QString packageFile() const { return m_dir + QStringLiteral("Kalvento.db"); }
    QString installerFile() const { return m_dir + QStringLiteral("Kalvento_upd.exe"); }

    // Test seam: milliseconds of the waits before a news page opens and before installing
    // (1000 and 1500 in use).
    void setWaits(int newsPageMs, int installMs)
    {
        m_newsWaitMs = newsPageMs;
        m_installWaitMs = installMs;
    }

private:
    void setTimer(bool enabled);
    // Gives up the running check: its fetch, its pending request, its timer and its window.
    void dropCheck();
    // Returns false when the file was unusable (the dialog keeps its state then).
    bool ProcessUpdateInfo();
    void SoftwareOffer();
    void DataDownload();
    void InstallData();
#ifdef Q_OS_WIN
    // Returns false when the installer failed its check (the failure path has run).
    bool InstallSoftware();
#endif
    void fetch(const QString& url, const QString& fileName, bool binary, qint64 maxSize);
    void showFailure() const;

    UpdateHost& m_host;
    QString m_dir;
    std::function<QDateTime()> m_clock;
    std::function<bool()> m_online;
    HttpGet m_http;
    bool m_timerEnabled = false;
    bool m_installing = false;
    bool m_lastInfoUnusable = false;
    bool m_lastInstallFailed = false;
    QString m_lastInstallWhy;
    int m_newsWaitMs = 1000;
    int m_installWaitMs = 1500;
};
