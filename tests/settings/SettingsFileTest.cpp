// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsFile.h"
#include "banner/BannerSlots.h"
#include "core/Errors.h"
#include "core/Formats.h"
#include "core/IniFile.h"
#include "core/ProgramDir.h"
#include "settings/FileIo.h"
#include "settings/OwnAreaCode.h"
#include "settings/PlainSettingsHolder.h"
#include "settings/Scrambler.h"
#include "tariffdb/DbIni.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A fixed clock makes the LastCheck value and the caption the same on every run.
const QDateTime kNow(QDate(2024, 3, 9), QTime(8, 15, 30));

class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The program directory is redirected to the temporary one, so functions that read it,
        // such as DataDir, stay inside the test.
        SetProgramDir(m_dir.path());
        m_file.setClock([] { return kNow; });
    }
    // Resetting the hook after each test keeps a hook that kills or throws from reaching the next
    // test.
    void TearDown() override { SetBeforeReplaceHook({}); }

    QString at(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    void writeScrambled(const char* name, const QByteArray& plain)
    {
        // The test data is scrambled like the real files, so LoadSettings reads it as it would
        // read a stored file.
        writeRaw(name, ScrambleBytes(plain, QString()));
    }
    void writeRaw(const char* name, const QByteArray& bytes)
    {
        QFile f(at(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray raw(const char* name) const
    {
        QFile f(at(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QByteArray plain(const char* name) const { return UnscrambleBytes(raw(name)); }
    // Hidden files are listed too, so a leftover working file starting with a dot would still fail
    // the checks.
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
    // m_dir is declared first, so it exists when this initializer reads its path; reordering these
    // members would break that.
    SettingsFile m_file{m_dir.path()};
    PlainSettingsHolder m_holder;
};

} // namespace

TEST_F(SettingsFileTest, FirstStartWithNeitherFile)
{
    // Start the holder away from every default, so each value is seen to be set.
    m_holder.Autorun = m_holder.MinToTrayOnStart = m_holder.Ignore0190 = true;
    m_holder.UpdateEvery = false;
    m_holder.UpdateDaily = m_holder.QuitOnClose = true;
    m_holder.MinToTray = false;
    m_holder.TarifTarget = 2;
    m_holder.TarifDauer = 0;

    // Neither the settings file nor the template exists, so every value comes from the defaults.
    m_file.LoadSettings(m_holder);

    EXPECT_FALSE(m_holder.Autorun);
    EXPECT_FALSE(m_holder.MinToTrayOnStart);
    EXPECT_FALSE(m_holder.Ignore0190);
    EXPECT_TRUE(m_holder.UpdateEvery);
    EXPECT_FALSE(m_holder.UpdateDaily);
    EXPECT_FALSE(m_holder.QuitOnClose);
    EXPECT_TRUE(m_holder.MinToTray);
    EXPECT_EQ(m_holder.TarifTarget, 0);
    EXPECT_EQ(m_holder.TarifDauer, 3);
    EXPECT_EQ(m_holder.UrlUpdate, QStringLiteral(KALVENTO_UPDATE_URL));
    EXPECT_TRUE(m_holder.UrlUpdate.endsWith(QStringLiteral("/update/de/kalvento.ver")));
    EXPECT_TRUE(m_holder.TrayIcon);
    EXPECT_EQ(LastCheck(), kNow);
    // The caption shows the time of the last check as dd.MM.yy hh:mm:ss, here the fixed clock
    // time.
    EXPECT_EQ(m_holder.Caption, QStringLiteral(KALVENTO_TITLE " mit Tarifen vom 09.03.24 08:15:30"));
    EXPECT_TRUE(InstallVer().isEmpty());

    // A new identifier is 15 pairs of a digit or consonant followed by a vowel, 30 characters.
    const QString id = InstallID();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^([0-9qwrtzpsdfghjklyxcvbnm][aeiou]){15}$")).match(id).hasMatch())
        << id.toStdString();
    // The first load's time stands for the last check from now on: a later load keeps it.
    EXPECT_EQ(plain("Kalvento.ini"),
              "[Update]\r\nLastCheck=" +
                  m_file.readPlain()
                      .readString(QStringLiteral("Update"), QStringLiteral("LastCheck"), {})
                      .toLatin1() +
                  "\r\nInstallID=" + id.toLatin1() + "\r\n");
    EXPECT_EQ(m_file.readPlain().readDateTime(QStringLiteral("Update"), QStringLiteral("LastCheck"), {}),
              kNow);
    // Only the settings file is left; no template or working copy is created.
    EXPECT_EQ(files(), QStringList({QStringLiteral("Kalvento.ini")}));
    EXPECT_TRUE(BannerSlots()[0].Filename.isEmpty());
    // A load three days later still reports the first time, because LastCheck is now read from the
    // file.
    m_file.setClock([] { return kNow.addDays(3); });
    m_file.LoadSettings(m_holder);
    EXPECT_EQ(LastCheck(), kNow);
    m_file.setClock([] { return kNow; });

    // The identifier is kept from now on.
    m_file.LoadSettings(m_holder);
    // The identifier stored on first start is read back unchanged.
    EXPECT_EQ(InstallID(), id);
}

TEST_F(SettingsFileTest, OnlyTemplateBecomesTheSettingsFile)
{
    const QByteArray def("[Settings]\r\nIgnore0190=1\r\nTarifTarget=2\r\n"
                         "[Update]\r\nURL.Update=http://127.0.0.1/k.ver\r\nInstallID=vorgabe\r\n"
                         "LastCheck=05.06.03 14:07:55\r\n"
                         "[Banner0]\r\nBannerURL=http://a/b/c.gif\r\n");
    writeScrambled("Kalvento.def", def);
    const QByteArray defBytes = raw("Kalvento.def");

    // Without a settings file the template supplies every value, including the identifier and the
    // update address.
    m_file.LoadSettings(m_holder);

    EXPECT_TRUE(m_holder.Ignore0190);
    EXPECT_EQ(m_holder.TarifTarget, 2);
    EXPECT_EQ(m_holder.UrlUpdate, QStringLiteral("http://127.0.0.1/k.ver"));
    EXPECT_EQ(InstallID(), QStringLiteral("vorgabe"));
    // The slot's file name is the last path part of the BannerURL.
    EXPECT_EQ(BannerSlots()[0].Filename, QStringLiteral("c.gif"));
    // The settings file is a copy of the template text, and the template itself is left unchanged.
    EXPECT_EQ(plain("Kalvento.ini"), def);
    EXPECT_EQ(raw("Kalvento.def"), defBytes);

    // Once the settings file exists the template is no longer read.
    writeScrambled("Kalvento.def", "[Settings]\r\nIgnore0190=0\r\n");
    m_file.LoadSettings(m_holder);
    // The value from the first load stays, showing the changed template was not read.
    EXPECT_TRUE(m_holder.Ignore0190);
}

TEST_F(SettingsFileTest, RadioGroupsAndTrayIcon)
{
    const struct
    {
        const char* stored; // UpdateEvery, UpdateDaily, QuitOnClose, MinToTray, MinToTrayOnStart
        bool every, daily, quit, tray, icon;
    } cases[] = {
        {"11110", false, true, false, true, true},   {"00000", false, false, false, false, false},
        {"10100", true, false, true, false, false},  {"01011", false, true, false, true, true},
        {"00001", false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto bit = [&](int i) { return QByteArray(1, c.stored[i]); };
        writeScrambled("Kalvento.ini", "[Settings]\r\nUpdateEvery=" + bit(0) + "\r\nUpdateDaily=" + bit(1) +
                                           "\r\nQuitOnClose=" + bit(2) + "\r\nMinToTray=" + bit(3) +
                                           "\r\nMinToTrayOnStart=" + bit(4) +
                                           "\r\n[Update]\r\nInstallID=x\r\n");
        // A fresh holder for each case means no value is left over from the previous one.
        m_holder = PlainSettingsHolder(); // UpdateEvery and MinToTray start checked
        m_file.LoadSettings(m_holder);
        EXPECT_EQ(m_holder.UpdateEvery, c.every);
        EXPECT_EQ(m_holder.UpdateDaily, c.daily);
        EXPECT_EQ(m_holder.QuitOnClose, c.quit);
        EXPECT_EQ(m_holder.MinToTray, c.tray);
        EXPECT_EQ(m_holder.TrayIcon, c.icon);

        m_file.SaveSettings(m_holder);
        const IniFile saved = m_file.readPlain();
        // The default passed is the opposite of the expected value, so a key missing after the
        // save fails the check.
        EXPECT_EQ(saved.readBool(QStringLiteral("Settings"), QStringLiteral("UpdateEvery"), !c.every),
                  c.every);
        EXPECT_EQ(saved.readBool(QStringLiteral("Settings"), QStringLiteral("UpdateDaily"), !c.daily),
                  c.daily);
    }
}

TEST_F(SettingsFileTest, StoredValuesAnyCaseWithCutsAndBadValues)
{
    const QByteArray id40("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    writeScrambled("Kalvento.ini", "[settings]\r\nautorun=1\r\nTARIFTARGET=7\r\ntarifdauer=$5\r\n"
                                   "Ignore0190=ja\r\n"
                                   "[UPDATE]\r\nlastcheck=05.06.03 14:07:55\r\ninstallver=9.8.7-beta-long\r\n"
                                   "installid=" +
                                       id40 + "\r\n");
    // The appended line is not scrambled and contains '!', outside the alphabet, so it unscrambles
    // to an empty line.
    writeRaw("Kalvento.ini", raw("Kalvento.ini") + "kaputt!\r\n");
    const QByteArray before = raw("Kalvento.ini");

    m_file.LoadSettings(m_holder);

    EXPECT_TRUE(m_holder.Autorun);
    EXPECT_FALSE(m_holder.Ignore0190); // not a number: default
    // The stored 7 reads as -1.
    EXPECT_EQ(m_holder.TarifTarget, -1);
    EXPECT_EQ(m_holder.TarifDauer, 5);
    EXPECT_EQ(LastCheck(), QDateTime(QDate(2003, 6, 5), QTime(14, 7, 55)));
    EXPECT_EQ(m_holder.Caption, QStringLiteral(KALVENTO_TITLE " mit Tarifen vom 05.06.03 14:07:55"));
    // The version is cut to its first ten characters.
    EXPECT_EQ(InstallVer(), QStringLiteral("9.8.7-beta"));
    // In memory the identifier is cut to 30 characters, the length of a generated one.
    EXPECT_EQ(InstallID(), QString::fromLatin1(id40.left(30)));
    // The file keeps the long identifier; only the damaged line comes back as an empty one.
    const IniFile after = m_file.readPlain();
    EXPECT_EQ(after.readString(QStringLiteral("Update"), QStringLiteral("InstallID"), QString()), id40);
    // The load rewrote the file because the damaged line came back as an empty one.
    EXPECT_NE(raw("Kalvento.ini"), before);
    EXPECT_TRUE(plain("Kalvento.ini").endsWith("\r\n\r\n"));
}

TEST_F(SettingsFileTest, UnchangedLoadLeavesIdenticalFile)
{
    writeScrambled("Kalvento.ini", "[Update]\r\nInstallID=abc\r\nLastCheck=05.06.03 14:07:55\r\n"
                                   "[Banner1]\r\nFilename=x.gif\r\n");
    const QByteArray before = raw("Kalvento.ini");
    m_file.LoadSettings(m_holder);
    // Two loads in a row, so a write by either one that changed the bytes would show.
    m_file.LoadSettings(m_holder);
    EXPECT_EQ(raw("Kalvento.ini"), before);
}

TEST_F(SettingsFileTest, SaveWritesSettingsAndKeepsOtherSections)
{
    writeScrambled("Kalvento.ini", "[Update]\r\nInstallID=abc\r\n[Settings]\r\nAutorun=0\r\nExtra=1\r\n"
                                   "[Banner0]\r\nFilename=a.gif\r\n");
    m_holder.Autorun = true;
    m_holder.TarifTarget = 1;
    m_holder.TarifDauer = -1;
    m_file.SaveSettings(m_holder);
    // The existing sections and their order stay; Autorun changes in place, the unknown key Extra
    // is kept, and the missing settings keys follow in a fixed order.
    EXPECT_EQ(plain("Kalvento.ini"),
              QByteArray("[Update]\r\nInstallID=abc\r\n"
                         "[Settings]\r\nAutorun=1\r\nExtra=1\r\nMinToTrayOnStart=0\r\n"
                         "Ignore0190=0\r\nUpdateEvery=1\r\nUpdateDaily=0\r\nQuitOnClose=0\r\n"
                         "MinToTray=1\r\nTarifTarget=1\r\nTarifDauer=-1\r\n"
                         "[Banner0]\r\nFilename=a.gif\r\n"));
    EXPECT_EQ(files(), QStringList({QStringLiteral("Kalvento.ini")}));
}

TEST_F(SettingsFileTest, OwnAreaCodeRoundTripsAndAMalformedOneIsNeverKept)
{
    // valueBytes gives no value at all when the key is missing, which the checks below rely on.
    const auto stored = [&] {
        return m_file.readPlain().valueBytes(QStringLiteral("Settings"), QStringLiteral("AreaCode"));
    };
    // Older files have no key: no own area code.
    writeScrambled("Kalvento.ini", "[Settings]\r\nAutorun=1\r\n");
    m_holder.CallerAreaCode = QStringLiteral("089");
    m_file.LoadSettings(m_holder);
    // A missing key clears the value held in memory, so nothing is kept from before the load.
    EXPECT_TRUE(m_holder.CallerAreaCode.isEmpty());

    m_holder.CallerAreaCode = QStringLiteral("0331");
    m_file.SaveSettings(m_holder);
    EXPECT_EQ(stored(), QByteArray("0331"));
    EXPECT_EQ(StoredOwnAreaCode(m_dir.path()), QStringLiteral("0331"));
    m_holder.CallerAreaCode.clear();
    m_file.LoadSettings(m_holder);
    EXPECT_EQ(m_holder.CallerAreaCode, QStringLiteral("0331"));

    // What the dialog refuses never reaches the file; emptying the field removes the key.
    for (const char* bad : {"331", "0171", "03x1", "0331234"}) {
        m_holder.CallerAreaCode = QString::fromLatin1(bad);
        m_file.SaveSettings(m_holder);
        EXPECT_EQ(stored(), QByteArray("0331")) << bad;
    }
    m_holder.CallerAreaCode.clear();
    m_file.SaveSettings(m_holder);
    // Saving an empty area code removes the key instead of writing an empty value.
    EXPECT_FALSE(stored());
    EXPECT_TRUE(StoredOwnAreaCode(m_dir.path()).isEmpty());

    // An edited file: the wrong value reads as empty, everything else as stored.
    writeScrambled("Kalvento.ini", "[Settings]\r\nAutorun=1\r\nAreaCode=30 12\r\nTarifDauer=5\r\n");
    m_file.LoadSettings(m_holder);
    // Only the malformed area code is dropped; the keys after it still load.
    EXPECT_TRUE(m_holder.CallerAreaCode.isEmpty());
    EXPECT_TRUE(m_holder.Autorun);
    EXPECT_EQ(m_holder.TarifDauer, 5);
    EXPECT_TRUE(StoredOwnAreaCode(m_dir.path()).isEmpty());
}

// The target abroad and its destination come back as stored (a holder without windows keeps them,
// so that a save of the command line does not lose the window's choice); an edited Ziel reads as
// none, and none leaves no key.
TEST_F(SettingsFileTest, TheDestinationAbroadRoundTrips)
{
    const auto stored = [&] {
        return m_file.readPlain().valueBytes(QStringLiteral("Settings"), QStringLiteral("TarifZiel"));
    };
    m_holder.TarifTarget = 3;
    // The destination is saved with the target abroad, and a load restores both.
    m_holder.TarifZiel = QStringLiteral("905");
    m_file.SaveSettings(m_holder);
    EXPECT_EQ(stored(), QByteArray("905"));
    m_holder.TarifTarget = 0;
    m_holder.TarifZiel.clear();
    m_file.LoadSettings(m_holder);
    EXPECT_EQ(m_holder.TarifTarget, 3);
    EXPECT_EQ(m_holder.TarifZiel, QStringLiteral("905"));

    m_holder.TarifZiel.clear();
    m_file.SaveSettings(m_holder);
    // No destination leaves no key.
    EXPECT_FALSE(stored());

    // A letter, an empty value, sixteen digits and a leading plus each read as no destination, so
    // the previous "44" does not survive.
    for (const char* edited : {"90a", "", "1234567890123456", "+90"}) {
        writeScrambled("Kalvento.ini",
                       QByteArray("[Settings]\r\nTarifTarget=3\r\nTarifZiel=") + edited + "\r\n");
        m_holder.TarifZiel = QStringLiteral("44");
        m_file.LoadSettings(m_holder);
        EXPECT_TRUE(m_holder.TarifZiel.isEmpty()) << edited;
    }
}

TEST_F(SettingsFileTest, SaveAfterFileWasRemovedHoldsSettingsOnly)
{
    m_file.LoadSettings(m_holder);
    ASSERT_TRUE(QFile::remove(at("Kalvento.ini")));
    // With the file gone, the save has no other sections to keep.
    m_file.SaveSettings(m_holder);
    const IniFile ini = m_file.readPlain();
    EXPECT_EQ(ini.sections(), QStringList({QStringLiteral("Settings")}));
    // Nine keys is the full settings list from SaveWritesSettingsAndKeepsOtherSections, written
    // without AreaCode or TarifZiel.
    EXPECT_EQ(ini.keys(QStringLiteral("Settings")).size(), 9);
}

TEST_F(SettingsFileTest, LeftoverPlainCopyIsWipedNoWorkingFilesRemain)
{
    writeRaw("Kalvento.ini_dec", "[Update]\r\nInstallID=secret\r\n");
    // Loading removes the leftover plain copy.
    m_file.LoadSettings(m_holder);
    EXPECT_EQ(files(), QStringList({QStringLiteral("Kalvento.ini")}));
    writeRaw("Kalvento.ini_dec", "x");
    m_file.SaveSettings(m_holder);
    m_file.EditSettings(
        [](IniFile& ini) { ini.writeString(QStringLiteral("Update"), QStringLiteral("A"), "b"); });
    // Neither a save nor an edit leaves a working file next to the settings file.
    EXPECT_EQ(files(), QStringList({QStringLiteral("Kalvento.ini")}));
}

TEST_F(SettingsFileTest, EditSettingsLeavesOutOnlyLinesTooLongToStore)
{
    m_file.EditSettings([](IniFile& ini) {
        ini.writeString(QStringLiteral("Update"), QStringLiteral("RedirURL"), QStringLiteral("http://r"));
    });
    // EditSettings creates the file when none exists and stores only what the callback wrote.
    EXPECT_EQ(plain("Kalvento.ini"), QByteArray("[Update]\r\nRedirURL=http://r\r\n"));
    m_file.EditSettings([](IniFile& ini) {
        ini.writeString(QStringLiteral("Banner0"), QStringLiteral("Hint"), QString(182, u'h'));
        ini.writeString(QStringLiteral("Banner0"), QStringLiteral("Options"), QString(178, u'o'));
        ini.writeString(QStringLiteral("Update"), QStringLiteral("LastCheck"), QStringLiteral("x"));
    });
    // "Hint=" and 182 characters are one byte too many; "Options=" and 178 fit exactly.
    EXPECT_FALSE(plain("Kalvento.ini").contains("Hint"));
    const IniFile stored = m_file.readPlain();
    EXPECT_EQ(stored.readString(QStringLiteral("Banner0"), QStringLiteral("Options"), {}),
              QString(178, u'o'));
    // The longer-than-allowed line is dropped on its own; values written after it in the same edit
    // are still stored.
    EXPECT_EQ(stored.readString(QStringLiteral("Update"), QStringLiteral("LastCheck"), {}), u"x");
    EXPECT_EQ(stored.readString(QStringLiteral("Update"), QStringLiteral("RedirURL"), {}), u"http://r");
}

// Update information whose banner has a long target address: the hint derived from it is cut to
// one line, a target too long for one line is left out, and every other value is stored.
TEST_F(SettingsFileTest, LongBannerAddressesDoNotStopTheUpdateWrites)
{
    // The target is 17 characters of prefix plus padding, so its full length is targetLength:
    // "TargetURL=" and 153 give a line of 163 bytes, while 190 gives 200, beyond the 186 a line
    // holds.
    for (const int targetLength : {153, 190}) {
        SCOPED_TRACE(targetLength);
        // Each round starts without a settings file, so the first round's values cannot satisfy
        // the second.
        QFile::remove(at("Kalvento.ini"));
        const QByteArray target = "http://t.example/" + QByteArray(targetLength - 17, 'a');
        ReadBannerSlots(
            IniFile("[Banner1]\r\nBannerURL=http://a.example/ad.gif\r\nTargetURL=" + target + "\r\n"),
            QStringLiteral("TargetURL"));
        m_file.EditSettings([](IniFile& ini) {
            ini.writeString(QStringLiteral("Update"), QStringLiteral("URL.Update"),
                            QStringLiteral("http://u/"));
            WriteBannerSlots(ini);
            ini.writeString(QStringLiteral("Update"), QStringLiteral("LastCheck"),
                            QStringLiteral("01.01.2025"));
        });
        const IniFile stored = m_file.readPlain();
        EXPECT_EQ(stored.readString(QStringLiteral("Update"), QStringLiteral("URL.Update"), {}),
                  u"http://u/");
        EXPECT_EQ(stored.readString(QStringLiteral("Update"), QStringLiteral("LastCheck"), {}),
                  u"01.01.2025");
        EXPECT_EQ(stored.readString(QStringLiteral("Banner1"), QStringLiteral("Filename"), {}), u"ad.gif");
        const QString hint = stored.readString(QStringLiteral("Banner1"), QStringLiteral("Hint"), {});
        // "Hint=" and 181 characters make 186 bytes; the target and the 29 characters of the
        // appended text exceed that for both lengths, so the hint is cut.
        EXPECT_EQ(hint.size(), 181);
        EXPECT_TRUE(
            (QString::fromLatin1(target) + QStringLiteral(" im Internet-Browser aufrufen")).startsWith(hint));
        EXPECT_EQ(stored.readString(QStringLiteral("Banner1"), QStringLiteral("TargetURL"), {}),
                  targetLength == 153 ? QString::fromLatin1(target) : QString());
        EXPECT_EQ(stored.readString(QStringLiteral("Banner1"), QStringLiteral("TargetURLShort"), {}),
                  QString::fromLatin1(target.left(128)));
    }
    // Banner slots are shared state, so they are cleared to keep this banner from other tests.
    ClearBannerSlots();
}

// Damaged or foreign things where the settings look never stop loading and saving.
TEST_F(SettingsFileTest, DamagedInputsStillLoadAndSave)
{
    // A scrambled line whose header claims 200 bytes and whose groups hold 201.
    QByteArray longClaim = EncodeGroup(0x12, 0x34, 200);
    for (int i = 0; i < 67; ++i)
        longClaim += EncodeGroup('a', 'b', 'c');
    // The separate ScrambleBytes outputs end their lines in CRLF, so the damaged line stays a line
    // of its own between the two valid parts.
    writeRaw("Kalvento.ini", ScrambleBytes("[Settings]\r\nAutorun=1", QString()) + longClaim + "\r\n" +
                                 ScrambleBytes("[Update]\r\nInstallID=abc", QString()));
    EXPECT_TRUE(UnscrambleText(longClaim).isEmpty());
    // A directory where the plain copy would go must not stop loading or saving.
    QDir().mkdir(at("Kalvento.ini_dec"));
    // This name has the form of a leftover temporary file; the check at the end expects it to be
    // gone.
    writeRaw("Kalvento.ini.Ab12Cd", "left by a killed write");
    writeRaw("Kalvento.ini.bak", "the user's own");

    m_file.LoadSettings(m_holder);
    EXPECT_TRUE(m_holder.autorun());
    // Values before and after the damaged line both load.
    EXPECT_EQ(InstallID(), u"abc");
    m_holder.Autorun = false;
    m_file.SaveSettings(m_holder);
    EXPECT_FALSE(m_file.readPlain().readBool(QStringLiteral("Settings"), QStringLiteral("Autorun"), true));
    EXPECT_EQ(m_file.readPlain().readString(QStringLiteral("Update"), QStringLiteral("InstallID"), {}),
              u"abc");
    // The leftover temporary file is removed, while the .bak file, not a working file, is kept.
    EXPECT_EQ(files(), QStringList({QStringLiteral("Kalvento.ini"), QStringLiteral("Kalvento.ini.bak")}));
}

TEST_F(SettingsFileTest, UnreadableDbIniGivesTheDefaultDate)
{
    QDir().mkpath(DataDir());
    QFile ini(DataDir() + QStringLiteral("/db.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Database]\r\nDataDate=05.12.2026 00:00:00\r\n");
    ini.close();
    m_file.LoadSettings(m_holder);
    // A readable db.ini supplies the local data date.
    EXPECT_EQ(LocalDataDate(), QDateTime(QDate(2026, 12, 5), QTime(0, 0)));

    ini.remove();
    // A directory at the path of db.ini cannot be read as a file, so the load falls back to the
    // default date below.
    QDir().mkdir(DataDir() + QStringLiteral("/db.ini"));
    m_file.LoadSettings(m_holder);
    EXPECT_EQ(LocalDataDate(), QDateTime(QDate(2003, 5, 1), QTime(0, 0)));
}

TEST_F(SettingsFileTest, FailedWriteNamesThePath)
{
    // A program directory below a plain file cannot be written to (this holds even for root).
    writeRaw("blocker", "x");
    // The program directory is a plain file, so no file can be created below it.
    SettingsFile file(at("blocker"));
    const QString path = at("blocker") + QStringLiteral("/Kalvento.ini");
    // Loading fails the same way as saving because a first load writes the new settings file.
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load);
        try {
            if (load)
                file.LoadSettings(m_holder);
            else
                file.SaveSettings(m_holder);
            FAIL() << "no error";
        } catch (const KalventoError& e) {
            // The message names the full path of the settings file.
            EXPECT_EQ(e.message().toStdString(),
                      QStringLiteral("In %1 kann nicht geschrieben werden").arg(path).toStdString());
        }
    }
}

TEST_F(SettingsFileTest, InterruptedSaveKeepsTheOldFile)
{
    m_file.LoadSettings(m_holder);
    const QByteArray before = raw("Kalvento.ini");
    m_holder.Autorun = true;

    // The process is killed with the new bytes written but not yet in place; the next start
    // loads the old settings and leaves no other file.
    EXPECT_EXIT(
        {
            SetBeforeReplaceHook([](const QString&) { std::raise(SIGKILL); });
            m_file.SaveSettings(m_holder);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // The kill came before the replace, so the old bytes are still in place.
    EXPECT_EQ(raw("Kalvento.ini"), before);
    m_file.LoadSettings(m_holder);
    EXPECT_FALSE(m_holder.autorun());
    // Loading after the kill leaves no temporary file behind.
    EXPECT_EQ(files(), QStringList{QStringLiteral("Kalvento.ini")});
    m_holder.Autorun = true;

    // An error at the same point leaves the old file and no temporary file.
    SetBeforeReplaceHook([](const QString&) { throw KalventoError(QStringLiteral("Datenträger voll")); });
    // The thrown error goes past SaveSettings, which leaves no temporary file.
    EXPECT_THROW(m_file.SaveSettings(m_holder), KalventoError);
    // The hook is cleared before the last save, which must go through.
    SetBeforeReplaceHook({});
    EXPECT_EQ(raw("Kalvento.ini"), before);
    EXPECT_FALSE(m_file.readPlain().readBool(QStringLiteral("Settings"), QStringLiteral("Autorun"), false));

    m_file.SaveSettings(m_holder);
    // The same save works once nothing interrupts it.
    EXPECT_TRUE(m_file.readPlain().readBool(QStringLiteral("Settings"), QStringLiteral("Autorun"), false));
}

TEST(WipeAndDelete, OverwritesThenDeletes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kalvento.ver_dec"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("InstallID=geheim\r\n");
    }
    // Keep a second name on the same inode to look at what was written before the delete.
    ASSERT_EQ(
        ::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("probe")).constData()), 0);
    WipeAndDelete(path);
    EXPECT_FALSE(QFile::exists(path));
    QFile probe(dir.filePath(QStringLiteral("probe")));
    ASSERT_TRUE(probe.open(QIODevice::ReadOnly));
    QByteArray expected;
    for (int i = 0; i < 50; ++i)
        expected += QByteArray(95, '*') + "\r\n";
    // The overwrite is 50 lines of 95 asterisks and CRLF, 4850 bytes, far more than the 18 bytes
    // first written.
    EXPECT_EQ(probe.readAll(), expected);
    WipeAndDelete(path); // a missing file is no error
}

TEST(InstallID, AlternatesPoolsAndUsesAllOfThem)
{
    // A fixed seed makes the 200 identifiers the same on every run.
    QRandomGenerator random(42);
    QString all;
    for (int i = 0; i < 200; ++i) {
        const QString id = GenerateInstallID(random);
        ASSERT_EQ(id.size(), 30);
        all += id;
    }
    // The 36 characters are the 31 digits and consonants and the 5 vowels of the two pools; every
    // one must appear in 6000 generated characters.
    for (QChar c : QStringLiteral("0123456789qwrtzpsdfghjklyxcvbnmaeiou"))
        EXPECT_TRUE(all.contains(c)) << c.toLatin1();
}
