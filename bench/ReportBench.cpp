// SPDX-License-Identifier: GPL-3.0-or-later
// The round-the-clock table on the demo data: the fifteen searches of a collection, painting
// the page into a PDF file, and both together as the window and the command line run them.
#include "engine/TarifEngine.h"
#include "report/ReportHost.h"
#include "report/ReportPrinting.h"
#include "report/TfrmReport.h"
#include "tariffdb/CsvImport.h"
#include "tariffdb/TariffDatabase.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Field order matters: home is built first and destroyed last, so the temporary directory outlives
// the database and engine that use files inside it, and db is declared before engine so the engine
// is destroyed before the database it was built on.
struct Demo
{
    QTemporaryDir home;
    std::unique_ptr<TariffDatabase> db;
    std::unique_ptr<TarifEngine> engine;
    TfrmReport report;
    PlainReportHost host;
    TfrmReport::Inputs inputs;

    Demo()
    {
        const QString dataDir = home.path() + QStringLiteral("/data/de");
        // The demo CSV files are imported into the temporary data directory, so the benchmarks
        // never write into the source tree.
        ImportCsv(QStringLiteral(KALVENTO_SOURCE_DIR "/data/de"), dataDir);
        db = std::make_unique<TariffDatabase>(home.path() + u'/', dataDir);
        db->OpenTariffDatabase();
        // The engine is made only after OpenTariffDatabase, on the opened database.
        engine = std::make_unique<TarifEngine>(*db);
        inputs.lastCheck = QDateTime::currentDateTime();
        inputs.dataDir = dataDir;
    }
    QString pdfPath() const { return home.filePath(QStringLiteral("table.pdf")); }
};

Demo& demo()
{
    // Built once, on the first call from whichever benchmark runs first and before its timing
    // loop, then shared by all four benchmarks and removed with its directory at exit.
    static Demo d;
    return d;
}

void BM_Collect(benchmark::State& state)
{
    Demo& d = demo();
    for (auto _ : state)
        d.report.CollectReportData(*d.engine, d.host, d.inputs.today);
}
BENCHMARK(BM_Collect)->Unit(benchmark::kMillisecond);

void BM_PaintPdf(benchmark::State& state)
{
    Demo& d = demo();
    // The page is generated once outside the loop, so only the painting into the PDF is timed.
    const ReportPage page = d.report.Generate(*d.engine, d.host, d.inputs);
    for (auto _ : state)
        WriteReportPdf(d.pdfPath(), page);
}
BENCHMARK(BM_PaintPdf)->Unit(benchmark::kMillisecond);

void BM_CollectAndPdf(benchmark::State& state)
{
    Demo& d = demo();
    // Each iteration generates the page anew and overwrites the same table.pdf.
    for (auto _ : state)
        WriteReportPdf(d.pdfPath(), d.report.Generate(*d.engine, d.host, d.inputs));
}
BENCHMARK(BM_CollectAndPdf)->Unit(benchmark::kMillisecond);

// The page as the preview shows it at 100 % (96 pixels per inch).
void BM_RenderPreview(benchmark::State& state)
{
    Demo& d = demo();
    const ReportPage page = d.report.Generate(*d.engine, d.host, d.inputs);
    // 96 pixels per inch divided by 25.4 millimetres per inch gives about 3.78 pixels per
    // millimetre.
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderReportPage(page, 96.0 / 25.4));
}
BENCHMARK(BM_RenderPreview)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Without a display this selects the offscreen platform unless the caller already chose one;
    // it must be set before QGuiApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
