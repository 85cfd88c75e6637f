// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/DataSwap.h"

#include "core/Helpers.h"
#include "tariffdb/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

const QString kDataSwapStateName = QStringLiteral("swap.state");

QString DataSwapDir(const QString& dataDir)
{
    return QFileInfo(dataDir).absolutePath() + QStringLiteral("/temp");
}

namespace {

// SQLite files that belong to a table file and travel with it (a journal replayed into another
// file would damage it).
const char* const kSidecars[] = {"", "-journal", "-wal", "-shm"};
const QString kOld = QStringLiteral(".old");

std::function<void(const QString&)>& swapHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

void step(const QString& what)
{
    if (swapHook())
        swapHook()(what);
}

void syncDir(const QString& dir)
{
#ifdef Q_OS_UNIX
    // A rename is only safe from a power cut once its directory entry is on disk.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(dir);
#endif
}

// Replaces the target if there is one, in one step.
bool renameOver(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(FsPath(from), FsPath(to), ec);
    return !ec;
}

bool exists(const QString& path)
{
    // A dangling link is still a directory entry that a rename would move.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

enum class Direction { Forward, Back };

struct SwapRecord
{
    Direction direction = Direction::Forward;
    QStringList incoming;
    QStringList leaving;
};

QString statePath(const QString& tempDir)
{
    return tempDir + u'/' + kDataSwapStateName;
}

bool writeRecord(const QString& tempDir, const SwapRecord& record)
{
    QByteArray text = record.direction == Direction::Forward ? "forward\n" : "back\n";
    for (const QString& name : record.incoming)
        text += "in " + name.toUtf8() + '\n';
    for (const QString& name : record.leaving)
        text += "out " + name.toUtf8() + '\n';
    step(record.direction == Direction::Forward ? QStringLiteral("record forward")
                                                : QStringLiteral("record back"));
    QSaveFile file(statePath(tempDir));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return false;
    syncDir(tempDir);
    return true;
}

// False when there is no record or it cannot be read; a record that is not one of ours reads as
// an undo without names, which puts back every old file there is.
bool readRecord(const QString& tempDir, SwapRecord& record)
{
    QFile file(statePath(tempDir));
    if (!exists(file.fileName()))
        return false;
    record = SwapRecord{};
    record.direction = Direction::Back;
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || (lines[0] != "forward" && lines[0] != "back"))
        return true;
    // Only plain names: the record lies in a folder anyone with the program's rights can write.
    const auto plain = [](const QString& name) {
        return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        if (line.startsWith(QStringLiteral("in ")) && plain(line.mid(3)))
            record.incoming << line.mid(3);
        else if (line.startsWith(QStringLiteral("out ")) && plain(line.mid(4)))
            record.leaving << line.mid(4);
        else if (!line.isEmpty())
            return true;
    }
    record.direction = lines[0] == "forward" ? Direction::Forward : Direction::Back;
    return true;
}

bool moveForward(const QString& tempDir, const QString& dataDir, const SwapRecord& record)
{
    QStringList names = record.incoming;
    for (const QString& name : record.leaving) {
        if (!names.contains(name))
            names << name;
    }
    for (const QString& name : names) {
        const bool replaces = record.incoming.contains(name);
        // Moved in already: what lies in the data directory under this name is the new file.
        if (replaces && !exists(tempDir + u'/' + name))
            continue;
        for (const char* suffix : kSidecars) {
            const QString file = name + QLatin1String(suffix);
            if (!exists(dataDir + u'/' + file))
                continue;
            step(QStringLiteral("aside ") + file);
            if (!renameOver(dataDir + u'/' + file, tempDir + u'/' + file + kOld))
                return false;
        }
        if (replaces) {
            step(QStringLiteral("in ") + name);
            if (!renameOver(tempDir + u'/' + name, dataDir + u'/' + name))
                return false;
        }
    }
    syncDir(dataDir);
    return true;
}

bool moveBack(const QString& tempDir, const QString& dataDir, const SwapRecord& record)
{
    bool ok = true;
    for (const QString& name : record.incoming) {
        if (exists(tempDir + u'/' + name) || !exists(dataDir + u'/' + name))
            continue;
        // Sidecars without an old counterpart are the new file's own; they go first, so that
        // none is ever left beside the old file that returns.
        for (const char* suffix : kSidecars) {
            const QString file = name + QLatin1String(suffix);
            if (*suffix && exists(dataDir + u'/' + file) && !exists(tempDir + u'/' + file + kOld)) {
                step(QStringLiteral("drop ") + file);
                ok = QFile::remove(dataDir + u'/' + file) && ok;
            }
        }
        step(QStringLiteral("out ") + name);
        ok = renameOver(dataDir + u'/' + name, tempDir + u'/' + name) && ok;
    }
    const QStringList old =
        QDir(tempDir).entryList({QStringLiteral("*") + kOld}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : old) {
        const QString name = file.chopped(kOld.size());
        step(QStringLiteral("back ") + name);
        ok = renameOver(tempDir + u'/' + file, dataDir + u'/' + name) && ok;
    }
    syncDir(dataDir);
    return ok;
}

void removeOldFiles(const QString& tempDir)
{
    // The suffix is tested here rather than as a name filter, which would be compiled into a
    // regular expression at every start of every process.
    QDir dir(tempDir);
    for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (file.endsWith(kOld))
            dir.remove(file);
    }
}

} // namespace

