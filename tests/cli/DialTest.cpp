// SPDX-License-Identifier: GPL-3.0-or-later
// A telephone number in, the digits to dial out: "query --number" and "dial" as real processes,
// with the own area code of the settings file, on the demo data.
#include "BuildConfig.h"
#include "ForeignNumberCases.h"
#include "NumberCases.h"
#include "settings/Scrambler.h"
#include "tariffdb/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct DialOutcome
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// A program directory with the demo data and settings whose own area code is 030.
class Home
{
public:
    Home()
    {
        // The source is the demo data directory next to the built binaries; KALVENTO_BIN_DIR is
        // fixed when the test is compiled.
        const QDir from(QStringLiteral(KALVENTO_BIN_DIR "/data/de"));
        // QFile::copy does not create missing directories, so data/de must exist before any file
        // is copied into it.
        QDir().mkpath(dataDir());
        for (const QString& f : from.entryList(QDir::Files))
            QFile::copy(from.filePath(f), dataDir() + u'/' + f);
        // The settings file is written after the data is in place, so every Home starts with
        // kOwnAreaCode as its stored own area code.
        setAreaCode(kOwnAreaCode);
    }
    // Rewrites Kalvento.ini from scratch (Truncate), so a later call replaces the stored area code
    // instead of adding a second key. The settings text uses CR LF line ends and is passed through
    // ScrambleBytes before it is written.
    void setAreaCode(const char* code)
    {
        KeyScrambler();
        QFile f(m_tmp.filePath(QStringLiteral("Kalvento.ini")));
        // In a void member, ASSERT_TRUE returns only from setAreaCode. The test is marked failed,
        // but the caller keeps running.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ScrambleBytes(QByteArray("[Settings]\r\nAutorun=0\r\nAreaCode=") + code + "\r\n", QString()));
    }
    // Passed as --data on every run. NothingToDialWithoutAPricedOffer also opens a file in it
    // directly, so changes there are seen by the next run.
    QString dataDir() const { return m_tmp.filePath(QStringLiteral("data/de")); }

    // At 10:00 on 2026-12-14 for a call (withHour), on that day for the list of destinations.
    DialOutcome run(const QStringList& args, bool withHour = true) const
    {
        // XDG_CACHE_HOME points at a directory owned by this Home, so cache lookups under it stay
        // apart from other tests and are removed with the Home.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_cache.path());
        QProcess p;
        p.setProcessEnvironment(env);
        // The caller's arguments come first, then the data directory and the fixed day, then
        // --hour=10 only when withHour is set. Fixing the date and hour keeps the results the same
        // on every run.
        p.start(QStringLiteral(KALVENTO_BIN_DIR "/kalvento-cli"),
                args +
                    QStringList{QStringLiteral("--data"), dataDir(), QStringLiteral("--today=2026-12-14")} +
                    (withHour ? QStringList{QStringLiteral("--hour=10")} : QStringList()));
        // A timeout is recorded as a failure, but run still returns whatever it could read.
        EXPECT_TRUE(p.waitForFinished(60000));
        // A crashed process is reported as -1, which no test expects, since the CLI's own codes
        // checked here are 0, 1 and 2.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                QString::fromUtf8(p.readAllStandardError())};
    }

private:
    // Holds Kalvento.ini and data/de; both are removed when the Home is destroyed.
    QTemporaryDir m_tmp;
    QTemporaryDir m_cache;
};

// Keeps only the characters for which QChar::isDigit is true, in order. For example, "0 1-2a3"
// gives "0123". Non-ASCII decimal digits also count.
QString digitsOf(const QString& s)
{
    QString d;
    for (const QChar c : s)
        if (c.isDigit())
            d += c;
    return d;
}

} // namespace

