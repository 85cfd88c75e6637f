// SPDX-License-Identifier: GPL-3.0-or-later
#include "BuildConfig.h"
#include "QtPrint.h"
#include "core/MessageService.h"
#include "shell/ClosingRule.h"
#include "shell/Desktop.h"
#include "shell/MainTick.h"
#include "shell/StartupMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Records, by short name and in order, which actions one MainTick::Tick call made.
struct Recorder : MainTick::Actions
{
    QStringList calls;
    void ListTarifs() override { calls << QStringLiteral("list"); }
    void NewDayBegins() override { calls << QStringLiteral("day"); }
    void BannerTick() override { calls << QStringLiteral("banner"); }
    void UpdateTick() override { calls << QStringLiteral("update"); }
};

struct Box
{
    MessageKind kind;
    QString text;
    QString caption;
};

// Replaces the message service: every box is kept instead of shown, the buttons are ignored, and
// the answer is always Ok.
struct RecordingMessages : MessageService
{
    std::vector<Box> boxes;
    MessageAnswer show(MessageKind kind, const QString& text, MessageButtons, const QString& caption) override
    {
        boxes.push_back({kind, text, caption});
        return MessageAnswer::Ok;
    }
};

// Local date-times in one fixed year; only the month, day, hour and minute vary between the steps.
QDateTime at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

} // namespace

TEST(MainTick, TurnsFollowTheClock)
{
    struct Step
    {
        QDateTime now;
        QStringList expected;
    };
    const QStringList turns = {QStringLiteral("banner"), QStringLiteral("update")};
    // Each step is one clock reading and the actions that one Tick must make. "banner" and
    // "update" come on every tick. "list" comes when the hour differs from the last one, and "day"
    // when the day of the month differs. At midnight "list" comes before "day". The last step
    // changes the month but not the day of the month, and has the same hour 0, so only the two
    // turns come.
    const std::vector<Step> steps = {
        {at(3, 5, 9, 0), QStringList{QStringLiteral("day")} + turns},   // day starts at 0: always new
        {at(3, 5, 9, 59), turns},                                       // same hour, same day
        {at(3, 5, 10, 0), QStringList{QStringLiteral("list")} + turns}, // new hour, selectors unchanged
        {at(3, 5, 23, 59), QStringList{QStringLiteral("list")} + turns},
        {at(3, 6, 0, 0),
         QStringList{QStringLiteral("list"), QStringLiteral("day")} + turns}, // midnight: search first
        {at(4, 6, 0, 0), turns}, // suspended a month: the same day of the month is no new day
    };
    // The clock lambda reads `now` by reference, so assigning `now` before each Tick moves the
    // clock. Construction takes hour 9 from the first reading but leaves the day at 0, so the
    // first Tick always counts as a new day.
    QDateTime now = steps[0].now;
    MainTick tick([&] { return now; });
    EXPECT_EQ(tick.lastHour(), 9);
    EXPECT_EQ(tick.lastDay(), 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.now.toString().toStdString());
        now = step.now;
        Recorder r;
        tick.Tick(r);
        EXPECT_EQ(r.calls, step.expected);
    }
}

