// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveFileSystem.h"

#include "archive/DosDateTime.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes are collected into chunks that a helper thread hands to the system, so the copy into
// the page cache overlaps with inflating the next blocks. Files smaller than one chunk never
// start the thread. A failed write shows at a later write() or at close().
class DiskTarget final : public ArchiveTarget
{
public:
    DiskTarget(fs::path path, std::FILE* file) : m_path(std::move(path)), m_file(file)
    {
        m_filling.reserve(kChunk);
    }
    ~DiskTarget() override { close(); }

    bool write(const char* data, std::size_t size) override
    {
        if (!m_file)
            return false;
        m_filling.insert(m_filling.end(), data, data + size);
        if (m_filling.size() >= kChunk)
            handOver();
        std::lock_guard lock(m_mutex);
        return !m_failed;
    }
    void setDate(std::int32_t packed) override { m_date = packed; }
    bool close() override
    {
        if (!m_file)
            return true;
        if (m_worker.joinable()) {
            if (!m_filling.empty())
                handOver();
            {
                std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            m_cv.notify_all();
            m_worker.join();
        } else if (!m_filling.empty() &&
                   std::fwrite(m_filling.data(), 1, m_filling.size(), m_file) != m_filling.size()) {
            m_failed = true;
        }
        const bool ok = std::fclose(m_file) == 0 && !m_failed;
        m_file = nullptr;
        if (m_date) {
            // A packed value that names no real moment leaves the date as the write made it.
            if (const auto t = FileTimeFromDos(*m_date)) {
                std::error_code ec;
                fs::last_write_time(m_path, *t, ec);
            }
        }
        return ok;
    }

private:
    static constexpr std::size_t kChunk = 256 * 1024;
    static constexpr std::size_t kInFlight = 2;

    void handOver()
    {
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_queue.size() < kInFlight; });
        m_queue.push_back(std::move(m_filling));
        // Chunks come back for reuse: a fresh 256 KB allocation would be mapped and faulted in anew.
        if (!m_spare.empty()) {
            m_filling = std::move(m_spare.back());
            m_spare.pop_back();
        } else {
            m_filling = std::vector<char>();
            m_filling.reserve(kChunk);
        }
        lock.unlock();
        m_cv.notify_all();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return !m_queue.empty() || m_stop; });
            if (m_queue.empty())
                return;
            std::vector<char>& chunk = m_queue.front();
            lock.unlock();
            const bool ok = std::fwrite(chunk.data(), 1, chunk.size(), m_file) == chunk.size();
            lock.lock();
            if (!ok)
                m_failed = true;
            chunk.clear();
            m_spare.push_back(std::move(chunk));
            m_queue.pop_front();
            m_cv.notify_all();
        }
    }

    fs::path m_path;
    std::FILE* m_file;
    std::optional<std::int32_t> m_date;
    std::vector<char> m_filling; // owned by the reading thread
    std::thread m_worker;
    std::mutex m_mutex; // guards everything below
    std::condition_variable m_cv;
    std::deque<std::vector<char>> m_queue; // the front one is being written
    std::vector<std::vector<char>> m_spare;
    bool m_stop = false;
    bool m_failed = false;
};

enum class OpenMode { Create, Append, CreateNew };

std::FILE* openFile(const fs::path& path, OpenMode mode)
{
#ifdef _WIN32
    static const wchar_t* const kModes[] = {L"wb", L"ab", L"wbx"};
    return _wfopen(path.c_str(), kModes[static_cast<int>(mode)]);
#else
    // "x" fails when the file exists, so two runs never share a name.
    static const char* const kModes[] = {"wb", "ab", "wbx"};
    return std::fopen(path.c_str(), kModes[static_cast<int>(mode)]);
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
        if (dir.empty())
            return true;
        fs::create_directories(dir, ec);
        return fs::is_directory(dir, ec);
    }
    std::unique_ptr<ArchiveTarget> create(const fs::path& file) override
    {
        return open(file, OpenMode::Create);
    }
    std::unique_ptr<ArchiveTarget> append(const fs::path& file) override
    {
        return open(file, OpenMode::Append);
    }
    std::unique_ptr<ArchiveTarget> createBeside(const fs::path& file, fs::path& created) override
    {
        thread_local std::mt19937 random{std::random_device{}()};
        // A hidden name that no member of a data set can have; a few tries cover a clash.
        for (int attempt = 0; attempt < 16; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
            fs::path name = ".";
            name += file.filename();
            name += suffix;
            const fs::path candidate = file.parent_path() / name;
            if (auto target = open(candidate, OpenMode::CreateNew)) {
                created = candidate;
                return target;
            }
            std::error_code ec;
            if (!fs::exists(candidate, ec))
                return nullptr; // not a clash: the directory does not take files
        }
        return nullptr;
    }
    bool replace(const fs::path& from, const fs::path& to) override
    {
        std::error_code ec;
        fs::rename(from, to, ec);
        return !ec;
    }
    void remove(const fs::path& file) override
    {
        std::error_code ec;
        fs::remove(file, ec);
    }
    std::unique_ptr<std::istream> openRead(const fs::path& file) override
    {
        auto in = std::make_unique<std::ifstream>(file, std::ios::binary);
        if (!*in)
            return nullptr;
        return in;
    }

private:
    static std::unique_ptr<ArchiveTarget> open(const fs::path& file, OpenMode mode)
    {
        std::FILE* f = openFile(file, mode);
        if (!f)
            return nullptr;
        return std::make_unique<DiskTarget>(file, f);
    }
};

} // namespace

ArchiveFileSystem& DiskFileSystem()
{
    static Disk disk;
    return disk;
}
