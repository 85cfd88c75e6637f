// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DialRules.h"

#include "core/Formats.h"

// Sources of the prefixes below: the German numbering plan as the Bundesnetzagentur (formerly
// RegTP) publishes it, its "Nummernraum für Ortsnetzrufnummern" (area codes are 0 + 2 to 5
// digits, never beginning with 0 or 1, and no code is the beginning of another), the ordinances
// on emergency numbers (110, 112), the 115 public-authority number and the harmonised European
// 116xxx numbers, and the allocation rules for service numbers: 0137 (mass calling), 0180
// (shared cost), 0700 (personal numbers), 0800 (freephone), 0900 and formerly 0190 (premium
// rate), 118xy (directory enquiries), 010xy (carrier selection, the very prefixes this program
// ranks) and the public mobile blocks 015x, 016x and 017x.

// The refusal for numbers in 01x, 07x, 08x and 09x blocks that are not geographic, or an empty
// text for a dialable one.
QString ServiceNumberRefusal(const QString& national)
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
QString ShortNumberRefusal(const QString& digits)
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

QString CompleteNationalNumber(QString& digits, const QString& ownAreaCode)
{
    constexpr qsizetype kMinNational = 6; // 0 + two-digit code + three-digit subscriber number
    constexpr qsizetype kMaxNational = 15;
    if (!digits.startsWith(u'0')) {
        if (QString why = ShortNumberRefusal(digits); !why.isEmpty())
            return why;
        if (!IsAreaCode(ownAreaCode))
            return QStringLiteral("Eine Rufnummer ohne Vorwahl braucht die eigene Ortsvorwahl: bitte in "
                                  "den Einstellungen eintragen oder die Vorwahl mit eingeben.");
        digits = ownAreaCode + digits;
    }
    if (QString why = ServiceNumberRefusal(digits); !why.isEmpty())
        return why;
    if (digits.size() < kMinNational)
        return QStringLiteral("Die Rufnummer %1 ist zu kurz.").arg(digits);
    if (digits.size() > kMaxNational)
        return QStringLiteral("Die Rufnummer %1 ist zu lang.").arg(digits);
    return {};
}
