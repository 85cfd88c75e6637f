// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/NetModule.h"

#include "BuildConfig.h"
#include "core/RuntimeModule.h"

#include <QCoreApplication>

QStringList NetModuleFiles(const QString& appDir)
{
    return RuntimeModuleFiles(appDir, QStringLiteral(KALVENTO_NET_MODULE_FILE));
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
        if (NetModule* found = LoadRuntimeModule<NetModule>(files, kNetModuleEntryName, kNetModuleInterface))
            return found;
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
