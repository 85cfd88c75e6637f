// SPDX-License-Identifier: GPL-3.0-or-later
// The query command: its options, the answer from a prepared data set, and the table or JSON it
// prints. Built into kalvento-cli, which answers from the prepared copy of the data set, and
// into the helper kalvento-cli-data, which also reads the tables.
#include "cli/CliCommand.h"
#include "core/ProgramDir.h"
#include "engine/PreparedTarifsCache.h"
#include "engine/QueryAnswer.h"
#include "engine/TarifFilter.h"
#include "engine/TarifQuery.h"
#include "settings/OwnAreaCode.h"
#include "tariffdb/DataSwap.h"
#include "tariffdb/DbIni.h"

#include <QDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString pad(const QString& s, int width, bool right = false)
{
    return right ? s.rightJustified(width) : s.leftJustified(width);
}

void printTable(const TarifResult& r, const CheckedQuery& checked)
{
    const TarifQuery& q = checked.query;
    QTextStream out(stdout);
    const bool wholeCall = q.StartSecond >= 0;
    const QString duration =
        q.Seconds > 0 ? QStringLiteral("%1 Sekunden").arg(q.Seconds)
                      : DurationTexts()[(q.DurationIndex >= 0 && q.DurationIndex <= 5) ? q.DurationIndex : 0];
    const QString start = wholeCall ? QStringLiteral("ab %1").arg(StartText(q.StartSecond))
                                    : QStringLiteral("%1 Uhr").arg(q.Hour);
    QString target = q.Target >= 0 && q.Target <= 2 ? TargetTexts()[q.Target] : QStringLiteral("alle Ziele");
    if (checked.destination) {
        target = QStringLiteral("Ausland: %1").arg(checked.destination->Name);
        // Empty for a number whose digits begin no destination of the data set.
        if (!checked.destination->Ziel.isEmpty())
            target += QStringLiteral(" (%1)").arg(checked.destination->Ziel);
    }
    out << QStringLiteral("%1, %2, %3, %4%5\n")
               .arg(target, duration, start,
                    q.DayRange >= 0 && q.DayRange <= 2 ? DayRangeTexts()[q.DayRange]
                                                       : QStringLiteral("alle Tage"),
                    q.RankByWholeCall ? QStringLiteral(", nach dem Preis des ganzen Gesprächs") : QString());
    // With a start, one more column: the whole call in cent ("-" where the tariff has a gap).
    const auto line = [&](const TarifRow& row) {
        out << pad(row.Vorwahl, 10) << pad(row.Anbieter, 26) << pad(row.VonBis, 20) << pad(row.Cent, 7, true)
            << "  " << pad(row.Takt, 8) << pad(row.Euro, 7, true);
        if (wholeCall)
            out << pad(row.WholeCallCent.value_or(QStringLiteral("-")), 12, true);
        out << ' ' << row.Marks << '\n';
    };
    TarifRow header;
    header.Vorwahl = QStringLiteral("Vorwahl");
    header.Anbieter = QStringLiteral("Anbieter");
    header.VonBis = QStringLiteral("von-bis");
    header.Cent = QStringLiteral("Cent");
    header.Takt = QStringLiteral("Takt");
    header.Euro = QStringLiteral("€");
    header.WholeCallCent = QStringLiteral("Gesamt-ct");
    line(header);
    if (r.Rows.empty())
        out << QStringLiteral("(keine Tarife)\n");
    for (const auto& row : r.Rows)
        line(row);
    if (r.Comparison) {
        out << '\n';
        line(*r.Comparison);
    }
    // The digits go through the cheapest carrier, never through a premium-rate dial-in (as dial).
    const auto carrier = std::find_if(r.Rows.begin(), r.Rows.end(),
                                      [](const TarifRow& row) { return !IsPremiumDialIn(row.Vorwahl); });
    if (checked.number && carrier != r.Rows.end())
        out << QStringLiteral("\nWählen: ") << CallDialText(carrier->Vorwahl, *checked.number) << '\n';
}

