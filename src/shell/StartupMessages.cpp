// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/StartupMessages.h"

#include "BuildConfig.h"
#include "core/Formats.h"
#include "core/MessageService.h"
#include "shell/ShellHooks.h"

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QTimeZone>

QString AlreadyLoadedMessage()
{
    return QStringLiteral(
        "Kalvento ist bereits geladen!\r\n(siehe auch ggfs. Programm-Symbol nahe der "
        "Uhrzeit-Anzeige)\r\n\r\nEin erneuter Start der Software war daher nicht erforderlich!");
}

// An invalid time on either side never counts as stale, so a missing last check shows no warning.
// The last check is moved into now's time zone before its date and time are taken, so both dates
// are read on one clock.
bool IsDataStale(const QDateTime& now, const QDateTime& lastCheck)
{
    if (!lastCheck.isValid() || !now.isValid())
        return false;
    // Calendar days on the clock of now's zone: thirty days after 12:00 is 12:00, also when a
    // change to or from summer time lies between and the time elapsed is an hour more or less.
    const QDateTime then = lastCheck.toTimeZone(now.timeZone());
    const qint64 days = then.date().daysTo(now.date());
    // Exactly thirty days apart is stale only if the time of day has also passed. Example: checked
    // on the 1st at 10:00; on the 31st at 10:00 days is 30 and the times are equal, so not stale;
    // at 10:01 it is; on the 1st of the next month days is 31 or 30, depending on the month.
    return days > 30 || (days == 30 && then.time() < now.time());
}

QString StaleDataMessage(const QDateTime& lastCheck)
{
    // One element per line of the message, joined with CR LF below. The empty strings give the
    // blank lines. The first line carries the last check's date in FormatDate's form.
    const QStringList lines = {
        QStringLiteral("Die Tarifdaten konnten seit dem ") + FormatDate(lastCheck.date()) +
            QStringLiteral(" nicht"),
        QStringLiteral("aktualisiert werden :-("),
        QString(),
        QStringLiteral("Bitte stellen Sie baldmöglichst eine Internet-Verbindung her,"),
        QStringLiteral("während Kalvento geladen ist. Die Tarif-Datenbank wird dann"),
        QStringLiteral("automatisch auf den neuesten Stand gebracht!"),
        QString(),
        QStringLiteral("Alternativ können Sie auch jederzeit unter ") + QStringLiteral(KALVENTO_HOMEPAGE),
        QStringLiteral("die Software inkl. aktueller Tarife herunterladen und installieren!"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

// Only the first call may show the stale warning. m_firstShow is cleared whether or not the
// warning appeared, so later calls never warn. Every call runs the search after that and then
// clears the download banner.
void StartupMessageHandler::Handle(const QDateTime& now, const QDateTime& lastCheck,
                                   const std::function<void()>& listTarifs)
{
    if (m_firstShow) {
        if (IsDataStale(now, lastCheck))
            ShowMessage(MessageKind::Plain, StaleDataMessage(lastCheck), kStaleDataCaption);
        m_firstShow = false;
    }
    listTarifs();
    Banners().ClearDownloadRunning();
}

namespace {

void writeRecord(QSettings& record, const QString& programDir)
{
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("ProgramPath"), programDir},
        {QStringLiteral("ProgramVersion"), QStringLiteral(KALVENTO_VERSION)},
        {QStringLiteral("ProgramDate"), QStringLiteral("04.12.2002")},
    };
    // A record that already says the same is left alone: writing it costs the start time.
    bool same = true;
    // same stays true only if every one of the three keys already reads back as the text to be
    // written.
    for (const auto& [name, value] : values)
        same = same && record.value(name).toString() == value;
    // An unwritable store, such as the machine-wide one without rights, is left without an error.
    if (same || !record.isWritable())
        return;
    for (const auto& [name, value] : values)
        record.setValue(name, value);
    // sync writes the changes at once; its status is not checked, so a failed write goes
    // unnoticed.
    record.sync();
}

} // namespace

// The per-user store is written first, then the machine-wide one, each compared and written on its
// own by writeRecord.
void WriteRegistryRecord(const QString& programDir)
{
#ifdef Q_OS_WIN
    QSettings user(QStringLiteral("HKEY_CURRENT_USER\\Software\\Ostrawin\\Kalvento"),
                   QSettings::NativeFormat);
    QSettings machine(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Ostrawin\\Kalvento"),
                      QSettings::NativeFormat);
    // On Windows the path is stored with backslashes; elsewhere programDir is written as given.
    const QString path = QDir::toNativeSeparators(programDir);
#else
    // INI files in the user's and the system's configuration directories take the registry's place.
    QSettings user(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ostrawin"),
                   QStringLiteral("Kalvento"));
    QSettings machine(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Ostrawin"),
                      QStringLiteral("Kalvento"));
    const QString& path = programDir;
#endif
    writeRecord(user, path);
    writeRecord(machine, path);
}
