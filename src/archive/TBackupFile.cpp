// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/TBackupFile.h"

#include "archive/ArchiveFormat.h"
#include "archive/ArchivePaths.h"
#include "core/MessageService.h"

#include <cstring>
#include <limits>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace ArchiveFormat;

namespace {

// Names read from a stream of unknown length are held to this, so a corrupt length cannot
// make Restore allocate gigabytes.
constexpr std::int64_t kMaxUnboundedName = 1 << 20;

// progress * 100 / total, rounded to the nearest integer with halves to the even neighbour.
int percentOf(std::int64_t progress, std::int32_t total)
{
    if (total <= 0)
        return 100; // nothing announced: whatever was unpacked is all of it
    const std::int64_t num = progress * 100;
    std::int64_t q = num / total;
    const std::int64_t r2 = (num % total) * 2;
    if (r2 > total || (r2 == total && (q & 1)))
        ++q;
    return static_cast<int>(std::clamp<std::int64_t>(q, 0, 100));
}

} // namespace

// One volume being read. Keeps its own position so that bounds checks need no seek calls;
// the end is known for every seekable stream (files, string streams).
class TBackupFile::Input
{
public:
    explicit Input(std::unique_ptr<std::istream> owned) : m_owned(std::move(owned)), m_s(*m_owned) { init(); }
    explicit Input(std::istream& borrowed) : m_s(borrowed) { init(); }

    // True when n more bytes can be there (always, for a stream of unknown length).
    bool fits(std::uint64_t n) const { return m_end < 0 || n <= static_cast<std::uint64_t>(m_end - m_pos); }
    bool knowsEnd() const { return m_end >= 0; }

    bool read(char* buf, std::size_t n)
    {
        if (!fits(n))
            return false;
        m_s.read(buf, static_cast<std::streamsize>(n));
        const auto got = m_s.gcount();
        m_pos += got;
        return static_cast<std::size_t>(got) == n;
    }
    bool readInt(std::int32_t& v)
    {
        char b[4];
        if (!read(b, 4))
            return false;
        v = GetInt32(b);
        return true;
    }
    bool skip(std::uint64_t n)
    {
        if (!fits(n))
            return false;
        if (m_end >= 0) {
            m_s.seekg(static_cast<std::streamoff>(n), std::ios::cur);
            m_pos += static_cast<std::int64_t>(n);
            return static_cast<bool>(m_s);
        }
        m_s.ignore(static_cast<std::streamsize>(n));
        m_pos += m_s.gcount();
        return static_cast<std::uint64_t>(m_s.gcount()) == n;
    }

private:
    void init()
    {
        const auto start = m_s.tellg();
        if (start >= 0 && m_s.seekg(0, std::ios::end)) {
            const auto end = m_s.tellg();
            m_s.seekg(start);
            if (end >= start && m_s) {
                m_end = static_cast<std::int64_t>(end - start);
                return;
            }
        }
        m_s.clear();
        m_end = -1;
    }

    std::unique_ptr<std::istream> m_owned;
    std::istream& m_s;
    std::int64_t m_pos = 0;
    std::int64_t m_end = -1; // relative to where reading started
};

// The entry a volume continuation belongs to.
struct TBackupFile::Member
{
    bool present = false;
    bool unpack = false;
    fs::path target;
    fs::path written;     // the target, or the temporary file standing in for it
    bool pending = false; // written is a temporary file not yet in the target's place
    std::int32_t date = 0;
};

// One inflate state reused for every block (reset per block) instead of a fresh allocation.
struct TBackupFile::Inflater
{
    z_stream z{};
    bool ready = false;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&z);
    }
};

TBackupFile::TBackupFile()
    : m_fs(&DiskFileSystem()), m_packed(new char[kMaxBlock]), m_unpacked(new char[kMaxBlock]),
      m_inflater(std::make_unique<Inflater>())
{
}

TBackupFile::~TBackupFile() = default;

void TBackupFile::fail(int code)
{
    if (m_errorCode == 0)
        m_errorCode = code;
    m_continue = false;
}

