// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/DataInstall.h"

#include "archive/TBackupFile.h"
#include "core/Errors.h"
#include "core/Helpers.h"
#include "tariffdb/DataSwap.h"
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

constexpr auto kPollInterval = std::chrono::milliseconds(10);

void clearFiles(const QString& dir)
{
    QDir d(dir);
    // A swap that could not be finished nor undone keeps its old files for the next start.
    if (QFileInfo::exists(d.filePath(kDataSwapStateName)))
        return;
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
    for (const TableDef* def : DestinationTableDefs()) {
        if (canonicalName == QLatin1String(def->fileName))
            return def;
    }
    return nullptr;
}

} // namespace

DataInstallOutcome InstallDataPackage(const QString& package, const QString& programDir,
                                      const QString& dataDir, const DataInstallHooks& hooks)
{
    DataInstallOutcome out;
    const QString temp = programDir + QStringLiteral("data/temp");
    QDir().mkpath(temp);
    // An earlier installation killed during its swap is finished or undone first.
    RecoverDataSwap(temp, dataDir);
    if (QFileInfo::exists(temp + u'/' + kDataSwapStateName)) {
        out.why = QStringLiteral("Die Tarif-Daten konnten nicht ersetzt werden");
        return out;
    }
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
        if (!reader.Restore(FsPath(package), FsPath(temp + u'/'))) {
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
    // The destinations abroad come as a pair: one table alone would be read as none.
    const QStringList& optional = OptionalDataSetFileNames();
    const auto carried = std::count_if(optional.begin(), optional.end(),
                                       [&](const QString& n) { return incoming.count(n) != 0; });
    if (carried != 0 && carried != optional.size()) {
        const QString& missing = incoming.count(optional[0]) ? optional[1] : optional[0];
        out.why = QStringLiteral("Datei fehlt im Paket: %1").arg(missing);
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

    // 3. Swap. Nothing here lets events run: no search can meet the tables closed. The swap is
    // recorded, so a kill at any point is finished or undone by the next start.
    hooks.closeTables();
    QStringList names;
    for (const auto& [name, path] : incoming)
        names << name;
    // Without a "db.ini" of its own the new set must not keep the old one's date and holidays.
    // Nor may a set without destinations keep the old one's.
    QStringList leaving = {QStringLiteral("db.ini")};
    if (carried == 0)
        leaving << optional;
    const auto undo = [&] {
        hooks.closeTables();
        SwapBackDataSet(temp, dataDir);
        // The old tables were open a moment ago; if even they cannot be opened now, the caller
        // hears it as from any failed reopening.
        hooks.reopenTables();
    };
    if (!SwapInDataSet(temp, dataDir, names, leaving)) {
        out.why = QStringLiteral("Die Tarif-Daten konnten nicht ersetzt werden");
        undo();
        return out;
    }
    try {
        hooks.reopenTables();
    } catch (const std::exception& e) {
        out.why = QString::fromUtf8(e.what());
        if (const auto* k = dynamic_cast<const KalventoError*>(&e))
            out.why = k->message();
        undo();
        return out;
    }
    FinishDataSwap(temp);
    out.result = DataInstallResult::Installed;
    out.installed = names;
    return out;
}
