// SPDX-License-Identifier: GPL-3.0-or-later
// The publisher's commands and the headless update check, as real kalvento-cli processes
// against a server in this test process.
#include "BuildConfig.h"
#include "TestDb.h"
#include "TestHttpServer.h"
#include "archive/TBackupWriter.h"
#include "core/IniFile.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct CliRun
{
    int exitCode = -1;
    QString out, err;
};

// The event loop keeps running while the process works, so the server can answer it. binDir
// holds the programs; Qt's own messages are shown.
CliRun cli(const QStringList& args, const QString& binDir = QStringLiteral(KALVENTO_BIN_DIR))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KALVENTO_QT_MESSAGES"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(binDir + QStringLiteral("/kalvento-cli"), args);
    p.closeWriteChannel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UpdateCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_old.writeFile(QStringLiteral("db.ini"), "[Database]\r\nDataDate=01.12.2026 00:00:00\r\n");
        m_new.provider(1, QStringLiteral("Neuanbieter"));
        m_new.writeFile(QStringLiteral("db.ini"), "[Database]\r\nDataDate=05.12.2026 00:00:00\r\n");
        std::vector<BackupMember> members;
        for (const char* name : {"Anbieter.DAT", "Tarife.DAT", "Tarifedt.DAT", "areacode.dat", "db.ini"})
            members.push_back({(m_new.dataDir() + u'/' + QLatin1String(name)).toStdU16String(),
                               std::string("C:\\data\\de\\") + name});
        TBackupWriter().Backup(members, file("pkg.db").toStdU16String());
        write(file("setup.sh"), "#!/bin/sh\ntouch \"$(dirname \"$0\")/installer-ran\"\n");

        const QString url = m_server.url(QStringLiteral("/kalvento.ver"));
        SettingsFile(home()).EditSettings([&](IniFile& ini) {
            ini.writeString(QStringLiteral("Update"), QStringLiteral("URL.Update"), url);
        });
    }

    QString home() const { return m_old.programDir(); }
    QString file(const char* name) const { return m_work.path() + u'/' + QLatin1String(name); }

    // Signs the plain text with the command and serves it with the package and the installer.
    void publish(const QByteArray& updateLines, const QStringList& digestOptions)
    {
        // URL.Update names this server again, or the next check would go to the built-in address.
        write(file("plain.ini"),
              "[Update]\r\nDataDate=05.12.26 00:00:00\r\nURL.Update=" +
                  m_server.url(QStringLiteral("/kalvento.ver")).toLatin1() +
                  "\r\nURL.Data=" + m_server.url(QStringLiteral("/pkg.db")).toLatin1() + "\r\nURL.Software=" +
                  m_server.url(QStringLiteral("/setup.sh")).toLatin1() + "\r\n" + updateLines);
        const CliRun made =
            cli(QStringList{QStringLiteral("make-ver"), file("plain.ini"), file("kalvento.ver"),
                            QStringLiteral("--secret-key"), file("secret.txt")} +
                digestOptions);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        m_server.route("/kalvento.ver", read(file("kalvento.ver")));
        m_server.route("/pkg.db", read(file("pkg.db")));
        m_server.route("/setup.sh", read(file("setup.sh")));
    }

    TestDataDir m_old, m_new;
    QTemporaryDir m_work;
    TestHttpServer m_server;
};

