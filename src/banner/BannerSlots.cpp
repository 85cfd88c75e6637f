// SPDX-License-Identifier: GPL-3.0-or-later
#include "banner/BannerSlots.h"

#include "core/Helpers.h"
#include "core/IniFile.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The longest line one scrambled line of the settings file carries, in bytes (one per character).
constexpr int kMaxStoredLine = 186;
const QString kHintTail = QStringLiteral(" im Internet-Browser aufrufen");

QString sectionOf(int slot)
{
    return QStringLiteral("Banner") + QString::number(slot);
}

tBannerRec readBanner(const IniFile& ini, const QString& section, const QString& shortTargetKey)
{
    tBannerRec b;
    b.BannerURL = ini.readString(section, QStringLiteral("BannerURL"), QString());
    b.TargetURL = ini.readString(section, QStringLiteral("TargetURL"), QString());
    b.TargetURLShort = ini.readString(section, shortTargetKey, b.TargetURL).left(kMaxTargetURLShort);
    b.RedirUrl = ini.readString(section, QStringLiteral("RedirUrl"), QString());
    // Addresses fit in one scrambled line (186 bytes), so RPos's 8-bit position suffices.
    const QString fromUrl = b.BannerURL.mid(RPos(u'/', b.BannerURL));
    const QString name =
        ini.readString(section, QStringLiteral("Filename"), fromUrl).left(kMaxBannerFilename);
    b.Filename = IsSafeBannerFilename(name) ? name : QString();
    b.Filesize = ini.readInteger(section, QStringLiteral("Filesize"), 0);
    b.Hint = ini.readString(section, QStringLiteral("Hint"), QString());
    if (b.Hint.isEmpty())
        b.Hint = b.TargetURL + kHintTail;
    b.Options = ini.readString(section, QStringLiteral("Options"), QString()).toLower();
    b.FramePause =
        static_cast<std::uint16_t>(ini.readInteger(section, QStringLiteral("FramePause"), 0) & 0xFFFF);
    b.DisplayDelay = ini.readInteger(section, QStringLiteral("DisplayDelay"), 0);
    b.Duration = ini.readInteger(section, QStringLiteral("Duration"), 60);
    b.Active = ini.readBool(section, QStringLiteral("Active"), true);
    return b;
}

} // namespace

BannerSlotArray& BannerSlots()
{
    static BannerSlotArray slots;
    return slots;
}

void ClearBannerSlots()
{
    BannerSlots().fill(tBannerRec());
}

void ReadBannerSlots(const IniFile& ini, const QString& shortTargetKey)
{
    ClearBannerSlots();
    for (int slot = 0; slot < kBannerSlotCount; ++slot)
        BannerSlots()[slot] = readBanner(ini, sectionOf(slot), shortTargetKey);
}

void WriteBannerSlots(IniFile& ini)
{
    for (int slot = 0; slot < kBannerSlotCount; ++slot) {
        const tBannerRec& b = BannerSlots()[slot];
        if (b.Filename.isEmpty())
            continue;
        const QString s = sectionOf(slot);
        ini.writeString(s, QStringLiteral("BannerURL"), b.BannerURL);
        ini.writeString(s, QStringLiteral("TargetURL"), b.TargetURL);
        ini.writeString(s, QStringLiteral("TargetURLShort"), b.TargetURLShort);
        ini.writeString(s, QStringLiteral("RedirURL"), b.RedirUrl);
        ini.writeInteger(s, QStringLiteral("Filesize"), b.Filesize);
        ini.writeString(s, QStringLiteral("Filename"), b.Filename);
        // The hint derived from a long TargetURL is cut to fit one line of the settings file
        // ("Hint=" and the text); a hint of its own that does not fit is left out there.
        const bool derivedHint = b.Hint == b.TargetURL + kHintTail;
        ini.writeString(s, QStringLiteral("Hint"),
                        derivedHint ? b.Hint.left(kMaxStoredLine - int(std::strlen("Hint="))) : b.Hint);
        ini.writeString(s, QStringLiteral("Options"), b.Options);
        ini.writeInteger(s, QStringLiteral("FramePause"), 0);
        ini.writeInteger(s, QStringLiteral("DisplayDelay"), b.DisplayDelay);
        ini.writeInteger(s, QStringLiteral("Duration"), b.Duration);
        ini.writeBool(s, QStringLiteral("Active"), b.Active);
    }
}

bool IsDataDirFileName(const QString& name)
{
    // Kept apart from the table definitions (this library sees no tables); the names are fixed
    // by the data sets the server publishes.
    static const char* const kKept[] = {"Anbieter.DAT", "Tarife.DAT", "Tarifedt.DAT", "db.ini", "temp"};
    static const char* const kKeptSuffixes[] = {".DAT",     ".ini", ".rebuild", ".old",
                                                "-journal", "-wal", "-shm"};
    for (const char* kept : kKept) {
        if (name.compare(QLatin1String(kept), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const char* suffix : kKeptSuffixes) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool IsSafeBannerFilename(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxBannerFilename || name == QStringLiteral(".") ||
        name == QStringLiteral(".."))
        return false;
    static const char* const kImageSuffixes[] = {".gif", ".jpg", ".jpeg", ".png", ".bmp"};
    const bool image = std::any_of(std::begin(kImageSuffixes), std::end(kImageSuffixes), [&](const char* s) {
        // The extension alone is no name: ".gif" would be a hidden file without a stem.
        return name.size() > static_cast<qsizetype>(std::strlen(s)) &&
               name.endsWith(QLatin1String(s), Qt::CaseInsensitive);
    });
    if (!image || IsDataDirFileName(name))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '.' || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}
