// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "archive/ArchiveFileSystem.h"
#include "archive/ArchivePaths.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

// Files in memory for the fuzz harness, bounded in total size. Every path the reader hands
// over for writing must lie inside the destination; anything else stops the run.
class MemoryFileSystem : public ArchiveFileSystem
{
public:
    // limit bounds the bytes written across every target of this instance together, not per file.
    MemoryFileSystem(std::filesystem::path destination, std::size_t limit)
        : m_destination(std::move(destination)), m_limit(limit)
    {
    }

    // The harness fills volumes. openRead reads only from here, so files written to files cannot
    // be read back.
    std::map<std::string, std::string> volumes; // archive volumes by path
    std::map<std::string, std::string> files;   // targets written
    std::set<std::string> temporaries;          // handed out by createBeside, not yet replaced or removed

    bool exists(const std::filesystem::path& file) override
    {
        return volumes.count(file.string()) || files.count(file.string());
    }
    // The path is checked, but a date comes only for a written file, never for a volume.
    std::optional<std::int32_t> fileDate(const std::filesystem::path& file) override
    {
        check(file);
        if (!files.count(file.string()))
            return std::nullopt;
        return 0x52CF6000; // a fixed date in 2021
    }
    // The destination itself is accepted without a check. Any other directory must lie inside it.
    bool makeDirectories(const std::filesystem::path& dir) override
    {
        if (dir != m_destination)
            check(dir);
        return true;
    }
    // Truncates any earlier content. The Target keeps a reference into the map entry, which stays
    // valid while other entries are inserted, as std::map guarantees.
    std::unique_ptr<ArchiveTarget> create(const std::filesystem::path& file) override
    {
        check(file);
        files[file.string()].clear();
        return std::make_unique<Target>(*this, files[file.string()]);
    }
    // A file that does not exist yet is created empty by operator[].
    std::unique_ptr<ArchiveTarget> append(const std::filesystem::path& file) override
    {
        check(file);
        return std::make_unique<Target>(*this, files[file.string()]);
    }
    // For example, x.txt gets x.txt.part, which create then checks like any other path.
    std::unique_ptr<ArchiveTarget> createBeside(const std::filesystem::path& file,
                                                std::filesystem::path& created) override
    {
        created = file;
        created += ".part";
        temporaries.insert(created.string());
        return create(created);
    }
    // Only the target path is checked. A source that was never written gives false and changes
    // nothing.
    bool replace(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        check(to);
        const auto it = files.find(from.string());
        if (it == files.end())
            return false;
        files[to.string()] = std::move(it->second);
        files.erase(from.string());
        temporaries.erase(from.string());
        return true;
    }
    // No check. Removing a path that is not there does nothing.
    void remove(const std::filesystem::path& file) override
    {
        files.erase(file.string());
        temporaries.erase(file.string());
    }
    // The stream reads its own copy of the volume bytes. A path that is not a volume gives
    // nullptr.
    std::unique_ptr<std::istream> openRead(const std::filesystem::path& file) override
    {
        const auto it = volumes.find(file.string());
        if (it == volumes.end())
            return nullptr;
        return std::make_unique<std::istringstream>(it->second);
    }

private:
    class Target : public ArchiveTarget
    {
    public:
        Target(MemoryFileSystem& fs, std::string& data) : m_fs(fs), m_data(data) {}
        bool write(const char* data, std::size_t size) override
        {
            // With a limit of 100 and 90 bytes written, a 20-byte write fails and appends nothing.
            // m_written is never lowered by remove or replace.
            if (m_fs.m_written + size > m_fs.m_limit)
                return false;
            m_fs.m_written += size;
            m_data.append(data, size);
            return true;
        }
        void setDate(std::int32_t) override {}
        bool close() override { return true; }

    private:
        MemoryFileSystem& m_fs;
        std::string& m_data;
    };

    // Any path outside the destination aborts the run, so a path escape shows up as a crash.
    void check(const std::filesystem::path& p) const
    {
        if (!IsInside(m_destination, p)) {
            std::fprintf(stderr, "path outside the destination: %s\n", p.string().c_str());
            std::abort();
        }
    }

    std::filesystem::path m_destination;
    std::size_t m_limit;
    std::size_t m_written = 0;
};
