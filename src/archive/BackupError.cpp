// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/BackupError.h"

// Codes without a case, beNone and unknown numbers alike, get an empty text, which the
// constructors still pass on.
const char* BackupErrorMessage(int code)
{
    switch (code) {
    case beReadFile:
        return "Cannot read file";
    case beOverwriteFile:
        return "Overwriting file failed";
    case beReadArchive:
        return "Cannot read archive";
    case beWriteArchive:
        return "Cannot write to archive";
    case beInvalidArchive:
        return "Invalid archive type";
    case beCompression:
        return "Compression error";
    case beTempFileIds:
        return "Cannot create temporary file to save the file IDs";
    default:
        return "";
    }
}

BackupError::BackupError(int code)
    : KalventoError(QString::fromLatin1(BackupErrorMessage(code))), m_code(code)
{
}

// Code 4 with a path as detail gives "Cannot write to archive: " followed by the path.
BackupError::BackupError(int code, const QString& detail)
    : KalventoError(QString::fromLatin1(BackupErrorMessage(code)) + QStringLiteral(": ") + detail),
      m_code(code)
{
}
