// SPDX-License-Identifier: GPL-3.0-or-later
// Restore from memory: byte 0 chooses mode and full-path; the rest is the archive, and
// whatever follows the separator "\nVOLUME2\n" is its second volume.
#include "MemoryFileSystem.h"
#include "archive/TBackupFile.h"

#include <cstdint>
#include <sstream>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static constexpr std::string_view kSeparator = "\nVOLUME2\n";
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = input.find(kSeparator);

    MemoryFileSystem fs("/dest", 1 << 20);
    if (cut != std::string_view::npos)
        fs.volumes[":STREAM.002"] = std::string(input.substr(cut + kSeparator.size()));
    std::istringstream stream(std::string(input.substr(0, cut)));

    TBackupFile backup;
    backup.setFileSystem(&fs);
    backup.setStream(&stream);
    backup.setRestoreMode(static_cast<TRestoreMode>(data[0] % 5));
    backup.setRestoreFullPath(data[0] & 0x08);
    backup.setReplaceWhenComplete(data[0] & 0x10);
    int asked = 0;
    backup.OnNeedDisk = [&](std::uint16_t, bool& cont) { cont = ++asked < 3; };
    backup.OnError = [](int, const std::string&) {};
    try {
        const bool ok = backup.Restore(TBackupFile::kStreamName, "/dest");
        if (ok && backup.errorCode() != 0)
            std::abort();
    } catch (const BackupError& e) {
        if (e.code() != beReadArchive && e.code() != beInvalidArchive)
            std::abort();
    }
    // However the run ended, no file standing in for a member is left.
    if (!fs.temporaries.empty())
        std::abort();
    return 0;
}
