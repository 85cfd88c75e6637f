// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CallNumber.h"

// Keeps only the ASCII digits of the prefix and appends number.Digits unchanged. For example,
// prefix "010-13" with Digits "0301234567" gives "010130301234567".
QString CallDialDigits(const QString& prefix, const CallNumber& number)
{
    QString digits;
    for (const QChar c : prefix) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits + number.Digits;
}

QString CallDialText(const QString& prefix, const CallNumber& number)
{
    // An empty CallNumber yields only the prefix digits, which are then joined to DialGroups with
    // a space: "01013" and "030 1234567" give "01013 030 1234567".
    return CallDialDigits(prefix, CallNumber{}) + u' ' + number.DialGroups;
}

QString CallNumberText(const CallNumber& number)
{
    // When Place is empty, the separator is left out as well.
    return number.Place.isEmpty() ? number.Shown : number.Shown + QStringLiteral(" · ") + number.Place;
}
