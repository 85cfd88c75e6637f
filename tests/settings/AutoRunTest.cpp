// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPrint.h"
#include "settings/TAutoRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The autostart entries of a temporary configuration directory.
class AutoRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variable is saved before it is changed so TearDown can put it back; every entry the
        // tests write then lands below the temporary directory, and QTemporaryDir removes it with
        // the fixture.
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }
    // Restoring the saved value keeps later tests and the rest of the process away from the
    // temporary directory.
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_oldConfig); }

    // The file name comes from the AppItemName these tests set, so a test that leaves the name
    // empty must never see this file appear.
    QString entryPath() const { return m_config.path() + QStringLiteral("/autostart/Kalvento.desktop"); }
    QString entry() const
    {
        QFile f(entryPath());
        // A missing or unreadable entry gives an empty string, so checks with contains() fail
        // instead of crashing.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir m_config;
    QByteArray m_oldConfig;
};

} // namespace

TEST_F(AutoRun, RegisterWritesTheEntryOnceAndTicksTheBox)
{
    TAutoRun run({}, QStringLiteral("/opt/kalvento/bin/kalvento"));
    run.AppItemName = QStringLiteral("Kalvento");
    std::vector<bool> box;
    // Each call of the callback is recorded, so the test can check both the order and the number
    // of times the box was set.
    run.attachCheckBox([&](bool on) { box.push_back(on); });
    // With a box attached, registering on destruction is off by default.
    EXPECT_FALSE(run.autoRegister());

    EXPECT_TRUE(run.Register());
    // The Exec value is the quoted program path, the form checked case by case in
    // ExecValueStartsExactlyThatFile.
    EXPECT_TRUE(entry().contains(QStringLiteral("\nExec=\"/opt/kalvento/bin/kalvento\"\n")));
    // A removed program is not started at the next login.
    EXPECT_TRUE(entry().contains(QStringLiteral("\nTryExec=/opt/kalvento/bin/kalvento\n")));
    // A successful Register ticks the box exactly once.
    EXPECT_EQ(box, std::vector<bool>{true});

    // An entry that exists stays as it is, also when it names another program file.
    TAutoRun moved({}, QStringLiteral("/elsewhere/kalvento"));
    moved.AppItemName = QStringLiteral("Kalvento");
    // Register returns false because an entry already exists, and the check below shows the first
    // program path is kept.
    EXPECT_FALSE(moved.Register());
    EXPECT_TRUE(entry().contains(QStringLiteral("/opt/kalvento/bin/kalvento")));
    // Without a box this object would register when it is destroyed at the end of the test, which
    // would write the entry again after Unregister has removed it.
    moved.setAutoRegister(false);

    EXPECT_TRUE(run.Unregister());
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(box, (std::vector<bool>{true, false}));
    // This second Unregister returns false and adds no callback, so the box still holds two
    // values.
    EXPECT_FALSE(run.Unregister()); // nothing left to remove: the box is not touched
    EXPECT_EQ(box.size(), 2u);
}

TEST_F(AutoRun, BoxChangesRegisterAndUnregister)
{
    TAutoRun run({}, QStringLiteral("/opt/kalvento/bin/kalvento"));
    run.AppItemName = QStringLiteral("Kalvento");
    run.attachCheckBox([](bool) {});
    // A change of the box writes or removes the entry at once, with no separate Register or
    // Unregister call.
    run.CheckBoxChanged(true);
    EXPECT_TRUE(QFile::exists(entryPath()));
    run.CheckBoxChanged(false);
    EXPECT_FALSE(QFile::exists(entryPath()));
}

TEST_F(AutoRun, NothingWithoutAName)
{
    TAutoRun run({}, QStringLiteral("/opt/kalvento/bin/kalvento"));
    // Turning automatic registration off keeps the destructor from acting; with no AppItemName
    // set, Register and Unregister both report failure and write nothing.
    run.setAutoRegister(false);
    EXPECT_FALSE(run.Register());
    EXPECT_FALSE(run.Unregister());
    EXPECT_FALSE(QFile::exists(entryPath()));
}

TEST_F(AutoRun, AutoRegisterOnDestructionOnlyWithoutABox)
{
    {
        TAutoRun run({}, QStringLiteral("/opt/kalvento/bin/kalvento"));
        run.AppItemName = QStringLiteral("Kalvento");
        run.attachCheckBox([](bool) {});
        // The leaving scope runs the destructor, which must not write an entry while a box is
        // attached.
        run.setAutoRegister(true); // ignored while a box is attached
    }
    EXPECT_FALSE(QFile::exists(entryPath()));
    {
        TAutoRun run({}, QStringLiteral("/opt/kalvento/bin/kalvento"));
        run.AppItemName = QStringLiteral("Kalvento");
    }
    // Without a box, automatic registration is on, so the destructor wrote the entry.
    EXPECT_TRUE(QFile::exists(entryPath()));
}

TEST_F(AutoRun, LoadedShowsWhetherTheEntryExists)
{
    XdgAutostartStore store;
    // The entry names a different program path than the TAutoRun below, so the test shows that
    // Loaded only asks whether an entry exists.
    ASSERT_TRUE(store.write(QStringLiteral("Kalvento"), QStringLiteral("/x/kalvento")));
    TAutoRun run({}, QStringLiteral("/opt/kalvento/bin/kalvento"));
    run.AppItemName = QStringLiteral("Kalvento");
    std::vector<bool> box;
    run.attachCheckBox([&](bool on) { box.push_back(on); });
    // Loaded reports the existing entry to the box as ticked.
    run.Loaded();
    EXPECT_EQ(box, std::vector<bool>{true});
}

TEST(AutoRunEntry, ExecValueStartsExactlyThatFile)
{
    struct Case
    {
        QString path, exec;
    };
    // The path is put in double quotes; inside them, $, backtick, double quote and backslash each
    // get a backslash, and string-level escaping then doubles every backslash, so $ becomes two
    // backslashes and $, and one backslash becomes four; % is doubled so it is not read as a field
    // code.
    const Case cases[] = {
        {QStringLiteral("/usr/bin/kalvento"), QStringLiteral("\"/usr/bin/kalvento\"")},
        {QStringLiteral("/home/a b/kalvento"), QStringLiteral("\"/home/a b/kalvento\"")},
        {QStringLiteral("/x/$HOME`id`/k\"v"), QStringLiteral("\"/x/\\\\$HOME\\\\`id\\\\`/k\\\\\"v\"")},
        {QStringLiteral("/x/back\\slash"), QStringLiteral("\"/x/back\\\\\\\\slash\"")},
        {QStringLiteral("/x/100%/k"), QStringLiteral("\"/x/100%%/k\"")},
    };
    for (const Case& c : cases) {
        // The trace names the failing path, since one loop runs all the cases.
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(DesktopExecValue(c.path), c.exec);
    }
}

TEST(AutoRunEntry, RunKeysOfTheRunTypes)
{
    // Each run type maps to its subkey under CurrentVersion, so the name of the type matches the
    // last part of the path.
    EXPECT_EQ(RunKeyPath(TRunType::rtRun),
              QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
    EXPECT_EQ(RunKeyPath(TRunType::rtRunServicesOnce),
              QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce"));
}
