// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/TBackupWriter.h"

#include "archive/ArchiveFormat.h"
#include "archive/ArchivePaths.h"
#include "archive/DosDateTime.h"

#include <QString>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace ArchiveFormat;

namespace {

// Room a volume keeps free at all times for what closes it: the BlockSize 0 that ends the
// member data and the "NEXT:DISK" entry (or, on the last volume, the end entry).
constexpr std::int64_t kCloseReserve = 4 + 4 + 12;

// clDefault and any value without its own case map to Z_DEFAULT_COMPRESSION.
int zlibLevel(TCompressionLevel level)
{
    switch (level) {
    case TCompressionLevel::clFastest:
        return Z_BEST_SPEED;
    case TCompressionLevel::clMax:
        return Z_BEST_COMPRESSION;
    case TCompressionLevel::clNone:
        return Z_NO_COMPRESSION;
    case TCompressionLevel::clDefault:
        break;
    }
    return Z_DEFAULT_COMPRESSION;
}

// A file whose time cannot be read is stamped with the current time rather than failing the
// backup.
std::int32_t fileDateOf(const fs::path& file)
{
    std::error_code ec;
    const auto when = fs::last_write_time(file, ec);
    if (ec)
        return PackDosDateTime(std::time(nullptr));
    return PackDosDateTime(when);
}

QString pathText(const fs::path& p)
{
    return QString::fromStdU16String(p.u16string());
}

} // namespace

// The volume files being written. Keeps each volume within MaxSize by splitting before any
// piece that would not fit, and remembers every file it created so a failure can remove them.
class TBackupWriter::Sink
{
public:
    // The first volume is opened at construction, so a path that cannot be created throws before
    // any byte is written.
    Sink(const fs::path& archive, std::int64_t maxSize) : m_path(archive), m_maxSize(maxSize) { open(); }
    // Unless finish ran, every volume created so far is deleted, so an exception out of Backup
    // leaves no partial archive; removal errors are ignored.
    ~Sink()
    {
        if (m_file)
            std::fclose(m_file);
        if (!m_done) {
            std::error_code ec;
            for (const auto& v : m_volumes)
                fs::remove(v, ec);
        }
    }

    void putInt(std::int32_t v)
    {
        char b[4];
        PutInt32(b, v);
        put(b, 4);
    }
    void put(const char* data, std::size_t size)
    {
        if (size && std::fwrite(data, 1, size, m_file) != size)
            throw BackupError(beWriteArchive, pathText(m_volumes.back()));
        // Counts bytes in the current volume only; reserve compares this count with MaxSize.
        m_volumeBytes += static_cast<std::int64_t>(size);
    }

    // Makes room for a piece of `size` bytes, moving on to the next volume when needed.
    // inMember tells whether member data is open (it is then ended here and continued there).
    void reserve(std::int64_t size, bool inMember)
    {
        // A MaxSize of 0 or less means a single unlimited volume. With MaxSize 1000, 900 bytes
        // written and a piece of 90, 900 + 90 + 20 exceeds 1000, so the volume is closed.
        if (m_maxSize <= 0 || m_volumeBytes + size + kCloseReserve <= m_maxSize)
            return;
        // A volume holding only its opening bytes would be followed by one opening the same way,
        // so splitting cannot help.
        if (m_fresh)
            throw BackupError(beWriteArchive, QStringLiteral("Volumengröße zu klein"));
        // kCloseReserve kept room for this BlockSize 0 and the entry below, so closing never
        // overruns MaxSize.
        if (inMember)
            putInt(0);
        // The first volume counts as 1, so the first split names volume 2 and ".002".
        const int next = static_cast<int>(m_volumes.size()) + 1;
        if (next > 999)
            throw BackupError(beWriteArchive, QStringLiteral("mehr als 999 Volumes"));
        char digits[12];
        std::snprintf(digits, sizeof digits, "%03d", next);
        const std::string name = std::string(kNextDisk) + digits;
        putInt(static_cast<std::int32_t>(name.size()));
        put(name.data(), name.size());
        closeFile();
        // An archive "pkg.bak" continues in "pkg.002"; Restore derives the same name from the
        // entry's three digits.
        m_path.replace_extension(std::string(".") + digits);
        open();
        // A volume starts with the continuation of the last entry's member data.
        put(kMarker, 4);
        // Outside member data an immediate BlockSize 0 gives the new volume an empty continuation,
        // which Restore reads as marker plus end of blocks.
        if (!inMember)
            putInt(0);
        // The piece does not fit even in an empty volume.
        if (m_volumeBytes + size + kCloseReserve > m_maxSize)
            throw BackupError(beWriteArchive, QStringLiteral("Volumengröße zu klein"));
    }
    // Marks that the current volume holds something beyond its opening bytes.
    void progressed() { m_fresh = false; }

    // Returns the volume paths in creation order and keeps the files.
    std::vector<fs::path> finish()
    {
        closeFile();
        m_done = true;
        return m_volumes;
    }

private:
    void open()
    {
#ifdef _WIN32
        // _wfopen takes the wide native path, so names outside the local code page still open on
        // Windows.
        m_file = _wfopen(m_path.c_str(), L"wb");
#else
        m_file = std::fopen(m_path.c_str(), "wb");
#endif
        if (!m_file)
            throw BackupError(beWriteArchive, pathText(m_path));
        m_volumes.push_back(m_path);
        m_volumeBytes = 0;
        m_fresh = true;
    }
    void closeFile()
    {
        // m_file is cleared first so the destructor never closes the file again, even when fclose
        // fails and this throws.
        std::FILE* f = m_file;
        m_file = nullptr;
        if (f && std::fclose(f) != 0)
            throw BackupError(beWriteArchive, pathText(m_volumes.back()));
    }

