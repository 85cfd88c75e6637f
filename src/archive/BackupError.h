// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/Errors.h"

#include <cstdint>

// Error codes of the archive component. The numbers and their English messages are part of
// the program's behaviour (they reach the user in a box), so they stay fixed.
enum BackupErrorCode : int {
    beNone = 0,
    beReadFile = 1,       // a member could not be written, or its data not read
    beOverwriteFile = 2,  // writing only
    beReadArchive = 3,    // header unreadable
    beWriteArchive = 4,   // writing only
    beInvalidArchive = 5, // member data without the "EC2" marker
    beCompression = 6,    // zlib refused a block
    beTempFileIds = 7,    // writing only
};

// The message of an error code; an empty text for 0 or an unknown code.
const char* BackupErrorMessage(int code);

// Raised out of Restore (unreadable header, wrong marker outside an unpacked member) and out
// of Backup (any failure). message() is the component's English text.
class BackupError : public KalventoError
{
public:
    explicit BackupError(int code);
    BackupError(int code, const QString& detail);
    int code() const { return m_code; }

private:
    int m_code;
};
