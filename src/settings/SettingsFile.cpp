// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsFile.h"

#include "BuildConfig.h"
#include "banner/BannerSlots.h"
#include "core/Errors.h"
#include "core/Formats.h"
#include "core/IniFile.h"
#include "settings/FileIo.h"
#include "settings/OwnAreaCode.h"
#include "settings/Scrambler.h"
#include "settings/SettingsHolder.h"
#include "tariffdb/DbIni.h"
#include "tariffdb/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>

namespace {

QDateTime g_lastCheck;
QString g_installVer;
QString g_installId;

constexpr int kInstallVerLength = 10;
constexpr int kInstallIdLength = 30;

const QString kSettings = QStringLiteral("Settings");
const QString kUpdate = QStringLiteral("Update");
const QString kTarifZiel = QStringLiteral("TarifZiel");

// The destination abroad of the call-target selector; anything but a Ziel (an edited file)
// reads as none.
QString ReadTarifZiel(const IniFile& ini)
{
    const QString ziel = ini.readString(kSettings, kTarifZiel, QString());
    return IsZiel(ziel) ? ziel : QString();
}

// Files of windows that never chose a destination stay as they were: no empty key.
void WriteTarifZiel(IniFile& ini, const QString& ziel)
{
    if (IsZiel(ziel))
        ini.writeString(kSettings, kTarifZiel, ziel);
    else
        ini.eraseKey(kSettings, kTarifZiel);
}

} // namespace

QDateTime LastCheck()
{
    return g_lastCheck;
}

void SetLastCheck(const QDateTime& when)
{
    g_lastCheck = when;
}

QString InstallVer()
{
    return g_installVer;
}

void SetInstallVer(const QString& version)
{
    g_installVer = version;
}

QString InstallID()
{
    return g_installId;
}

void SetInstallID(const QString& id)
{
    g_installId = id;
}

QString MainCaption(const QDateTime& lastCheck)
{
    return QStringLiteral(KALVENTO_TITLE " mit Tarifen vom ") + FormatDateTime(lastCheck);
}

QString GenerateInstallID(QRandomGenerator& random)
{
    // Digits and consonants form the first pool (31 characters), vowels the second (5); the
    // tail of the text is never drawn from.
    static const QString chars = QStringLiteral("0123456789qwrtzpsdfghjklyxcvbnmaeioudjklfklerj");
    QString id;
    id.reserve(kInstallIdLength);
    for (int pair = 0; pair < kInstallIdLength / 2; ++pair) {
        id += chars[random.bounded(31)];
        id += chars[31 + random.bounded(5)];
    }
    return id;
}

SettingsFile::SettingsFile(const QString& programDir)
    : m_dir(programDir.endsWith(u'/') ? programDir : programDir + u'/'),
      m_now([] { return QDateTime::currentDateTime(); })
{
    KeyScrambler();
}

std::optional<QByteArray> SettingsFile::readScrambled() const
{
    if (!QFile::exists(path()))
        return std::nullopt;
    return ReadFileBytes(path());
}

IniFile SettingsFile::readPlain() const
{
    return IniFile(UnscrambleBytes(readScrambled().value_or(QByteArray())));
}

void SettingsFile::store(const IniFile& ini, const std::optional<QByteArray>& scrambledBefore)
{
    // A line too long for one scrambled line is left out rather than failing the whole write:
    // everything else (the update address, the check's date) must still be kept.
    const QList<QByteArray> lines = ini.toBytes().split('\n');
    QByteArray plain;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == lines.size() - 1 && lines[i].isEmpty())
            break; // after the final line end
        QByteArray text = lines[i];
        text.replace('\r', QByteArray()); // as the scrambler reads lines
        if (text.size() <= kMaxPlainLine)
            plain += text + "\r\n";
    }
    const QByteArray scrambled = ScrambleBytes(plain, path());
    // Scrambling is deterministic: equal bytes mean an unchanged file, which need not be rewritten.
    if (!scrambledBefore || scrambled != *scrambledBefore)
        WriteFileAtomically(path(), scrambled);
}

void SettingsFile::wipeLeftoverPlainCopy()
{
    // Something else under this name (a folder, say) is not ours and holds nothing of the
    // settings; it must not stop the settings from loading.
    if (QFileInfo(plainCopyPath()).isFile()) {
        try {
            WipeAndDelete(plainCopyPath());
        } catch (const KalventoError&) {
            QFile::remove(plainCopyPath());
        }
    }
    // A write killed while putting its temporary file in place leaves it under the file's name
    // and six letters or digits (no trace where the file system has unnamed temporary files).
    // Compared by hand: this runs at every start, where nothing else needs regular expressions.
    const QLatin1String prefix("Kalvento.ini.");
    const auto isTemporary = [&](const QString& name) {
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            return false;
        return std::all_of(name.begin() + prefix.size(), name.end(), [](QChar c) {
            return c.unicode() < 0x80 && std::isalnum(static_cast<unsigned char>(c.unicode()));
        });
    };
    QDir dir(m_dir);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (isTemporary(name))
            dir.remove(name);
    }
}

