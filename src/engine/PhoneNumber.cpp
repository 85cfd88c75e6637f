// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PhoneNumber.h"

#include "core/DialRules.h"
#include "core/Formats.h"

#include <algorithm>

namespace {

// The national significant number (after the 0) has at most 11 digits by the plan; an extension
// dialled straight on behind a switchboard's number may add a few.
constexpr int kMobileBlockLength = 4; // "0171"

bool allDigits(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

NumberReading refused(const QString& why)
{
    return {std::nullopt, why};
}

} // namespace

NumberReading ReadPhoneNumber(const QString& text, const QString& ownAreaCode)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return {};
    // "+49 (0)30 …": the 0 in parentheses stands for the national form and goes with "+49".
    s.remove(QStringLiteral("(0)"));
    for (const char16_t c : {u' ', u'/', u'-', u'.', u'(', u')', u'\u00a0', u'\t'})
        s.remove(QChar(c));
    if (s.startsWith(u"+49"))
        s = u'0' + s.mid(3);
    else if (s.startsWith(u"0049"))
        s = u'0' + s.mid(4);
    if (s.startsWith(u'+') || s.startsWith(u"00"))
        return refused(QStringLiteral("Auslandsnummern kann Kalvento nicht berechnen: die Tarife gelten nur "
                                      "innerhalb Deutschlands."));
    if (s.isEmpty() || !allDigits(s))
        return refused(
            QStringLiteral("Eine Rufnummer besteht aus Ziffern (dazwischen sind Leerzeichen, /, -, "
                           "Klammern und +49 erlaubt)."));
    if (const QString why = CompleteNationalNumber(s, ownAreaCode); !why.isEmpty())
        return refused(why);
    const bool own = IsAreaCode(ownAreaCode);

    PhoneNumber n;
    n.National = s;
    if (s.startsWith(u"015") || s.startsWith(u"016") || s.startsWith(u"017")) {
        n.Target = 2;
        n.AreaCodeLength = kMobileBlockLength;
    } else if (own && s.startsWith(ownAreaCode)) {
        // Area codes are prefix-free: a number beginning with the own code lies in the own area.
        n.Target = 0;
        n.AreaCodeLength = static_cast<int>(ownAreaCode.size());
    } else {
        n.Target = 1;
    }
    return {n, QString()};
}

QString DialDigits(const QString& prefix, const PhoneNumber& number)
{
    QString digits;
    for (const QChar c : prefix) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits + number.National;
}

QString DialText(const QString& prefix, const PhoneNumber& number)
{
    const QString lead = DialDigits(prefix, PhoneNumber{}) + u' ';
    if (number.AreaCodeLength <= 0)
        return lead + number.National;
    return lead + number.National.left(number.AreaCodeLength) + u' ' +
           number.National.mid(number.AreaCodeLength);
}
