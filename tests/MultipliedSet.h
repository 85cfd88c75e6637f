// SPDX-License-Identifier: GPL-3.0-or-later
// A large data set made from a small one: the tables of FROM copied TIMES times into TO, each copy
// with its keys shifted by 100000, so the copies neither collide nor join. The benchmarks and the
// cross-processor answer check search it (tests/MakeLargeSet.cpp writes it for the scripts).
#pragma once

#include "tariffdb/Schema.h"
#include "tariffdb/Sqlite.h"

#include <QDir>
#include <QStringList>

inline void WriteMultipliedSet(const QString& from, const QString& to, int times)
{
    QDir().mkpath(to);
    for (const TableDef* def : AllTableDefs()) {
        SqliteDb out(to + u'/' + QLatin1String(def->fileName), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        out.exec(def->createTableSql());
        for (const QString& sql : def->createIndexSql())
            out.exec(sql);
        out.exec(QStringLiteral("PRAGMA user_version=%1").arg(kTableFormatVersion));
        auto attach = out.prepare(QStringLiteral("ATTACH DATABASE ? AS src"));
        attach.bind(1, from + u'/' + QLatin1String(def->fileName));
        attach.step();
        QStringList cols;
        for (const auto& f : def->fields)
            cols << QStringLiteral("\"%1\"").arg(QLatin1String(f.name));
        QStringList select = cols;
        const auto shift = [&](const char* name) {
            const qsizetype i = cols.indexOf(QStringLiteral("\"%1\"").arg(QLatin1String(name)));
            if (i >= 0)
                select[i] = QStringLiteral("\"%1\" + ?1").arg(QLatin1String(name));
        };
        shift("ID");
        shift("AnbieterID");
        shift("TarifID");
        if (def == &TarifeTableDef())
            select[cols.indexOf(QStringLiteral("\"AreaSheme\""))] = QStringLiteral("\"AreaSheme\" + ?1");
        if (def == &AreaCodeTableDef())
            select[0] = QStringLiteral("\"ShemeID\" + ?1");
        out.exec(QStringLiteral("BEGIN"));
        auto insert = out.prepare(QStringLiteral("INSERT INTO main.\"%1\" (%2) SELECT %3 FROM src.\"%1\"")
                                      .arg(QLatin1String(def->name), cols.join(u','), select.join(u',')));
        for (int k = 0; k < times; ++k) {
            insert.reset();
            insert.bind(1, static_cast<qint64>(k) * 100000);
            insert.step();
        }
        out.exec(QStringLiteral("COMMIT"));
    }
}
