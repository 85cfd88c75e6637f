// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>

// A target file being unpacked. Its date is applied when it is closed, so writes do not move it.
class ArchiveTarget
{
public:
    virtual ~ArchiveTarget() = default;
    virtual bool write(const char* data, std::size_t size) = 0;
    // Packed DOS date-time to stamp the file with on close.
    virtual void setDate(std::int32_t packed) = 0;
    // Returns false when the data could not be flushed.
    virtual bool close() = 0;
};

// Everything the archive reader does to files. The program uses the disk; the fuzz harness
// keeps files in memory and checks where they would land.
class ArchiveFileSystem
{
public:
    virtual ~ArchiveFileSystem() = default;
    virtual bool exists(const std::filesystem::path& file) = 0;
    // Packed DOS date-time of an existing regular file's last write.
    virtual std::optional<std::int32_t> fileDate(const std::filesystem::path& file) = 0;
    // Creates the directory with all missing parents; true when it exists afterwards.
    virtual bool makeDirectories(const std::filesystem::path& dir) = 0;
    // Creates (or truncates) a file, or opens an existing one for appending; null on failure.
    virtual std::unique_ptr<ArchiveTarget> create(const std::filesystem::path& file) = 0;
    virtual std::unique_ptr<ArchiveTarget> append(const std::filesystem::path& file) = 0;
    // Creates a new file of an unused name beside `file`, to be written whole before it takes
    // the place of `file`; `created` receives its path. Null on failure.
    virtual std::unique_ptr<ArchiveTarget> createBeside(const std::filesystem::path& file,
                                                        std::filesystem::path& created) = 0;
    // Puts `from` in the place of `to` in one step, replacing what is there.
    virtual bool replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual void remove(const std::filesystem::path& file) = 0;
    // An archive volume for reading; null when it cannot be opened.
    virtual std::unique_ptr<std::istream> openRead(const std::filesystem::path& file) = 0;
};

// The real file system; shared and stateless.
ArchiveFileSystem& DiskFileSystem();