// For every number case, query --json --number and dial run on the same text and must agree.
// Either both refuse with the same single stderr line, or dial prints the dial string of the first
// query row whose Vorwahl starts with neither 0190 nor 0900.
TEST(CliDial, QueryNumberAndDialAgreeOnEveryNumber)
{
    Home home;
    for (const NumberCase& c : NumberCases()) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const DialOutcome q =
            home.run({QStringLiteral("query"), QStringLiteral("--json"), QStringLiteral("--number"), text});
        const DialOutcome d = home.run({QStringLiteral("dial"), text});
        // A negative target marks a case the CLI must refuse. c.national then holds the text the
        // refusal has to name.
        if (c.target < 0) {
            // One line of the same reason from both, nothing on stdout.
            EXPECT_EQ(q.exitCode, 1);
            EXPECT_EQ(d.exitCode, 1);
            EXPECT_TRUE(q.out.isEmpty());
            EXPECT_TRUE(d.out.isEmpty());
            EXPECT_TRUE(d.err.startsWith(QStringLiteral("kalvento-cli: "))) << d.err.toStdString();
            EXPECT_TRUE(d.err.contains(QString::fromUtf8(c.national))) << d.err.toStdString();
            EXPECT_EQ(d.err.count(u'\n'), 1);
            // Both commands must give byte-identical errors, so they report a refusal through the
            // same message.
            EXPECT_EQ(q.err, d.err);
            continue;
        }
        ASSERT_EQ(q.exitCode, 0) << q.err.toStdString();
        const QJsonObject a = QJsonDocument::fromJson(q.out).object();
        // The parsed object is serialised again as indented JSON and compared byte for byte.
        // Output must therefore match Qt's indented form exactly, including QJsonObject's sorted
        // key order and its whitespace.
        EXPECT_EQ(q.out, QJsonDocument(a).toJson(QJsonDocument::Indented));
        const QJsonObject used = a[QStringLiteral("query")].toObject();
        EXPECT_EQ(used[QStringLiteral("number")].toString(), QString::fromLatin1(c.national));
        // A default of -9 means a missing or non-integer target can never equal a valid case's
        // target, which is 0 or more here.
        EXPECT_EQ(used[QStringLiteral("target")].toInt(-9), c.target);
        // The area code must come from the settings file that Home wrote, since no --area-code is
        // given.
        EXPECT_EQ(used[QStringLiteral("areaCode")].toString(), QString::fromLatin1(kOwnAreaCode));
        const QJsonArray rows = a[QStringLiteral("rows")].toArray();
        ASSERT_FALSE(rows.isEmpty());
        for (const auto& v : rows) {
            const QJsonObject row = v.toObject();
            // Each row's dial string is the digits of its Vorwahl followed by the national number.
            // For example, Vorwahl "01 23" with national "0301234567" must give "01230301234567".
            EXPECT_EQ(row[QStringLiteral("dial")].toString(),
                      digitsOf(row[QStringLiteral("Vorwahl")].toString()) + QString::fromLatin1(c.national));
        }
        const QJsonObject cmp = a[QStringLiteral("comparison")].toObject();
        // Unlike the rows, the comparison's TarifVorwahl is joined as it is, without digitsOf.
        EXPECT_EQ(cmp[QStringLiteral("dial")].toString(),
                  cmp[QStringLiteral("TarifVorwahl")].toString() + QString::fromLatin1(c.national));
        ASSERT_EQ(d.exitCode, 0) << d.err.toStdString();
        EXPECT_TRUE(d.err.isEmpty());
        // The cheapest row through which a number is dialled: no 0190/0900 dial-in.
        const auto carrier = std::find_if(rows.begin(), rows.end(), [](const QJsonValue& v) {
            const QString prefix = v.toObject()[QStringLiteral("Vorwahl")].toString();
            return !prefix.startsWith(QLatin1String("0190")) && !prefix.startsWith(QLatin1String("0900"));
        });
        // Every number with offers must have at least one row that is not a dial-in.
        ASSERT_NE(carrier, rows.end());
        EXPECT_EQ(QString::fromLatin1(d.out), carrier->toObject()[QStringLiteral("dial")].toString() + u'\n');
    }
}