    fs::path m_path;
    std::int64_t m_maxSize;
    std::FILE* m_file = nullptr;
    std::vector<fs::path> m_volumes;
    std::int64_t m_volumeBytes = 0;
    bool m_fresh = true;
    bool m_done = false;
};

std::vector<fs::path> TBackupWriter::Backup(const std::vector<BackupMember>& files, const fs::path& archive)
{
    // Sizes are summed before any volume exists, so an unreadable source aborts with nothing
    // written.
    std::int64_t total = 0;
    for (const auto& f : files) {
        std::error_code ec;
        const auto size = fs::file_size(f.source, ec);
        if (ec)
            throw BackupError(beReadFile, pathText(f.source));
        total += static_cast<std::int64_t>(size);
    }

    Sink sink(archive, m_maxSize);
    // Header order (title length, title, total size, reserved 0) is the order Restore reads it in.
    sink.putInt(static_cast<std::int32_t>(m_title.size()));
    sink.put(m_title.data(), m_title.size());
    // The progress mark is a 32-bit count; larger packages only make the percentage coarse.
    sink.putInt(
        static_cast<std::int32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max())));
    sink.putInt(0);

    const auto input = std::make_unique<char[]>(kMaxBlock);
    // compressBound is the largest output compress2 can produce for a full block, so its output
    // always fits the buffer.
    const uLong bound = compressBound(kMaxBlock);
    const auto packed = std::make_unique<Bytef[]>(bound);
    const int level = zlibLevel(m_level);

    // Reserves the name length, name, date and marker together so an entry's opening is never
    // split across volumes.
    auto writeEntry = [&](const std::string& name, std::int32_t date) {
        if (name.empty() || name.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw BackupError(beWriteArchive, QStringLiteral("ungültiger Name"));
        sink.reserve(static_cast<std::int64_t>(4 + name.size() + 4 + 4), false);
        sink.putInt(static_cast<std::int32_t>(name.size()));
        sink.put(name.data(), name.size());
        sink.putInt(date);
        sink.put(kMarker, 4);
        sink.progressed();
    };
    // A positive size marks a zlib stream and a negative one stored bytes; a 1000-byte block that
    // compresses to 1012 is written as -1000 followed by the raw bytes.
    auto writeBlock = [&](const char* data, std::size_t size) {
        uLongf packedSize = bound;
        const bool tryCompress = m_level != TCompressionLevel::clNone;
        const bool compressed =
            tryCompress &&
            compress2(packed.get(), &packedSize, reinterpret_cast<const Bytef*>(data), size, level) == Z_OK &&
            packedSize < size;
        const std::size_t stored = compressed ? packedSize : size;
        // With inMember true, a split ends the member with BlockSize 0 here and continues it in
        // the next volume.
        sink.reserve(static_cast<std::int64_t>(4 + stored), true);
        sink.putInt(compressed ? static_cast<std::int32_t>(stored) : -static_cast<std::int32_t>(stored));
        sink.put(compressed ? reinterpret_cast<const char*>(packed.get()) : data, stored);
        sink.progressed();
    };

    for (const auto& f : files) {
        std::ifstream in(f.source, std::ios::binary);
        if (!in)
            throw BackupError(beReadFile, pathText(f.source));
        writeEntry(f.storedName, fileDateOf(f.source));
        for (;;) {
            in.read(input.get(), static_cast<std::streamsize>(kMaxBlock));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got > 0)
                writeBlock(input.get(), got);
            // A short read ends the file; a size that is an exact multiple of kMaxBlock takes one
            // more read of 0 bytes, which writes nothing. An empty file gets an entry with no
            // blocks.
            if (got < kMaxBlock)
                break;
        }
        // eof and fail are expected after the last short read; only bad marks a real read error.
        if (in.bad())
            throw BackupError(beReadFile, pathText(f.source));
        sink.putInt(0);
    }
    // The list holds each stored name ended by CRLF, in kMaxBlock chunks; Restore never unpacks a
    // member named kFileList.
    if (m_fileList) {
        std::string list;
        for (const auto& f : files)
            list += f.storedName + "\r\n";
        writeEntry(std::string(kFileList), PackDosDateTime(std::time(nullptr)));
        for (std::size_t at = 0; at < list.size(); at += kMaxBlock)
            writeBlock(list.data() + at, std::min(kMaxBlock, list.size() - at));
        sink.putInt(0);
    }
    // A name length of 0 is the end entry that stops Restore's loop.
    sink.putInt(0);
    return sink.finish();
}

// A relative path that stays below the working directory is kept as is; anything else becomes its
// absolute path without the root. The "C:\" prefix is exactly the three bytes MemberRelativePath
// drops.
std::string TBackupWriter::StoredNameFor(const fs::path& file)
{
    fs::path rel = file.lexically_normal();
    bool below = rel.is_relative();
    // After normalization any remaining ".." is leading, so one anywhere means the path climbs
    // out.
    for (const auto& part : rel)
        below = below && part != "..";
    if (!below)
        rel = fs::absolute(file).lexically_normal().relative_path();
    bool ok = true;
    std::string name = Cp1252FromPath(rel, &ok);
    if (!ok)
        throw BackupError(beReadFile,
                          QStringLiteral("Name nicht in Windows-1252 darstellbar: ") + pathText(file));
    for (char& c : name) {
        if (c == '/')
            c = '\\';
    }
    return "C:\\" + name;
}
