#include "update/DataInstall.h"

#include "archive/TBackupFile.h"
#include "core/Errors.h"
#include "tariffdb/Schema.h"
#include "tariffdb/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <future>
#include <map>

namespace {

// SQLite files that belong to a table file and must travel with it (a journal replayed into
// another file would damage it).
const char* const kSidecars[] = {"", "-journal", "-wal", "-shm"};

constexpr auto kPollInterval = std::chrono::milliseconds(10);

std::filesystem::path toPath(const QString& s)
{
    return std::filesystem::path(s.toStdU16String());
}

void clearFiles(const QString& dir)
{
    QDir d(dir);
    for (const QString& name : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(d.filePath(name));
}

// Runs work on another thread and keeps the caller's event loop turning until it is done.
template <typename Work> auto runBeside(Work work, const std::function<void()>& processMessages)
{
    auto future = std::async(std::launch::async, std::move(work));
    while (future.wait_for(kPollInterval) != std::future_status::ready) {
        if (processMessages)
            processMessages();
    }
    return future.get();
}

const TableDef* tableFor(const QString& canonicalName)
{
    for (const TableDef* def : AllTableDefs()) {
        if (canonicalName == QLatin1String(def->fileName))
            return def;
    }
    return nullptr;
}

} // namespace

const QStringList& DataSetFileNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const TableDef* def : AllTableDefs())
            n << QLatin1String(def->fileName);
        n << QStringLiteral("db.ini");
        return n;
    }();
    return names;
}

DataInstallOutcome InstallDataPackage(const QString& package, const QString& programDir,
                                      const QString& dataDir, const DataInstallHooks& hooks)
{
    DataInstallOutcome out;
    const QString temp = programDir + QStringLiteral("data/temp");
    QDir().mkpath(temp);
    clearFiles(temp);
    // Nothing of a package stays behind, installed or not: files that were rejected are never
    // looked at again, and the old files set aside are needed only until the new ones opened.
    struct ClearTemp
    {
        const QString& dir;
        ~ClearTemp() { clearFiles(dir); }
    } clearTemp{temp};

    // 1. Unpack beside the data in use.
    TBackupFile reader;
    reader.setRestoreMode(TRestoreMode::rmAll);
    reader.setRestoreFullPath(false);
    reader.ProcessMessages = hooks.processMessages;
    // A downloaded package is one file; reading further volumes would reach other files.
    reader.OnNeedDisk = [](std::uint16_t, bool& cont) { cont = false; };
    try {
        if (!reader.Restore(toPath(package), toPath(temp + u'/'))) {
            out.result = DataInstallResult::RestoreFailed;
            return out;
        }
    } catch (const KalventoError& e) {
        out.why = e.message();
        return out;
    } catch (const std::exception& e) {
        out.why = QString::fromLocal8Bit(e.what());
        return out;
    }

    // 2. Accept only a complete, readable set of known files.
    std::map<QString, QString> incoming; // canonical name -> unpacked file
    const QFileInfoList unpacked =
        QDir(temp).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& fi : unpacked) {
        const auto known =
            std::find_if(DataSetFileNames().begin(), DataSetFileNames().end(), [&](const QString& n) {
                return n.compare(fi.fileName(), Qt::CaseInsensitive) == 0;
            });
        if (known == DataSetFileNames().end()) {
            out.why = QStringLiteral("Unbekannte Datei im Paket: %1").arg(fi.fileName());
            return out;
        }
        if (!incoming.emplace(*known, fi.absoluteFilePath()).second) {
            out.why = QStringLiteral("Datei doppelt im Paket: %1").arg(fi.fileName());
            return out;
        }
    }
    if (incoming.empty()) {
        out.why = QStringLiteral("Das Paket enthält keine Tarif-Daten");
        return out;
    }
    out.why = runBeside(
        [incoming] {
            for (const auto& [name, path] : incoming) {
                const TableDef* def = tableFor(name);
                QString why;
                if (def && !CheckTableFile(path, *def, &why))
                    return QStringLiteral("%1: %2").arg(name, why);
            }
            return QString();
        },
        hooks.processMessages);
    if (!out.why.isEmpty())
        return out;

    // 3. Swap. Nothing here lets events run: no search can meet the tables closed.
    hooks.closeTables();
    QStringList asideNames = {QStringLiteral("db.ini")};
    for (const auto& [name, path] : incoming) {
        if (!asideNames.contains(name))
            asideNames << name;
    }
    QStringList setAside; // files (with sidecars) moved from dataDir into temp as "<name>.old"
    QStringList movedIn;
    const auto rollback = [&] {
        for (const QString& name : movedIn)
            QFile::remove(dataDir + u'/' + name);
        for (const QString& file : setAside) {
            QFile::remove(dataDir + u'/' + file);
            QFile::rename(temp + u'/' + file + QStringLiteral(".old"), dataDir + u'/' + file);
        }
    };
    bool moved = true;
    for (const QString& name : asideNames) {
        for (const char* suffix : kSidecars) {
            const QString file = name + QLatin1String(suffix);
            if (!QFileInfo::exists(dataDir + u'/' + file))
                continue;
            const QString aside = temp + u'/' + file + QStringLiteral(".old");
            QFile::remove(aside);
            if (!QFile::rename(dataDir + u'/' + file, aside)) {
                moved = false;
                break;
            }
            setAside << file;
        }
        if (!moved)
            break;
    }
    for (auto it = incoming.begin(); moved && it != incoming.end(); ++it) {
        if (!QFile::rename(it->second, dataDir + u'/' + it->first)) {
            moved = false;
            break;
        }
        movedIn << it->first;
    }
    if (!moved) {
        rollback();
        hooks.reopenTables();
        out.why = QStringLiteral("Die Tarif-Daten konnten nicht ersetzt werden");
        return out;
    }
    try {
        hooks.reopenTables();
    } catch (const std::exception& e) {
        out.why = QString::fromUtf8(e.what());
        if (const auto* k = dynamic_cast<const KalventoError*>(&e))
            out.why = k->message();
        hooks.closeTables();
        rollback();
        hooks.reopenTables();
        return out;
    }
    out.result = DataInstallResult::Installed;
    out.installed = movedIn;
    return out;
}