bool TBackupFile::Restore(const fs::path& archive, const fs::path& destination)
{
    m_errorCode = 0;
    m_continue = true;
    m_progress = 0;
    m_totalSize = 0;
    m_archive = archive;
    m_destination = destination;

    if (archive == kStreamName) {
        if (!m_stream)
            return false;
        m_in = std::make_unique<Input>(*m_stream);
    } else {
        if (!m_fs->exists(archive))
            return false;
        auto stream = m_fs->openRead(archive);
        if (!stream)
            throw BackupError(beReadArchive);
        m_in = std::make_unique<Input>(std::move(stream));
    }
    // Whatever leaves this function, the volume in hand is closed.
    struct CloseInput
    {
        std::unique_ptr<Input>& in;
        ~CloseInput() { in.reset(); }
    } closeInput{m_in};

    std::int32_t titleLength = 0, reserved = 0;
    if (!m_in->readInt(titleLength) || titleLength < 0 ||
        !m_in->skip(static_cast<std::uint64_t>(titleLength)) || !m_in->readInt(m_totalSize) ||
        !m_in->readInt(reserved))
        throw BackupError(beReadArchive);

    Member last;
    // A member is complete only when the next entry is not the continuation in another volume,
    // so its temporary file waits until then; whatever ends the run early drops it.
    struct DiscardPending
    {
        TBackupFile& self;
        Member& member;
        ~DiscardPending() { self.discard(member); }
    } discardPending{*this, last};
    std::int32_t nameLength = 0;
    do {
        if (!m_in->readInt(nameLength)) {
            fail(beReadFile);
            break;
        }
        if (nameLength <= 0)
            continue;
        if (!m_in->fits(static_cast<std::uint64_t>(nameLength)) ||
            (!m_in->knowsEnd() && nameLength > kMaxUnboundedName)) {
            fail(beReadFile);
            break;
        }
        std::string name(static_cast<std::size_t>(nameLength), '\0');
        if (!m_in->read(name.data(), name.size())) {
            fail(beReadFile);
            break;
        }
        if (name.starts_with(kNextDisk)) {
            changeVolume(name, last);
            continue;
        }
        commit(last);
        if (!m_continue)
            break;
        last = Member{};
        if (!m_in->readInt(last.date)) {
            fail(beReadFile);
            break;
        }
        readMember(name, last);
    } while (nameLength != 0 && m_continue);
    if (m_errorCode == 0 && m_continue)
        commit(last);

    m_in.reset();
    const bool result = m_errorCode == 0 && m_continue;
    if (OnProgress) {
        bool cont = m_continue;
        OnProgress(std::string(), 100, cont);
    }
    if (m_errorCode != 0) {
        const char* message = BackupErrorMessage(m_errorCode);
        if (OnError)
            OnError(m_errorCode, message);
        else
            ShowMessage(MessageKind::Error, QString::fromLatin1(message));
    }
    return result;
}

void TBackupFile::readMember(const std::string& name, Member& member)
{
    bool unpack = false;
    // An unsafe name has no target: its data is read past like an unselected member.
    if (const auto rel = MemberRelativePath(name, m_restoreFullPath)) {
        member.target = m_destination.empty() ? *rel : m_destination / *rel;
        if (IsInside(m_destination, member.target) && name != kFileList) {
            const auto existing = m_fs->fileDate(member.target);
            switch (m_restoreMode) {
            case TRestoreMode::rmAll:
                unpack = true;
                break;
            case TRestoreMode::rmNoOverwrite:
                unpack = !existing;
                break;
            case TRestoreMode::rmNewer:
                unpack = !existing || *existing < member.date;
                break;
            case TRestoreMode::rmExisting:
                unpack = existing.has_value();
                break;
            case TRestoreMode::rmExistingNewer:
                unpack = existing && *existing < member.date;
                break;
            }
            if (OnRestoreFile)
                OnRestoreFile(member.target, member.date, unpack);
            if (unpack && !m_fs->makeDirectories(member.target.parent_path()))
                unpack = false;
        }
    }
    member.present = true;
    member.unpack = unpack;

    if (!unpack) {
        const Marker marker = readMarker();
        if (marker == Marker::Wrong)
            throw BackupError(beInvalidArchive);
        if (marker == Marker::Short || copyBlocks(nullptr, {}) == Outcome::ReadError)
            fail(beReadFile);
        return;
    }
    std::unique_ptr<ArchiveTarget> file;
    if (m_replaceWhenComplete) {
        file = m_fs->createBeside(member.target, member.written);
        member.pending = file != nullptr;
    } else {
        file = m_fs->create(member.target);
        member.written = member.target;
    }
    if (!file) {
        fail(beReadFile);
        return;
    }
    if (readMarker() != Marker::Ok || copyBlocks(file.get(), member.target) == Outcome::ReadError)
        fail(beReadFile);
    finishTarget(member, *file);
}

void TBackupFile::finishTarget(Member& member, ArchiveTarget& file)
{
    if (OnFileRestored)
        OnFileRestored(member.target, file);
    file.setDate(member.date);
    if (!file.close())
        fail(beReadFile);
}

void TBackupFile::commit(Member& member)
{
    if (!member.pending)
        return;
    member.pending = false;
    if (!m_fs->replace(member.written, member.target)) {
        m_fs->remove(member.written);
        fail(beReadFile);
    }
}

void TBackupFile::discard(Member& member)
{
    if (!member.pending)
        return;
    member.pending = false;
    m_fs->remove(member.written);
}

