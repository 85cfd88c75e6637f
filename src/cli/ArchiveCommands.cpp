#include "archive/TBackupFile.h"
#include "archive/TBackupWriter.h"
#include "cli/CliCommand.h"
#include "core/Cp1252.h"
#include "core/MessageService.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& s)
{
    return fs::path(s.toStdU16String());
}

QString fromPath(const fs::path& p)
{
    return QString::fromStdU16String(p.u16string());
}

int pack(const QStringList& args)
{
    CliArgs a(args, {QStringLiteral("--title"), QStringLiteral("--level"), QStringLiteral("--volume-size")},
              {QStringLiteral("--file-list")});
    const int volumeSize = a.intValue(QStringLiteral("--volume-size"), 0);
    if (!a.ok())
        return UsageError(a.error());
    if (a.positional().size() < 2)
        return UsageError(QStringLiteral("pack braucht ein Archiv und mindestens eine Datei"));
    if (volumeSize < 0)
        return UsageError(QStringLiteral("--volume-size darf nicht negativ sein"));

    static const QStringList kLevels = {QStringLiteral("fastest"), QStringLiteral("none"), QStringLiteral("default"),
                                        QStringLiteral("max")};
    const QString level = a.value(QStringLiteral("--level"), QStringLiteral("fastest"));
    const auto levelIndex = kLevels.indexOf(level);
    if (levelIndex < 0)
        return UsageError(QStringLiteral("unbekannte Stufe \"%1\" (fastest, none, default, max)").arg(level));

    bool titleOk = true;
    const QByteArray title = ToCp1252(a.value(QStringLiteral("--title")), &titleOk);
    if (!titleOk)
        return UsageError(QStringLiteral("Der Titel enthält Zeichen außerhalb von Windows-1252"));

    TBackupWriter writer;
    writer.setBackupTitle(title.toStdString());
    writer.setCompressionLevel(static_cast<TCompressionLevel>(levelIndex));
    writer.setMaxSize(volumeSize);
    writer.setSaveFileList(a.has(QStringLiteral("--file-list")));
    std::vector<BackupMember> members;
    for (const QString& file : a.positional().mid(1)) {
        const fs::path source = toPath(file);
        members.push_back({source, TBackupWriter::StoredNameFor(source)});
    }
    const auto volumes = writer.Backup(members, toPath(a.positional()[0]));
    for (const auto& v : volumes)
        std::printf("%s\n", fromPath(v).toLocal8Bit().constData());
    return 0;
}

int restore(const QStringList& args)
{
    CliArgs a(args, {QStringLiteral("--mode")}, {QStringLiteral("--full-path"), QStringLiteral("--yes")});
    if (!a.ok())
        return UsageError(a.error());
    if (a.positional().size() != 2)
        return UsageError(QStringLiteral("restore braucht ein Archiv und ein Zielverzeichnis"));
    static const QStringList kModes = {QStringLiteral("all"), QStringLiteral("no-overwrite"), QStringLiteral("newer"),
                                       QStringLiteral("existing"), QStringLiteral("existing-newer")};
    const QString mode = a.value(QStringLiteral("--mode"), QStringLiteral("all"));
    const auto modeIndex = kModes.indexOf(mode);
    if (modeIndex < 0)
        return UsageError(QStringLiteral("unbekannter Modus \"%1\"").arg(mode));

    const fs::path archive = toPath(a.positional()[0]);
    TBackupFile backup;
    backup.setRestoreMode(static_cast<TRestoreMode>(modeIndex));
    backup.setRestoreFullPath(a.has(QStringLiteral("--full-path")));
    // Whoever runs this by hand may stop it or hit a damaged volume: files are either whole or
    // untouched, never cut short.
    backup.setReplaceWhenComplete(true);
    bool missingVolume = false;
    if (a.has(QStringLiteral("--yes"))) {
        // An unattended run answers the prompt with OK; a volume that is not there would then
        // be asked for forever, so it ends the run instead.
        backup.OnNeedDisk = [&](std::uint16_t volume, bool& cont) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(volume));
            QString prompt = QString::fromLatin1(TBackupFile::kDiskPrompt);
            prompt.replace(QStringLiteral("%s"), QString::number(volume));
            cont = AskOkCancel(MessageKind::Information, prompt);
            if (cont && !fs::exists(fs::path(archive).replace_extension(std::string(".") + digits))) {
                missingVolume = true;
                cont = false;
            }
        };
    }
    if (!fs::exists(archive)) {
        std::fprintf(stderr, "Archiv nicht gefunden: %s\n", a.positional()[0].toLocal8Bit().constData());
        return 1;
    }
    if (backup.Restore(archive, toPath(a.positional()[1])))
        return 0;
    if (backup.errorCode() == 0)
        std::fprintf(stderr, "%s\n", missingVolume ? "Folgedatei des Archivs fehlt, abgebrochen." : "Abgebrochen.");
    return 1;
}

} // namespace

void AddArchiveCommands(CliCommands& commands)
{
    commands.push_back({QStringLiteral("pack"),
                        QStringLiteral("ARCHIV DATEI... [--title TEXT] [--level fastest|none|default|max] "
                                       "[--volume-size BYTES] [--file-list]"),
                        QStringLiteral("packt Dateien in ein Datenpaket (Archiv), auf Wunsch in Teilen"), pack});
    commands.push_back({QStringLiteral("restore"),
                        QStringLiteral("ARCHIV ZIELVERZEICHNIS [--mode all|no-overwrite|newer|existing|existing-newer] "
                                       "[--full-path] [--yes]"),
                        QStringLiteral("entpackt ein Datenpaket; --yes bestätigt die Frage nach der nächsten Datei"),
                        restore});
}