void SettingsFile::LoadSettings(SettingsHolder& holder)
{
    ReadDbIni();
    wipeLeftoverPlainCopy();

    const std::optional<QByteArray> scrambled = readScrambled();
    QByteArray plain;
    if (scrambled)
        plain = UnscrambleBytes(*scrambled);
    else if (QFile::exists(templatePath()))
        plain = UnscrambleBytes(ReadFileBytes(templatePath()));
    IniFile ini(plain);

    // Where no check has ever succeeded, the first load's time stands for it from now on: a
    // default of "now" at every load would pass the tariffs off as checked this very second.
    QDateTime lastCheck = ini.readDateTime(kUpdate, QStringLiteral("LastCheck"), QDateTime());
    if (!lastCheck.isValid()) {
        lastCheck = m_now();
        ini.writeDateTime(kUpdate, QStringLiteral("LastCheck"), lastCheck);
    }
    SetLastCheck(lastCheck);
    holder.setCaption(MainCaption(LastCheck()));

    holder.setAutorun(ini.readBool(kSettings, QStringLiteral("Autorun"), false));
    holder.setMinToTrayOnStart(ini.readBool(kSettings, QStringLiteral("MinToTrayOnStart"), false));
    holder.setIgnore0190(ini.readBool(kSettings, QStringLiteral("Ignore0190"), false));
    holder.setUpdateEvery(ini.readBool(kSettings, QStringLiteral("UpdateEvery"), true));
    holder.setUpdateDaily(ini.readBool(kSettings, QStringLiteral("UpdateDaily"), false));
    holder.setQuitOnClose(ini.readBool(kSettings, QStringLiteral("QuitOnClose"), false));
    holder.setMinToTray(ini.readBool(kSettings, QStringLiteral("MinToTray"), true));

    holder.setUrlUpdate(
        ini.readString(kUpdate, QStringLiteral("URL.Update"), QStringLiteral(KALVENTO_UPDATE_URL)));
    SetInstallVer(ini.readString(kUpdate, QStringLiteral("InstallVer"), QString()).left(kInstallVerLength));
    SetInstallID(ini.readString(kUpdate, QStringLiteral("InstallID"), QString()).left(kInstallIdLength));
    if (InstallID().isEmpty()) {
        SetInstallID(GenerateInstallID(*QRandomGenerator::global()));
        ini.writeString(kUpdate, QStringLiteral("InstallID"), InstallID());
    }

    holder.setTarifZiel(ReadTarifZiel(ini));
    holder.setTarifTarget(ini.readInteger(kSettings, QStringLiteral("TarifTarget"), 0));
    holder.setTarifDauer(ini.readInteger(kSettings, QStringLiteral("TarifDauer"), 3));
    holder.setCallerAreaCode(ReadOwnAreaCode(ini));

    ReadBannerSlots(ini, QStringLiteral("TargetURLShort"));

    store(ini, scrambled);

    holder.setTrayIcon(holder.minToTray() || holder.minToTrayOnStart());
}

void SettingsFile::SaveSettings(const SettingsHolder& holder)
{
    EditSettings([&](IniFile& ini) {
        ini.writeBool(kSettings, QStringLiteral("Autorun"), holder.autorun());
        ini.writeBool(kSettings, QStringLiteral("MinToTrayOnStart"), holder.minToTrayOnStart());
        ini.writeBool(kSettings, QStringLiteral("Ignore0190"), holder.ignore0190());
        ini.writeBool(kSettings, QStringLiteral("UpdateEvery"), holder.updateEvery());
        ini.writeBool(kSettings, QStringLiteral("UpdateDaily"), holder.updateDaily());
        ini.writeBool(kSettings, QStringLiteral("QuitOnClose"), holder.quitOnClose());
        ini.writeBool(kSettings, QStringLiteral("MinToTray"), holder.minToTray());
        ini.writeInteger(kSettings, QStringLiteral("TarifTarget"), holder.tarifTarget());
        ini.writeInteger(kSettings, QStringLiteral("TarifDauer"), holder.tarifDauer());
        WriteTarifZiel(ini, holder.tarifZiel());
        WriteOwnAreaCode(ini, holder.callerAreaCode());
    });
}

void SettingsFile::EditSettings(const std::function<void(IniFile&)>& edit)
{
    wipeLeftoverPlainCopy();
    const std::optional<QByteArray> scrambled = readScrambled();
    IniFile ini(UnscrambleBytes(scrambled.value_or(QByteArray())));
    edit(ini);
    store(ini, scrambled);
}
