// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

// Moves the files named from fromDir into toDir (one file system), each renamed over what is
// there. Should a move fail, the files already placed get their previous content back from
// copies kept in fromDir (or are removed where there was none), so toDir ends with all the new
// files or all the old ones; then IoError is thrown.
void InstallFiles(const QString& fromDir, const QString& toDir, const QStringList& names);
