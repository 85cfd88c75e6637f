// SPDX-License-Identifier: GPL-3.0-or-later
// One tariff search (listing + ranking) on the demo data, on the real 2005 data set and on a
// generated set 1000 times the demo size: from the prepared data set (as the program searches
// from its second search on), by SQL each time, and next to them a bare scan of the same joined
// rows through SQLite; besides, the preparation itself, and the pricing of rows alone in both
// representations of the extended type.
//
// The 2005 set is not part of the project: its CSV directory is named by --data-2005=DIR or the
// environment variable KALVENTO_BENCH_2005. Without it the 2005 cases are reported as errors.
#include "MultipliedSet.h"
#include "engine/RankTarifs.h"
#include "engine/TarifEngine.h"
#include "tariffdb/CsvImport.h"
#include "tariffdb/DbIni.h"
#include "tariffdb/Schema.h"
#include "tariffdb/TariffDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cfloat>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// The CSV directory of the 2005 data set, or empty.
QString g_dir2005;

struct DataSet
{
    std::unique_ptr<QTemporaryDir> home;
    QDate today;
    std::unique_ptr<TariffDatabase> db;
    std::unique_ptr<TarifEngine> engine;
};

QString programDirOf(const QTemporaryDir& d)
{
    return d.path() + u'/';
}

DataSet& dataSet(const std::string& name)
{
    static std::map<std::string, DataSet> sets;
    auto it = sets.find(name);
    if (it != sets.end())
        return it->second;
    DataSet s;
    s.home = std::make_unique<QTemporaryDir>();
    const QString dataDir = s.home->path() + QStringLiteral("/data/de");
    s.today = QDate::currentDate();
    if (name == "demo") {
        ImportCsv(QStringLiteral(KALVENTO_SOURCE_DIR "/data/de"), dataDir);
    } else if (name == "2005") {
        ImportCsv(g_dir2005, dataDir);
        s.today = QDate(2005, 3, 7);
    } else {
        QTemporaryDir demo;
        ImportCsv(QStringLiteral(KALVENTO_SOURCE_DIR "/data/de"), demo.path());
        WriteMultipliedSet(demo.path(), dataDir, 1000);
    }
    s.db = std::make_unique<TariffDatabase>(programDirOf(*s.home), dataDir);
    s.db->OpenTariffDatabase();
    s.engine = std::make_unique<TarifEngine>(*s.db);
    return sets.emplace(name, std::move(s)).first->second;
}

TarifQuery typicalQuery()
{
    TarifQuery q;
    q.Target = 1;
    q.DurationIndex = 3;
    q.Hour = 10;
    q.DayRange = 0;
    return q;
}

// Answers the 2005 cases with an error marker when the data set was not named.
bool missing(benchmark::State& state, const std::string& name)
{
    if (name != "2005" || !g_dir2005.isEmpty())
        return false;
    state.SkipWithError("2005 data set not given: --data-2005=DIR or KALVENTO_BENCH_2005=DIR");
    return true;
}

