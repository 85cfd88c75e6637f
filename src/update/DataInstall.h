// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "tariffdb/DataSwap.h" // DataSetFileNames
#include <QString>
#include <QStringList>
#include <functional>

// Installation of a tariff data package (an update archive holding table files and "db.ini")
// into the data directory, so that the data in use is always one complete set: either the old
// files or the new ones, never a mix and never a table that does not open.
//
// 1. The package is unpacked into <programDir>data/temp (emptied first) while the old tables
//    stay open and searchable.
// 2. Every unpacked file must be one of the data set's files, and every table must pass the
//    table check; otherwise nothing in the data directory changes.
// 3. Only then are the tables closed, the old files moved aside, the new ones moved in and the
//    tables reopened. If a move or the reopening fails, the old files go back and are reopened.
//    The swap is recorded (tariffdb/DataSwap.h): a process killed during it is finished or
//    undone at the next start, or before the next installation.
//
// Waiting work (unpacking block by block, checking the tables) lets the caller's event loop run;
// nothing runs in between while the tables are closed. data/temp is left empty in every case.
struct DataInstallHooks
{
    std::function<void()> closeTables;
    // Throws when a table cannot be opened.
    std::function<void()> reopenTables;
    // Lets pending window events run; called often during long steps.
    std::function<void()> processMessages;
};

enum class DataInstallResult {
    Installed,
    // The archive reader reported failure (it has shown its own message).
    RestoreFailed,
    // The package is not an acceptable data set; why() says what is wrong.
    Rejected,
};

struct DataInstallOutcome
{
    DataInstallResult result = DataInstallResult::Rejected;
    QString why;
    QStringList installed; // file names moved into the data directory
};

DataInstallOutcome InstallDataPackage(const QString& package, const QString& programDir,
                                      const QString& dataDir, const DataInstallHooks& hooks);
