// SPDX-License-Identifier: GPL-3.0-or-later
// The query command: its options, the answer from a prepared data set, and the table or JSON it
// prints. Built into kalvento-cli, which answers from the prepared copy of the data set, and
// into the helper kalvento-cli-data, which also reads the tables.
#include "BuildConfig.h"
#include "cli/CliCommand.h"
#include "cli/QueryAnswer.h"
#include "core/ProgramDir.h"
#include "engine/PreparedTarifsCache.h"
#include "engine/TarifQuery.h"
#include "tariffdb/DataSwap.h"
#include "tariffdb/DbIni.h"

#include <QDir>
#include <QTextStream>
#include <cstdio>

namespace {

QString pad(const QString& s, int width, bool right = false)
{
    return right ? s.rightJustified(width) : s.leftJustified(width);
}

void printTable(const TarifResult& r, const TarifQuery& q)
{
    QTextStream out(stdout);
    const bool wholeCall = q.StartSecond >= 0;
    const QString duration =
        q.Seconds > 0 ? QStringLiteral("%1 Sekunden").arg(q.Seconds)
                      : DurationTexts()[(q.DurationIndex >= 0 && q.DurationIndex <= 5) ? q.DurationIndex : 0];
    const QString start = wholeCall ? QStringLiteral("ab %1").arg(StartText(q.StartSecond))
                                    : QStringLiteral("%1 Uhr").arg(q.Hour);
    out << QStringLiteral("%1, %2, %3, %4%5\n")
               .arg(q.Target >= 0 && q.Target <= 2 ? TargetTexts()[q.Target] : QStringLiteral("alle Ziele"),
                    duration, start,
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
}

int runQuery(const QCommandLineParser& a, PreparedFromTables fromTables)
{
    const auto given = [&a](const char* name) {
        const QString option = QString::fromLatin1(name);
        return a.isSet(option) ? std::optional<QString>(a.value(option)) : std::nullopt;
    };
    QueryInput input;
    input.target = given("target");
    input.duration = given("duration");
    input.hour = given("hour");
    input.day = given("day");
    input.today = given("today");
    input.areaCode = given("area-code");
    input.exclude0190 = a.isSet(QStringLiteral("exclude-0190"));
    input.at = given("at");
    input.seconds = given("seconds");
    input.wholeCall = a.isSet(QStringLiteral("whole-call"));
    CheckedQuery q;
    QString error;
    if (!CheckQueryInput(input, q, error))
        return UsageError(error);

    QString dataDir = a.value(QStringLiteral("data"));
    QString programDir;
    if (dataDir.isEmpty()) {
        programDir = ProgramDir();
        dataDir = DataDir();
    } else {
        dataDir = QDir(dataDir).absolutePath();
        programDir = QDir(dataDir + QStringLiteral("/../..")).absolutePath() + u'/';
    }
    // An interrupted installation is finished or undone before anything looks at the files.
    RecoverDataSwap(QDir(programDir).filePath(QStringLiteral("data/temp")), dataDir);
    const PreparedTarifsCache cache(dataDir);
    std::unique_ptr<PreparedTarifs> prepared = cache.load();
    if (!prepared) {
        if (!fromTables)
            return kHandOver;
        prepared = fromTables(programDir, dataDir, cache);
        if (!prepared)
            return 1;
    }
    // Read after the tables are open: a repair deletes db.ini, and its holidays with it.
    ReadDbIniFrom(dataDir + QStringLiteral("/db.ini"));
    const TarifResult r = AnswerQuery(*prepared, q);

    if (a.isSet(QStringLiteral("json"))) {
        const std::string json = QueryAnswerJson(r, q);
        std::fwrite(json.data(), 1, json.size(), stdout);
    } else {
        printTable(r, q.query);
    }
    return 0;
}

} // namespace

CliCommand QueryCommand(PreparedFromTables fromTables)
{
    CliCommand c = NamedCliCommand("query");
    c.description = QStringLiteral(
        "Sucht die günstigsten Vorwahlen für ein Gespräch und gibt sie als Tabelle aus, mit --json als "
        "JSON-Objekt (" KALVENTO_INSTALL_DOCDIR
        "/query-json.md). -1 heißt bei Ziel, Dauer, Stunde und Tagen \"keine Auswahl\" "
        "wie ein leeres Auswahlfeld des Fensters.");
    c.options = {
        DataOption(),
        QCommandLineOption(QStringLiteral("target"),
                           QStringLiteral("Ziel: 0 Ortsnetz (Vorgabe), 1 Ferngespräch, 2 Mobilfunk."),
                           QStringLiteral("<ZIEL>")),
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
                           QStringLiteral("Eigene Ortsvorwahl für regionale Tarife (nur Ziffern)."),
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
        QCommandLineOption(QStringLiteral("json"), QStringLiteral("Gibt die Antwort als JSON aus.")),
    };
    c.run = [fromTables](const QCommandLineParser& a) { return runQuery(a, fromTables); };
    return c;
}
