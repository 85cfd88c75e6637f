// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/TBackupFile.h"
#include "archive/TBackupWriter.h"
#include "cli/CliCommand.h"
#include "core/Cp1252.h"
#include "core/Helpers.h"
#include "core/MessageService.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace {

QString fromPath(const fs::path& p)
{
    // The path goes through UTF-16, which std::filesystem converts to and from the native encoding
    // on either platform, so non-ASCII names survive.
    return QString::fromStdU16String(p.u16string());
}

// Positional 0 is the archive and the rest are the files; every option is checked before anything
// is written, and a bad one returns UsageError's exit code 2.
int pack(const QCommandLineParser& a)
{
    int volumeSize = 0;
    if (a.isSet(QStringLiteral("volume-size"))) {
        bool ok = false;
        // toInt fails beyond int range, so a volume can be at most 2147483647 bytes; 0, the
        // default, writes one file.
        volumeSize = a.value(QStringLiteral("volume-size")).toInt(&ok);
        if (!ok || volumeSize < 0)
            return UsageError(QStringLiteral("--volume-size erwartet eine Zahl von Bytes ab 0, nicht \"%1\"")
                                  .arg(a.value(QStringLiteral("volume-size"))));
    }

    // The order must match TCompressionLevel's enumerators (clFastest, clNone, clDefault, clMax),
    // because the index is cast straight to the enum below.
    static const QStringList kLevels = {QStringLiteral("fastest"), QStringLiteral("none"),
                                        QStringLiteral("default"), QStringLiteral("max")};
    const QString level =
        a.isSet(QStringLiteral("level")) ? a.value(QStringLiteral("level")) : QStringLiteral("fastest");
    const auto levelIndex = kLevels.indexOf(level);
    if (levelIndex < 0)
        return UsageError(
            QStringLiteral("--level erwartet fastest, none, default oder max, nicht \"%1\"").arg(level));

    bool titleOk = true;
    // An unset --title reads as an empty string and gives an empty title; a character outside
    // Windows-1252 is refused, not replaced.
    const QByteArray title = ToCp1252(a.value(QStringLiteral("title")), &titleOk);
    if (!titleOk)
        return UsageError(QStringLiteral("--title: der Titel enthält Zeichen außerhalb von Windows-1252"));

    TBackupWriter writer;
    writer.setBackupTitle(title.toStdString());
    writer.setCompressionLevel(static_cast<TCompressionLevel>(levelIndex));
    writer.setMaxSize(volumeSize);
    writer.setSaveFileList(a.isSet(QStringLiteral("file-list")));
    std::vector<BackupMember> members;
    // mid(1) skips the archive; runCommand demands both declared positionals, so at least one file
    // is given, and its stored name depends on the current directory through StoredNameFor.
    for (const QString& file : a.positionalArguments().mid(1)) {
        const fs::path source = FsPath(file);
        members.push_back({source, TBackupWriter::StoredNameFor(source)});
    }
    // Each volume written is printed on its own line, in the order Backup returns them, archive
    // first.
    const auto volumes = writer.Backup(members, FsPath(a.positionalArguments()[0]));
    for (const auto& v : volumes)
        std::printf("%s\n", fromPath(v).toLocal8Bit().constData());
    return 0;
}