// The values of the options every question about a call has (callOptions), as text.
QueryInput callInput(const QCommandLineParser& a)
{
    const auto given = [&a](const char* name) {
        const QString option = QString::fromLatin1(name);
        return a.isSet(option) ? std::optional<QString>(a.value(option)) : std::nullopt;
    };
    QueryInput input;
    input.duration = given("duration");
    input.hour = given("hour");
    input.day = given("day");
    input.today = given("today");
    input.areaCode = given("area-code");
    input.exclude0190 = a.isSet(QStringLiteral("exclude-0190"));
    input.at = given("at");
    input.seconds = given("seconds");
    input.wholeCall = a.isSet(QStringLiteral("whole-call"));
    return input;
}

// The data directory of the --data option (or the program's) and the program directory above it.
struct DataPlace
{
    QString programDir;
    QString dataDir;
};

DataPlace dataPlace(const QCommandLineParser& a)
{
    const QString given = a.value(QStringLiteral("data"));
    if (given.isEmpty())
        return {ProgramDir(), DataDir()};
    const QString dataDir = QDir(given).absolutePath();
    return {QDir(dataDir + QStringLiteral("/../..")).absolutePath() + u'/', dataDir};
}

// The prepared data set of the place, read from the tables through fromTables, or nullptr with
// handOver set: kHandOver when that is the helper's work, 1 when the tables cannot be read. An
// interrupted installation is finished or undone before anything looks at the files.
std::unique_ptr<PreparedTarifs> preparedFor(const DataPlace& place, PreparedFromTables fromTables,
                                            int& handOver)
{
    RecoverDataSwap(QDir(place.programDir).filePath(QStringLiteral("data/temp")), place.dataDir);
    const PreparedTarifsCache cache(place.dataDir);
    std::unique_ptr<PreparedTarifs> prepared = cache.load();
    if (!prepared) {
        if (!fromTables) {
            handOver = kHandOver;
            return nullptr;
        }
        prepared = fromTables(place.programDir, place.dataDir, cache);
        handOver = prepared ? 0 : 1;
    }
    return prepared;
}

using Answer = std::function<int(const TarifResult& r, const CheckedQuery& q)>;

// Checks the question, finds the data set and its prepared copy (handing over to the data helper
// where the tables must be read), answers the question and lets the command print the answer.
// The own area code of the settings stands in for --area-code; a number that cannot be dialled
// ends in its reason and exit code 1.
int answerCall(const QCommandLineParser& a, PreparedFromTables fromTables, QueryInput input,
               const Answer& answer)
{
    const DataPlace place = dataPlace(a);
    if (!input.areaCode)
        input.storedAreaCode = StoredOwnAreaCode(place.programDir);
    // With a number, the prepared copy is read first, while the numbering plans are read on the
    // thread main() started; where the copy must be made from the tables, the data helper answers
    // the whole question, the number included.
    int handOver = 0;
    std::unique_ptr<PreparedTarifs> prepared;
    if (input.number) {
        prepared = preparedFor(place, fromTables, handOver);
        if (!prepared)
            return handOver;
    }
    CheckedQuery q;
    QString error;
    if (!CheckQueryInput(input, q, error))
        return UsageError(error);
    if (!q.numberRefusal.isEmpty()) {
        ErrorLine(q.numberRefusal);
        return 1;
    }
    if (!prepared)
        prepared = preparedFor(place, fromTables, handOver);
    if (!prepared)
        return handOver;
    // Read after the tables are open: a repair deletes db.ini, and its holidays with it.
    ReadDbIniFrom(place.dataDir + QStringLiteral("/db.ini"));
    const TarifResult r = AnswerQuery(*prepared, q);
    if (q.query.Target == kTargetAbroad && !q.destination) {
        ErrorLine(UnknownDestination(q));
        return 1;
    }
    return answer(r, q);
}

