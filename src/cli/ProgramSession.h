#pragma once
#include "core/ProgramDir.h"
#include "engine/TarifEngine.h"
#include "settings/PlainSettingsHolder.h"
#include "settings/SettingsFile.h"
#include "tariffdb/TariffDatabase.h"

// What the program holds after its start, for commands that act as the program would: the
// settings of ProgramDir loaded into a plain holder, the tariff tables opened (with conversion
// and repair) and an engine over them.
struct ProgramSession
{
    ProgramSession() : db(ProgramDir(), DataDir()), engine(db)
    {
        SettingsFile(ProgramDir()).LoadSettings(holder);
        db.OpenTariffDatabase();
    }
    // False when a tariff table stayed unusable after its repair (the program would end).
    bool usable() const { return !db.quitRequested(); }

    PlainSettingsHolder holder;
    TariffDatabase db;
    TarifEngine engine;
};
