// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/TariffDatabase.h"

#include "BuildConfig.h"
#include "core/MessageService.h"
#include "tariffdb/DataSwap.h"
#include "tariffdb/Schema.h"
#include "tariffdb/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <vector>

namespace {

QString schemaFor(const TableDef& def)
{
    return QString::fromLatin1(def.name).toLower();
}

QString tablePath(const QString& dataDir, const TableDef& def)
{
    return dataDir + u'/' + QLatin1String(def.fileName);
}

const QString kDamagedIntro =
    QStringLiteral("Die Tarif-Datenbank wurde - vermutlich durch einen Systemabsturz - beschädigt. "
                   "Sie wird nun soweit möglich repariert!\r\r");

} // namespace

QString TariffDatabase::DamagedUpdateMessage()
{
    return kDamagedIntro +
           QStringLiteral("Falls die Software nicht mehr startet, installieren Sie bitte das aktuelle Update "
                          "erneut! (Download unter " KALVENTO_HOMEPAGE ")");
}

QString TariffDatabase::DamagedSoftwareMessage()
{
    return kDamagedIntro +
           QStringLiteral("Falls die Software nicht mehr startet, installieren Sie bitte die Software "
                          "erneut! (Download unter " KALVENTO_HOMEPAGE ")");
}

QString TariffDatabase::DamagedAreaCodeMessage()
{
    return QStringLiteral(
        "Die Datenbank für regionale Vorwahlbereiche wurde - vermutlich durch einen Systemabsturz - "
        "beschädigt. Sie wird bei der nächsten Verbindung neu übertragen!");
}

QString TariffDatabase::MissingDataMessage(const QString& dataDir, const QStringList& missingFiles)
{
    QString files = missingFiles.join(QStringLiteral(", "));
    const qsizetype last = files.lastIndexOf(QStringLiteral(", "));
    if (last >= 0)
        files.replace(last, 2, QStringLiteral(" und "));
    const QString dir = QDir::toNativeSeparators(dataDir);
    return QStringLiteral("Kalvento findet keine Tarifdaten: im Verzeichnis\n%1\n%2 %3.\n\n"
                          "Eigene Tarifdaten im CSV-Format liest dieser Befehl dort ein:\n"
                          "kalvento-cli import-csv CSV-VERZEICHNIS \"%1\"\n\n"
                          "Die Beispieldaten bringt eine neue Installation von Kalvento (Download "
                          "unter " KALVENTO_HOMEPAGE
                          "); ist das Verzeichnis leer, füllt Kalvento es beim nächsten Start damit.")
        .arg(dir, missingFiles.size() == 1 ? QStringLiteral("fehlt") : QStringLiteral("fehlen"), files);
}

QStringList TariffDatabase::MissingTableFiles(const QString& dataDir)
{
    QStringList missing;
    for (const TableDef* def : AllTableDefs().first(3)) {
        if (!QFileInfo::exists(tablePath(dataDir, *def)))
            missing.append(QLatin1String(def->fileName));
    }
    return missing;
}

TariffDatabase::TariffDatabase(const QString& programDir, const QString& dataDir)
    : m_programDir(programDir), m_dataDir(dataDir)
{
}

TariffDatabase::~TariffDatabase()
{
    CloseTables();
}

SqliteStmt& TariffDatabase::cachedStatement(const QString& sql)
{
    auto& slot = m_statements[sql];
    if (!slot)
        slot = std::make_unique<SqliteStmt>(m_db.prepare(sql));
    return *slot;
}

void TariffDatabase::activate()
{
    // The temporary directory may only change while no connection is open.
    m_statements.clear();
    m_db.close();
    const QString temp = QDir(m_programDir).filePath(QStringLiteral("data/temp"));
    m_tempDir = QFileInfo(temp).isDir() ? temp : QDir(m_programDir).absolutePath();
    ConfigureSqliteOnce();
    sqlite3_free(sqlite3_temp_directory);
    sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(m_tempDir).toUtf8().constData());
    // One connection used by one thread: SQLite's own mutexes would only cost time.
    m_db.open(QStringLiteral(":memory:"),
              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    m_openTables = 0;
    m_areaCodeAttached = false;
    m_destinations = false;
    ++m_generation;
}