int runDestinations(const QCommandLineParser& a, PreparedFromTables fromTables)
{
    const DataPlace place = dataPlace(a);
    int handOver = 0;
    const std::unique_ptr<PreparedTarifs> prepared = preparedFor(place, fromTables, handOver);
    if (!prepared)
        return handOver;
    TarifQuery q;
    // Regional tariffs count where they serve the own area, as in the window and serve.
    q.CallerAreaCode = StoredOwnAreaCode(place.programDir);
    QDate today = QDate::currentDate();
    if (a.isSet(QStringLiteral("today"))) {
        today = QDate::fromString(a.value(QStringLiteral("today")), Qt::ISODate);
        if (!today.isValid() || a.value(QStringLiteral("today")).size() != 10)
            return UsageError(QStringLiteral("--today erwartet ein Datum JJJJ-MM-TT, nicht \"%1\"")
                                  .arg(a.value(QStringLiteral("today"))));
    }
    const std::vector<Destination> list = prepared->destinations(q, today);
    QTextStream out(stdout);
    if (a.isSet(QStringLiteral("json"))) {
        out << DestinationsJson(list);
        return 0;
    }
    out << pad(QStringLiteral("Ziel"), 16) << pad(QStringLiteral("Name"), 42) << QStringLiteral("Angebote\n");
    if (list.empty())
        out << QStringLiteral("(keine Ziele im Ausland)\n");
    for (const Destination& d : list)
        out << pad(d.Ziel, 16) << pad(d.Name, 42) << d.Offers << '\n';
    return 0;
}

int runQuery(const QCommandLineParser& a, PreparedFromTables fromTables)
{
    QueryInput input = callInput(a);
    if (a.isSet(QStringLiteral("target")))
        input.target = a.value(QStringLiteral("target"));
    if (a.isSet(QStringLiteral("number")))
        input.number = a.value(QStringLiteral("number"));
    if (a.isSet(QStringLiteral("destination")))
        input.destination = a.value(QStringLiteral("destination"));
    const bool json = a.isSet(QStringLiteral("json"));
    return answerCall(a, fromTables, input, [json](const TarifResult& r, const CheckedQuery& q) {
        if (json) {
            const std::string text = QueryAnswerJson(r, q);
            std::fwrite(text.data(), 1, text.size(), stdout);
        } else {
            printTable(r, q);
        }
        return 0;
    });
}

int runDial(const QCommandLineParser& a, PreparedFromTables fromTables)
{
    QueryInput input = callInput(a);
    input.number = a.positionalArguments().value(0);
    input.dial = true;
    input.include0190 = a.isSet(QStringLiteral("include-0190"));
    return answerCall(a, fromTables, input, [](const TarifResult& r, const CheckedQuery& q) {
        const QString digits = CheapestDial(r, q);
        if (digits.isEmpty()) {
            ErrorLine(NothingToDial(q));
            return 1;
        }
        std::fputs(qPrintable(digits + u'\n'), stdout);
        return 0;
    });
}

// The options of a question about a call, shared by query and dial.
QList<QCommandLineOption> callOptions()
{
    return {
        DataOption(),
        QCommandLineOption(QStringLiteral("duration"),
                           QStringLiteral("Dauer: 0 ca. 1 Minute, 1 ca. 3, 2 ca. 10, 3 ca. 15 (Vorgabe), "
                                          "4 ca. 30 Minuten, 5 ca. 1 Stunde."),
                           QStringLiteral("<DAUER>")),
        QCommandLineOption(QStringLiteral("hour"), QStringLiteral("Stunde 0 bis 23 (Vorgabe: die jetzige)."),
                           QStringLiteral("<STUNDE>")),
        QCommandLineOption(
            QStringLiteral("day"),
            QStringLiteral("Tage: 0 Mo. - Fr., 1 Wochenende, 2 Feiertag (Vorgabe: nach dem heutigen "
                           "Datum)."),
            QStringLiteral("<TAGE>")),
        QCommandLineOption(QStringLiteral("exclude-0190"), QStringLiteral("Ohne 0190- und 0900-Tarife.")),
        QCommandLineOption(QStringLiteral("area-code"),
                           QStringLiteral("Eigene Ortsvorwahl für regionale Tarife und Rufnummern ohne "
                                          "Vorwahl (nur Ziffern; Vorgabe: die in den Einstellungen "
                                          "gespeicherte \"Eigene Ortsvorwahl\")."),
                           QStringLiteral("<VORWAHL>")),
        TodayOption(),
        QCommandLineOption(
            QStringLiteral("at"),
            QStringLiteral("Beginn des Gesprächs HH:MM[:SS]; setzt die Stunde und gibt jeder Zeile "
                           "den Preis des ganzen Gesprächs (WholeCallCent)."),
            QStringLiteral("<UHRZEIT>")),
        QCommandLineOption(QStringLiteral("seconds"),
                           QStringLiteral("Genaue Dauer in Sekunden, 1 bis 86400, statt --duration."),
                           QStringLiteral("<SEKUNDEN>")),
        QCommandLineOption(
            QStringLiteral("whole-call"),
            QStringLiteral("Ordnet nach dem Preis des ganzen Gesprächs (braucht --at; die Tage "
                           "folgen dem Kalender, daher ohne --day).")),
    };
}

} // namespace

