// SPDX-License-Identifier: GPL-3.0-or-later
#include "numbers/CallNumber.h"

#include "core/DialRules.h"
#include "core/Formats.h"
#include "core/ProgramDir.h"
#include "core/RuntimeModule.h"
#include "numbers/PlaceModule.h"

#include "BuildConfig.h"

#include <QUrl>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using i18n::phonenumbers::PhoneNumberUtil;
using LibNumber = i18n::phonenumbers::PhoneNumber;

constexpr int kGermany = 49;
// The national number (with its 0) of a German number: from a two-digit code with a three-digit
// subscriber number up to the longest an extension dialled straight on may reach.
// International digits: the plan's 15 at most.
constexpr qsizetype kMaxInternational = 15;

PhoneNumberUtil& util()
{
    return *PhoneNumberUtil::GetInstance();
}

// Loaded on the first place asked for; nullptr where the places module is missing (the numbers
// are then shown without their places).
const PlaceFinder* places()
{
    static const PlaceFinder* const finder = LoadRuntimeModule<const PlaceFinder>(
        RuntimeModuleFiles(ExecutableDir(), QStringLiteral(KALVENTO_PLACES_MODULE_FILE)),
        kPlaceModuleEntryName, kPlaceModuleInterface);
    return finder;
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

bool allDigits(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

CallNumberReading refused(const QString& why)
{
    return {std::nullopt, why};
}

QString countryName(const std::string& region)
{
    icu::UnicodeString name;
    icu::Locale("", region.c_str()).getDisplayCountry(icu::Locale::getGermany(), name);
    std::string out;
    name.toUTF8String(out);
    return fromStd(out);
}

// The place of a valid number where the library knows a finer one than its country.
QString placeOf(const LibNumber& n, const QString& country)
{
    const PlaceFinder* finder = places();
    const QString place = finder ? fromStd(finder->placeOf(n)) : QString();
    return place == country ? QString() : place;
}

// trunk ("0", or "00", the country code and a blank) + the destination code, a blank, the rest;
// where the library knows no destination code, the number in one group.
QString groups(const QString& trunk, const QString& significant, int destinationLength)
{
    if (destinationLength <= 0 || destinationLength >= significant.size())
        return trunk + significant;
    return trunk + significant.left(destinationLength) + u' ' + significant.mid(destinationLength);
}

CallNumberReading readGerman(QString s, const QString& ownAreaCode, bool withPlace)
{
    if (const QString why = CompleteNationalNumber(s, ownAreaCode); !why.isEmpty())
        return refused(why);
    const bool own = IsAreaCode(ownAreaCode);

    LibNumber n;
    const bool parsed = util().Parse(s.toStdString(), "DE", &n) == PhoneNumberUtil::NO_PARSING_ERROR &&
                        util().IsValidNumber(n);
    const PhoneNumberUtil::PhoneNumberType type = parsed ? util().GetNumberType(n) : PhoneNumberUtil::UNKNOWN;
    switch (type) {
    case PhoneNumberUtil::TOLL_FREE:
    case PhoneNumberUtil::PREMIUM_RATE:
    case PhoneNumberUtil::SHARED_COST:
    case PhoneNumberUtil::PERSONAL_NUMBER:
    case PhoneNumberUtil::VOIP:
    case PhoneNumberUtil::PAGER:
    case PhoneNumberUtil::UAN:
    case PhoneNumberUtil::VOICEMAIL:
        // The blocks with a line of their own are refused above; these are the further ones the
        // library knows.
        return refused(
            QStringLiteral("%1 ist eine Sondernummer und lässt sich nicht mit einer Anbieter-Vorwahl wählen.")
                .arg(s));
    default:
        break;
    }

    CallNumber c;
    c.Digits = s;
    // The German mobile blocks are ours where the library does not know a number's range.
    const bool mobile = type == PhoneNumberUtil::MOBILE ||
                        (!parsed && (s.startsWith(u"015") || s.startsWith(u"016") || s.startsWith(u"017")));
    if (mobile)
        c.Target = 2;
    else
        // Area codes are prefix-free: a number beginning with the own code lies in the own area.
        c.Target = own && s.startsWith(ownAreaCode) ? 0 : 1;
    if (parsed) {
        std::string f;
        util().Format(n, PhoneNumberUtil::NATIONAL, &f);
        c.Shown = fromStd(f);
        c.DialGroups = groups(QStringLiteral("0"), s.mid(1), util().GetLengthOfNationalDestinationCode(n));
        if (!mobile && withPlace)
            c.Place = placeOf(n, countryName("DE"));
    } else {
        const int code = c.Target == 0 ? static_cast<int>(ownAreaCode.size()) - 1 : 0;
        c.DialGroups = groups(QStringLiteral("0"), s.mid(1), code);
        c.Shown = c.DialGroups;
    }
    return {c, QString()};
}

CallNumberReading readForeign(const QString& international, bool withPlace)
{
    if (international.isEmpty())
        return refused(QStringLiteral("Nach + oder 00 fehlt die Landesvorwahl."));
    if (international.size() > kMaxInternational)
        return refused(QStringLiteral("Die Rufnummer +%1 ist zu lang.").arg(international));
    LibNumber n;
    const auto error = util().Parse("+" + international.toStdString(), "ZZ", &n);
    std::string region;
    if (error == PhoneNumberUtil::NO_PARSING_ERROR)
        util().GetRegionCodeForCountryCode(n.country_code(), &region);
    if (error != PhoneNumberUtil::NO_PARSING_ERROR || region == "ZZ")
        return refused(
            QStringLiteral("+%1 beginnt mit keiner bekannten Landesvorwahl.").arg(international.left(3)));
    std::string numberRegion;
    util().GetRegionCodeForNumber(n, &numberRegion);
    if (numberRegion.empty() || numberRegion == "ZZ")
        numberRegion = region;
    const QString country = countryName(numberRegion);
    switch (util().IsPossibleNumberWithReason(n)) {
    case PhoneNumberUtil::IS_POSSIBLE:
    case PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY:
        break;
    case PhoneNumberUtil::TOO_SHORT:
        return refused(QStringLiteral("Die Rufnummer +%1 (%2) ist zu kurz.").arg(international, country));
    case PhoneNumberUtil::TOO_LONG:
        return refused(QStringLiteral("Die Rufnummer +%1 (%2) ist zu lang.").arg(international, country));
    default:
        return refused(QStringLiteral("Eine Rufnummer +%1 (%2) gibt es nicht: ihre Länge passt zu keiner "
                                      "Nummer des Landes.")
                           .arg(international, country));
    }

    std::string significant;
    util().GetNationalSignificantNumber(n, &significant);
    const bool valid = util().IsValidNumber(n);
    // A leading 0 the library kept after the country code (the trunk 0 of another country's
    // national form, written twice) belongs to no number it knows; dialled, the digits would read
    // as another number, as they would here the next time.
    if (!valid && significant.starts_with('0'))
        return refused(QStringLiteral("Eine Rufnummer +%1 (%2) gibt es nicht: nach der Landesvorwahl folgt "
                                      "keine 0.")
                           .arg(international, country));
    const QString code = QString::number(n.country_code());
    CallNumber c;
    c.Target = 3;
    c.International = code + fromStd(significant);
    c.Digits = QStringLiteral("00") + c.International;
    c.Country = country;
    c.DialGroups = groups(QStringLiteral("00") + code + u' ', fromStd(significant),
                          valid ? util().GetLengthOfNationalDestinationCode(n) : 0);
    std::string f;
    util().Format(n, PhoneNumberUtil::INTERNATIONAL, &f);
    c.Shown = fromStd(f);
    if (valid && withPlace)
        c.Place = placeOf(n, country);
    return {c, QString()};
}

} // namespace

CallNumberReading ReadCallNumber(const QString& text, const QString& ownAreaCode, bool withPlace)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return {};
    // A "tel:" link: the number with visual separators; parameters are not numbers to dial.
    if (s.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        s = QUrl::fromPercentEncoding(s.mid(4).toUtf8()).trimmed();
        if (s.contains(u';'))
            return refused(QStringLiteral("Rufnummern-Links mit Zusätzen wie \";ext=\" kann Kalvento nicht "
                                          "wählen: bitte nur die Rufnummer eingeben."));
        if (s.isEmpty())
            return refused(QStringLiteral("Der Link enthält keine Rufnummer."));
    }
    // "+49 (0)30 …": the 0 in parentheses stands for the national form and goes with the country.
    s.remove(QStringLiteral("(0)"));
    for (const char16_t c : {u' ', u'/', u'-', u'.', u'(', u')', u'\u00a0', u'\t'})
        s.remove(QChar(c));
    // Letters stay refused: the library would read them as keypad digits.
    const bool plus = s.startsWith(u'+');
    if ((plus ? s.size() == 1 : s.isEmpty()) || !allDigits(plus ? s.mid(1) : s)) {
        if (s == u"+")
            return refused(QStringLiteral("Nach + fehlt die Landesvorwahl."));
        return refused(
            QStringLiteral("Eine Rufnummer besteht aus Ziffern (dazwischen sind Leerzeichen, /, -, "
                           "Klammern und +49 erlaubt)."));
    }
    QString international;
    if (plus)
        international = s.mid(1);
    else if (s.startsWith(u"00"))
        international = s.mid(2);
    else
        return readGerman(s, ownAreaCode, withPlace);
    if (international.startsWith(QString::number(kGermany))) {
        QString national = international.mid(2);
        // "+49 030 …": the 0 of the national form written after the country code as well.
        if (national.startsWith(u'0'))
            national.remove(0, 1);
        // Digits dialled after a 0 of their own would leave the country: "+49 0030 …" is no
        // German number.
        if (national.startsWith(u'0'))
            return refused(
                QStringLiteral("Nach +49 folgt keine deutsche Rufnummer: +%1.").arg(international));
        return readGerman(u'0' + national, ownAreaCode, withPlace);
    }
    return readForeign(international, withPlace);
}