int restore(const QCommandLineParser& a)
{
    // The order must match TRestoreMode, because the index is cast straight to that enum.
    static const QStringList kModes = {QStringLiteral("all"), QStringLiteral("no-overwrite"),
                                       QStringLiteral("newer"), QStringLiteral("existing"),
                                       QStringLiteral("existing-newer")};
    const QString mode =
        a.isSet(QStringLiteral("mode")) ? a.value(QStringLiteral("mode")) : QStringLiteral("all");
    const auto modeIndex = kModes.indexOf(mode);
    if (modeIndex < 0)
        return UsageError(
            QStringLiteral(
                "--mode erwartet all, no-overwrite, newer, existing oder existing-newer, nicht \"%1\"")
                .arg(mode));

    const fs::path archive = FsPath(a.positionalArguments()[0]);
    TBackupFile backup;
    backup.setRestoreMode(static_cast<TRestoreMode>(modeIndex));
    backup.setRestoreFullPath(a.isSet(QStringLiteral("full-path")));
    // Whoever runs this by hand may stop it or hit a damaged volume: files are either whole or
    // untouched, never cut short.
    backup.setReplaceWhenComplete(true);
    bool missingVolume = false;
    if (a.isSet(QStringLiteral("yes"))) {
        // An unattended run answers the prompt with OK; a volume that is not there would then
        // be asked for forever, so it ends the run instead.
        backup.OnNeedDisk = [&](std::uint16_t volume, bool& cont) {
            // Volume numbers have at least three digits: volume 2 of "upd.exe" is looked for as
            // "upd.002"; the largest uint16 needs five digits and the terminator, which fits the
            // eight bytes.
            char digits[8];
            std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(volume));
            QString prompt = QString::fromLatin1(TBackupFile::kDiskPrompt);
            // Every "%s" in the prompt gets the plain number, such as 2, without the leading zeros
            // of the file extension.
            prompt.replace(QStringLiteral("%s"), QString::number(volume));
            // The prompt still goes through the message service, which runCommand sets up to
            // answer on its own when --yes is given.
            cont = AskOkCancel(MessageKind::Information, prompt);
            if (cont && !fs::exists(fs::path(archive).replace_extension(std::string(".") + digits))) {
                missingVolume = true;
                cont = false;
            }
        };
    }
    // This check follows the setup of the callback, but it runs before anything is unpacked; a
    // missing first file gets its own message and exit code 1.
    if (!fs::exists(archive)) {
        ErrorLine(QStringLiteral("Archiv nicht gefunden: ") + a.positionalArguments()[0]);
        return 1;
    }
    if (backup.Restore(archive, FsPath(a.positionalArguments()[1])))
        return 0;
    // A line is printed here only when errorCode is 0, and it tells a missing follow-up volume
    // apart from another stop; with a code set, no line is added here.
    if (backup.errorCode() == 0)
        ErrorLine(missingVolume ? QStringLiteral("Folgedatei des Archivs fehlt, abgebrochen.")
                                : QStringLiteral("Abgebrochen."));
    return 1;
}

} // namespace

// Both commands get a run function, so runCommand parses and runs them in this process; their
// summaries and helpers come from AllCliCommandNames through NamedCliCommand.
void AddArchiveCommands(CliCommands& commands)
{
    CliCommand pack = NamedCliCommand("pack");
    pack.description = QStringLiteral("Packt Dateien in ein Datenpaket (Archiv), auf Wunsch in Teilen.");
    pack.positionals = {{QStringLiteral("<ARCHIV>"), QStringLiteral("Das zu schreibende Archiv.")},
                        {QStringLiteral("<DATEI>"), QStringLiteral("Eine oder mehrere Dateien.")}};
    // Any number of files may follow the archive.
    pack.morePositionals = true;
    pack.options = {
        QCommandLineOption(QStringLiteral("title"), QStringLiteral("Titel des Archivs (Windows-1252)."),
                           QStringLiteral("<TITEL>")),
        QCommandLineOption(QStringLiteral("level"),
                           QStringLiteral("Kompression: fastest (Vorgabe), none, default oder max."),
                           QStringLiteral("<STUFE>")),
        QCommandLineOption(QStringLiteral("volume-size"),
                           QStringLiteral("Größte Größe eines Teils in Bytes (0, die Vorgabe: ein Teil)."),
                           QStringLiteral("<BYTES>")),
        QCommandLineOption(QStringLiteral("file-list"), QStringLiteral("Legt die Dateiliste im Archiv ab.")),
    };
    // ::pack names the function at namespace scope, not the local CliCommand variable of the same
    // name; the same holds for ::restore.
    pack.run = ::pack;
    commands.push_back(pack);

    CliCommand restore = NamedCliCommand("restore");
    restore.description =
        QStringLiteral("Entpackt ein Datenpaket; --yes bestätigt die Frage nach der nächsten Datei.");
    restore.positionals = {{QStringLiteral("<ARCHIV>"), QStringLiteral("Das Archiv (erster Teil).")},
                           {QStringLiteral("<ZIEL>"), QStringLiteral("Verzeichnis, in das entpackt wird.")}};
    restore.options = {
        QCommandLineOption(
            QStringLiteral("mode"),
            QStringLiteral("Welche Dateien geschrieben werden: all (Vorgabe), no-overwrite, newer, "
                           "existing oder existing-newer."),
            QStringLiteral("<MODUS>")),
        QCommandLineOption(QStringLiteral("full-path"),
                           QStringLiteral("Stellt die gespeicherten Pfade wieder her.")),
        QCommandLineOption(QStringLiteral("yes"),
                           QStringLiteral("Beantwortet Fragen ohne Rückfrage mit OK.")),
    };
    restore.run = ::restore;
    commands.push_back(restore);
}
