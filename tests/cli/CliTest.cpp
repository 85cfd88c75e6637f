// SPDX-License-Identifier: GPL-3.0-or-later
// kalvento and kalvento-cli as real processes: help and version, the strict checking of a
// question's values, the self-describing JSON answer, and the libraries a query loads.
#include "BuildConfig.h"
#include "tariffdb/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// exitCode stays -1 when the process did not end normally, so it never matches an expected 0, 1 or
// 2.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A name without a leading '/' is run from the build's binary directory; an absolute path is run
// as it stands.
Outcome run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    // The prepared copies of data sets the queries keep go to a cache directory of the tests'.
    static const QTemporaryDir cache;
    // A cache directory the caller put into the environment is kept; only a missing one is filled
    // in with the shared temporary directory.
    QProcessEnvironment withCache = env;
    if (!withCache.contains(QStringLiteral("XDG_CACHE_HOME")))
        withCache.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    QProcess p;
    p.setProcessEnvironment(withCache);
    p.start(program.startsWith(u'/') ? program : QStringLiteral(KALVENTO_BIN_DIR "/") + program, args);
    // The wait is at most 60 s; on a timeout the failure is recorded, and whatever output is there
    // is still returned.
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString() << " did not finish";
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

Outcome cli(const QStringList& args)
{
    return run(QStringLiteral("kalvento-cli"), args);
}

// The demo data set in a directory of the test's own, so that opening it can change nothing shared.
class DemoData
{
public:
    // Only regular files of the build's data/de directory are copied; subdirectories are not.
    DemoData()
    {
        const QDir from(QStringLiteral(KALVENTO_BIN_DIR "/data/de"));
        QDir().mkpath(dir());
        for (const QString& f : from.entryList(QDir::Files))
            QFile::copy(from.filePath(f), dir() + u'/' + f);
    }
    // data/de below the temporary root has the layout a home directory has; home() is that root,
    // handed to KALVENTO_HOME further down.
    QString dir() const { return m_tmp.path() + QStringLiteral("/data/de"); }
    QString home() const { return m_tmp.path(); }

private:
    QTemporaryDir m_tmp;
};

TEST(CliHelp, EveryHelpIsGermanAndFitsEightyColumns)
{
    // Every command the overview names.
    QStringList commands;
    // Becomes true at the "Befehle:" heading and stays true, so only indented names after the
    // heading count as commands.
    bool listed = false;
    for (const QString& line : cli({QStringLiteral("--help")}).out.split(u'\n')) {
        listed = listed || line.startsWith(QStringLiteral("Befehle:"));
        // Exactly two spaces, then a lowercase name ending at a space or at the end of the line;
        // deeper-indented summary lines do not match.
        static const QRegularExpression command(QStringLiteral("^  ([a-z][a-z0-9-]*)( |$)"));
        if (const QRegularExpressionMatch m = command.match(line); listed && m.hasMatch())
            commands << m.captured(1);
    }
    ASSERT_TRUE(commands.contains(QStringLiteral("serve"))) << commands.join(u' ').toStdString();
    ASSERT_TRUE(commands.contains(QStringLiteral("query")));
    // The helps print the installation's documentation path: also from a copy of the programs
    // under a long prefix, with the helpers where an installation has them.
    QTemporaryDir tmp;
    // A prefix of 70 'p' characters makes the documentation path longer than an 80-column line, so
    // the help must wrap it.
    const QString prefix = tmp.path() + u'/' + QString(70, u'p');
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/libexec/kalvento")));
    for (const char* program : {"kalvento-cli", "kalvento"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KALVENTO_BIN_DIR "/") + QLatin1String(program),
                                prefix + QStringLiteral("/bin/") + QLatin1String(program)));
    // The helpers go to libexec/kalvento below the prefix, where the copied programs look for
    // them.
    for (const char* helper : {"kalvento-cli-data", "kalvento-cli-gui"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KALVENTO_BIN_DIR "/") + QLatin1String(helper),
                                prefix + QStringLiteral("/libexec/kalvento/") + QLatin1String(helper)));

    std::vector<std::pair<QString, QStringList>> calls;
    // The empty directory makes run() take the build's binaries; the second one gives absolute
    // paths into the copy.
    for (const QString& dir : {QString(), prefix + QStringLiteral("/bin/")}) {
        calls.push_back({dir + QStringLiteral("kalvento-cli"), {QStringLiteral("--help")}});
        calls.push_back({dir + QStringLiteral("kalvento-cli"), {QStringLiteral("-h")}});
        calls.push_back({dir + QStringLiteral("kalvento"), {QStringLiteral("--help")}});
        for (const QString& c : commands)
            calls.push_back({dir + QStringLiteral("kalvento-cli"), {c, QStringLiteral("--help")}});
    }
    // The window's program answers without a display to open.
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    // With no display variables and no platform plugin chosen, a help that opened a window could
    // not succeed.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(QString::fromLatin1(name));
    for (const auto& [program, args] : calls) {
        SCOPED_TRACE((program + u' ' + args.join(u' ')).toStdString());
        const Outcome r = run(program, args, noDisplay);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        // The usage line may come first or after other lines, but it must start a line.
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Aufruf: ")) ||
                    r.out.contains(QStringLiteral("\nAufruf: ")))
            << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("Usage"))) << r.out.toStdString();
        // Every line of every help fits 80 columns, the copy's long path included.
        for (const QString& line : r.out.split(u'\n'))
            EXPECT_LE(line.size(), 80) << line.toStdString();
        // Per-command helps (name and --help) begin with their own usage line naming that command.
        if (args.size() == 2) {
            EXPECT_TRUE(r.out.startsWith(QStringLiteral("Aufruf: kalvento-cli ") + args[0]))
                << r.out.toStdString();
        }
    }
    // The path is there, only broken into lines.
    const Outcome query = run(prefix + QStringLiteral("/bin/kalvento-cli"),
                              {QStringLiteral("query"), QStringLiteral("--help")});
    // Removing the line breaks rejoins the wrapped path, so the breaks must add no indentation
    // inside it.
    EXPECT_TRUE(QString(query.out).remove(u'\n').contains(
        prefix + QStringLiteral("/share/doc/kalvento/query-json.md")))
        << query.out.toStdString();
}