bool TariffDatabase::attach(const QString& schema, const QString& fileName)
{
    const QString path = m_dataDir + u'/' + fileName;
    // mode=rw: a missing file must fail, not be created empty.
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw");
    try {
        auto st = m_db.prepare(QStringLiteral("ATTACH DATABASE ? AS \"%1\"").arg(schema));
        st.bind(1, uri);
        st.step();
        // The tables are only read while attached, and replaced only after CloseTables(): keeping
        // the file lock spares every search the lock and change checks of four files.
        m_db.exec(QStringLiteral("PRAGMA \"%1\".locking_mode=EXCLUSIVE").arg(schema));
        return true;
    } catch (const SqliteError&) {
        return false;
    }
}

void TariffDatabase::detach(const QString& schema)
{
    try {
        m_db.exec(QStringLiteral("DETACH DATABASE \"%1\"").arg(schema));
    } catch (const SqliteError&) {
    }
}

bool TariffDatabase::openTable(const TableDef& def)
{
    const QString path = tablePath(m_dataDir, def);
    const QString schema = schemaFor(def);

    // A missing table file ends the whole sequence here.
    if (!QFileInfo::exists(path))
        throw SqliteError(QStringLiteral("Tabelle %1 nicht gefunden").arg(QDir::toNativeSeparators(path)),
                          SQLITE_CANTOPEN);
    // The file is attached and then looked at through the database's own connection: its format
    // version first, then its state. A file that does not pass is detached again before
    // anything rebuilds it.
    const auto checkOrDetach = [&] {
        try {
            CheckAttachedTable(m_db, schema, def);
            return true;
        } catch (const SqliteError&) {
            detach(schema);
            return false;
        }
    };
    const auto tryOpen = [&] { return attach(schema, QLatin1String(def.fileName)) && checkOrDetach(); };
    const auto rebuild = [&](RebuildMode mode) {
        try {
            return RebuildTableFile(path, def, mode).complete;
        } catch (const SqliteError&) {
            return false;
        }
    };
    bool older = false;
    bool current = false;
    if (attach(schema, QLatin1String(def.fileName))) {
        try {
            older = m_db.userVersion(schema) < kTableFormatVersion;
        } catch (const SqliteError&) {
            // Unreadable header: damaged.
        }
        current = !older && checkOrDetach();
        if (!current)
            detach(schema);
    } else {
        // Not attachable: damaged, or a table in another text encoding, which is converted
        // like an older format.
        older = true;
    }
    if (current)
        return true;
    // A conversion is silent only when it carries over every row; a file that is empty, not a
    // table or damaged counts as a damaged table.
    if (older && rebuild(RebuildMode::Convert) && tryOpen())
        return true;
    QFile::remove(m_dataDir + QStringLiteral("/db.ini"));
    ShowMessage(MessageKind::Warning,
                &def == &TarifeTableDef() ? DamagedSoftwareMessage() : DamagedUpdateMessage());
    rebuild(RebuildMode::Salvage); // what it could not save shows in the open below
    return tryOpen();
}

bool TariffDatabase::destinationFilesPresent() const
{
    for (const TableDef* def : DestinationTableDefs()) {
        if (!QFileInfo::exists(tablePath(m_dataDir, *def)))
            return false;
    }
    return true;
}