CliCommand QueryCommand(PreparedFromTables fromTables)
{
    CliCommand c = NamedCliCommand("query");
    c.description =
        QStringLiteral(
            "Sucht die günstigsten Vorwahlen für ein Gespräch und gibt sie als Tabelle aus, mit --json als "
            "JSON-Objekt (%1/query-json.md). -1 heißt bei Ziel, Dauer, Stunde und Tagen \"keine Auswahl\" "
            "wie ein leeres Auswahlfeld des Fensters. Mit --number folgt das Ziel aus der Rufnummer, und das "
            "JSON nennt zu jeder Zeile die zu wählenden Ziffern.")
            .arg(InstalledDocDir());
    c.options = callOptions();
    c.options.insert(1, QCommandLineOption(QStringLiteral("target"),
                                           QStringLiteral("Ziel: 0 Ortsnetz (Vorgabe), 1 Ferngespräch, 2 "
                                                          "Mobilfunk."),
                                           QStringLiteral("<ZIEL>")));
    c.options.append(QCommandLineOption(
        QStringLiteral("number"), QStringLiteral("Rufnummer, aus der das Ziel folgt (nicht mit --target)."),
        QStringLiteral("<RUFNUMMER>")));
    c.options.append(QCommandLineOption(
        QStringLiteral("destination"),
        QStringLiteral("Ziel im Ausland, die Ziffern nach 00 wie 90 (Türkei) oder 905 (nicht mit --target "
                       "und --number); kalvento-cli destinations listet sie."),
        QStringLiteral("<ZIEL>")));
    c.options.append(
        QCommandLineOption(QStringLiteral("json"), QStringLiteral("Gibt die Antwort als JSON aus.")));
    c.run = [fromTables](const QCommandLineParser& a) { return runQuery(a, fromTables); };
    return c;
}

CliCommand DestinationsCommand(PreparedFromTables fromTables)
{
    CliCommand c = NamedCliCommand("destinations");
    c.description = QStringLiteral(
        "Listet die Ziele im Ausland, die die Tarif-Daten kennen: die Ziffern nach 00, den Namen und "
        "die Zahl der Vorwahlen, die heute dorthin verbinden; mit --json als JSON-Feld von Objekten "
        "{\"ziel\", \"name\", \"offers\"}.");
    c.options = {DataOption(), TodayOption(),
                 QCommandLineOption(QStringLiteral("json"), QStringLiteral("Gibt die Liste als JSON aus."))};
    c.run = [fromTables](const QCommandLineParser& a) { return runDestinations(a, fromTables); };
    return c;
}

CliCommand DialCommand(PreparedFromTables fromTables)
{
    CliCommand c = NamedCliCommand("dial");
    c.description = QStringLiteral(
        "Gibt nur die Ziffern aus, die für die Rufnummer zu wählen sind: die Vorwahl des günstigsten "
        "Anbieters und die vollständige Rufnummer mit Ortsvorwahl, nie über eine 0190- oder 0900-"
        "Einwahlnummer (außer mit --include-0190). Exit-Code 1 mit einer Zeile auf der "
        "Standardfehlerausgabe, wenn es nichts zu wählen gibt (eine Not-, Service- oder Auslandsnummer, "
        "kein Tarif).");
    c.positionals = {
        {QStringLiteral("<RUFNUMMER>"),
         QStringLiteral("Die Rufnummer, wie man sie schreibt: 030 1234567, +49 171 1234567, 1234567.")}};
    c.options = callOptions();
    c.options.append(QCommandLineOption(
        QStringLiteral("include-0190"),
        QStringLiteral("Wählt auch über 0190- und 0900-Einwahlnummern, wenn sie am günstigsten sind (sonst "
                       "nie: sie sind Mehrwertdienste, keine Anbietervorwahlen).")));
    c.run = [fromTables](const QCommandLineParser& a) { return runDial(a, fromTables); };
    return c;
}