TEST(CliHelp, VersionAndUsageErrors)
{
    for (const QString& program : {QStringLiteral("kalvento-cli"), QStringLiteral("kalvento")}) {
        const Outcome v = run(program, {QStringLiteral("--version")});
        EXPECT_EQ(v.exitCode, 0);
        // The whole version output is the program name, one space, the build's version and a
        // newline.
        EXPECT_EQ(v.out, program + QStringLiteral(" " KALVENTO_VERSION "\n"));
    }
    // Without arguments the usage goes to stderr, and nothing to stdout.
    const Outcome none = cli({});
    // Exit code 2 marks a wrong call; 1 is kept for a failure of the work, as seen below.
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.contains(QStringLiteral("Aufruf: kalvento-cli <BEFEHL>")));

    const Outcome unknown = cli({QStringLiteral("frob")});
    EXPECT_EQ(unknown.exitCode, 2);
    // The unknown command is quoted and followed by a pointer to the help, all on one line.
    EXPECT_EQ(unknown.err,
              QStringLiteral("kalvento-cli: unbekannter Befehl \"frob\" (kalvento-cli --help)\n"));
}

TEST(CliQuery, BadValuesEndWithOneLineNamingTheOption)
{
    const struct
    {
        QStringList args;
        // Each case names the option the error line must mention and a part of the allowed values
        // it must show.
        const char* option; // named in the line, with the allowed values
        const char* allowed;
    } cases[] = {
        {{QStringLiteral("--target"), QStringLiteral("3")}, "--target", "2 (Mobilfunk)"},
        {{QStringLiteral("--target=-2")}, "--target", "-1 (keine Auswahl)"},
        {{QStringLiteral("--target"), QStringLiteral("1x")}, "--target", "0 (Ortsnetz)"},
        {{QStringLiteral("--duration=6")}, "--duration", "5 (ca. 1 Stunde)"},
        {{QStringLiteral("--hour"), QStringLiteral("24")}, "--hour", "0 bis 23"},
        {{QStringLiteral("--hour=")}, "--hour", "0 bis 23"},
        {{QStringLiteral("--day"), QStringLiteral("3")}, "--day", "2 (Feiertag)"},
        {{QStringLiteral("--area-code"), QStringLiteral("030a")}, "--area-code", "Ziffern"},
        {{QStringLiteral("--area-code=0301234")}, "--area-code", "6 Ziffern"},
        {{QStringLiteral("--today"), QStringLiteral("2026-02-30")}, "--today", "JJJJ-MM-TT"},
        {{QStringLiteral("--today=14.12.2026")}, "--today", "JJJJ-MM-TT"},
        {{QStringLiteral("--bogus")}, "--bogus", "--help"},
        {{QStringLiteral("--hour")}, "--hour", ""},
        {{QStringLiteral("--at=24:00")}, "--at", "HH:MM oder HH:MM:SS"},
        {{QStringLiteral("--at"), QStringLiteral("7:05")}, "--at", "HH:MM"},
        {{QStringLiteral("--at=17:60")}, "--at", "HH:MM"},
        {{QStringLiteral("--at=17:40"), QStringLiteral("--hour=17")}, "--at", "--hour"},
        {{QStringLiteral("--seconds=0")}, "--seconds", "1 bis 86400"},
        {{QStringLiteral("--seconds"), QStringLiteral("86401")}, "--seconds", "1 bis 86400"},
        {{QStringLiteral("--seconds=60"), QStringLiteral("--duration=1")}, "--seconds", "--duration"},
        {{QStringLiteral("--whole-call")}, "--whole-call", "--at"},
        {{QStringLiteral("--whole-call"), QStringLiteral("--at=17:40"), QStringLiteral("--day=0")},
         "--whole-call",
         "--day"},
    };
    DemoData data;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Outcome r =
            cli(QStringList{QStringLiteral("query"), QStringLiteral("--data"), data.dir()} + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("kalvento-cli: "))) << r.err.toStdString();
        // Exactly one newline: the whole error is a single line.
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.option))) << r.err.toStdString();
        // The empty "allowed" of the bare --hour case is contained in any text, so that case
        // checks only the option's name.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.allowed))) << r.err.toStdString();
    }
    // A failure of the work itself is one such line as well, with exit code 1.
    const Outcome missing =
        cli({QStringLiteral("query"), QStringLiteral("--data"), data.dir() + QStringLiteral("/nix")});
    // A missing data directory passes the checking and fails in the work, hence exit code 1 with
    // the same one-line form.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("kalvento-cli: "))) << missing.err.toStdString();
    EXPECT_EQ(missing.err.count(u'\n'), 1) << missing.err.toStdString();
}

