// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// Whole-file reads and replacing writes for the program's own files.

// The bytes of the file; IoError when it exists but cannot be read. The caller checks
// existence first where a missing file means something.
QByteArray ReadFileBytes(const QString& path);

// Replaces the file with the bytes: written to a temporary file in the same directory,
// flushed to disk and renamed over the old one, so a crash or a full disk leaves either the
// old or the new file, never a broken or missing one. Failure raises KalventoError
// "In <path> kann nicht geschrieben werden".
void WriteFileAtomically(const QString& path, const QByteArray& bytes);

// Test seam: called after the new bytes are on disk in the temporary file and before it
// replaces the old one (a test can end the process there to act out a crash). Empty: none.
void SetBeforeReplaceHook(std::function<void(const QString& path)> hook);

// Overwrites the file with 50 lines of 95 "*" and CR LF, then deletes it, so that a plain
// working copy leaves nothing readable behind. A missing file is left alone; an I/O error
// raises IoError.
void WipeAndDelete(const QString& path);