TEST_F(UpdateCliTest, KeysSignedInformationAndAHeadlessDataUpdate)
{
    const QStringList keygen = {QStringLiteral("keygen"), file("public.txt"), file("secret.txt")};
    const CliRun keys = cli(keygen);
    ASSERT_EQ(keys.exitCode, 0) << keys.err.toStdString();
    EXPECT_EQ(keys.out.trimmed().toLatin1(), read(file("public.txt")).trimmed());
    EXPECT_EQ(QFile::permissions(file("secret.txt")) & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(cli(keygen).exitCode, 2); // an existing pair is never overwritten
    QFile::copy(file("public.txt"), home() + QStringLiteral("update-keys.txt"));

    publish("PrgVer=" KALVENTO_VERSION "\r\n", {QStringLiteral("--data"), file("pkg.db")});
    const QStringList update = {QStringLiteral("update"), QStringLiteral("--home"), home(),
                                QStringLiteral("--assume-online")};
    CliRun run = cli(update);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Lade neue Tarif-Daten vom 05.12.26 00:00:00")))
        << run.out.toStdString();
    EXPECT_TRUE(read(m_old.dataDir() + QStringLiteral("/db.ini")).contains("05.12.2026"));
    EXPECT_FALSE(QFile::exists(home() + QStringLiteral("Kalvento.db")));

    run = cli(update);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Software und Tarif-Daten sind auf dem neuesten Stand")));

    // Without the package's hash the data is never fetched: the check fails.
    write(m_old.dataDir() + QStringLiteral("/db.ini"), "[Database]\r\nDataDate=01.12.2026 00:00:00\r\n");
    publish("PrgVer=" KALVENTO_VERSION "\r\n", {});
    run = cli(update);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(m_server.count("/pkg.db"), 1);

    // A file the key did not sign is unusable.
    m_server.route("/kalvento.ver", read(file("kalvento.ver")).replace("A", "B"));
    EXPECT_EQ(cli(update).exitCode, 1);
}

TEST_F(UpdateCliTest, ARepairAtTheStartOfAnUpdateFetchesTheDataAgain)
{
    ASSERT_EQ(cli({QStringLiteral("keygen"), file("public.txt"), file("secret.txt")}).exitCode, 0);
    QFile::copy(file("public.txt"), home() + QStringLiteral("update-keys.txt"));
    publish("PrgVer=" KALVENTO_VERSION "\r\n", {QStringLiteral("--data"), file("pkg.db")});
    // The local data is as new as the server's, but a table is damaged: its repair deletes
    // db.ini before the settings are read, so the check counts the data as old.
    write(m_old.dataDir() + QStringLiteral("/db.ini"), "[Database]\r\nDataDate=05.12.2026 00:00:00\r\n");
    write(m_old.path(TarifedtTableDef()), QByteArray());
    const CliRun run =
        cli({QStringLiteral("update"), QStringLiteral("--home"), home(), QStringLiteral("--assume-online")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Lade neue Tarif-Daten vom 05.12.26 00:00:00")))
        << run.out.toStdString();
    EXPECT_TRUE(read(m_old.dataDir() + QStringLiteral("/db.ini")).contains("05.12.2026"));
}

// A newer program is announced; the helper never fetches or runs it, whatever it is told, and
// the data come all the same.
TEST_F(UpdateCliTest, ANewerProgramIsAnnouncedAndNeverFetched)
{
    ASSERT_EQ(cli({QStringLiteral("keygen"), file("public.txt"), file("secret.txt")}).exitCode, 0);
    QFile::copy(file("public.txt"), home() + QStringLiteral("update-keys.txt"));
    publish("PrgVer=1.0.5\r\n",
            {QStringLiteral("--data"), file("pkg.db"), QStringLiteral("--software"), file("setup.sh")});
    const QStringList update = {QStringLiteral("update"), QStringLiteral("--home"), home(),
                                QStringLiteral("--assume-online")};

    const CliRun run = cli(update);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Es liegt eine neue Kalvento Software v1.0.5 vor.")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Paketverwaltung"))) << run.out.toStdString();
    EXPECT_EQ(m_server.count("/setup.sh"), 0);
    EXPECT_EQ(m_server.count("/pkg.db"), 1);
    EXPECT_TRUE(read(m_old.dataDir() + QStringLiteral("/db.ini")).contains("05.12.2026"));

    // There is nothing to accept.
    EXPECT_NE(cli(update + QStringList{QStringLiteral("--accept-software")}).exitCode, 0);
    EXPECT_EQ(m_server.count("/setup.sh"), 0);
    EXPECT_FALSE(QFile::exists(home() + QStringLiteral("installer-ran")));
    EXPECT_FALSE(QFile::exists(home() + QStringLiteral("Kalvento_upd.exe")));
}

// The programs load the network module from beside them (a build, a portable installation).
// Without it a check fails exactly as one whose server answers with an error, sends nothing, and
// the helper says once why.
TEST_F(UpdateCliTest, WithoutTheNetworkModuleACheckFailsAsOnANetworkError)
{
    const QString portable = file("portable");
    ASSERT_TRUE(QDir().mkpath(portable));
    for (const char* program : {"kalvento-cli", "kalvento-cli-gui"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KALVENTO_BIN_DIR "/") + QLatin1String(program),
                                portable + u'/' + QLatin1String(program)));
    const QStringList update = {QStringLiteral("update"), QStringLiteral("--home"), home(),
                                QStringLiteral("--assume-online")};

    m_server.route("/kalvento.ver", TestHttpServer::Response{404, "weg"});
    const CliRun refused = cli(update);
    ASSERT_EQ(m_server.count("/kalvento.ver"), 1);

    m_server.route("/kalvento.ver", "[Update]\r\n");
    const CliRun missing = cli(update, portable);
    EXPECT_EQ(m_server.count("/kalvento.ver"), 1) << "a request went out";
    EXPECT_EQ(missing.exitCode, refused.exitCode);
    EXPECT_EQ(missing.out, refused.out);
    EXPECT_EQ(missing.err.count(QStringLiteral("Netzwerkmodul")), 1) << missing.err.toStdString();
    EXPECT_FALSE(refused.err.contains(QStringLiteral("Netzwerkmodul"))) << refused.err.toStdString();

    // Beside them again, the module carries the request.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KALVENTO_BIN_DIR "/" KALVENTO_NET_MODULE_FILE),
                            portable + QStringLiteral("/" KALVENTO_NET_MODULE_FILE)));
    const CliRun found = cli(update, portable);
    EXPECT_EQ(m_server.count("/kalvento.ver"), 2);
    EXPECT_FALSE(found.err.contains(QStringLiteral("Netzwerkmodul"))) << found.err.toStdString();
}

} // namespace
