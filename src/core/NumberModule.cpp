// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/NumberModule.h"

#include "BuildConfig.h"
#include "core/ProgramDir.h"
#include "core/RuntimeModule.h"

namespace {

QStringList numberModuleFiles()
{
    return RuntimeModuleFiles(ExecutableDir(), QStringLiteral(KALVENTO_NUMBERS_MODULE_FILE));
}

} // namespace

const NumberReader* LoadNumberReader()
{
    // The plain query process has no application object: the executable's directory comes from
    // the system then.
    static const NumberReader* const reader = LoadRuntimeModule<const NumberReader>(
        numberModuleFiles(), kNumberModuleEntryName, kNumberModuleInterface);
    // The function-local static is set once, on the first call, even when that gives nullptr, so a
    // module missing then is not looked for again during the run.
    return reader;
}

QString NumberModuleMissing()
{
    // Names every file that was searched, joined by commas, so the user can check those paths.
    return QStringLiteral("Rufnummern kann Kalvento nicht lesen: das Nummernmodul fehlt oder passt nicht zu "
                          "diesem Programm (gesucht: %1). Bitte Kalvento neu installieren.")
        .arg(numberModuleFiles().join(QStringLiteral(", ")));
}

CallNumberReading ReadNumber(const QString& text, const QString& ownAreaCode, bool withPlace)
{
    if (const NumberReader* reader = LoadNumberReader())
        return reader->read(text, ownAreaCode, withPlace);
    // Blank or whitespace-only text gives the default reading instead of the missing-module
    // refusal.
    if (text.trimmed().isEmpty())
        return {};
    return {std::nullopt, NumberModuleMissing()};
}
