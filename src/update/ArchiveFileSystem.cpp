/*
 * Writes unpacked archive files to the real disk. DiskFileSystem hands out one shared Disk. Its
 * create and append open a C file in binary write or append mode and wrap it in a DiskTarget. The
 * target writes through fwrite and keeps the packed DOS date given to setDate. On close, whether
 * called directly or from the destructor, it closes the file first and only then stamps that date.
 * Every filesystem call takes an error code, so failures come back as false, nullptr or nullopt
 * rather than as exceptions.
 */
#include "update/ArchiveFileSystem.h"

#include "update/DosDateTime.h"

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class DiskTarget final : public ArchiveTarget
{
public:
    DiskTarget(fs::path path, std::FILE* file) : m_path(std::move(path)), m_file(file) {}
    ~DiskTarget() override { close(); }

    bool write(const char* data, std::size_t size) override
    {
        // Fails once the file is closed, or when fwrite stores fewer bytes than asked.
        return m_file && std::fwrite(data, 1, size, m_file) == size;
    }
    void setDate(std::int32_t packed) override { m_date = packed; }
    bool close() override
    {
        // A second close, such as the destructor's after an explicit one, does nothing and reports
        // success.
        if (!m_file)
            return true;
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        // The date is set only after fclose, because data flushed by the close would otherwise
        // move the modification time again.
        if (m_date) {
            // A packed value that names no real moment leaves the date as the write made it.
            if (const auto t = FileTimeFromDos(*m_date)) {
                std::error_code ec;
                // A failure to set the time is ignored; the result reports only whether fclose
                // succeeded.
                fs::last_write_time(m_path, *t, ec);
            }
        }
        return ok;
    }

private:
    fs::path m_path;
    std::FILE* m_file;
    std::optional<std::int32_t> m_date;
};

std::FILE* openFile(const fs::path& path, bool append)
{
#ifdef _WIN32
    // On Windows the path is wide, so names outside the local code page still open.
    return _wfopen(path.c_str(), append ? L"ab" : L"wb");
#else
    return std::fopen(path.c_str(), append ? "ab" : "wb");
#endif
}

class Disk : public ArchiveFileSystem
{
public:
    bool exists(const fs::path& file) override
    {
        std::error_code ec;
        return fs::exists(file, ec);
    }
    std::optional<std::int32_t> fileDate(const fs::path& file) override
    {
        std::error_code ec;
        // Directories and missing files have no date.
        if (!fs::is_regular_file(file, ec))
            return std::nullopt;
        const auto when = fs::last_write_time(file, ec);
        if (ec)
            return std::nullopt;
        return PackDosDateTime(when);
    }
    bool makeDirectories(const fs::path& dir) override
    {
        std::error_code ec;
        // An empty directory part means the file goes into the current directory, so there is
        // nothing to create.
        if (dir.empty())
            return true;
        fs::create_directories(dir, ec);
        // Success is judged by the result: a directory that already existed counts, even though
        // create_directories made nothing.
        return fs::is_directory(dir, ec);
    }
    std::unique_ptr<ArchiveTarget> create(const fs::path& file) override { return open(file, false); }
    std::unique_ptr<ArchiveTarget> append(const fs::path& file) override { return open(file, true); }
    std::unique_ptr<std::istream> openRead(const fs::path& file) override
    {
        auto in = std::make_unique<std::ifstream>(file, std::ios::binary);
        // A stream that failed to open becomes nullptr, so callers test only for null.
        if (!*in)
            return nullptr;
        return in;
    }

private:
    static std::unique_ptr<ArchiveTarget> open(const fs::path& file, bool append)
    {
        std::FILE* f = openFile(file, append);
        if (!f)
            return nullptr;
        return std::make_unique<DiskTarget>(file, f);
    }
};

} // namespace

ArchiveFileSystem& DiskFileSystem()
{
    // One instance for the whole program, built on the first call.
    static Disk disk;
    return disk;
}
