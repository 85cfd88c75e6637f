// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

enum class CsvLineEnd { Lf, CrLf };

// Writes the four tariff tables of dataDir as CSV files into outDir (created when missing),
// in the form ImportCsv reads: a header with every field in stored order, cells quoted only
// where needed, floats in their shortest form that reads back to the same double. Copies
// "db.ini" when dataDir has one, and the destination tables when it has both. The files are moved in together
// once all are written: a failed export leaves outDir with its previous files and nothing else. Throws
// KalventoError or SqliteError on failure.
void ExportCsv(const QString& dataDir, const QString& outDir, CsvLineEnd lineEnd = CsvLineEnd::Lf);
