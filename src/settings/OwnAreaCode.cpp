// SPDX-License-Identifier: GPL-3.0-or-later
// Kept apart from SettingsFile, so that kalvento-cli's lookups read the value with the
// scrambler and the INI reader alone.
#include "settings/OwnAreaCode.h"

#include "core/Formats.h"
#include "core/IniFile.h"
#include "settings/FileIo.h"
#include "settings/Scrambler.h"

#include <QDir>
#include <QFile>

namespace {

// SettingsFile keeps its other keys in this same section.
const QString kSection = QStringLiteral("Settings");
const QString kKey = QStringLiteral("AreaCode");

} // namespace

QString ReadOwnAreaCode(const IniFile& settings)
{
    const QString code = settings.readString(kSection, kKey, QString());
    return IsAreaCode(code) ? code : QString();
}

void WriteOwnAreaCode(IniFile& settings, const QString& areaCode)
{
    if (areaCode.isEmpty())
        settings.eraseKey(kSection, kKey);
    else if (IsAreaCode(areaCode))
        settings.writeString(kSection, kKey, areaCode);
}

QString StoredOwnAreaCode(const QString& programDir)
{
    const QDir dir(programDir);
    // Kalvento.ini is tried before Kalvento.def. Once a file exists, its value is returned even
    // when it reads as empty, with no fallback to the other file.
    for (const char* name : {"Kalvento.ini", "Kalvento.def"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        if (QFile::exists(path)) {
            // Keys the alphabet before unscrambling; repeated calls in the process do nothing.
            KeyScrambler();
            return ReadOwnAreaCode(IniFile(UnscrambleBytes(ReadFileBytes(path))));
        }
    }
    return {};
}