// Output that is not a JSON object gives an empty object, so later lookups fail through
// expectations instead of stopping the test.
QJsonObject queryJson(const QStringList& args,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    const Outcome r = run(QStringLiteral("kalvento-cli"),
                          QStringList{QStringLiteral("query"), QStringLiteral("--json")} + args, env);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

TEST(CliQuery, JsonNamesTheQuestionTheDataAndTheComparedTariff)
{
    DemoData data;
    // 2026-12-13 is a Sunday: without --day the weekend is asked for, and the answer says so.
    const QJsonObject a =
        queryJson({QStringLiteral("--data"), data.dir(), QStringLiteral("--target=1"),
                   QStringLiteral("--duration"), QStringLiteral("1"), QStringLiteral("--hour=20"),
                   QStringLiteral("--today"), QStringLiteral("2026-12-13"), QStringLiteral("--area-code"),
                   QStringLiteral("030"), QStringLiteral("--exclude-0190")});
    const QJsonObject q = a[QStringLiteral("query")].toObject();
    // The default -9 makes a missing or non-integer key fail instead of passing as 0.
    EXPECT_EQ(q[QStringLiteral("target")].toInt(-9), 1);
    EXPECT_EQ(q[QStringLiteral("duration")].toInt(-9), 1);
    EXPECT_EQ(q[QStringLiteral("hour")].toInt(-9), 20);
    EXPECT_EQ(q[QStringLiteral("day")].toInt(-9), 1);
    EXPECT_EQ(q[QStringLiteral("today")].toString(), QStringLiteral("2026-12-13"));
    EXPECT_EQ(q[QStringLiteral("areaCode")].toString(), QStringLiteral("030"));
    EXPECT_EQ(q[QStringLiteral("exclude0190")].toBool(false), true);

    QFile ini(data.dir() + QStringLiteral("/db.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    // The data date is read from db.ini as raw text, independent of the program's parser.
    const auto at = text.indexOf("DataDate=");
    ASSERT_GE(at, 0);
    // 9 is the length of "DataDate="; the 10 characters after it hold the date.
    const QString dataDate = QString::fromLatin1(text.mid(at + 9, 10)); // dd.mm.yyyy
    // The answer's dataDate starts with the same date in ISO form, e.g. 13.12.2026 becomes
    // 2026-12-13.
    EXPECT_EQ(a[QStringLiteral("dataDate")].toString().left(10),
              QDate::fromString(dataDate, QStringLiteral("dd.MM.yyyy")).toString(Qt::ISODate));

    // The comparison row keeps its fields and names the compared tariff, which is one of the
    // rows: same provider, prefix and ID.
    const QJsonObject cmp = a[QStringLiteral("comparison")].toObject();
    ASSERT_FALSE(cmp.isEmpty());
    EXPECT_EQ(cmp[QStringLiteral("Vorwahl")].toString(), QStringLiteral("VERGLEICH"));
    EXPECT_FALSE(cmp[QStringLiteral("TarifID")].toString().isEmpty());
    bool found = false;
    // Every row must carry all eleven keys. found needs one row whose TarifID, Vorwahl and
    // Anbieter equal the comparison's TarifID, TarifVorwahl and Anbieter.
    for (const auto& v : a[QStringLiteral("rows")].toArray()) {
        const QJsonObject row = v.toObject();
        for (const char* key : {"Vorwahl", "Anbieter", "VonBis", "Einwahl", "Cent", "Takt", "Euro", "Marks",
                                "SortKey", "TarifID", "Remark"})
            EXPECT_TRUE(row.contains(QLatin1String(key))) << key;
        found = found || (row[QStringLiteral("TarifID")] == cmp[QStringLiteral("TarifID")] &&
                          row[QStringLiteral("Vorwahl")] == cmp[QStringLiteral("TarifVorwahl")] &&
                          row[QStringLiteral("Anbieter")] == cmp[QStringLiteral("Anbieter")]);
    }
    EXPECT_TRUE(found);

    // --option=value and --option value are one question; -1 asks for no selection.
    const QJsonObject b =
        queryJson({QStringLiteral("--data=") + data.dir(), QStringLiteral("--target"), QStringLiteral("1"),
                   QStringLiteral("--duration=1"), QStringLiteral("--hour"), QStringLiteral("20"),
                   QStringLiteral("--today=2026-12-13"), QStringLiteral("--area-code=030"),
                   QStringLiteral("--exclude-0190")});
    // Whole objects are compared, so the two spellings must give the same question, rows and
    // comparison.
    EXPECT_EQ(a, b);
    // A query on the program directory runs with an application object, one on --data without:
    // the answer is the same.
    QProcessEnvironment home = QProcessEnvironment::systemEnvironment();
    // With KALVENTO_HOME set to the temporary root, the program finds the same copied data set
    // below it without --data.
    home.insert(QStringLiteral("KALVENTO_HOME"), data.home());
    EXPECT_EQ(a, queryJson({QStringLiteral("--target=1"), QStringLiteral("--duration=1"),
                            QStringLiteral("--hour=20"), QStringLiteral("--today=2026-12-13"),
                            QStringLiteral("--area-code=030"), QStringLiteral("--exclude-0190")},
                           home));
    // -1 is accepted for target, day and hour alike, and each is echoed back as -1.
    const QJsonObject none = queryJson({QStringLiteral("--data"), data.dir(), QStringLiteral("--target"),
                                        QStringLiteral("-1"), QStringLiteral("--day=-1"),
                                        QStringLiteral("--hour=-1"), QStringLiteral("--today=2026-12-14")});
    EXPECT_EQ(none[QStringLiteral("query")].toObject()[QStringLiteral("target")].toInt(), -1);
    EXPECT_EQ(none[QStringLiteral("query")].toObject()[QStringLiteral("day")].toInt(), -1);
}

TEST(CliQuery, PricesTheWholeCallFromItsStart)
{
    // A few tariffs of March 2005: 01071 (52) from 17:30 for 3604 s pays 30 minutes at 2.50 ct
    // and 31 at 1.10 ct.
    QTemporaryDir home;
    const QString dir = home.path() + QStringLiteral("/data/de");
    // import-csv builds a data set from the CSV files in the target directory and must succeed for
    // any query below to mean anything.
    ASSERT_EQ(cli({QStringLiteral("import-csv"), QStringLiteral(KALVENTO_TEST_DATA "/csv/whole-call"), dir})
                  .exitCode,
              0);
    const QStringList call = {QStringLiteral("--data"),          dir,
                              QStringLiteral("--target=1"),      QStringLiteral("--today=2005-03-07"),
                              QStringLiteral("--area-code=030"), QStringLiteral("--at=17:30"),
                              QStringLiteral("--seconds=3604")};
    // The same call runs without and with --whole-call; only the order of rows and the wholeCall
    // key may differ.
    for (const bool ranked : {false, true}) {
        SCOPED_TRACE(ranked);
        const QJsonObject a =
            queryJson(call + (ranked ? QStringList{QStringLiteral("--whole-call")} : QStringList{}));
        const QJsonObject q = a[QStringLiteral("query")].toObject();
        EXPECT_EQ(q[QStringLiteral("at")].toString(), QStringLiteral("17:30:00"));
        EXPECT_EQ(q[QStringLiteral("hour")].toInt(), 17);
        EXPECT_EQ(q[QStringLiteral("seconds")].toInt(), 3604);
        // Given a length in seconds, the answer has no duration class.
        EXPECT_TRUE(q[QStringLiteral("duration")].isNull());
        // The default is the opposite of the expected value, so a missing key fails in both
        // rounds.
        EXPECT_EQ(q[QStringLiteral("wholeCall")].toBool(!ranked), ranked);
        QStringList ids, cents;
        for (const auto& v : a[QStringLiteral("rows")].toArray()) {
            ids << v[QStringLiteral("TarifID")].toString();
            cents << v[QStringLiteral("WholeCallCent")].toString();
        }
        const qsizetype at = ids.indexOf(QStringLiteral("52"));
        ASSERT_GE(at, 0);
        // From 17:30 to 18:00 are 30 minutes at 2.50 ct (75 ct); the other 1804 s are 31 minutes
        // at 1.10 ct (34.10 ct); together 109.10 ct.
        EXPECT_EQ(cents[at], QStringLiteral("109.1000"));
        const QJsonObject cmp = a[QStringLiteral("comparison")].toObject();
        // The comparison is tariff 18, and its whole-call price equals the price in tariff 18's
        // own row.
        EXPECT_EQ(cmp[QStringLiteral("TarifID")].toString(), QStringLiteral("18"));
        EXPECT_EQ(cmp[QStringLiteral("WholeCallCent")].toString(), cents[ids.indexOf(QStringLiteral("18"))]);
        // Ranked: ascending whole-call prices. The start-period ranking orders by Euro.
        if (ranked) {
            // Only 80 and 5 change places between the two rankings: by whole-call price 80 comes
            // before 5, by Euro after it.
            EXPECT_EQ(ids.join(u' '), QStringLiteral("52 36 80 5 18")) << cents.join(u' ').toStdString();
        } else {
            EXPECT_EQ(ids.join(u' '), QStringLiteral("52 36 5 80 18")) << cents.join(u' ').toStdString();
        }
    }

    // The table shows the start and the whole call in one more column.
    const Outcome table =
        cli(QStringList{QStringLiteral("query")} + call + QStringList{QStringLiteral("--whole-call")});
    EXPECT_EQ(table.exitCode, 0) << table.err.toStdString();
    // The heading line names the target, the length, the start time, the weekday class and the
    // ranking by the whole call.
    EXPECT_TRUE(table.out.startsWith(QStringLiteral(
        "Ferngespräch, 3604 Sekunden, ab 17:30:00, Mo. - Fr., nach dem Preis des ganzen Gesprächs\n")))
        << table.out.toStdString();
    EXPECT_TRUE(table.out.contains(QStringLiteral("Gesamt-ct"))) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains(QStringLiteral("109.1000"))) << table.out.toStdString();

    // Without a start or a length the answer has none of their keys.
    const Outcome plain = cli({QStringLiteral("query"), QStringLiteral("--json"), QStringLiteral("--data"),
                               dir, QStringLiteral("--target=1"), QStringLiteral("--today=2005-03-07"),
                               QStringLiteral("--hour=17")});
    EXPECT_EQ(plain.exitCode, 0);
    // The short keys are matched with their quotes, so "at" and "seconds" count only as JSON keys
    // and not inside other words.
    for (const char* key : {"WholeCallCent", "\"at\"", "\"seconds\"", "wholeCall"})
        EXPECT_FALSE(plain.out.contains(QLatin1String(key))) << key;
    // Without --seconds the duration class defaults to 3 and is written.
    EXPECT_TRUE(plain.out.contains(QStringLiteral("\"duration\": 3,")));
}

TEST(CliQuery, ThePreparedCopyAnswersAsTheTablesAndFollowsTheirChanges)
{
    DemoData data;
    // A cache of the test's own, so the single prepared copy can be found and counted.
    QTemporaryDir cache;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    const QStringList args = {QStringLiteral("query"),      QStringLiteral("--json"),
                              QStringLiteral("--data"),     data.dir(),
                              QStringLiteral("--target=1"), QStringLiteral("--hour=20"),
                              QStringLiteral("--day=0"),    QStringLiteral("--today=2026-12-14")};
    // Runs the fixed query with the given environment and checks the output format; the caller
    // compares the returned text.
    const auto ask = [&](const QProcessEnvironment& e) {
        const Outcome r = run(QStringLiteral("kalvento-cli"), args, e);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Written as QJsonDocument writes the same document, byte for byte.
        const QByteArray out = r.out.toUtf8();
        // Parsing and writing the output again must give the same bytes, so the program's JSON is
        // exactly QJsonDocument's indented form.
        EXPECT_EQ(out, QJsonDocument::fromJson(out).toJson(QJsonDocument::Indented));
        return r.out;
    };
    const QString first = ask(env);
    // The first query leaves one prepared copy, named query-*.bin, in the kalvento directory of
    // the cache.
    const QStringList kept =
        QDir(cache.path() + QStringLiteral("/kalvento")).entryList({QStringLiteral("query-*.bin")});
    ASSERT_EQ(kept.size(), 1);
    const QString keptFile = cache.path() + QStringLiteral("/kalvento/") + kept[0];
    // The second answer, taken from the prepared copy, is identical to the first one read from the
    // tables.
    EXPECT_EQ(ask(env), first);

    // A provider renamed in place, with every kind of character a JSON text escapes or carries.
    const QString name = QStringLiteral("Q\" B\\ T\t C\x01 \u00e4 ") + QString::fromUcs4(U"\U0001F600");
    {
        // The scope closes the database before the next query reads it.
        SqliteDb db(data.dir() + QStringLiteral("/Anbieter.DAT"), SQLITE_OPEN_READWRITE);
        // No WHERE clause: every provider gets the new name, so whatever row comes first carries
        // it.
        SqliteStmt st = db.prepare(QStringLiteral("UPDATE Anbieter SET AnbieterKurz = ?"));
        st.bind(1, name);
        st.step();
    }
    const QString renamed = ask(env);
    // The answer changes after the table did, so a copy made before the change is not used.
    ASSERT_NE(renamed, first);
    const QJsonArray rows =
        QJsonDocument::fromJson(renamed.toUtf8()).object()[QStringLiteral("rows")].toArray();
    ASSERT_FALSE(rows.isEmpty());
    // Quotes, backslashes, a tab, a control character, an umlaut and a character outside the BMP
    // all come back unchanged through the JSON.
    EXPECT_EQ(rows[0].toObject()[QStringLiteral("Anbieter")].toString(), name);

    // A damaged copy, and a cache directory that cannot be made, cost nothing but time.
    QFile f(keptFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Flips one bit of a byte 20 from the end of the copy; the answer must still match the tables.
    bytes[bytes.size() - 20] = static_cast<char>(bytes[bytes.size() - 20] ^ 4);
    f.seek(0);
    f.write(bytes);
    f.close();
    EXPECT_EQ(ask(env), renamed);
    QProcessEnvironment blocked = env;
    // XDG_CACHE_HOME points at a regular file, so no cache directory can be made below it, yet the
    // query still answers.
    blocked.insert(QStringLiteral("XDG_CACHE_HOME"), keptFile);
    EXPECT_EQ(ask(blocked), renamed);

    // No priced period left: no rows, no comparison.
    {
        // Removing every priced period leaves the providers but nothing to price.
        SqliteDb db(data.dir() + QStringLiteral("/Tarifedt.DAT"), SQLITE_OPEN_READWRITE);
        db.exec(QStringLiteral("DELETE FROM Tarifedt"));
    }
    const QJsonObject empty = QJsonDocument::fromJson(ask(env).toUtf8()).object();
    EXPECT_TRUE(empty[QStringLiteral("rows")].toArray().isEmpty());
    // With no rows the comparison is null, not an empty object.
    EXPECT_TRUE(empty[QStringLiteral("comparison")].isNull());
}

TEST(CliQuery, LoadsNeitherQtGuiNorWhatItPullsIn)
{
    DemoData data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable makes the program print its loaded libraries to stderr, which the checks below
    // search.
    env.insert(QStringLiteral("KALVENTO_PRINT_MAPS"), QStringLiteral("1"));
    QTemporaryDir cache;
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    // A settings home of its own, so the settings call touches nothing shared.
    QTemporaryDir home;
    const QStringList query = {QStringLiteral("query"), QStringLiteral("--data"), data.dir(),
                               QStringLiteral("--json")};
    // The first query reads the tables (in the data helper), the second the prepared copy.
    // dial asks as query does, from the same prepared copy, and reads its number with the
    // numbers library, which nothing without a number loads.
    const struct
    {
        QStringList args;
        // lean: answered from the prepared copy, so libsqlite3 must be absent; numbers: the
        // numbers libraries must be loaded.
        bool lean;
        bool numbers;
    } calls[] = {
        {query, false, false},
        {query, true, false},
        {{QStringLiteral("dial"), QStringLiteral("--data"), data.dir(), QStringLiteral("+90 532 1234567")},
         true,
         true},
        {{QStringLiteral("settings"), QStringLiteral("--home"), home.path()}, false, false},
    };
    for (const auto& [args, lean, numbers] : calls) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Outcome r = run(QStringLiteral("kalvento-cli"), args, env);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The map is there: Qt Core is in it.
        ASSERT_TRUE(r.err.contains(QStringLiteral("libQt6Core.so"))) << r.err.toStdString();
        for (const char* library :
             {"libQt6Gui", "libQt6Widgets", "libQt6PrintSupport", "libQt6Network", "libQt6OpenGL", "libGL",
              "libEGL", "libX11", "libxcb", "libxkbcommon", "libfontconfig", "libfreetype"})
            EXPECT_FALSE(r.err.contains(QLatin1String(library))) << library << " is loaded";
        // A query from the prepared copy needs no database.
        EXPECT_NE(r.err.contains(QStringLiteral("libsqlite3")), lean);
        EXPECT_EQ(r.err.contains(QStringLiteral("libphonenumber")), numbers);
        EXPECT_EQ(r.err.contains(QStringLiteral("libkalvento-numbers")), numbers);
        // The places of numbers are for people: a dial never loads their tables.
        EXPECT_FALSE(r.err.contains(QStringLiteral("libgeocoding")));
    }
}

TEST(CliHelp, TheDataHelperNamesItsCommandsAsKalventoCliDoes)
{
    const Outcome overview = cli({QStringLiteral("--help")});
    ASSERT_EQ(overview.exitCode, 0);
    // Names and summaries; the columns' width follows each program's longest name.
    QStringList listed;
    // simplified() collapses runs of spaces, so lines whose columns differ in width still compare
    // equal.
    for (const QString& line : overview.out.split(u'\n'))
        listed.append(line.simplified());
    {
        const Outcome own = run(QStringLiteral("kalvento-cli-data"), {QStringLiteral("--help")});
        ASSERT_EQ(own.exitCode, 0);
        int commands = 0;
        bool inList = false;
        for (const QString& line : own.out.split(u'\n')) {
            // The list starts after the "Befehle:" heading and ends at the first line without the
            // two-space indent.
            if (line == u"Befehle:") {
                inList = true;
                continue;
            }
            if (inList && !line.startsWith(QStringLiteral("  ")))
                break;
            if (inList) {
                ++commands;
                // Each command line of the helper, name and summary, must appear in kalvento-cli's
                // overview.
                EXPECT_TRUE(listed.contains(line.simplified())) << line.toStdString();
            }
        }
        // More than one command counted, so an empty or cut-off list cannot pass.
        EXPECT_GT(commands, 1);
    }
}

} // namespace

// Abroad by a Ziel: the destination's name in the answer, the list of destinations with their
// offers, and the refusals; answered alike from the tables (first question) and the prepared copy.
TEST(CliQuery, DestinationsAbroadByTheirZiel)
{
    QTemporaryDir home;
    const QString data = home.path() + QStringLiteral("/data/de");
    ASSERT_EQ(
        cli({QStringLiteral("import-csv"), QStringLiteral(KALVENTO_TEST_DATA "/csv/abroad"), data}).exitCode,
        0);
    const QStringList day = {QStringLiteral("--data"), data, QStringLiteral("--today"),
                             QStringLiteral("2005-03-07")};
    // The first round reads the tables and the second the prepared copy the first one left; both
    // must answer alike.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Outcome q =
            cli(QStringList{QStringLiteral("query"), QStringLiteral("--destination"), QStringLiteral("9053"),
                            QStringLiteral("--hour"), QStringLiteral("17"), QStringLiteral("--duration"),
                            QStringLiteral("1"), QStringLiteral("--json")} +
                day);
        ASSERT_EQ(q.exitCode, 0) << q.err.toStdString();
        const QJsonObject answer = QJsonDocument::fromJson(q.out.toUtf8()).object();
        const QJsonObject used = answer[QStringLiteral("query")].toObject();
        // --destination alone selects target 3 without --target.
        EXPECT_EQ(used[QStringLiteral("target")].toInt(), 3);
        // The number 9053 resolves to the destination 905, the listed Ziel it begins with.
        EXPECT_EQ(used[QStringLiteral("destination")].toObject(),
                  (QJsonObject{{QStringLiteral("ziel"), QStringLiteral("905")},
                               {QStringLiteral("name"), QStringLiteral("Türkei Mobilfunk")}}));
        const QJsonArray rows = answer[QStringLiteral("rows")].toArray();
        // Three offers for 905; the first row is 01066 and the last costs 0.92.
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].toObject()[QStringLiteral("Vorwahl")].toString(), QStringLiteral("01066"));
        EXPECT_EQ(rows[2].toObject()[QStringLiteral("Euro")].toString(), QStringLiteral("0.92"));

        const Outcome list = cli(QStringList{QStringLiteral("destinations")} + day);
        EXPECT_EQ(list.exitCode, 0);
        // The Ziel is padded to a fixed column width before the name.
        EXPECT_TRUE(list.out.contains(QStringLiteral("905             Türkei Mobilfunk")))
            << list.out.toStdString();
        const Outcome json = cli(QStringList{QStringLiteral("destinations"), QStringLiteral("--json")} + day);
        const QJsonArray all = QJsonDocument::fromJson(json.out.toUtf8()).array();
        // Three destinations are listed in all; the first, 44, has no offers.
        ASSERT_EQ(all.size(), 3);
        EXPECT_EQ(all[0].toObject(), (QJsonObject{{QStringLiteral("ziel"), QStringLiteral("44")},
                                                  {QStringLiteral("name"), QStringLiteral("Großbritannien")},
                                                  {QStringLiteral("offers"), 0}}));
    }
    // Listed without offers: no rows, exit 0, the destination named; not listed: one line, exit 1.
    const Outcome none = cli(
        QStringList{QStringLiteral("query"), QStringLiteral("--destination"), QStringLiteral("44")} + day);
    // A listed destination without offers is no error: exit 0, a heading with its name and Ziel,
    // and "(keine Tarife)".
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_TRUE(none.out.startsWith(QStringLiteral("Ausland: Großbritannien (44), ")))
        << none.out.toStdString();
    EXPECT_TRUE(none.out.contains(QStringLiteral("(keine Tarife)")));
    const Outcome unknown = cli(
        QStringList{QStringLiteral("query"), QStringLiteral("--destination"), QStringLiteral("99")} + day);
    // A number no Ziel starts with is a failure of the work: exit 1 with one line.
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err,
              QStringLiteral("kalvento-cli: Die Tarif-Daten kennen kein Ziel, mit dem 99 beginnt.\n"));
    // A leading '+' and a --destination combined with --target 1 are both wrong calls, rejected
    // with exit 2 and one line.
    for (const QStringList& bad : {QStringList{QStringLiteral("--destination"), QStringLiteral("+90")},
                                   QStringList{QStringLiteral("--destination"), QStringLiteral("90"),
                                               QStringLiteral("--target"), QStringLiteral("1")}}) {
        const Outcome r = cli(QStringList{QStringLiteral("query")} + bad + day);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 1);
    }
    // A data set without destinations has none to list.
    const Outcome demo = cli({QStringLiteral("destinations"), QStringLiteral("--data"),
                              QStringLiteral(KALVENTO_BIN_DIR "/data/de")});
    // The demo data has no destinations, yet listing them still ends with exit 0.
    EXPECT_EQ(demo.exitCode, 0);
}
