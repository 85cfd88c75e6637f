// SPDX-License-Identifier: GPL-3.0-or-later
// The scrambled settings file: the input is "Kalvento.ini" of a program directory, read as the
// program starts (unscrambled, read as INI text, written back). Unscrambling what was scrambled
// gives the text back, and a second start on the file written by the first changes nothing.
#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "core/ProgramDir.h"
#include "settings/PlainSettingsHolder.h"
#include "settings/Scrambler.h"
#include "settings/SettingsFile.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    static const bool ready = [] {
        SetProgramDir(dir.path());
        KeyScrambler();
        return true;
    }();
    (void)ready;
    const QByteArray bytes = FuzzBytes(data, size);

    // A plain line may hold line breaks of its own, which scrambling again splits: the text is
    // settled after one round, and stays so.
    const QByteArray once = UnscrambleBytes(ScrambleBytes(UnscrambleBytes(bytes), QStringLiteral("fuzz")));
    if (UnscrambleBytes(ScrambleBytes(once, QStringLiteral("fuzz"))) != once)
        FuzzFail("unscrambling what was scrambled changed the text");

    SettingsFile settings(ProgramDir());
    QFile::remove(settings.path());
    QFile f(settings.path());
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        FuzzFail("cannot write the settings file");
    f.close();
    const auto fixed = [] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0)); };
    settings.setClock(fixed);
    try {
        PlainSettingsHolder first;
        settings.LoadSettings(first);
        const QByteArray once = settings.readPlain().toBytes();
        PlainSettingsHolder second;
        settings.LoadSettings(second);
        if (settings.readPlain().toBytes() != once)
            FuzzFail("a second start changed the settings written by the first");
    } catch (const KalventoError& e) {
        CheckUserError(e);
    }
    return 0;
}
