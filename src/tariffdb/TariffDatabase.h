// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "tariffdb/Schema.h"
#include "tariffdb/Sqlite.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

// There are no tariff tables to open (a new program directory without data, a broken
// installation). The message says which files are missing where and how to get data.
class MissingTariffDataError : public SqliteError
{
public:
    using SqliteError::SqliteError;
};

// The data module: owns the connection to the tariff tables for the whole run. Each table is
// its own file in the data directory, attached to one in-memory main connection under the
// schema names "anbieter", "tarifedt", "tarife" and "areacode".
class TariffDatabase
{
public:
    // Texts of the boxes shown when a table is found damaged; the home page is fixed by the build.
    static QString DamagedUpdateMessage();   // provider or period table
    static QString DamagedSoftwareMessage(); // tariff table
    static QString DamagedAreaCodeMessage();
    // The one message for a data directory that lacks tariff tables: what is missing, and how
    // to get data.
    static QString MissingDataMessage(const QString& dataDir, const QStringList& missingFiles);
    // The files of the provider, period and tariff tables that do not exist in dataDir.
    static QStringList MissingTableFiles(const QString& dataDir);

    TariffDatabase(const QString& programDir, const QString& dataDir);
    ~TariffDatabase();

    // Start-up: converts tables of an older format, opens the tables, repairs a table that cannot
    // be opened (after deleting db.ini and showing its message) and probes the area-code table
    // (deleting its files and db.ini when that fails). When a tariff table stays unusable,
    // quitRequested() becomes true. When a tariff table file is missing, nothing is opened and
    // MissingTariffDataError carries MissingDataMessage().
    void OpenTariffDatabase();
    bool quitRequested() const { return m_quitRequested; }
    // Where the engine's temporary files go: ProgramDir/data/temp when it exists, else ProgramDir.
    const QString& tempDir() const { return m_tempDir; }

    // Around the installation of a data package: close everything, then open the three tariff
    // tables again in start-up order, without conversion or repair (throws when one fails).
    void CloseTables();
    void ReopenTables();
    bool tablesOpen() const { return m_openTables == 3; }
    // The destination tables abroad are attached (schemas "ziele" and "tarifziele"): the set has
    // both files and they passed the checks.
    bool hasDestinations() const { return m_destinations; }

    // Attaches the area-code table for a listing when it is not attached; throws the database's
    // error when its file is missing or damaged.
    void EnsureAreaCode();

    SqliteDb& db() { return m_db; }
    // A prepared statement kept for reuse until the tables close. The database owns it, so
    // closing finalizes it first and really releases the table files.
    SqliteStmt& cachedStatement(const QString& sql);
    // Changes whenever tables are closed or reopened.
    int generation() const { return m_generation; }

private:
    void activate();
    bool attach(const QString& schema, const QString& fileName);
    void detach(const QString& schema);
    // Attaches and checks one table, converting or repairing it as needed; false when it stays
    // unusable.
    bool openTable(const TableDef& def);
    bool destinationFilesPresent() const;

    QString m_programDir;
    QString m_dataDir;
    QString m_tempDir;
    // Declared after m_db: destroyed first, so no statement outlives its connection.
    SqliteDb m_db;
    std::map<QString, std::unique_ptr<SqliteStmt>> m_statements;
    int m_openTables = 0;
    bool m_areaCodeAttached = false;
    bool m_destinations = false;
    bool m_quitRequested = false;
    int m_generation = 0;
};
