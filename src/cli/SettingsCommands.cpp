// SPDX-License-Identifier: GPL-3.0-or-later
#include "banner/BannerSlots.h"
#include "cli/CliCommand.h"
#include "core/Formats.h"
#include "core/ProgramDir.h"
#include "settings/PlainSettingsHolder.h"
#include "settings/Scrambler.h"
#include "settings/SettingsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

// Shared body of scramble and unscramble: positional 0 is read and positional 1 is written. The
// command always returns 0, because no result of the file conversion is turned into an exit code
// here.
int runConvert(const QCommandLineParser& a, bool scramble)
{
    // Called before either conversion, just as runMakeVer calls it before ScrambleBytes.
    KeyScrambler();
    if (scramble)
        ScrambleFile(a.positionalArguments()[0], a.positionalArguments()[1]);
    else
        UnscrambleFile(a.positionalArguments()[0], a.positionalArguments()[1]);
    return 0;
}

// One JSON object per banner record, with keys spelled exactly like the tBannerRec fields.
QJsonObject bannerJson(const tBannerRec& b)
{
    QJsonObject o;
    o.insert(QStringLiteral("BannerURL"), b.BannerURL);
    o.insert(QStringLiteral("TargetURL"), b.TargetURL);
    o.insert(QStringLiteral("TargetURLShort"), b.TargetURLShort);
    o.insert(QStringLiteral("RedirUrl"), b.RedirUrl);
    o.insert(QStringLiteral("Filename"), b.Filename);
    o.insert(QStringLiteral("Filesize"), b.Filesize);
    o.insert(QStringLiteral("Options"), b.Options);
    o.insert(QStringLiteral("FramePause"), b.FramePause);
    o.insert(QStringLiteral("Hint"), b.Hint);
    o.insert(QStringLiteral("DisplayDelay"), b.DisplayDelay);
    o.insert(QStringLiteral("Duration"), b.Duration);
    o.insert(QStringLiteral("Active"), b.Active);
    return o;
}

// Loads the settings from the program directory and prints them as one indented JSON document on
// stdout. It returns 2 only when ApplyHome fails and 0 otherwise.
int runSettings(const QCommandLineParser& a)
{
    if (!ApplyHome(a))
        return 2;

    PlainSettingsHolder holder;
    SettingsFile file(ProgramDir());
    // The result of LoadSettings is not checked; the holder's values are printed as they stand
    // after the call.
    file.LoadSettings(holder);

    QJsonObject settings;
    settings.insert(QStringLiteral("Autorun"), holder.Autorun);
    settings.insert(QStringLiteral("MinToTrayOnStart"), holder.MinToTrayOnStart);
    settings.insert(QStringLiteral("Ignore0190"), holder.Ignore0190);
    settings.insert(QStringLiteral("UpdateEvery"), holder.UpdateEvery);
    settings.insert(QStringLiteral("UpdateDaily"), holder.UpdateDaily);
    settings.insert(QStringLiteral("QuitOnClose"), holder.QuitOnClose);
    settings.insert(QStringLiteral("MinToTray"), holder.MinToTray);
    settings.insert(QStringLiteral("TarifTarget"), holder.TarifTarget);
    settings.insert(QStringLiteral("TarifDauer"), holder.TarifDauer);
    // The JSON key "AreaCode" carries the holder's CallerAreaCode field.
    settings.insert(QStringLiteral("AreaCode"), holder.CallerAreaCode);

    QJsonObject update;
    // LastCheck, InstallVer and InstallID come from global functions, not from the holder; only
    // URL.Update comes from the settings.
    update.insert(QStringLiteral("LastCheck"), FormatDateTime(LastCheck()));
    update.insert(QStringLiteral("URL.Update"), holder.UrlUpdate);
    update.insert(QStringLiteral("InstallVer"), InstallVer());
    update.insert(QStringLiteral("InstallID"), InstallID());

    QJsonArray banners;
    // The banners keep the order of BannerSlots(), so element 0 is the slot the report command
    // puts in its footer.
    for (const tBannerRec& b : BannerSlots())
        banners.append(bannerJson(b));

    QJsonObject root;
    root.insert(QStringLiteral("File"), file.path());
    root.insert(QStringLiteral("Caption"), holder.Caption);
    root.insert(QStringLiteral("TrayIcon"), holder.TrayIcon);
    root.insert(QStringLiteral("Settings"), settings);
    root.insert(QStringLiteral("Update"), update);
    root.insert(QStringLiteral("Banners"), banners);
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // The UTF-8 bytes from toJson are written as they are, without the local 8-bit conversion that
    // printLine applies.
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    return 0;
}

} // namespace

void AddSettingsCommands(CliCommands& commands)
{
    // Both commands share this input/output pair, so scramble and unscramble take their arguments
    // in the same order.
    const std::vector<CliPositional> files = {
        {QStringLiteral("<EINGABE>"), QStringLiteral("Die zu lesende Datei.")},
        {QStringLiteral("<AUSGABE>"), QStringLiteral("Die zu schreibende Datei.")}};
    CliCommand scramble = NamedCliCommand("scramble");
    scramble.description =
        QStringLiteral("Verschlüsselt eine Textdatei Zeile für Zeile (höchstens 186 Bytes je Zeile).");
    scramble.positionals = files;
    // Each lambda fixes the direction flag, so one conversion routine serves both commands.
    scramble.run = [](const QCommandLineParser& a) { return runConvert(a, true); };
    commands.push_back(scramble);

    CliCommand unscramble = NamedCliCommand("unscramble");
    unscramble.description = unscramble.summary;
    unscramble.positionals = files;
    unscramble.run = [](const QCommandLineParser& a) { return runConvert(a, false); };
    commands.push_back(unscramble);

    CliCommand settings = NamedCliCommand("settings");
    settings.description = QStringLiteral(
        "Lädt die Einstellungen (Kalvento.ini, beim ersten Start angelegt) und gibt sie als JSON aus.");
    settings.options = {HomeOption()};
    settings.run = runSettings;
    commands.push_back(settings);
}
