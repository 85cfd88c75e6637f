// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliCommand.h"
#include "engine/PreparedTarifs.h"
#include "engine/PreparedTarifsCache.h"
#include "tariffdb/TariffDatabase.h"

namespace {

// Opens (and if need be repairs) the tables, reads what the search needs and keeps it for the
// next query. nullptr when a repair ended in the program's end (its message is out).
std::unique_ptr<PreparedTarifs> preparedFromTables(const QString& programDir, const QString& dataDir,
                                                   const PreparedTarifsCache& cache)
{
    TariffDatabase db(programDir, dataDir);
    db.OpenTariffDatabase();
    if (db.quitRequested())
        return nullptr;
    db.EnsureAreaCode();
    auto prepared = std::make_unique<PreparedTarifs>(db);
    cache.store(*prepared);
    return prepared;
}

} // namespace

void AddDataCommands(CliCommands& commands)
{
    commands.push_back(QueryCommand(preparedFromTables));
    commands.push_back(DialCommand(preparedFromTables));
    commands.push_back(DestinationsCommand(preparedFromTables));
}
