// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

class IniFile;

// The caller's own area code, kept as "AreaCode" in section "Settings" of the settings file.
// Files without it, and files whose value is not an area code (an older or edited file), read as
// empty: no own area code.
QString ReadOwnAreaCode(const IniFile& settings);
// Stores an area code or, for an empty text, removes the key; anything else is never written
// and leaves the stored value as it was.
void WriteOwnAreaCode(IniFile& settings, const QString& areaCode);

// The own area code stored in the settings file of programDir (its template while the file is
// missing): for programs that need only this value, without loading the settings. Empty when
// neither file exists; a file that cannot be read raises IoError.
QString StoredOwnAreaCode(const QString& programDir);
