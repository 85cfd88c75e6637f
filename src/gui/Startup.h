// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "settings/SettingsFile.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TMainBanner;
class TarifEngine;
class TariffDatabase;
class TfrmMain;
class TfrmReport;
class TfrmReportPreview;
class TfrmSetup;
class TfrmUpdate;

// The program's windows and data, created in their fixed order: the main window, the tariff
// database, the update window, the settings dialog (which loads the settings into the windows).
// Each creation is finished before the next begins; an error in one is shown and the start goes on.
class KalventoProgram
{
public:
    KalventoProgram();
    ~KalventoProgram();

    TfrmMain& main() { return *m_main; }
    TfrmSetup& setup() { return *m_setup; }
    TfrmUpdate& update() { return *m_update; }
    TariffDatabase& database() { return *m_db; }
    // The database could not be made usable: the program is to end at once.
    bool quitRequested() const;
    // Shows the main window unless only the tray icon is to show.
    void ShowAtStart();

private:
    SettingsFile m_settingsFile;
    std::unique_ptr<TfrmMain> m_main;
    std::unique_ptr<TMainBanner> m_banner;
    std::unique_ptr<TariffDatabase> m_db;
    std::unique_ptr<TarifEngine> m_engine;
    std::unique_ptr<TfrmUpdate> m_update;
    std::unique_ptr<TfrmSetup> m_setup;
    std::unique_ptr<TfrmReport> m_report;
    std::unique_ptr<TfrmReportPreview> m_reportPreview;
};

// Whether the main window shows at start: not when it is to start in the tray, unless there is
// no tray to start in (the program would be unreachable).
bool ShowMainWindowAtStart(bool minToTrayOnStart, bool trayAvailable);

// Answers --help and --version on stdout, without a window; nullopt for a start of the program.
// Any other argument is left to Qt's application object.
std::optional<int> AnswerCommandLine(int argc, char** argv);

// What a start is given besides Qt's own options: a telephone number for the "Rufnummer" field,
// as a "tel:" link or with --number (a desktop hands over the link a user clicked). error is one
// German line for an argument that is none of these; the number is not read here (the field
// reads it, and says why it refuses one).
struct StartArguments
{
    QString number;
    QString error;
};
// arguments: the program's arguments after the application object took out its own, without the
// program's name.
StartArguments ReadStartArguments(const QStringList& arguments);

// The program: single-instance check, windows, message loop. Returns the exit code.
int RunKalvento(int argc, char** argv);