// The search as the program runs it from the second search of a data set on.
void BM_Search(benchmark::State& state, const std::string& name)
{
    if (missing(state, name))
        return;
    DataSet& s = dataSet(name);
    const TarifQuery q = typicalQuery();
    s.engine->Prepare();
    s.engine->ListTarifs(q, s.today); // the first answer learns the query's matches and prices
    std::size_t rows = 0;
    for (auto _ : state) {
        TarifResult r = s.engine->ListTarifs(q, s.today);
        rows = r.Rows.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["preparedKiB"] = static_cast<double>(s.engine->PreparedBytes()) / 1024.0;
}

// The same answer listed by SQL and ranked from the texts each time.
void BM_SearchBySql(benchmark::State& state, const std::string& name)
{
    if (missing(state, name))
        return;
    DataSet& s = dataSet(name);
    const TarifQuery q = typicalQuery();
    std::size_t rows = 0;
    for (auto _ : state) {
        TarifResult r = s.engine->ListTarifsBySql(q, s.today);
        rows = r.Rows.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Reading a data set into memory (after its tables were reopened) and answering one query.
void BM_Prepare(benchmark::State& state, const std::string& name)
{
    if (missing(state, name))
        return;
    DataSet& s = dataSet(name);
    const TarifQuery q = typicalQuery();
    for (auto _ : state) {
        TarifEngine engine(*s.db);
        engine.Prepare();
        benchmark::DoNotOptimize(engine.ListTarifs(q, s.today));
    }
}

// Steps the listing statement and reads every column it selects, nothing more.
void BM_BareScan(benchmark::State& state, const std::string& name)
{
    if (missing(state, name))
        return;
    DataSet& s = dataSet(name);
    auto st = s.db->db().prepare(TarifEngine::ListingSql(BuildTarifFilters(typicalQuery())));
    const QByteArray today = s.today.toString(Qt::ISODate).toUtf8();
    std::size_t rows = 0;
    for (auto _ : state) {
        st.reset();
        sqlite3_bind_text(st.handle(), 1, today.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st.handle(), 2, "", 0, SQLITE_STATIC);
        rows = 0;
        std::size_t bytes = 0;
        while (sqlite3_step(st.handle()) == SQLITE_ROW) {
            const int n = sqlite3_column_count(st.handle());
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(st.handle(), c) == SQLITE_TEXT)
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(st.handle(), c));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(st.handle(), c));
            }
            ++rows;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Pricing alone: RowCost and both price texts for a fixed set of rows, in the hardware extended
// type and in the software one that stands in for it on other processors.
template <typename X> void BM_RowPrices(benchmark::State& state)
{
    std::vector<TarifRow> rows;
    const char* takts[] = {"60/60", "60/1", "1/1", "30/20", "90/90"};
    for (int i = 0; i < 1000; ++i) {
        TarifRow r;
        r.Cent = QString::number(0.5 + 0.0137 * i, 'f', 4);
        r.Takt = QString::fromLatin1(takts[i % 5]);
        r.Einwahl = i % 4 == 0 ? QStringLiteral("9.90") : QString();
        rows.push_back(r);
    }
    for (auto _ : state) {
        for (const TarifRow& r : rows) {
            const auto cost = RowCostIn<X>(r, 184);
            QString euro = FixedTextIn(*cost, 2);
            QString key = FixedTextIn(*cost, 9);
            benchmark::DoNotOptimize(euro);
            benchmark::DoNotOptimize(key);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}

void registerAll()
{
#if LDBL_MANT_DIG == 64
    benchmark::RegisterBenchmark("RowPrices/hardware", BM_RowPrices<long double>)
        ->Unit(benchmark::kMicrosecond);
#endif
    benchmark::RegisterBenchmark("RowPrices/software", BM_RowPrices<SoftExtended>)
        ->Unit(benchmark::kMicrosecond);
    for (const std::string n : {"demo", "2005", "large"}) {
        benchmark::RegisterBenchmark(("Search/" + n).c_str(), BM_Search, n)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("SearchBySql/" + n).c_str(), BM_SearchBySql, n)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BareScan/" + n).c_str(), BM_BareScan, n)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Prepare/" + n).c_str(), BM_Prepare, n)->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // --data-2005=DIR is ours; everything else goes to the benchmark library.
    std::vector<char*> rest;
    const std::string option = "--data-2005=";
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::string(argv[i]).rfind(option, 0) == 0)
            g_dir2005 = QString::fromLocal8Bit(argv[i] + option.size());
        else
            rest.push_back(argv[i]);
    }
    if (g_dir2005.isEmpty())
        g_dir2005 = qEnvironmentVariable("KALVENTO_BENCH_2005");
    if (g_dir2005.isEmpty()) {
        std::fprintf(stderr, "tarif_bench: NO 2005 DATA SET: the 2005 cases are not measured. "
                             "Name its CSV directory with --data-2005=DIR or KALVENTO_BENCH_2005=DIR.\n");
    } else if (!QFileInfo::exists(g_dir2005 + QStringLiteral("/Tarife.csv"))) {
        std::fprintf(stderr, "tarif_bench: %s holds no Tarife.csv: not a CSV data set\n",
                     qPrintable(QDir::toNativeSeparators(g_dir2005)));
        return 2;
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
