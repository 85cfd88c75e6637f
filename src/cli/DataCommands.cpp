#include "cli/CliCommand.h"
#include "cli/QueryAnswer.h"
#include "core/Formats.h"
#include "core/ProgramDir.h"
#include "engine/TarifEngine.h"
#include "tariffdb/DbIni.h"
#include "tariffdb/TariffDatabase.h"

#include <QDir>
#include <QJsonDocument>
#include <QTextStream>
#include <cstdio>

namespace {

QString pad(const QString& s, int width, bool right = false)
{
    return right ? s.rightJustified(width) : s.leftJustified(width);
}

void printTable(const TarifResult& r, const TarifQuery& q)
{
    static const char* const targets[] = {"Ortsnetz", "Ferngespräch", "Mobilfunk"};
    static const char* const durations[] = {"ca. 1 Minute",   "ca. 3 Minuten", "ca. 10 Minuten",
                                            "ca. 15 Minuten", "ca. 30 Minuten", "ca. 1 Stunde"};
    static const char* const days[] = {"Mo. - Fr.", "Wochenende", "Feiertag"};
    QTextStream out(stdout);
    out << QStringLiteral("%1, %2, %3 Uhr, %4\n")
               .arg(q.Target >= 0 && q.Target <= 2 ? QString::fromUtf8(targets[q.Target]) : QStringLiteral("alle Ziele"),
                    QString::fromUtf8(durations[(q.DurationIndex >= 0 && q.DurationIndex <= 5) ? q.DurationIndex : 0]))
               .arg(q.Hour)
               .arg(q.DayRange >= 0 && q.DayRange <= 2 ? QString::fromUtf8(days[q.DayRange]) : QStringLiteral("alle Tage"));
    const auto line = [&](const TarifRow& row) {
        out << pad(row.Vorwahl, 10) << pad(row.Anbieter, 26) << pad(row.VonBis, 20) << pad(row.Cent, 7, true) << "  "
            << pad(row.Takt, 8) << pad(row.Euro, 7, true) << ' ' << row.Marks << '\n';
    };
    TarifRow header;
    header.Vorwahl = QStringLiteral("Vorwahl");
    header.Anbieter = QStringLiteral("Anbieter");
    header.VonBis = QStringLiteral("von-bis");
    header.Cent = QStringLiteral("Cent");
    header.Takt = QStringLiteral("Takt");
    header.Euro = QStringLiteral("€");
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

int runQuery(const QStringList& args)
{
    CliArgs a(args,
              {QStringLiteral("--data"), QStringLiteral("--target"), QStringLiteral("--duration"), QStringLiteral("--hour"),
               QStringLiteral("--day"), QStringLiteral("--area-code"), QStringLiteral("--today")},
              {QStringLiteral("--exclude-0190"), QStringLiteral("--json")});
    if (!a.ok() || !a.noPositional())
        return UsageError(a.error());
    QueryInput input;
    input.target = a.value(QStringLiteral("--target"));
    input.duration = a.value(QStringLiteral("--duration"));
    input.hour = a.value(QStringLiteral("--hour"));
    input.day = a.value(QStringLiteral("--day"));
    input.today = a.value(QStringLiteral("--today"));
    input.areaCode = a.value(QStringLiteral("--area-code"));
    input.exclude0190 = a.has(QStringLiteral("--exclude-0190"));
    CheckedQuery q;
    QString error;
    if (!CheckQueryInput(input, q, error))
        return UsageError(error);

    QString dataDir = a.value(QStringLiteral("--data"));
    QString programDir;
    if (dataDir.isEmpty()) {
        programDir = ProgramDir();
        dataDir = DataDir();
    } else {
        dataDir = QDir(dataDir).absolutePath();
        programDir = QDir(dataDir + QStringLiteral("/../..")).absolutePath() + u'/';
    }
    TariffDatabase db(programDir, dataDir);
    db.OpenTariffDatabase();
    if (db.quitRequested())
        return 1;
    // Read after the tables are open: a repair deletes db.ini, and its holidays with it.
    ReadDbIniFrom(dataDir + QStringLiteral("/db.ini"));
    TarifEngine engine(db);
    const TarifResult r = AnswerQuery(engine, q);

    if (a.has(QStringLiteral("--json"))) {
        const QByteArray json = QJsonDocument(QueryAnswerJson(r, q)).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, json.size(), stdout);
    } else {
        printTable(r, q.query);
    }
    return 0;
}

} // namespace

void AddDataCommands(CliCommands& commands)
{
    commands.push_back(
        {QStringLiteral("query"),
         QStringLiteral("[--data DATA_DIR] [--target T] [--duration D] [--hour H] [--day R] [--exclude-0190] "
                        "[--area-code CODE] [--today JJJJ-MM-TT] [--json]"),
         QStringLiteral("Sucht die günstigsten Vorwahlen: Ziel T (0 Ortsnetz, 1 Ferngespräch, 2 Mobilfunk), "
                        "Dauer D (0 ca. 1 Minute .. 5 ca. 1 Stunde, Vorgabe 3), Stunde H (0-23, Vorgabe jetzt), "
                        "Tage R (0 Mo. - Fr., 1 Wochenende, 2 Feiertag, Vorgabe heute). Andere Werte heißen "
                        "\"keine Auswahl\". --json gibt die Zeilen als JSON aus."),
         runQuery});
}