bool SwapInDataSet(const QString& tempDir, const QString& dataDir, const QStringList& incoming,
                   const QStringList& leaving)
{
    // Old files of an earlier swap would be taken for this one's.
    removeOldFiles(tempDir);
    const SwapRecord record{Direction::Forward, incoming, leaving};
    if (!writeRecord(tempDir, record))
        return false;
    return moveForward(tempDir, dataDir, record);
}

bool SwapBackDataSet(const QString& tempDir, const QString& dataDir)
{
    SwapRecord record;
    if (!readRecord(tempDir, record))
        return true;
    record.direction = Direction::Back;
    if (!writeRecord(tempDir, record))
        return false;
    if (!moveBack(tempDir, dataDir, record))
        return false;
    step(QStringLiteral("done"));
    QFile::remove(statePath(tempDir));
    syncDir(tempDir);
    return true;
}

void FinishDataSwap(const QString& tempDir)
{
    step(QStringLiteral("done"));
    QFile::remove(statePath(tempDir));
    syncDir(tempDir);
    removeOldFiles(tempDir);
}

bool RecoverDataSwap(const QString& tempDir, const QString& dataDir)
{
    SwapRecord record;
    if (!readRecord(tempDir, record)) {
        // Without a record, old files are what a finished swap had not yet removed.
        removeOldFiles(tempDir);
        return false;
    }
    if (record.direction == Direction::Forward && moveForward(tempDir, dataDir, record)) {
        FinishDataSwap(tempDir);
        return true;
    }
    SwapBackDataSet(tempDir, dataDir);
    return true;
}

void SetDataSwapHook(std::function<void(const QString& step)> hook)
{
    swapHook() = std::move(hook);
}

std::vector<QByteArray> DataSetFilePaths(const QString& dataDir)
{
    std::vector<QByteArray> paths;
    for (const QString& name : DataSetFileNames())
        paths.push_back(QFile::encodeName(dataDir + u'/' + name));
    return paths;
}

std::vector<DataFileStamp> StampFiles(const std::vector<QByteArray>& paths)
{
    std::vector<DataFileStamp> stamps(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        DataFileStamp& s = stamps[i];
#ifdef Q_OS_UNIX
        struct stat st
        {
        };
        if (::stat(paths[i].constData(), &st) != 0)
            continue;
        s = {true,
             qint64(st.st_dev),
             qint64(st.st_ino),
             qint64(st.st_size),
             qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
             qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
#else
        const QFileInfo info(QFile::decodeName(paths[i]));
        if (!info.exists())
            continue;
        s = {true,
             0,
             info.birthTime().toMSecsSinceEpoch(),
             info.size(),
             info.lastModified().toMSecsSinceEpoch() * 1000000,
             info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch() * 1000000};
#endif
    }
    return stamps;
}

const QStringList& DataSetFileNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const TableDef* def : AllTableDefs())
            n << QLatin1String(def->fileName);
        n << OptionalDataSetFileNames();
        n << QStringLiteral("db.ini");
        return n;
    }();
    return names;
}

const QStringList& OptionalDataSetFileNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const TableDef* def : DestinationTableDefs())
            n << QLatin1String(def->fileName);
        return n;
    }();
    return names;
}
