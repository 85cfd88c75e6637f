// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/FileIo.h"

#include "core/Errors.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Created on first use and shared by the whole process. It stays empty until SetBeforeReplaceHook
// gives it a target.
std::function<void(const QString&)>& beforeReplaceHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// Raised for every failure in WriteFileAtomically: opening, writing, flushing or committing.
KalventoError cannotWrite(const QString& path)
{
    return KalventoError(QStringLiteral("In %1 kann nicht geschrieben werden").arg(path));
}

} // namespace

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("E/A-Fehler beim Lesen von %1").arg(path));
    // A file that opens but fails during readAll also raises IoError, instead of returning the
    // partial bytes.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw IoError(QStringLiteral("E/A-Fehler beim Lesen von %1").arg(path));
    return bytes;
}

void WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Never fall back to writing over the old file in place: that is what this avoids.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotWrite(path);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw cannotWrite(path); // the destructor removes the temporary file
    // The hook runs after flush, while the old file is still in place under its name.
    if (beforeReplaceHook())
        beforeReplaceHook()(path);
    // commit() syncs the temporary file to disk before renaming it over the old one.
    if (!file.commit())
        throw cannotWrite(path);
}

void SetBeforeReplaceHook(std::function<void(const QString& path)> hook)
{
    beforeReplaceHook() = std::move(hook);
}

void WipeAndDelete(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return;
    // Truncate first. Then 50 lines of 97 bytes, 4850 in all, become the whole content, whatever
    // length the old file had.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw IoError(QStringLiteral("E/A-Fehler beim Schreiben von %1").arg(path));
    const QByteArray line = QByteArray(95, '*') + "\r\n";
    for (int i = 0; i < 50; ++i) {
        if (file.write(line) != line.size())
            throw IoError(QStringLiteral("E/A-Fehler beim Schreiben von %1").arg(path));
    }
    if (!file.flush())
        throw IoError(QStringLiteral("E/A-Fehler beim Schreiben von %1").arg(path));
    file.close();
    if (!file.remove())
        throw IoError(QStringLiteral("E/A-Fehler beim Löschen von %1").arg(path));
}
