#include "cli/CliCommand.h"
#include "core/Formats.h"
#include "core/ProgramDir.h"
#include "engine/TarifEngine.h"
#include "tariffdb/DbIni.h"
#include "tariffdb/TariffDatabase.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <cstdio>

namespace {

const char* const kRowKeys[TarifRow::kColumns] = {"Vorwahl", "Anbieter", "VonBis", "Einwahl", "Cent",
                                                  "Takt",    "Euro",     "Marks",  "SortKey", "TarifID"};

QJsonObject rowJson(const TarifRow& row)
{
    QJsonObject o;
    for (int k = 0; k < TarifRow::kColumns; ++k)
        o.insert(QLatin1String(kRowKeys[k]), row.column(k));
    o.insert(QStringLiteral("Remark"), row.Remark ? QJsonValue(*row.Remark) : QJsonValue(QJsonValue::Null));
    return o;
}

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
    const QDate today = a.today();
    if (!a.ok())
        return UsageError(a.error());
    QString dataDir = a.value(QStringLiteral("--data"));
    QString programDir;
    if (dataDir.isEmpty()) {
        programDir = ProgramDir();
        dataDir = DataDir();
    } else {
        dataDir = QDir(dataDir).absolutePath();
        programDir = QDir(dataDir + QStringLiteral("/../..")).absolutePath() + u'/';
    }
    TarifQuery q;
    q.Target = a.intValue(QStringLiteral("--target"), 0);
    q.DurationIndex = a.intValue(QStringLiteral("--duration"), 3);
    q.Hour = a.intValue(QStringLiteral("--hour"), QTime::currentTime().hour());
    const bool dayGiven = !a.value(QStringLiteral("--day")).isEmpty();
    q.DayRange = a.intValue(QStringLiteral("--day"), 0);
    q.Exclude0190 = a.has(QStringLiteral("--exclude-0190"));
    q.CallerAreaCode = a.value(QStringLiteral("--area-code"));
    if (!a.ok())
        return UsageError(a.error());
    if (!a.noPositional())
        return UsageError(a.error());

    TariffDatabase db(programDir, dataDir);
    db.OpenTariffDatabase();
    if (db.quitRequested())
        return 1;
    // Read after the tables are open: a repair deletes db.ini, and its holidays with it.
    ReadDbIniFrom(dataDir + QStringLiteral("/db.ini"));
    if (!dayGiven)
        q.DayRange = DayRangeOf(today);
    TarifEngine engine(db);
    const TarifResult r = engine.ListTarifs(q, today);

    if (a.has(QStringLiteral("--json"))) {
        QJsonArray rows;
        for (const auto& row : r.Rows)
            rows.append(rowJson(row));
        QJsonObject o;
        o.insert(QStringLiteral("rows"), rows);
        o.insert(QStringLiteral("comparison"), r.Comparison ? QJsonValue(rowJson(*r.Comparison)) : QJsonValue(QJsonValue::Null));
        const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, json.size(), stdout);
    } else {
        printTable(r, q);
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
