// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What several harnesses share: the demo data set built into table files once per process, and
// the rule for what may leave a reader.
#include "core/Errors.h"
#include "tariffdb/CsvImport.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// A program directory whose data/de holds the demo tables, built from data/de of the source tree
// on the first call and removed when the process ends.
inline const QString& FuzzProgramDir()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.path() + u'/';
        QDir().mkpath(p + QStringLiteral("data"));
        ImportCsv(QStringLiteral(KALVENTO_SOURCE_DIR "/data/de"), p + QStringLiteral("data/de"));
        return p;
    }();
    return path;
}

// Damaged input may end in a KalventoError, but only with a message for the user.
inline void CheckUserError(const KalventoError& e)
{
    if (e.message().trimmed().isEmpty()) {
        std::fprintf(stderr, "error without a message\n");
        std::abort();
    }
}

inline void FuzzFail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

inline QByteArray FuzzBytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
