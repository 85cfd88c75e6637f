// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The call-by-call rules of German numbers that no numbering library knows: which numbers a
// dial prefix cannot carry, each with one German line saying why.

// For a national number (with its leading 0) in a 01x, 07x, 08x or 09x block that is not
// geographic, or that already begins with a carrier prefix (010…): the refusal; else empty.
QString ServiceNumberRefusal(const QString& national);
// For a number without a leading 0 that is an emergency, public-authority, European harmonised
// or directory number: the refusal; else empty (a local number).
QString ShortNumberRefusal(const QString& digits);

// Completes a German number of digits (a national one with its leading 0, or a local one without)
// into the national number: a local number takes the own area code in front (when ownAreaCode is a
// valid one); then a short, service or carrier number, and a national number of fewer than 6 or
// more than 15 digits, is refused. Returns the refusal, or empty with digits the national number.
QString CompleteNationalNumber(QString& digits, const QString& ownAreaCode);
