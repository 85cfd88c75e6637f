// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/FileSet.h"

#include "core/Errors.h"
#include "core/Helpers.h"

#include <QDir>

#include <filesystem>
#include <system_error>

void InstallFiles(const QString& fromDir, const QString& toDir, const QStringList& names)
{
    namespace fs = std::filesystem;
    const auto from = [&](const QString& n) { return FsPath(fromDir + QLatin1Char('/') + n); };
    const auto to = [&](const QString& n) { return FsPath(toDir + QLatin1Char('/') + n); };
    // Copies of the current target files lie in fromDir as "previous-<name>", beside the incoming
    // files.
    const auto backup = [&](const QString& n) { return FsPath(fromDir + QStringLiteral("/previous-") + n); };
    QStringList placed;
    try {
        for (const QString& n : names) {
            // The old file is copied, not moved, so toDir keeps it until the rename below replaces
            // it in one step.
            if (fs::exists(to(n)))
                fs::copy_file(to(n), backup(n), fs::copy_options::overwrite_existing);
        }
        for (const QString& n : names) {
            fs::rename(from(n), to(n));
            // placed records only the names actually moved; only these are rolled back.
            placed << n;
        }
    } catch (const fs::filesystem_error& e) {
        // Each rollback step uses an error_code so the loop never throws and every placed name is
        // tried. Without a backup the name did not exist before, so the new file is removed.
        for (const QString& n : placed) {
            std::error_code ec;
            if (fs::exists(backup(n), ec))
                fs::rename(backup(n), to(n), ec);
            else
                fs::remove(to(n), ec);
        }
        throw IoError(QStringLiteral("Dateien nicht nach %1 verschoben: %2")
                          .arg(QDir::toNativeSeparators(toDir), QString::fromLocal8Bit(e.what())));
    }
}