// Every foreign number of the table: the destination is the longest Ziel of the data set that
// begins its digits (worked out here from the list of destinations), else its country without
// offers; every row dials the prefix, "00" and the digits; dial gives the cheapest row's digits or,
// with no offer, one line and exit 1; a refusal is the same line from both.
TEST(CliDial, ForeignNumbersGiveOneDestinationOffersAndDigits)
{
    Home home;
    // Run without --hour, because the list of destinations depends only on the day.
    const DialOutcome listed = home.run({QStringLiteral("destinations"), QStringLiteral("--json")}, false);
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QJsonArray destinations = QJsonDocument::fromJson(listed.out).array();
    ASSERT_FALSE(destinations.isEmpty());
    // Counted so the end of the test can show that the table reached both branches.
    int withOffers = 0;
    int withoutOffers = 0;
    for (const ForeignNumberCase& c : ForeignNumberCases()) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const DialOutcome q =
            home.run({QStringLiteral("query"), QStringLiteral("--json"), QStringLiteral("--number"), text});
        const DialOutcome d = home.run({QStringLiteral("dial"), text});
        // A null international marks a refused case; groupsOrRefusal then holds the refusal text.
        if (!c.international) {
            EXPECT_EQ(q.exitCode, 1);
            EXPECT_EQ(d.exitCode, 1);
            EXPECT_TRUE(q.out.isEmpty() && d.out.isEmpty());
            EXPECT_TRUE(d.err.contains(QString::fromUtf8(c.groupsOrRefusal))) << d.err.toStdString();
            EXPECT_EQ(d.err.count(u'\n'), 1);
            EXPECT_EQ(q.err, d.err);
            continue;
        }
        const QString international = QString::fromLatin1(c.international);
        // Longest-prefix search: ziel starts empty and name starts as the case's country. If no
        // Ziel begins the digits, the expected name is the country and the expected ziel stays
        // empty.
        QString ziel;
        QString name = QString::fromUtf8(c.country);
        for (const auto& v : destinations) {
            const QString z = v.toObject()[QStringLiteral("ziel")].toString();
            // Strictly longer wins. For "4312345", a Ziel "431" beats "43", and of two
            // equal-length matches the first listed stays.
            if (international.startsWith(z) && z.size() > ziel.size()) {
                ziel = z;
                name = v.toObject()[QStringLiteral("name")].toString();
            }
        }
        ASSERT_EQ(q.exitCode, 0) << q.err.toStdString();
        const QJsonObject a = QJsonDocument::fromJson(q.out).object();
        const QJsonObject used = a[QStringLiteral("query")].toObject();
        // Every accepted foreign number must be classed as target 3.
        EXPECT_EQ(used[QStringLiteral("target")].toInt(), 3);
        // The number is normalised to "00" followed by its international digits.
        EXPECT_EQ(used[QStringLiteral("number")].toString(), QStringLiteral("00") + international);
        const QJsonObject destination = used[QStringLiteral("destination")].toObject();
        EXPECT_EQ(destination[QStringLiteral("name")].toString(), name);
        // toVariant().toString() lets a numeric or string ziel compare as text. A null or missing
        // ziel becomes empty and matches the "no Ziel matched" case.
        EXPECT_EQ(destination[QStringLiteral("ziel")].toVariant().toString(), ziel);
        const QJsonArray rows = a[QStringLiteral("rows")].toArray();
        for (const auto& v : rows) {
            const QJsonObject row = v.toObject();
            EXPECT_EQ(row[QStringLiteral("dial")].toString(),
                      digitsOf(row[QStringLiteral("Vorwahl")].toString()) + QStringLiteral("00") +
                          international);
        }
        // A destination without offers is not an error for query, but dial must exit 1 with this
        // exact line naming the destination.
        if (rows.isEmpty()) {
            ++withoutOffers;
            EXPECT_EQ(d.exitCode, 1);
            EXPECT_TRUE(d.out.isEmpty());
            EXPECT_EQ(d.err, QStringLiteral("kalvento-cli: Für %1 sind keine Tarife bekannt\n").arg(name));
            continue;
        }
        ++withOffers;
        ASSERT_EQ(d.exitCode, 0) << d.err.toStdString();
        // Here the first row is taken as it is, with no 0190/0900 filter applied.
        EXPECT_EQ(QString::fromLatin1(d.out),
                  rows.first().toObject()[QStringLiteral("dial")].toString() + u'\n');
    }
    // The table reaches destinations with offers and without.
    EXPECT_GT(withOffers, 10);
    EXPECT_GT(withoutOffers, 0);
}

// On the demo data a premium-rate dial-in number is the cheapest row of some calls: dial never
// forms digits through one unless --include-0190 asks for it.
TEST(CliDial, NeverThroughAPremiumDialInUnlessAsked)
{
    Home home;
    int premiumFirst = 0;
    // Three calls from the own area 030: one local, one to 089 and one to 0171.
    for (const char* number : {"030 1234567", "089 1234567", "0171 1234567"}) {
        SCOPED_TRACE(number);
        const DialOutcome q = home.run({QStringLiteral("query"), QStringLiteral("--json"),
                                        QStringLiteral("--number"), QLatin1String(number)});
        // The first row of query's table; dial with --include-0190 must follow it exactly.
        const QJsonObject cheapest =
            QJsonDocument::fromJson(q.out).object()[QStringLiteral("rows")].toArray().at(0).toObject();
        const bool premium =
            cheapest[QStringLiteral("Vorwahl")].toString().startsWith(QLatin1String("0190")) ||
            cheapest[QStringLiteral("Vorwahl")].toString().startsWith(QLatin1String("0900"));
        // The bool adds 1 when the first row is a dial-in, so the count shows the premium branch
        // was reached.
        premiumFirst += premium;
        const DialOutcome d = home.run({QStringLiteral("dial"), QLatin1String(number)});
        ASSERT_EQ(d.exitCode, 0) << d.err.toStdString();
        EXPECT_FALSE(d.out.startsWith("0190") || d.out.startsWith("0900")) << d.out.toStdString();
        const DialOutcome asked =
            home.run({QStringLiteral("dial"), QLatin1String(number), QStringLiteral("--include-0190")});
        EXPECT_EQ(QString::fromLatin1(asked.out), cheapest[QStringLiteral("dial")].toString() + u'\n');
        // The default and the --include-0190 outputs are equal exactly when the first row is not a
        // dial-in.
        EXPECT_EQ(asked.out == d.out, !premium);
        // The table's line of digits is dial's.
        const DialOutcome table =
            home.run({QStringLiteral("query"), QStringLiteral("--number"), QLatin1String(number)});
        // The plain-text table is searched as UTF-8 bytes for the marker that introduces its dial
        // line.
        const qsizetype at = table.out.indexOf("Wählen: ");
        ASSERT_GE(at, 0) << table.out.toStdString();
        // digitsOf takes every digit from the marker to the end of the output. This holds only
        // while that line is the last text with digits in it.
        EXPECT_EQ(digitsOf(QString::fromUtf8(table.out.mid(at))) + u'\n', QString::fromLatin1(d.out));
    }
    EXPECT_GT(premiumFirst, 0) << "no call on the demo data has a premium-rate row first";
}

