// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

// Texts in the program's files are Windows-1252 bytes; these convert at the edge to Qt's text.
QString FromCp1252(const QByteArray& bytes);
// Bytes of the text in Windows-1252. A character the code page lacks becomes '?' and, when
// ok is given, sets *ok to false.
QByteArray ToCp1252(const QString& text, bool* ok = nullptr);
// True when every character of the text exists in Windows-1252.
bool FitsCp1252(const QString& text);
