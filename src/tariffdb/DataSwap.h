// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Swapping a checked new data set (table files and "db.ini") from the unpacking folder into the
// data directory, so that a process killed at any moment leaves enough behind for the next start
// to finish or undo the swap: the data directory then holds one whole set, old or new.
//
// Before the first rename a state file "swap.state" in the unpacking folder records the direction
// and the names. Old files (with their SQLite sidecars) move into the unpacking folder as
// "<file>.old", new ones move from there into the data directory; each step is one rename and can
// be recognised afterwards by where the files lie:
// - forward: a new file still in the unpacking folder has not been moved in yet;
// - back: a new file in the data directory goes back to the unpacking folder, then every
//   "<file>.old" returns.
// Removing the state file is the commit point; the ".old" files are removed after it.

// The file name a swap keeps its state in, inside the unpacking folder.
extern const QString kDataSwapStateName;

// The unpacking folder of a data directory, where every writer of it records its swap: "temp"
// beside it (<Programmverzeichnis>/data/temp for <Programmverzeichnis>/data/de).
QString DataSwapDir(const QString& dataDir);

// The files of one data set: the table files and db.ini. A package may hold only these
// (matched without regard to case; installed under these names).
const QStringList& DataSetFileNames();
// The files of DataSetFileNames() a set may lack: the destination tables (both or neither).
const QStringList& OptionalDataSetFileNames();

// What identifies one file as it is now. A swap never rewrites a file in place but renames, so a
// replaced file shows another inode; a file written in place shows another change time.
struct DataFileStamp
{
    bool exists = false;
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    bool operator==(const DataFileStamp&) const = default;
};

// The paths of DataSetFileNames() in dataDir, in the file system's encoding, in that order.
std::vector<QByteArray> DataSetFilePaths(const QString& dataDir);
// The stamps of the files at these paths, in their order: a few stat calls.
std::vector<DataFileStamp> StampFiles(const std::vector<QByteArray>& paths);

// Records the swap and moves the old files aside and the new ones in. incoming: the names lying
// in tempDir; leaving: further names whose old files leave the data directory without a
// successor. False when a rename failed: the swap stays recorded and SwapBackDataSet undoes it.
bool SwapInDataSet(const QString& tempDir, const QString& dataDir, const QStringList& incoming,
                   const QStringList& leaving);

// Undoes the recorded swap: the new files go back into tempDir, the old ones return. False when
// a rename failed (the record stays, so the next start tries again).
bool SwapBackDataSet(const QString& tempDir, const QString& dataDir);

// Ends a completed swap: the record goes, then the old files.
void FinishDataSwap(const QString& tempDir);

// At start and before an installation: completes an interrupted forward swap or ends an
// interrupted undo, and removes old files left after a finished one. True when a swap was found.
bool RecoverDataSwap(const QString& tempDir, const QString& dataDir);

// Test seam: called before every step that changes a file (the name says which), so a test can
// end the process exactly there. Empty: none.
void SetDataSwapHook(std::function<void(const QString& step)> hook);
