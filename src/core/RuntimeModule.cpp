// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/RuntimeModule.h"

#include "BuildConfig.h"
#include "core/ProgramDir.h"

#include <QDir>

QStringList RuntimeModuleFiles(const QString& appDir, const QString& file)
{
    const QString dir = QDir::cleanPath(QDir::fromNativeSeparators(appDir));
    QStringList files = {dir + u'/' + file};
    const QString prefix = InstallPrefixOf(dir);
    // The file beside the executable always comes first; the library directory is added second,
    // and only when appDir lies in an installation prefix.
    if (!prefix.isEmpty())
        files.append(prefix + QStringLiteral("/" KALVENTO_INSTALL_LIBDIR "/kalvento/") + file);
    return files;
}
