// SPDX-License-Identifier: GPL-3.0-or-later
// The first start of the real programs on a program directory without tariff tables, and on an
// empty KALVENTO_HOME, which they fill from the demo data beside them; what the window has loaded
// when its first result shows.
#include "tariffdb/TariffDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FirstStart : public ::testing::Test
{
protected:
    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString dataDir() const { return home() + QStringLiteral("/data/de"); }

    // Runs a program of the build with KALVENTO_HOME set; messages of the window come as lines
    // on stderr, and the window ends once its first result is painted.
    QProcess& run(const QString& program, const QStringList& args, const QStringList& extraEnv = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& setting : extraEnv)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        env.insert(QStringLiteral("KALVENTO_HOME"), home());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KALVENTO_MESSAGES"), QStringLiteral("stderr"));
        // Qt's own warnings of the offscreen platform are no messages of the program.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.*=false"));
        env.insert(QStringLiteral("KALVENTO_STARTUP_PROBE"), m_dir.filePath(QStringLiteral("probe")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("run")));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(KALVENTO_BIN_DIR "/") + program, args);
        EXPECT_TRUE(m_process.waitForFinished(60000));
        return m_process;
    }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    QTemporaryDir m_dir;
    QProcess m_process;
};

const QStringList kQuery = {
    QStringLiteral("query"),  QStringLiteral("--target"), QStringLiteral("1"),
    QStringLiteral("--hour"), QStringLiteral("20"),       QStringLiteral("--day"),
    QStringLiteral("0"),      QStringLiteral("--today"),  QStringLiteral("2026-12-14")};

} // namespace

// A data directory with a data set description but no tables: a broken installation, which
// is not seeded over.
TEST_F(FirstStart, WithoutTablesBothProgramsSayOnceWhatIsMissing)
{
    QDir().mkpath(dataDir());
    QFile ini(dataDir() + QStringLiteral("/db.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Database]\r\nDataDate=01.12.2026 00:00:00\r\n");
    ini.close();
    const QString message = TariffDatabase::MissingDataMessage(
        dataDir(),
        {QStringLiteral("Anbieter.DAT"), QStringLiteral("Tarifedt.DAT"), QStringLiteral("Tarife.DAT")});

    QProcess& cli = run(QStringLiteral("kalvento-cli"), kQuery);
    EXPECT_EQ(cli.exitCode(), 1);
    // The command line gives it as one line, as every error line of it.
    QString line = message;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    EXPECT_EQ(errors(), QStringLiteral("kalvento-cli: ") + line + u'\n');

    QProcess& window = run(QStringLiteral("kalvento"), {});
    EXPECT_EQ(window.exitCode(), 0);
    // One box, "caption: text", and nothing else.
    const QString shown = errors();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(": ") + message + u'\n')) << shown.toStdString();
    EXPECT_EQ(shown.count(u'\n'), message.count(u'\n') + 1) << shown.toStdString();
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("probe")))); // the window did show
}

TEST_F(FirstStart, AnEmptyHomeIsFilledWithTheDemoData)
{
    QDir().mkpath(home());
    QProcess& cli = run(QStringLiteral("kalvento-cli"), kQuery);
    EXPECT_EQ(cli.exitCode(), 0) << errors().toStdString();
    EXPECT_TRUE(QString::fromUtf8(cli.readAllStandardOutput()).contains(QStringLiteral("Deutsche Telekom")));
    for (const char* file : {"Anbieter.DAT", "Tarife.DAT", "Tarifedt.DAT", "areacode.dat", "db.ini"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(QFile::exists(dataDir() + u'/' + QLatin1String(file)));
    }
}

// The network is needed only to fetch and to ask whether the program is online, never to show
// the first result: up to that moment neither the network module nor Qt Network with what it
// pulls in is loaded, not even as a library the program is linked against. Nor is the numbers
// module with libphonenumber, which the first number typed loads.
TEST_F(FirstStart, TheFirstResultShowsWithoutTheNetworkLibraries)
{
    QDir().mkpath(home());
    QProcess& window = run(QStringLiteral("kalvento"), {}, {QStringLiteral("KALVENTO_PRINT_MAPS=1")});
    EXPECT_EQ(window.exitCode(), 0);
    ASSERT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("probe")))); // the result did show
    const QString maps = errors();
    // The map is there: Qt Widgets is in it.
    ASSERT_TRUE(maps.contains(QStringLiteral("libQt6Widgets.so"))) << maps.toStdString();
    for (const char* library : {"libQt6Network", "libkalvento-net", "libgssapi_krb5", "libkrb5", "libproxy",
                                "libkalvento-numbers", "libphonenumber", "libgeocoding"})
        EXPECT_FALSE(maps.contains(QLatin1String(library))) << library << " is loaded";
}