TEST(CliDial, TheStoredAreaCodeServesUntilOneIsGiven)
{
    Home home;
    // Runs query --json with extra arguments and returns its "query" object. EXPECT is used rather
    // than ASSERT so the lambda can still return a value.
    const auto target = [&](const QStringList& args) {
        const DialOutcome q = home.run(QStringList{QStringLiteral("query"), QStringLiteral("--json")} + args);
        EXPECT_EQ(q.exitCode, 0) << q.err.toStdString();
        return QJsonDocument::fromJson(q.out).object()[QStringLiteral("query")].toObject();
    };
    // Berlin's number is local with the stored 030, long-distance with a given 089.
    EXPECT_EQ(target({QStringLiteral("--number=030 1234567")})[QStringLiteral("target")].toInt(), 0);
    const QJsonObject munich =
        target({QStringLiteral("--number=030 1234567"), QStringLiteral("--area-code=089")});
    EXPECT_EQ(munich[QStringLiteral("target")].toInt(), 1);
    EXPECT_EQ(munich[QStringLiteral("areaCode")].toString(), QStringLiteral("089"));
    // A malformed stored code is none: a local number has nothing to be completed with.
    home.setAreaCode("30");
    // A bare subscriber number needs an own area code to be completed, so dial exits 1.
    const DialOutcome local = home.run({QStringLiteral("dial"), QStringLiteral("1234567")});
    EXPECT_EQ(local.exitCode, 1);
    EXPECT_TRUE(local.err.contains(QStringLiteral("eigene Ortsvorwahl"))) << local.err.toStdString();
    // With no number given, query still succeeds and reports an empty areaCode.
    EXPECT_EQ(target({})[QStringLiteral("areaCode")].toString(), QString());
}

TEST(CliDial, WrongCallsAreUsageErrors)
{
    Home home;
    // Each call pairs its arguments with a word its error must contain. Every call must exit 2 and
    // print nothing on stdout.
    const std::vector<std::pair<QStringList, const char*>> calls = {
        {{QStringLiteral("query"), QStringLiteral("--number=0301234567"), QStringLiteral("--target=1")},
         "--target"},
        {{QStringLiteral("dial")}, "<RUFNUMMER>"},
        {{QStringLiteral("dial"), QStringLiteral("0301234567"), QStringLiteral("0891234567")}, "unerwartet"},
        {{QStringLiteral("dial"), QStringLiteral("0301234567"), QStringLiteral("--target=1")}, "--target"},
        {{QStringLiteral("dial"), QStringLiteral("0301234567"), QStringLiteral("--duration=9")},
         "--duration"},
        {{QStringLiteral("dial"), QStringLiteral("0301234567"), QStringLiteral("--include-0190"),
          QStringLiteral("--exclude-0190")},
         "einander aus"},
        {{QStringLiteral("query"), QStringLiteral("--number=0301234567"), QStringLiteral("--include-0190")},
         "--include-0190"},
    };
    for (const auto& [args, word] : calls) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const DialOutcome r = home.run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(QLatin1String(word))) << r.err.toStdString();
    }
}

TEST(CliDial, NothingToDialWithoutAPricedOffer)
{
    Home home;
    {
        // The inner block ends db's lifetime before the CLI runs against the same file.
        SqliteDb db(home.dataDir() + QStringLiteral("/Tarifedt.DAT"), SQLITE_OPEN_READWRITE);
        // Removing every row of Tarifedt leaves the number without any priced offer.
        db.exec(QStringLiteral("DELETE FROM Tarifedt"));
    }
    const DialOutcome r = home.run({QStringLiteral("dial"), QStringLiteral("0171 1234567")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    // The message carries the number normalised to its digits, 01711234567.
    EXPECT_EQ(r.err, QStringLiteral("kalvento-cli: Für 01711234567 gibt es zu dieser Zeit keinen Tarif.\n"));
}
