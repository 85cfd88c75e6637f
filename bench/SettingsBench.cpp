// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ProgramDir.h"
#include "settings/PlainSettingsHolder.h"
#include "settings/Scrambler.h"
#include "settings/SettingsFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A settings file as it looks after a few update runs: both sections and four banners.
QByteArray typicalSettings()
{
    QByteArray text("[Settings]\r\nAutorun=1\r\nMinToTrayOnStart=0\r\nIgnore0190=1\r\nUpdateEvery=0\r\n"
                    "UpdateDaily=1\r\nQuitOnClose=0\r\nMinToTray=1\r\nTarifTarget=1\r\nTarifDauer=3\r\n"
                    "[Update]\r\nLastCheck=05.06.24 14:07:55\r\nURL.Update=http://www.kalvento.de/update/de/"
                    "kalvento.ver\r\nInstallVer=1.0.4\r\nInstallID=1a2e3i4o5u6a7e8i9o0uqawereta\r\n");
    // Adds sections Banner0 to Banner3, each with its slot number in its URLs and file name, after
    // the Settings and Update sections.
    for (int slot = 0; slot < 4; ++slot) {
        const QByteArray n = QByteArray::number(slot);
        text += "[Banner" + n + "]\r\nBannerURL=http://www.kalvento.de/banner/b" + n +
                ".gif\r\nTargetURL=http://www.example.de/angebot?id=" + n +
                "\r\nTargetURLShort=http://www.example.de/angebot?id=" + n +
                "\r\nRedirURL=http://www.kalvento.de/r?b=" + n + "\r\nFilesize=14230\r\nFilename=b" + n +
                ".gif\r\nHint=Jetzt g\xfcnstiger telefonieren\r\nOptions=center\r\nFramePause=0\r\n"
                "DisplayDelay=30\r\nDuration=60\r\nActive=1\r\n";
    }
    return text;
}

// Sets up a temporary program directory holding a scrambled Kalvento.ini; SetProgramDir and
// KeyScrambler run before ScrambleBytes, which is given the file's own name, so the file must be
// written under that name in that directory.
struct Home
{
    QTemporaryDir dir;
    Home()
    {
        SetProgramDir(dir.path());
        KeyScrambler();
        QFile f(dir.filePath(QStringLiteral("Kalvento.ini")));
        if (f.open(QIODevice::WriteOnly))
            f.write(ScrambleBytes(typicalSettings(), f.fileName()));
    }
};

void BM_LoadSettings(benchmark::State& state)
{
    // The directory and file are made before the timing loop, so only loading is measured; each
    // benchmark function gets a fresh directory.
    Home home;
    SettingsFile file(home.dir.path());
    PlainSettingsHolder holder;
    // The same holder is loaded again on every iteration.
    for (auto _ : state)
        file.LoadSettings(holder);
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

// Every iteration changes a value, so the file is really replaced (written, synced, renamed).
void BM_SaveSettings(benchmark::State& state)
{
    Home home;
    SettingsFile file(home.dir.path());
    PlainSettingsHolder holder;
    file.LoadSettings(holder);
    for (auto _ : state) {
        // Flipping Autorun each time makes the scrambled bytes differ from those on disk, so every
        // save writes the file.
        holder.Autorun = !holder.Autorun;
        file.SaveSettings(holder);
    }
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond);

// Saving unchanged values: the scrambled bytes are equal, so nothing is written.
void BM_SaveSettingsUnchanged(benchmark::State& state)
{
    Home home;
    SettingsFile file(home.dir.path());
    PlainSettingsHolder holder;
    file.LoadSettings(holder);
    // This first save makes the file hold exactly what SaveSettings produces for these values, so
    // every save in the loop finds equal bytes.
    file.SaveSettings(holder);
    for (auto _ : state)
        file.SaveSettings(holder);
}
BENCHMARK(BM_SaveSettingsUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace

// Supplies main; no Qt application object is created for these benchmarks.
BENCHMARK_MAIN();