void TariffDatabase::OpenTariffDatabase()
{
    activate();
    // What a rebuild, import or data swap killed half-way left behind; no other copy is running.
    // An interrupted swap is finished or undone before any table is looked at.
    RecoverDataSwap(QDir(m_programDir).filePath(QStringLiteral("data/temp")), m_dataDir);
    RemoveTableLeftovers(m_dataDir);
    const QStringList missing = MissingTableFiles(m_dataDir);
    if (!missing.isEmpty())
        throw MissingTariffDataError(MissingDataMessage(m_dataDir, missing), SQLITE_CANTOPEN);
    // Anbieter, Tarifedt (the detail before its master), Tarife.
    for (const TableDef* def : AllTableDefs().first(3)) {
        if (openTable(*def))
            ++m_openTables;
        else
            m_quitRequested = true;
    }
    // The destinations abroad are checked and repaired like the tariff tables; a set whose
    // destination tables stay unusable is used without destinations.
    if (destinationFilesPresent()) {
        bool ok = true;
        for (const TableDef* def : DestinationTableDefs())
            ok = openTable(*def) && ok;
        m_destinations = ok;
        if (!ok) {
            for (const TableDef* def : DestinationTableDefs())
                detach(schemaFor(*def));
        }
    }

    bool probeOk = attach(QStringLiteral("areacode"), QLatin1String(AreaCodeTableDef().fileName));
    if (probeOk) {
        try {
            auto probe = m_db.prepare(QStringLiteral("SELECT ShemeID from areacode where shemeid=0"));
            while (probe.step()) {
            }
        } catch (const SqliteError&) {
            probeOk = false;
        }
    }
    if (probeOk) {
        m_areaCodeAttached = true;
        return;
    }
    detach(QStringLiteral("areacode"));
    QFile::remove(m_dataDir + QStringLiteral("/db.ini"));
    QFile::remove(m_dataDir + QStringLiteral("/areacode.dat"));
    QFile::remove(m_dataDir + QStringLiteral("/areacode.idx"));
    ShowMessage(MessageKind::Warning, DamagedAreaCodeMessage());
}

void TariffDatabase::CloseTables()
{
    // Unfinalized statements would keep the connection, and with it the file locks, alive.
    m_statements.clear();
    m_db.close();
    m_openTables = 0;
    m_areaCodeAttached = false;
    m_destinations = false;
    ++m_generation;
}

void TariffDatabase::ReopenTables()
{
    activate();
    std::vector<const TableDef*> tables(AllTableDefs().begin(), AllTableDefs().begin() + 3);
    const bool destinations = destinationFilesPresent();
    if (destinations)
        tables.insert(tables.end(), DestinationTableDefs().begin(), DestinationTableDefs().end());
    for (const TableDef* table : tables) {
        const TableDef& def = *table;
        const QString schema = schemaFor(def);
        // Names the file and what was found.
        const auto fail = [&](const QString& found) {
            return SqliteError(QStringLiteral("Tabelle %1 kann nicht geöffnet werden: %2")
                                   .arg(QDir::toNativeSeparators(tablePath(m_dataDir, def)), found));
        };
        if (!attach(schema, QLatin1String(def.fileName)))
            throw fail(QString::fromUtf8(sqlite3_errmsg(m_db.handle())));
        // Checked as at start-up: a file that attaches but is not a whole table of the current
        // format fails here, while the installation can still put the old files back.
        QString found;
        try {
            if (m_db.userVersion(schema) < kTableFormatVersion)
                found = QStringLiteral("Format älter als %1").arg(kTableFormatVersion);
            else
                CheckAttachedTable(m_db, schema, def);
        } catch (const SqliteError& e) {
            found = e.message();
        }
        if (!found.isEmpty()) {
            detach(schema);
            throw fail(found);
        }
        if (&def != &ZieleTableDef() && &def != &TarifZieleTableDef())
            ++m_openTables;
    }
    m_destinations = destinations;
}

void TariffDatabase::EnsureAreaCode()
{
    if (!m_db.isOpen())
        throw SqliteError(QStringLiteral("Die Tarif-Datenbank ist nicht geöffnet"));
    if (m_areaCodeAttached)
        return;
    const QString path = m_dataDir + QStringLiteral("/areacode.dat");
    if (!QFileInfo::exists(path))
        throw SqliteError(QStringLiteral("Tabelle %1 nicht gefunden").arg(QDir::toNativeSeparators(path)),
                          SQLITE_CANTOPEN);
    if (!attach(QStringLiteral("areacode"), QStringLiteral("areacode.dat")))
        throw SqliteError(QString::fromUtf8(sqlite3_errmsg(m_db.handle())));
    m_areaCodeAttached = true;
}
