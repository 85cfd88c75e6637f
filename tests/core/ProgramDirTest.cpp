// SPDX-License-Identifier: GPL-3.0-or-later
// Seeding a new program directory from the installed demo data.
#include "core/ProgramDir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Makes the parent directories first, because opening a QFile for writing does not create them; a
// failed open ends only this helper through ASSERT_TRUE, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lists files and subdirectories together, sorted by name and without . and .., so a leftover
// folder counts like a file; a directory that does not exist gives an empty list.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(SeedProgramDir, OnlyADataDirectoryWithNothingInItIsSeeded)
{
    QTemporaryDir tmp;
    const QString demo = tmp.filePath(QStringLiteral("demo"));
    writeFile(demo + QStringLiteral("/Tarife.DAT"), "tables");
    writeFile(demo + QStringLiteral("/db.ini"), "[Database]\r\n");

    // Each case sets up a program directory in its own way, seeds it from the two demo files and
    // names what data/de holds afterwards; only a data/de that is absent or has no entries at all
    // receives the demo set.
    const struct
    {
        const char* name;
        const char* existing; // a file below the program directory before seeding, or nothing
        QStringList afterwards;
    } cases[] = {
        {"directory missing", nullptr, {QStringLiteral("Tarife.DAT"), QStringLiteral("db.ini")}},
        {"directory empty", "", {QStringLiteral("Tarife.DAT"), QStringLiteral("db.ini")}},
        {"settings only", "Kalvento.ini", {QStringLiteral("Tarife.DAT"), QStringLiteral("db.ini")}},
        {"data directory empty", "data/de/", {QStringLiteral("Tarife.DAT"), QStringLiteral("db.ini")}},
        // Someone's own data, even when incomplete, is never topped up with the demo set.
        {"own data", "data/de/Anbieter.DAT", {QStringLiteral("Anbieter.DAT")}},
        {"a leftover folder", "data/de/temp/x", {QStringLiteral("temp")}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate homeN per case keeps one case's seeding from showing up in the next.
        const QString home = tmp.filePath(QStringLiteral("home%1").arg(++n));
        // A null existing leaves the directory uncreated, an empty one makes it bare, a trailing
        // slash makes only that directory, and any other text writes a file at that path.
        if (c.existing) {
            QDir().mkpath(home);
            const QString existing = QString::fromLatin1(c.existing);
            if (existing.endsWith(u'/'))
                QDir().mkpath(home + u'/' + existing);
            else if (!existing.isEmpty())
                writeFile(home + u'/' + existing, "own");
        }
        SeedProgramDir(home, demo);
        EXPECT_EQ(filesIn(home + QStringLiteral("/data/de")), c.afterwards);
    }
}

TEST(SeedProgramDir, WithoutInstalledDataNothingIsMade)
{
    QTemporaryDir tmp;
    // Neither an empty demo path nor one that does not exist creates anything below the program
    // directory, not even data/de.
    SeedProgramDir(tmp.path(), QString());
    SeedProgramDir(tmp.path(), tmp.filePath(QStringLiteral("not-there")));
    EXPECT_TRUE(filesIn(tmp.path()).isEmpty());
}