TEST(StartupMessage, StaleOnlyBeyondThirtyDays)
{
    const QDateTime now(QDate(2026, 6, 30), QTime(12, 0, 0));
    // Exactly thirty days old is not stale; one second more is. A null last check counts as if it
    // had been made just now.
    EXPECT_FALSE(IsDataStale(now, now.addDays(-30)));
    EXPECT_TRUE(IsDataStale(now, now.addDays(-30).addSecs(-1)));
    EXPECT_FALSE(IsDataStale(now, now));
    EXPECT_FALSE(IsDataStale(now, QDateTime())); // never checked: no stored value means "now"

    // Thirty days on the calendar, whatever a change of summer time does to the hours between.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // Thirty days are counted on the calendar at the same wall-clock time. Across the autumn
    // change the real gap is thirty days plus an hour, yet it is not stale. Across the spring
    // change it is an hour short, yet one second earlier makes it stale.
    const struct
    {
        QDateTime lastCheck;
        QDateTime now;
        bool stale;
    } acrossChanges[] = {
        {{QDate(2026, 10, 16), QTime(12, 0), berlin}, {QDate(2026, 11, 15), QTime(12, 0), berlin}, false},
        {{QDate(2026, 10, 16), QTime(12, 0), berlin}, {QDate(2026, 11, 15), QTime(12, 0, 1), berlin}, true},
        {{QDate(2026, 3, 11), QTime(12, 0), berlin}, {QDate(2026, 4, 10), QTime(12, 0), berlin}, false},
        {{QDate(2026, 3, 11), QTime(11, 59, 59), berlin}, {QDate(2026, 4, 10), QTime(12, 0), berlin}, true},
    };
    for (const auto& c : acrossChanges) {
        SCOPED_TRACE(c.lastCheck.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(IsDataStale(c.now, c.lastCheck), c.stale);
    }
}

TEST(StartupMessage, WarnsOnceThenOnlySearches)
{
    RecordingMessages messages;
    SetMessageService(&messages);
    const QDateTime now(QDate(2026, 6, 30), QTime(12, 0, 0));
    const QDateTime lastCheck(QDate(2026, 5, 4), QTime(8, 30, 0));
    StartupMessageHandler handler;
    int searches = 0;
    // Two calls with a last check well over thirty days old: the warning box appears only on the
    // first, but the search callback runs on both, and the first showing ends.
    handler.Handle(now, lastCheck, [&] { ++searches; });
    handler.Handle(now, lastCheck, [&] { ++searches; });
    // The global service is cleared before the local recorder goes out of scope, so later code
    // cannot write into it.
    SetMessageService(nullptr);

    EXPECT_EQ(searches, 2);
    EXPECT_FALSE(handler.firstShow());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Plain);
    EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("Kalvento-Hinweis"));
    // The text uses CRLF line breaks and shows the last check as dd.MM.yy.
    const QString expected = QStringLiteral(
        "Die Tarifdaten konnten seit dem 04.05.26 nicht\r\naktualisiert werden :-(\r\n\r\nBitte stellen Sie "
        "baldmöglichst eine Internet-Verbindung her,\r\nwährend Kalvento geladen ist. Die Tarif-Datenbank "
        "wird "
        "dann\r\nautomatisch auf den neuesten Stand gebracht!\r\n\r\nAlternativ können Sie auch jederzeit "
        "unter "
        "https://www.kalvento.de\r\ndie Software inkl. aktueller Tarife herunterladen und installieren!");
    EXPECT_EQ(messages.boxes[0].text, expected);
}

TEST(StartupMessage, FreshDataShowsNothingAndStillEndsTheFirstShow)
{
    RecordingMessages messages;
    SetMessageService(&messages);
    const QDateTime now(QDate(2026, 6, 30), QTime(12, 0, 0));
    StartupMessageHandler handler;
    // A last check exactly thirty days old is fresh: no box is shown, but the first showing still
    // ends.
    handler.Handle(now, now.addDays(-30), [] {});
    SetMessageService(nullptr);
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_FALSE(handler.firstShow());
}

