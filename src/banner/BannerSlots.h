// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <array>
#include <cstdint>

class IniFile;

// One advertising banner, as the update information describes it and the settings file keeps it.
struct tBannerRec
{
    QString BannerURL;         // address of the image; empty: no banner
    QString TargetURL;         // opened on click when RedirUrl is empty
    QString TargetURLShort;    // TargetURL cut to kMaxTargetURLShort; only carried and stored
    QString RedirUrl;          // opened on click instead of TargetURL when not empty
    QString Filename;          // plain file name of the image below DataDir, or empty
    std::int32_t Filesize = 0; // expected image size in bytes
    QString Options;           // display options, lower case
    std::uint16_t FramePause = 0;
    QString Hint;                  // tooltip
    std::int32_t DisplayDelay = 0; // seconds after the main window's creation
    std::int32_t Duration = 0;
    bool Shown = false;
    std::uint8_t DownloadTries = 0;
    bool Active = false;
};

constexpr int kBannerSlotCount = 4;
constexpr int kMaxTargetURLShort = 128;
constexpr int kMaxBannerFilename = 32;

using BannerSlotArray = std::array<tBannerRec, kBannerSlotCount>;

// The four process-wide banner slots: 0 is printed in the report footer, 1 shown in the main window.
BannerSlotArray& BannerSlots();

// Every text empty, every number 0, every flag false.
void ClearBannerSlots();

// Clears the slots, then fills slot n from section "Banner<n>" for n = 0..3. shortTargetKey
// names the key TargetURLShort is read from ("TargetURLShort" in the settings file,
// "TargetURL" in the update information, which has no short key).
void ReadBannerSlots(const IniFile& ini, const QString& shortTargetKey);

// Writes every slot that has a Filename into its section; other slots' sections stay as they are.
void WriteBannerSlots(IniFile& ini);

// The name becomes a path below DataDir and comes from a downloaded file, and the fetch deletes
// and rewrites that file. So only a plain image name is accepted: ASCII letters, digits, ".",
// "-" and "_", 1 to kMaxBannerFilename characters, ending in ".gif", ".jpg", ".jpeg", ".png" or
// ".bmp" (any case), and none of the names the program keeps in DataDir (IsDataDirFileName).
bool IsSafeBannerFilename(const QString& name);

// The files and folders the program itself keeps in DataDir: the tables, "db.ini", the
// unpacking folder "temp" and the leftovers of an interrupted swap or repair. Matched without
// regard to case, as a name given by a server may be spelled in any case.
bool IsDataDirFileName(const QString& name);
