// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

// Texts and rules of the work the main window defers until the message loop runs.

// Shown by a second start that found a running copy's main window.
QString AlreadyLoadedMessage();

// More than 30.0 days between the last processed update information and now.
bool IsDataStale(const QDateTime& now, const QDateTime& lastCheck);
// The "Kalvento-Hinweis" text about tariff data that has not been updated since lastCheck.
QString StaleDataMessage(const QDateTime& lastCheck);
inline const QString kStaleDataCaption = QStringLiteral("Kalvento-Hinweis");

// The handler of the message the main window posts to itself whenever it is shown: the first
// one (per run) warns about stale data, every one runs the search.
class StartupMessageHandler
{
public:
    bool firstShow() const { return m_firstShow; }
    // listTarifs runs the search with the window's selectors.
    void Handle(const QDateTime& now, const QDateTime& lastCheck, const std::function<void()>& listTarifs);

private:
    bool m_firstShow = true;
};

// The record of the installed program that other software may read: ProgramPath,
// ProgramVersion and ProgramDate, per user and machine-wide. The program never reads it back.
// Each of the two writes fails silently (the machine-wide one needs rights).
void WriteRegistryRecord(const QString& programDir);
