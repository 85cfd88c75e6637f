// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "archive/BackupError.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

enum class TCompressionLevel { clFastest, clNone, clDefault, clMax };

// One file to pack: where it is read from and the name stored for it (Windows-1252 bytes,
// normally a full Windows path such as "C:\data\de\Tarife.DAT").
struct BackupMember
{
    std::filesystem::path source;
    std::string storedName;
};

// Writes update archives in the layout TBackupFile reads, for the publisher of tariff data.
// Blocks hold at most 16384 input bytes each; a block that does not shrink is stored as it is.
class TBackupWriter
{
public:
    const std::string& BackupTitle() const { return m_title; }
    void setBackupTitle(const std::string& cp1252Title) { m_title = cp1252Title; }
    TCompressionLevel CompressionLevel() const { return m_level; }
    void setCompressionLevel(TCompressionLevel level) { m_level = level; }
    // Largest size of one volume file in bytes; 0 writes a single file.
    std::int64_t MaxSize() const { return m_maxSize; }
    void setMaxSize(std::int64_t bytes) { m_maxSize = bytes; }
    // Adds a "FILE:LIST" member naming every stored file, one per CR LF line.
    bool SaveFileList() const { return m_fileList; }
    void setSaveFileList(bool on) { m_fileList = on; }

    // Packs the files into the archive and returns the volume files written, the archive first.
    // Raises BackupError (code 1 for a source that cannot be read, 4 for an archive that cannot
    // be written or volumes too small to hold a block); no partial volumes are left behind then.
    std::vector<std::filesystem::path> Backup(const std::vector<BackupMember>& files,
                                              const std::filesystem::path& archive);

    // The stored name for a file on this machine: "C:\" and its path, relative as given when it
    // stays below the current directory, otherwise from its absolute form without the root.
    static std::string StoredNameFor(const std::filesystem::path& file);

private:
    class Sink;

    std::string m_title;
    TCompressionLevel m_level = TCompressionLevel::clFastest;
    std::int64_t m_maxSize = 0;
    bool m_fileList = false;
};
