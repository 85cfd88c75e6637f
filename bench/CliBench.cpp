// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-process cost of one kalvento-cli query against a sqlite3 shell running the bare join of the
// same four table files: wall time and peak resident memory, paired and interleaved.
//
//   cli_bench KALVENTO_CLI DATA_DIR ABROAD_DATA_DIR NUMBER_FLOOR [RUNS]
//
// Both programs are started from here by fork and exec, with no shell in between, and their
// peak is read from wait4. The kernel counts a child's peak from the moment of the fork, so
// this launcher stays small (no Qt, no streams): its own size would otherwise hide the
// children's. Output of both goes to /dev/null.
//
// "kalvento-cli dial" reads its number with libphonenumber (in the numbers module), which a plain
// query never loads: a dial, at home and abroad, is held against NUMBER_FLOOR, a bare process
// that parses one number with the library and nothing else (the library's own start-up is the
// floor). ABROAD_DATA_DIR is the same data set with about 2,000 destinations abroad and 10,000
// rows of tariffs serving them: a query abroad there is held against a domestic query on it.
//
// A query keeps the data set's prepared search data in the cache directory (XDG_CACHE_HOME)
// and reads it back while the tables are unchanged: that is the query scripts meet, and the one
// held to the targets. The query that reads the tables (the first after a new data set) is
// measured too, with a cache directory that cannot be made. A query that prices the whole call
// (a start, an exact length, ranked by the whole-call price) is held to the plain query's time.
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Sample
{
    double ms;
    long peakKiB;
};

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// cacheHome: the child's XDG_CACHE_HOME, or nullptr to keep the launcher's.
Sample runOnce(const std::vector<std::string>& args, const char* cacheHome = nullptr)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (cacheHome)
            setenv("XDG_CACHE_HOME", cacheHome, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        std::fprintf(stderr, "cli_bench: %s did not run\n", argv[0]);
        std::exit(1);
    }
    const double ms = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cli_bench: %s ended with status %d\n", argv[0], status);
        std::exit(1);
    }
    return {ms, usage.ru_maxrss};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr,
                     "Aufruf: cli_bench KALVENTO_CLI DATENVERZEICHNIS AUSLANDSDATEN NUMMERNBODEN [LÄUFE]\n");
        return 2;
    }
    const std::string cli = argv[1];
    const std::string data = argv[2];
    const std::string abroad = argv[3];
    const std::string floor = argv[4];
    const int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 21;

    // The same question on both sides: long-distance calls on a weekday at 20:00, on the day the
    // data set is valid, no area code. The join is the engine's listing without its ranking:
    // the four files attached, the same filters, the same order.
    const std::vector<std::string> query = {cli,     "query",      "--data",  data,         "--target",
                                            "1",     "--duration", "1",       "--hour",     "20",
                                            "--day", "0",          "--today", "2005-03-07", "--json"};
    const std::string sql =
        "ATTACH '" + data + "/Anbieter.DAT' AS anbieter; ATTACH '" + data +
        "/Tarife.DAT' AS tarife; ATTACH '" + data + "/Tarifedt.DAT' AS tarifedt; ATTACH '" + data +
        "/areacode.dat' AS areacode; "
        "SELECT t.ID, t.Vorwahl, t.InfoText, t.Bundesweit, a.AnbieterKurz, e.KostenMin, e.KostenAufbau, "
        "e.Mo, e.Di, e.Mi, e.Do, e.Fr, e.Sa, e.So, e.VonH, e.BisH, e.Takt1, e.Takt2 "
        "FROM tarife.Tarife t JOIN anbieter.Anbieter a ON a.ID = t.AnbieterID "
        "JOIN tarifedt.Tarifedt e ON e.TarifID = t.ID AND e.Visible = 1 "
        "WHERE coalesce(t.Anmeldung, 0) = 0 AND t.Visible = 1 AND t.Fern = 1 "
        "AND (t.ValidFrom IS NULL OR t.ValidFrom = '' OR t.ValidFrom <= '2005-03-07') "
        "AND (t.ValidTo IS NULL OR t.ValidTo = '' OR t.ValidTo >= '2005-03-07') "
        "AND (coalesce(t.Bundesweit, 0) = 1 OR EXISTS (SELECT 1 FROM areacode.areacode c "
        "WHERE c.ShemeID = coalesce(t.AreaSheme, 0) AND coalesce(c.AreaCode, '') = '')) "
        "AND e.KostenMin IS NOT NULL "
        "ORDER BY t.AnbieterID, t.Bezeichnung COLLATE NOCASE, t.ID, e.TarifID, e.ID;";
    const std::vector<std::string> join = {"/usr/bin/sqlite3", "-batch", ":memory:", sql};
    // The same call from half a minute before 20:00 for an hour and four seconds: every tariff
    // whose evening period begins at 20:00 crosses it.
    const std::vector<std::string> wholeCall = {
        cli,         "query", "--data",  data,         "--target",     "1",     "--at", "19:59:30",
        "--seconds", "3604",  "--today", "2005-03-07", "--whole-call", "--json"};
    const std::vector<std::string> dial = {cli,       "dial",       "--data",    data,    "--duration",
                                           "1",       "--hour",     "20",        "--day", "0",
                                           "--today", "2005-03-07", "0891234567"};
    const std::vector<std::string> dialAbroad = {
        cli,     "dial", "--data",  abroad,       "--duration",       "1", "--hour", "20",
        "--day", "0",    "--today", "2005-03-07", "+90 532 123 45 67"};
    const std::vector<std::string> bareNumber = {floor, "+90 532 123 45 67"};
    const std::vector<std::string> queryHome = {cli,     "query",      "--data",  abroad,       "--target",
                                                "1",     "--duration", "1",       "--hour",     "20",
                                                "--day", "0",          "--today", "2005-03-07", "--json"};
    std::vector<std::string> queryAbroad = queryHome;
    queryAbroad[4] = "--destination";
    queryAbroad[5] = "905";

    struct Figures
    {
        double cliMs, joinMs, cliKiB, joinKiB, timeRatio, memRatio;
    };
    // ask against base, both from the prepared copy (cacheHome: ask's XDG_CACHE_HOME, nullptr for
    // the launcher's).
    const auto measure = [&](const std::vector<std::string>& ask, const char* cacheHome,
                             const std::vector<std::string>& base) {
        // Warm-up: the files and both programs' libraries in the page cache, the prepared copy
        // written.
        runOnce(ask, cacheHome);
        runOnce(base);
        std::vector<double> cliMs, joinMs, timeRatio, memRatio;
        std::vector<double> cliKiB, joinKiB;
        for (int i = 0; i < runs; ++i) {
            // Alternating which goes first, so that neither always finds the caches the other left.
            const bool cliFirst = i % 2 == 0;
            const Sample a = cliFirst ? runOnce(ask, cacheHome) : runOnce(base);
            const Sample b = cliFirst ? runOnce(base) : runOnce(ask, cacheHome);
            const Sample& c = cliFirst ? a : b;
            const Sample& j = cliFirst ? b : a;
            cliMs.push_back(c.ms);
            joinMs.push_back(j.ms);
            cliKiB.push_back(static_cast<double>(c.peakKiB));
            joinKiB.push_back(static_cast<double>(j.peakKiB));
            timeRatio.push_back(c.ms / j.ms);
            memRatio.push_back(static_cast<double>(c.peakKiB) / static_cast<double>(j.peakKiB));
        }
        return Figures{median(cliMs),   median(joinMs),    median(cliKiB),
                       median(joinKiB), median(timeRatio), median(memRatio)};
    };
    const Figures kept = measure(query, nullptr, join);
    const Figures tables = measure(query, "/dev/null/kein-cache", join);
    const Figures dialled = measure(dial, nullptr, bareNumber);
    const Figures dialledAbroad = measure(dialAbroad, nullptr, bareNumber);
    const Figures asked = measure(queryAbroad, nullptr, queryHome);
    // Whole call against the plain query, both from the prepared copy, paired and alternating.
    runOnce(wholeCall);
    std::vector<double> plainMs, wholeMs, wholeRatio;
    for (int i = 0; i < runs; ++i) {
        const bool plainFirst = i % 2 == 0;
        const Sample a = plainFirst ? runOnce(query) : runOnce(wholeCall);
        const Sample b = plainFirst ? runOnce(wholeCall) : runOnce(query);
        const Sample& p = plainFirst ? a : b;
        const Sample& w = plainFirst ? b : a;
        plainMs.push_back(p.ms);
        wholeMs.push_back(w.ms);
        wholeRatio.push_back(w.ms / p.ms);
    }
    const double wholeCallRatio = median(wholeRatio);

    std::printf("kalvento-cli query vs. sqlite3 join, %d paired runs (medians)\n", runs);
    std::printf("                                     kalvento-cli   sqlite3   ratio   target\n");
    std::printf("prepared copy  wall time (ms)      %12.2f  %8.2f   %5.2f   <= 1.5 %s\n", kept.cliMs,
                kept.joinMs, kept.timeRatio, kept.timeRatio <= 1.5 ? "ok" : "MISSED");
    std::printf("               peak memory (KiB)   %12.0f  %8.0f   %5.2f   <= 2.5 %s\n", kept.cliKiB,
                kept.joinKiB, kept.memRatio, kept.memRatio <= 2.5 ? "ok" : "MISSED");
    std::printf("tables read    wall time (ms)      %12.2f  %8.2f   %5.2f   (first query of a data set)\n",
                tables.cliMs, tables.joinMs, tables.timeRatio);
    std::printf("               peak memory (KiB)   %12.0f  %8.0f   %5.2f\n", tables.cliKiB, tables.joinKiB,
                tables.memRatio);
    std::printf("dial / query   wall time %.2f, peak memory %.2f\n", dialled.cliMs / kept.cliMs,
                dialled.cliKiB / kept.cliKiB);
    std::printf("\nkalvento-cli dial vs. a bare process parsing one number with libphonenumber (medians)\n");
    std::printf("                                             dial      bare   ratio   target\n");
    std::printf("0891234567     wall time (ms)      %12.2f  %8.2f   %5.2f   <= 1.2 %s\n", dialled.cliMs,
                dialled.joinMs, dialled.timeRatio, dialled.timeRatio <= 1.2 ? "ok" : "MISSED");
    std::printf("               peak memory (KiB)   %12.0f  %8.0f   %5.2f\n", dialled.cliKiB, dialled.joinKiB,
                dialled.memRatio);
    std::printf("+90 532 …      wall time (ms)      %12.2f  %8.2f   %5.2f   <= 1.2 %s\n", dialledAbroad.cliMs,
                dialledAbroad.joinMs, dialledAbroad.timeRatio,
                dialledAbroad.timeRatio <= 1.2 ? "ok" : "MISSED");
    std::printf("(2,000 Ziele)  peak memory (KiB)   %12.0f  %8.0f   %5.2f\n", dialledAbroad.cliKiB,
                dialledAbroad.joinKiB, dialledAbroad.memRatio);
    std::printf(
        "\nquery --destination 905 vs. query --target 1, 2,000 Ziele and 10,000 TarifZiele (medians)\n");
    std::printf("                                           abroad  domestic   ratio   target\n");
    std::printf("               wall time (ms)      %12.2f  %8.2f   %5.2f   <= 1.2 %s\n", asked.cliMs,
                asked.joinMs, asked.timeRatio, asked.timeRatio <= 1.2 ? "ok" : "MISSED");
    std::printf("               peak memory (KiB)   %12.0f  %8.0f   %5.2f\n", asked.cliKiB, asked.joinKiB,
                asked.memRatio);
    std::printf("\nquery --whole-call vs. plain query, both from the prepared copy (medians)\n");
    std::printf("                                     whole call     plain   ratio   target\n");
    std::printf("               wall time (ms)      %12.2f  %8.2f   %5.2f   <= 1.1 %s\n", median(wholeMs),
                median(plainMs), wholeCallRatio, wholeCallRatio <= 1.1 ? "ok" : "MISSED");
    const bool met = kept.timeRatio <= 1.5 && kept.memRatio <= 2.5 && dialled.timeRatio <= 1.2 &&
                     dialledAbroad.timeRatio <= 1.2 && asked.timeRatio <= 1.2 && wholeCallRatio <= 1.1;
    return met ? 0 : 1;
}
