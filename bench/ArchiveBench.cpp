// SPDX-License-Identifier: GPL-3.0-or-later
// Restoring a 50 MB archive of text-like data against a bare zlib loop over the same blocks.
// The custom main prints the ratio of the two (target: Restore at least 0.8 of the bare loop)
// and exits with 1 when it is missed.
#include "archive/ArchiveFormat.h"
#include "archive/TBackupFile.h"
#include "archive/TBackupWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileCount = 5;
constexpr std::size_t kFileSize = 10 * 1000 * 1000; // 5 x 10 MB = 50 MB unpacked

struct Fixture
{
    fs::path dir;
    fs::path archive;
    std::vector<std::string> blocks; // the compressed blocks as stored in the archive
    std::vector<bool> stored;

    Fixture()
    {
        dir = fs::temp_directory_path() / ("kalvento-archive-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir / "src");
        std::vector<BackupMember> members;
        static const char* kWords[] = {"Anbieter",
                                       "Tarif",
                                       "Ortsnetz",
                                       "Mobilfunk",
                                       "Ferngespr\xE4"
                                       "ch",
                                       "Mo.-Fr.",
                                       "Wochenende",
                                       "Feiertag",
                                       "Takt",
                                       "Cent",
                                       "Euro",
                                       "ab"};
        unsigned x = 12345;
        for (std::size_t f = 0; f < kFileCount; ++f) {
            std::string text;
            text.reserve(kFileSize + 64);
            while (text.size() < kFileSize) {
                x = x * 1103515245u + 12345u;
                text += kWords[(x >> 16) % 12];
                text += ';';
                text +=
                    std::to_string(1000 + (x >> 8) % 9000); // prices and prefixes: the less compressible part
                text += ((x >> 4) % 5 == 0) ? "\r\n" : ";";
            }
            text.resize(kFileSize);
            const fs::path source = dir / "src" / ("Tabelle" + std::to_string(f) + ".DAT");
            std::ofstream(source, std::ios::binary) << text;
            members.push_back({source, "C:\\data\\de\\Tabelle" + std::to_string(f) + ".DAT"});
        }
        archive = dir / "Kalvento.db";
        TBackupWriter writer;
        writer.setCompressionLevel(TCompressionLevel::clFastest); // the component's default
        writer.Backup(members, archive);
        readBlocks();
    }
    ~Fixture()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Walks the single-volume archive the writer made and keeps every block.
    void readBlocks()
    {
        std::ifstream in(archive, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        const std::string a = s.str();
        using ArchiveFormat::GetInt32;
        std::size_t at = 0;
        auto next = [&] {
            const std::int32_t v = GetInt32(a.data() + at);
            at += 4;
            return v;
        };
        at += static_cast<std::size_t>(next()) + 8;
        while (const std::int32_t n = next()) {
            at += static_cast<std::size_t>(n) + 4 + 4;
            while (const std::int32_t b = next()) {
                const auto len = static_cast<std::size_t>(b < 0 ? -b : b);
                blocks.push_back(a.substr(at, len));
                stored.push_back(b < 0);
                at += len;
            }
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_Restore(benchmark::State& state)
{
    Fixture& f = fixture();
    const fs::path dest = f.dir / "out";
    for (auto _ : state) {
        // Installation unpacks into an emptied directory; replacing files would add the cost
        // of truncating them, which is not part of reading the archive.
        state.PauseTiming();
        fs::remove_all(dest);
        state.ResumeTiming();
        TBackupFile backup;
        if (!backup.Restore(f.archive, dest))
            state.SkipWithError("restore failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileCount * kFileSize));
}

// The same blocks inflated from memory into one buffer: no files, no checks beyond zlib's.
void BM_BareInflate(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<unsigned char> out(ArchiveFormat::kMaxBlock);
    z_stream z{};
    inflateInit(&z);
    for (auto _ : state) {
        std::size_t total = 0;
        for (std::size_t i = 0; i < f.blocks.size(); ++i) {
            if (f.stored[i]) {
                total += f.blocks[i].size();
                continue;
            }
            inflateReset(&z);
            z.next_in = reinterpret_cast<Bytef*>(f.blocks[i].data());
            z.avail_in = static_cast<uInt>(f.blocks[i].size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            inflate(&z, Z_FINISH);
            total += out.size() - z.avail_out;
        }
        benchmark::DoNotOptimize(total);
    }
    inflateEnd(&z);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileCount * kFileSize));
}

BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps the real time per iteration of both benchmarks to compare them at the end: the median
// when repetitions were asked for, else the single run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred)
                continue;
            const std::string& name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                times[name] = r.GetAdjustedRealTime();
                medians.insert(name);
            } else if (r.run_type == Run::RT_Iteration && !medians.count(name)) {
                times[name] = r.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto restore = reporter.times.find("BM_Restore");
    const auto bare = reporter.times.find("BM_BareInflate");
    if (restore == reporter.times.end() || bare == reporter.times.end())
        return 0; // filtered: nothing to compare
    const double ratio = bare->second / restore->second;
    std::printf("Restore speed / bare inflate speed: %.2f (target at least 0.80)\n", ratio);
    return ratio >= 0.8 ? 0 : 1;
}
