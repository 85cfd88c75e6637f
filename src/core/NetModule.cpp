// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/NetModule.h"

#include "BuildConfig.h"
#include "core/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QStringList NetModuleFiles(const QString& appDir)
{
    const QString dir = QDir::cleanPath(QDir::fromNativeSeparators(appDir));
    const QString file = QStringLiteral(KALVENTO_NET_MODULE_FILE);
    QStringList files = {dir + u'/' + file};
    const QString prefix = InstallPrefixOf(dir);
    if (!prefix.isEmpty())
        files.append(prefix + QStringLiteral("/" KALVENTO_INSTALL_LIBDIR "/kalvento/") + file);
    return files;
}

NetModule* LoadNetModule()
{
    // Without the application object the executable's directory is unknown; a later call with one
    // still loads the module.
    if (!QCoreApplication::instance())
        return nullptr;
    static NetModule* const module = []() -> NetModule* {
        // Only the executable's own directory counts: never the current one, never a path from
        // the environment.
        const QStringList files = NetModuleFiles(QCoreApplication::applicationDirPath());
        for (const QString& file : files) {
            if (!QFileInfo(file).isFile())
                continue;
            QLibrary library(file);
            // Resolving loads it; it stays loaded for the rest of the run (nothing unloads it),
            // as the objects it makes live that long.
            const auto entry = reinterpret_cast<NetModuleEntry>(library.resolve(kNetModuleEntryName));
            if (NetModule* found = entry ? entry(kNetModuleInterface) : nullptr)
                return found;
            library.unload();
        }
        qWarning("%s",
                 qUtf8Printable(
                     QStringLiteral("Kalvento: Das Netzwerkmodul fehlt oder passt nicht zu diesem Programm "
                                    "(gesucht: %1); Abrufe aus dem Internet schlagen fehl, und ob eine "
                                    "Verbindung besteht, zeigt nur die Routing-Tabelle.")
                         .arg(files.join(QStringLiteral(", ")))));
        return nullptr;
    }();
    return module;
}
