// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PhoneNumber.h"

#include "core/Formats.h"

#include <algorithm>

// Sources of the prefixes below: the German numbering plan as the Bundesnetzagentur (formerly
// RegTP) publishes it, its "Nummernraum für Ortsnetzrufnummern" (area codes are 0 + 2 to 5
// digits, never beginning with 0 or 1, and no code is the beginning of another), the ordinances
// on emergency numbers (110, 112), the 115 public-authority number and the harmonised European
// 116xxx numbers, and the allocation rules for service numbers: 0137 (mass calling), 0180
// (shared cost), 0700 (personal numbers), 0800 (freephone), 0900 and formerly 0190 (premium
// rate), 118xy (directory enquiries), 010xy (carrier selection, the very prefixes this program
// ranks) and the public mobile blocks 015x, 016x and 017x.

namespace {

// The national significant number (after the 0) has at most 11 digits by the plan; an extension
// dialled straight on behind a switchboard's number may add a few.
constexpr qsizetype kMinNational = 6; // 0 + two-digit code + three-digit subscriber number
constexpr qsizetype kMaxNational = 15;
constexpr int kMobileBlockLength = 4; // "0171"

bool allDigits(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

NumberReading refused(const QString& why)
{
    return {std::nullopt, why};
}

// The refusal for numbers in 01x, 07x, 08x and 09x blocks that are not geographic, or an empty
// text for a dialable one.
QString serviceRefusal(const QString& national)
{
    struct Block
    {
        const char* prefix;
        const char* why;
    };
    static const Block blocks[] = {
        {"010",
         "Die Nummer beginnt schon mit einer Anbieter-Vorwahl (010…): bitte nur die Rufnummer eingeben."},
        {"0137", "0137-Nummern (Televoting) sind Servicenummern und lassen sich nicht mit einer "
                 "Anbieter-Vorwahl wählen."},
        {"0180", "0180-Nummern sind Servicenummern und lassen sich nicht mit einer Anbieter-Vorwahl wählen."},
        {"0190",
         "0190-Nummern sind Mehrwertnummern und lassen sich nicht mit einer Anbieter-Vorwahl wählen."},
        {"0700", "0700-Nummern sind persönliche Rufnummern und lassen sich nicht mit einer Anbieter-Vorwahl "
                 "wählen."},
        {"0800", "0800-Nummern sind kostenlos und lassen sich nicht mit einer Anbieter-Vorwahl wählen."},
        {"0900",
         "0900-Nummern sind Mehrwertnummern und lassen sich nicht mit einer Anbieter-Vorwahl wählen."},
    };
    for (const Block& b : blocks) {
        if (national.startsWith(QLatin1String(b.prefix)))
            return QString::fromUtf8(b.why);
    }
    // The rest of 01 outside the mobile blocks: online services, user groups, network-internal
    // numbers; none is a connection a prefix can carry.
    if (national.startsWith(u"01") && !national.startsWith(u"015") && !national.startsWith(u"016") &&
        !national.startsWith(u"017"))
        return QStringLiteral("01…-Nummern außerhalb des Mobilfunks sind Sondernummern und lassen sich nicht "
                              "mit einer Anbieter-Vorwahl wählen.");
    return {};
}

// The short numbers of the whole network, for a number without a leading 0; an empty text for
// any other (a local number).
QString shortNumberRefusal(const QString& digits)
{
    if (digits == u"110" || digits == u"112")
        return QStringLiteral("%1 ist ein Notruf: bitte direkt und ohne Anbieter-Vorwahl wählen.")
            .arg(digits);
    if (digits.startsWith(u"118"))
        return QStringLiteral("118…-Nummern sind Auskunftsdienste und lassen sich nicht mit einer "
                              "Anbieter-Vorwahl wählen.");
    if (digits == u"115" || digits.startsWith(u"116"))
        return QStringLiteral("%1 ist eine Kurzwahl-Nummer: bitte direkt und ohne Anbieter-Vorwahl wählen.")
            .arg(digits);
    return {};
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
    const bool own = IsAreaCode(ownAreaCode);
    if (!s.startsWith(u'0')) {
        if (const QString why = shortNumberRefusal(s); !why.isEmpty())
            return refused(why);
        if (!own)
            return refused(
                QStringLiteral("Eine Rufnummer ohne Vorwahl braucht die eigene Ortsvorwahl: bitte in "
                               "den Einstellungen eintragen oder die Vorwahl mit eingeben."));
        s = ownAreaCode + s;
    }
    if (const QString why = serviceRefusal(s); !why.isEmpty())
        return refused(why);
    if (s.size() < kMinNational)
        return refused(QStringLiteral("Die Rufnummer %1 ist zu kurz.").arg(s));
    if (s.size() > kMaxNational)
        return refused(QStringLiteral("Die Rufnummer %1 ist zu lang.").arg(s));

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
