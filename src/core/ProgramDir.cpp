// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ProgramDir.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Empty until SetProgramDir or the first ProgramDir call fills it; once filled it always ends with
// "/".
QString g_programDir;

QString withSlash(const QString& dir)
{
    // Separators become "/" before the check, so "C:\x" ends up as "C:/x/".
    QString d = QDir::fromNativeSeparators(dir);
    if (!d.endsWith(u'/'))
        d += u'/';
    return d;
}

bool isWritableDir(const QString& dir)
{
    QFileInfo fi(dir);
    return fi.isDir() && fi.isWritable();
}

// Copies the installed demo data into a new program directory; existing files are kept.
void seedFrom(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isDir())
        return;
    QDir().mkpath(target);
    // Only plain files at the top level of the source are copied; subdirectories of the demo set
    // are not descended into.
    QDirIterator it(source, QDir::Files);
    while (it.hasNext()) {
        it.next();
        const QString dest = target + u'/' + it.fileName();
        if (!QFile::exists(dest))
            QFile::copy(it.filePath(), dest);
    }
}

} // namespace

void SetProgramDir(const QString& dir)
{
    // A relative dir is resolved against the current directory, e.g. "home" while in /tmp becomes
    // "/tmp/home/".
    g_programDir = withSlash(QDir(dir).absolutePath());
}

QString InstallPrefixOf(const QString& appDir)
{
    // cleanPath drops a trailing slash, so "/opt/k/bin/" and "/opt/k/bin" both give "/opt/k" when
    // the bin directory is bin.
    const QString dir = QDir::cleanPath(QDir::fromNativeSeparators(appDir));
    for (const QString& place :
         {QStringLiteral(KALVENTO_INSTALL_BINDIR), QStringLiteral(KALVENTO_INSTALL_LIBEXECDIR "/kalvento")}) {
        // The leading "/" keeps a directory such as "/opt/xbin" from matching the tail "bin".
        const QString tail = u'/' + place;
        if (dir.endsWith(tail))
            return dir.chopped(tail.size());
    }
    return QString();
}

QString ExecutableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
#ifdef Q_OS_LINUX
    // Without an application object, the target of /proc/self/exe is the running executable's
    // file.
    const QString file = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!file.isEmpty())
        return QFileInfo(file).absolutePath();
#endif
    return QString();
}

QString InstalledDocDir()
{
    // Help texts are made before an application object may exist.
    const QString prefix = InstallPrefixOf(ExecutableDir());
    return (prefix.isEmpty() ? QStringLiteral("/usr") : prefix) +
           QStringLiteral("/" KALVENTO_INSTALL_DATADIR "/doc/kalvento");
}

QString InstalledDemoDataDir()
{
    // Without an application object the current directory stands in for the executable's
    // directory, unlike ExecutableDir.
    const QString exeDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // Beside the executable (a build), else in the installation it belongs to, wherever that lies
    // (a prefix of its own, an unpacked package).
    QStringList candidates = {exeDir + QStringLiteral("/data/de")};
    const QString prefix = InstallPrefixOf(exeDir);
    if (!prefix.isEmpty())
        candidates.append(prefix + QStringLiteral("/" KALVENTO_INSTALL_DATADIR "/kalvento/data/de"));
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir(candidate).absolutePath();
    }
    return QString();
}

void SeedProgramDir(const QString& programDir, const QString& demoDir)
{
    const QString dataDir = QDir(programDir).filePath(QStringLiteral("data/de"));
    // Nothing is copied when no demo set was found, or when data/de already holds any file or
    // directory.
    if (demoDir.isEmpty() || !QDir(dataDir).isEmpty(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        return;
    seedFrom(demoDir, dataDir);
}

void InitProgramDir()
{
    const QString env = qEnvironmentVariable("KALVENTO_HOME");
    if (!env.isEmpty()) {
        // The directory is created first so that it exists even when there is no demo data to seed
        // it with.
        QDir().mkpath(env);
        SeedProgramDir(env, InstalledDemoDataDir());
        SetProgramDir(env);
        return;
    }
    const QString exeDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // The executable's directory is used only when it both holds data/de and is writable;
    // otherwise the per-user directory is chosen.
    if (QFileInfo(exeDir + QStringLiteral("/data/de")).isDir() && isWritableDir(exeDir)) {
        SetProgramDir(exeDir);
        return;
    }
    QString userDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Used only when Qt reports no per-user data location.
    if (userDir.isEmpty())
        userDir = QDir::homePath() + QStringLiteral("/.local/share/Kalvento");
    SeedProgramDir(userDir, InstalledDemoDataDir());
    SetProgramDir(userDir);
}

QString ProgramDir()
{
    // Computed lazily on the first call; a directory fixed earlier by SetProgramDir is kept and
    // the environment is never read.
    if (g_programDir.isEmpty())
        InitProgramDir();
    return g_programDir;
}

QString DataDir()
{
    // ProgramDir always ends with "/", so plain concatenation gives a correct path.
    return ProgramDir() + QStringLiteral("data/de");
}
