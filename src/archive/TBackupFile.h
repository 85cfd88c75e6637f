// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "archive/ArchiveFileSystem.h"
#include "archive/BackupError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <string>

// Which members Restore unpacks, judged against the target file already in place.
enum class TRestoreMode { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };

// Reader of update archives: a header, then entries of member files whose data is a marker and
// blocks (zlib streams or stored bytes), possibly split over volume files "name.002", ".003"...
// Restore runs on the calling thread; ProcessMessages is called after every block so a window
// can keep handling its events meanwhile.
class TBackupFile
{
public:
    // The archive name that reads from the stream given to setStream instead of a file.
    static constexpr const char* kStreamName = ":STREAM";
    // Shown (through the program's message service) when the next volume is needed and no
    // OnNeedDisk listener is attached; %s becomes the volume number without leading zeros.
    static constexpr const char* kDiskPrompt = "Please insert disk %s and click OK to continue.";

    TBackupFile();
    ~TBackupFile();
    TBackupFile(const TBackupFile&) = delete;
    TBackupFile& operator=(const TBackupFile&) = delete;

    static const char* Version() { return "5.10"; }

    TRestoreMode RestoreMode() const { return m_restoreMode; }
    void setRestoreMode(TRestoreMode mode) { m_restoreMode = mode; }
    bool RestoreFullPath() const { return m_restoreFullPath; }
    void setRestoreFullPath(bool on) { m_restoreFullPath = on; }

    // When on, each member is written under a temporary name beside its target and takes the
    // target's place only once all of its data, over every volume, is in: a member that fails
    // or is cancelled leaves no file behind and an older target as it was. Off by default.
    bool ReplaceWhenComplete() const { return m_replaceWhenComplete; }
    void setReplaceWhenComplete(bool on) { m_replaceWhenComplete = on; }

    // Stream read when the archive name is ":STREAM"; not owned. Volumes after it are files.
    void setStream(std::istream* stream) { m_stream = stream; }
    // Where targets are written and volumes opened; the disk unless replaced. Not owned.
    void setFileSystem(ArchiveFileSystem* fs) { m_fs = fs ? fs : &DiskFileSystem(); }

    // Unpacks the archive into the destination directory. True when every selected member was
    // unpacked and nobody cancelled; a missing archive gives false without a message. Raises
    // BackupError for an unreadable header (code 3) and for a wrong marker outside a member
    // being unpacked (code 5); the archive and any target are closed by then.
    bool Restore(const std::filesystem::path& archive, const std::filesystem::path& destination);

    // Code of the last Restore's error (0 when none).
    int errorCode() const { return m_errorCode; }

    // Events; all optional. A listener may clear the continue flag to stop after the current block.
    // OnRestoreFile sees only members whose name passed the safety check; a target it sets is
    // taken as given.
    std::function<void(const std::string& fileName, int percent, bool& cont)> OnProgress;
    std::function<void(std::uint16_t volume, bool& cont)> OnNeedDisk;
    std::function<void(std::filesystem::path& target, std::int32_t fileDate, bool& unpack)> OnRestoreFile;
    std::function<void(std::filesystem::path& target, ArchiveTarget& file)> OnFileRestored;
    std::function<void(int code, const std::string& message)> OnError;
    // Called after every block, written or skipped: the place to process pending window messages.
    std::function<void()> ProcessMessages;

private:
    class Input;
    struct Member;
    enum class Outcome { Ok, ReadError, Compression };

    enum class Marker { Ok, Wrong, Short };

    void readMember(const std::string& name, Member& member);
    void changeVolume(const std::string& name, Member& last);
    Marker readMarker();
    Outcome copyBlocks(ArchiveTarget* out, const std::filesystem::path& target);
    Outcome inflateBlock(std::size_t packedSize, std::size_t& produced);
    void finishTarget(Member& member, ArchiveTarget& file);
    void commit(Member& member);
    void discard(Member& member);
    void fail(int code);
    void reportProgress(const std::filesystem::path& target, std::size_t written);

    TRestoreMode m_restoreMode = TRestoreMode::rmAll;
    bool m_restoreFullPath = false;
    bool m_replaceWhenComplete = false;
    std::istream* m_stream = nullptr;
    ArchiveFileSystem* m_fs;

    // State of one Restore run.
    int m_errorCode = 0;
    bool m_continue = true;
    std::int64_t m_progress = 0;
    std::int32_t m_totalSize = 0;
    std::filesystem::path m_archive;
    std::filesystem::path m_destination;
    std::unique_ptr<Input> m_in;
    std::unique_ptr<char[]> m_packed;   // one block as stored
    std::unique_ptr<char[]> m_unpacked; // one block inflated
    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
};