void TBackupFile::changeVolume(const std::string& name, Member& last)
{
    m_in.reset();
    const std::string digits = name.substr(kNextDisk.size());
    // The digits become a file name extension: anything but three digits is a broken archive.
    if (digits.size() != 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        fail(beReadFile);
        return;
    }
    const auto shown = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    const auto number = static_cast<std::uint16_t>(std::stoi(digits));
    fs::path next = m_archive;
    next.replace_extension("." + digits);
    do {
        if (OnNeedDisk) {
            OnNeedDisk(number, m_continue);
        } else {
            QString prompt = QString::fromLatin1(kDiskPrompt);
            prompt.replace(QStringLiteral("%s"),
                           QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size())));
            m_continue = AskOkCancel(MessageKind::Information, prompt);
        }
    } while (m_continue && !m_fs->exists(next));
    if (!m_continue)
        return;
    m_archive = next;

    auto stream = m_fs->openRead(next);
    if (!stream) {
        fail(beReadFile);
        return;
    }
    m_in = std::make_unique<Input>(std::move(stream));
    const Marker marker = readMarker();
    if (marker == Marker::Wrong)
        throw BackupError(beInvalidArchive);
    if (marker == Marker::Short) {
        fail(beReadFile);
        return;
    }
    if (!last.present || !last.unpack) {
        if (copyBlocks(nullptr, {}) == Outcome::ReadError)
            fail(beReadFile);
        return;
    }
    auto file = m_fs->append(last.written);
    if (!file) {
        fail(beReadFile);
        return;
    }
    if (copyBlocks(file.get(), last.target) == Outcome::ReadError)
        fail(beReadFile);
    finishTarget(last, *file);
}

TBackupFile::Marker TBackupFile::readMarker()
{
    char marker[4];
    if (!m_in->read(marker, 4))
        return Marker::Short;
    return std::memcmp(marker, kMarker, 4) == 0 ? Marker::Ok : Marker::Wrong;
}

TBackupFile::Outcome TBackupFile::copyBlocks(ArchiveTarget* out, const fs::path& target)
{
    for (;;) {
        std::int32_t blockSize = 0;
        if (!m_in->readInt(blockSize))
            return Outcome::ReadError;
        if (blockSize == 0)
            return Outcome::Ok;
        // Widen before negating: -INT32_MIN does not fit 32 bits.
        const std::uint64_t length =
            blockSize < 0 ? std::uint64_t(-std::int64_t(blockSize)) : std::uint64_t(blockSize);
        if (length > kMaxBlock)
            return Outcome::ReadError;
        if (!out) {
            if (!m_in->skip(length))
                return Outcome::ReadError;
            if (ProcessMessages)
                ProcessMessages();
        } else {
            if (!m_in->read(m_packed.get(), length))
                return Outcome::ReadError;
            Outcome outcome = Outcome::Ok;
            const char* data = m_packed.get();
            std::size_t size = length;
            if (blockSize > 0) {
                outcome = inflateBlock(length, size);
                if (outcome == Outcome::ReadError)
                    return outcome;
                data = m_unpacked.get();
            }
            if (!out->write(data, size))
                return Outcome::ReadError;
            if (ProcessMessages)
                ProcessMessages();
            reportProgress(target, size);
            if (outcome == Outcome::Compression)
                return outcome;
        }
        if (!m_continue)
            return Outcome::Ok;
    }
}

// Inflates m_packed[0, packedSize) into m_unpacked in one call. The block must be exactly one
// zlib stream of at most kMaxBlock bytes; a zlib error keeps what was produced (for writing)
// and sets code 6, a violated limit is a read error.
TBackupFile::Outcome TBackupFile::inflateBlock(std::size_t packedSize, std::size_t& produced)
{
    produced = 0;
    z_stream& z = m_inflater->z;
    const int start = m_inflater->ready ? inflateReset(&z) : inflateInit(&z);
    if (start != Z_OK) {
        fail(beCompression);
        return Outcome::Compression;
    }
    m_inflater->ready = true;
    z.next_in = reinterpret_cast<Bytef*>(m_packed.get());
    z.avail_in = static_cast<uInt>(packedSize);
    z.next_out = reinterpret_cast<Bytef*>(m_unpacked.get());
    z.avail_out = static_cast<uInt>(kMaxBlock);
    const int rc = inflate(&z, Z_FINISH);
    produced = kMaxBlock - z.avail_out;
    if (rc == Z_STREAM_END)
        return z.avail_in == 0 ? Outcome::Ok : Outcome::ReadError;
    // With Z_FINISH an unfinished stream is reported as Z_BUF_ERROR: either the output would
    // exceed one block or the stream is cut short. Both break the format, not the data.
    if (rc == Z_BUF_ERROR || rc == Z_OK)
        return Outcome::ReadError;
    fail(beCompression);
    return Outcome::Compression;
}

void TBackupFile::reportProgress(const fs::path& target, std::size_t written)
{
    m_progress += static_cast<std::int64_t>(written);
    if (OnProgress)
        OnProgress(target.string(), percentOf(m_progress, m_totalSize), m_continue);
}
