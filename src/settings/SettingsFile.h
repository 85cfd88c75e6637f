// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/ProgramDir.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class IniFile;
class QRandomGenerator;
class SettingsHolder;

// Process-wide values kept in the settings file; LoadSettings sets them, the update code reads
// and changes them.
QDateTime LastCheck();
void SetLastCheck(const QDateTime& when);
QString InstallVer();
void SetInstallVer(const QString& version);
QString InstallID();
void SetInstallID(const QString& id);

// KALVENTO_TITLE + " mit Tarifen vom dd.mm.yy hh:mm:ss"; a running copy is recognised by the
// "mit Tarifen vom " in it.
QString MainCaption(const QDateTime& lastCheck);

// 15 pairs of one digit-or-consonant and one vowel, 30 characters in all.
QString GenerateInstallID(QRandomGenerator& random);

// The scrambled settings file "Kalvento.ini" in the program directory, with its optional
// scrambled template "Kalvento.def" (read only while "Kalvento.ini" is missing, never written).
//
// The file is unscrambled into memory, never into a plain file on disk, and replaced as a
// whole by an atomic rename, so a crash or a full disk leaves the old file intact. Only one
// load, save or edit runs at a time (all on the GUI thread).
class SettingsFile
{
public:
    explicit SettingsFile(const QString& programDir = ProgramDir());

    QString path() const { return m_dir + QStringLiteral("Kalvento.ini"); }
    QString templatePath() const { return m_dir + QStringLiteral("Kalvento.def"); }
    // The working copy's name in the original file layout; never created here, but wiped
    // when an older run left it behind.
    QString plainCopyPath() const { return m_dir + QStringLiteral("Kalvento.ini_dec"); }

    // Clock for the default of LastCheck (tests fix it).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // Re-reads "db.ini", reads the settings (or the template) into the holder and the
    // process-wide values, generates a missing InstallID, fills the banner slots and writes
    // "Kalvento.ini" back (only when its bytes change).
    void LoadSettings(SettingsHolder& holder);
    // Stores the values of section "Settings" from the holder (the own area code only when it is
    // one, and removed when empty); other sections stay.
    void SaveSettings(const SettingsHolder& holder);
    // The update code's writes: unscramble, let edit change the text, scramble back, replace.
    // A missing file starts as an empty text.
    void EditSettings(const std::function<void(IniFile&)>& edit);
    // The current settings text (empty when the file is missing).
    IniFile readPlain() const;

private:
    // The file's bytes as they are on disk; nullopt when it does not exist.
    std::optional<QByteArray> readScrambled() const;
    void store(const IniFile& ini, const std::optional<QByteArray>& scrambledBefore);
    void wipeLeftoverPlainCopy();

    QString m_dir;
    std::function<QDateTime()> m_now;
};
