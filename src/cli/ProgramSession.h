// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/ProgramDir.h"
#include "engine/TarifEngine.h"
#include "settings/PlainSettingsHolder.h"
#include "settings/SettingsFile.h"
#include "tariffdb/TariffDatabase.h"

// What the program holds after its start, for commands that act as the program would: the
// tariff tables opened (with conversion and repair), then the settings of ProgramDir loaded into
// a plain holder, and an engine over the tables. The tables come first, as in the program: a
// repair deletes db.ini, and the settings load must see the data date fall back.
struct ProgramSession
{
    ProgramSession() : db(ProgramDir(), DataDir()), engine(db)
    {
        db.OpenTariffDatabase();
        SettingsFile(ProgramDir()).LoadSettings(holder);
    }
    // False when a tariff table stayed unusable after its repair (the program would end).
    bool usable() const { return !db.quitRequested(); }

    PlainSettingsHolder holder;
    TariffDatabase db;
    TarifEngine engine;
};