TEST(RegistryRecord, WritesUserRecordEvenWhenTheMachineWideOneFails)
{
    QTemporaryDir dir;
    const QString user = dir.path() + QStringLiteral("/user");
    // A plain file where the system directory should be: every write there fails.
    QFile blocker(dir.path() + QStringLiteral("/system"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                       dir.path() + QStringLiteral("/system/etc"));

    WriteRegistryRecord(QStringLiteral("/opt/kalvento/"));

    // The record lands under an organisation subdirectory with the program's .ini name.
    // ProgramDate is compared as a fixed literal string.
    QSettings record(user + QStringLiteral("/Ostrawin/Kalvento.ini"), QSettings::IniFormat);
    EXPECT_EQ(record.value(QStringLiteral("ProgramPath")).toString(), QStringLiteral("/opt/kalvento/"));
    EXPECT_EQ(record.value(QStringLiteral("ProgramVersion")).toString(), QStringLiteral(KALVENTO_VERSION));
    EXPECT_EQ(record.value(QStringLiteral("ProgramDate")).toString(), QStringLiteral("04.12.2002"));

    // With rights, the machine-wide record is written as well.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.path() + QStringLiteral("/etc"));
    WriteRegistryRecord(QStringLiteral("/opt/kalvento/"));
    QSettings machine(dir.path() + QStringLiteral("/etc/Ostrawin/Kalvento.ini"), QSettings::IniFormat);
    EXPECT_EQ(machine.value(QStringLiteral("ProgramPath")).toString(), QStringLiteral("/opt/kalvento/"));
}

TEST(ClosingRule, Outcomes)
{
    struct Case
    {
        bool showing, quitOnClose, tray, answer;
        CloseOutcome expected;
        bool asked, trayAsked;
    };
    // Each row gives the window state, the quit-on-close setting, what the notification-area check
    // returns and the user's answer, then the expected outcome and which callbacks were called. A
    // hidden window quits without consulting either callback. A showing window without
    // quit-on-close consults only the tray check: Hide with a tray, Minimise without one. With
    // quit-on-close only the question is asked: Quit on yes, Stay on no.
    const Case cases[] = {
        {false, false, true, false, CloseOutcome::Quit, false, false}, // hidden: always granted, no question
        {false, true, true, false, CloseOutcome::Quit, false, false},
        {true, false, true, true, CloseOutcome::Hide, false, true},
        // Without a notification area the window never hides: it would be out of reach.
        {true, false, false, true, CloseOutcome::Minimise, false, true},
        {true, true, true, true, CloseOutcome::Quit, true, false},
        {true, true, false, false, CloseOutcome::Stay, true, false},
    };
    for (const Case& c : cases) {
        // The four flags print as digits, such as 1011, so a failing row can be found.
        SCOPED_TRACE(testing::Message() << c.showing << c.quitOnClose << c.tray << c.answer);
        bool asked = false;
        bool trayAsked = false;
        EXPECT_EQ(DecideClose(
                      c.showing, c.quitOnClose,
                      [&] {
                          trayAsked = true;
                          return c.tray;
                      },
                      [&] {
                          asked = true;
                          return c.answer;
                      }),
                  c.expected);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(trayAsked, c.trayAsked);
    }
}

TEST(Online, DefaultRouteOverAnUpInterface)
{
    // The inputs are text in the layout of Linux /proc/net/route and /proc/net/ipv6_route. The
    // callback reports every interface as up except down0 and lo.
    const QByteArray header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
    const auto upExceptDown = [](const QString& name) { return name != u"down0" && name != u"lo"; };
    struct Case
    {
        const char* name;
        QByteArray route, ipv6;
        bool online;
    };
    // An IPv6 row with an all-zero destination and prefix length 0 (a default route), a link-local
    // next hop and the RTF_UP and RTF_GATEWAY flags. The interface name is appended by each case.
    const QByteArray v6default = QByteArray(32, '0') + " 00 " + QByteArray(32, '0') + " 00 " +
                                 QByteArray("fe800000000000000000000000000001") +
                                 " 00000400 00000001 00000000 00000003 ";
    // The IPv4 default has destination and mask 00000000. Flags 0003 against 0002 differ only in
    // the up bit. A local net with a non-zero mask is no default route. A default route counts
    // only on an interface the callback reports as up. Empty input means offline.
    const Case cases[] = {
        {"v4 default route", header + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n", "", true},
        {"only a local net", header + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\n", "", false},
        {"default route not up", header + "eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\n", "", false},
        {"interface down", header + "down0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n", "", false},
        {"v6 default route", header, v6default + "wlan0\n", true},
        {"v6 default on loopback", header, v6default + "lo\n", false},
        {"nothing readable", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasDefaultRoute(c.route, c.ipv6, upExceptDown), c.online);
    }
}

TEST(OpenUrl, OnlyWebAndMailAddressesAreOpened)
{
    QStringList opened;
    SetUrlOpener([&](const QUrl& url) { opened << url.toString(); });
    // Only http, https and mailto reach the opener. file, javascript, ftp, the empty string and a
    // bare program name are dropped without a call. The uppercase address is accepted, and QUrl
    // normalises its scheme and host to lowercase, so it arrives as the fourth expected entry.
    for (const char* address : {"https://www.kalvento.de", "http://example.org/x?y=1",
                                "mailto:support@kalvento.de", "file:///etc/passwd", "javascript:alert(1)",
                                "ftp://example.org", "", "calc.exe", "HTTP://EXAMPLE.ORG"})
        OpenUrl(QString::fromLatin1(address));
    // Restores the default opener so later tests do not call into this lambda after `opened` is
    // gone.
    SetUrlOpener({});
    EXPECT_EQ(
        opened,
        (QStringList{QStringLiteral("https://www.kalvento.de"), QStringLiteral("http://example.org/x?y=1"),
                     QStringLiteral("mailto:support@kalvento.de"), QStringLiteral("http://example.org")}));
}

TEST(WaitWithMessages, HandlesWaitingEventsAlsoForZero)
{
    int handled = 0;
    // A queued call runs only when the event loop is processed. So `handled` rising shows that
    // even a zero wait processes pending events.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ++handled; }, Qt::QueuedConnection);
    WaitWithMessages(0);
    EXPECT_EQ(handled, 1);

    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ++handled; }, Qt::QueuedConnection);
    // With a positive time the wait lasts at least that many milliseconds, and a call queued
    // before it still runs.
    WaitWithMessages(60);
    EXPECT_GE(t.elapsed(), 60);
    EXPECT_EQ(handled, 2);
}

TEST(RunProgram, StartsOnlyFilesThatExist)
{
    QTemporaryDir dir;
    const QString installer = dir.path() + QStringLiteral("/Kalvento_upd.exe");
    QFile f(installer);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QStringList started;
    // RunProgram goes through the same opener with a local-file URL, and only for a path that
    // exists. The missing one never reaches the opener.
    SetUrlOpener([&](const QUrl& url) { started << url.toLocalFile(); });
    RunProgram(installer);
    RunProgram(dir.path() + QStringLiteral("/missing.exe"));
    SetUrlOpener({});
    EXPECT_EQ(started, QStringList{installer});
}
