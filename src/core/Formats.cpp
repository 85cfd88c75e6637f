// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Formats.h"

#include <algorithm>
#include <cmath>

void SetupFormats()
{
    // The forms are fixed in the functions below and do not follow the system's locale, so there
    // is nothing left to switch at run time; the main window's creation still marks the moment
    // from which they hold.
}

// The year is written as two digits; adding 100 before the second modulo keeps a negative year's
// remainder within 0 to 99, so year -5 shows as "95".
QString FormatDate(const QDate& date)
{
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(((date.year() % 100) + 100) % 100, 2, 10, QChar(u'0'));
}

// The full year is padded to four digits, so year 987 reads "0987".
QString FormatLongDate(const QDate& date)
{
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.year(), 4, 10, QChar(u'0'));
}

QString FormatTime(const QTime& time)
{
    return QStringLiteral("%1:%2:%3")
        .arg(time.hour(), 2, 10, QChar(u'0'))
        .arg(time.minute(), 2, 10, QChar(u'0'))
        .arg(time.second(), 2, 10, QChar(u'0'));
}

QString FormatDateTime(const QDateTime& dateTime)
{
    return FormatDate(dateTime.date()) + u' ' + FormatTime(dateTime.time());
}

QString FormatNumber(double value, int decimals)
{
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    QString intPart = digits.section(u'.', 0, 0);
    const QString frac = decimals > 0 ? digits.section(u'.', 1, 1) : QString();
    // Dots go in from the right every three digits, and the loop stops before position 0, so "123"
    // gets none and "1234" becomes "1.234".
    for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
        intPart.insert(i, u'.');
    // No minus before a value that shows as zero.
    const bool nonZero =
        std::any_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    QString out = value < 0 && nonZero ? QStringLiteral("-") : QString();
    out += intPart;
    if (decimals > 0)
        out += u'.' + frac;
    return out;
}

// Example with currentYear 2024: the window starts at 1975 and the base century is 1900. So 80
// stays 1980, while 10 gives 1910, falls below 1975 and moves to 2010; 74 likewise becomes 2074.
int ExpandTwoDigitYear(int yy, int currentYear)
{
    const int lowest = currentYear - 49;
    int year = (lowest / 100) * 100 + yy;
    if (year < lowest)
        year += 100;
    return year;
}

namespace {

// Reads 1 to maxDigits ASCII digits at pos; -1 when there is none.
int readNumber(const QString& text, qsizetype& pos, int maxDigits)
{
    int value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits && text[pos] >= u'0' && text[pos] <= u'9') {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    // Digits beyond maxDigits stay unread, so the caller finds them at pos.
    return digits ? value : -1;
}

bool readChar(const QString& text, qsizetype& pos, char16_t c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

void skipSpaces(const QString& text, qsizetype& pos)
{
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
}

} // namespace

// "d.m.yy" or "d.m.yyyy", optionally followed by "h:m" or "h:m:s"; surrounding spaces allowed.
// Read by hand: this runs while the program starts, where a pattern compiler costs more than
// the whole reading.
std::optional<QDateTime> ParseDateTime(const QString& text)
{
    qsizetype pos = 0;
    skipSpaces(text, pos);
    const int day = readNumber(text, pos, 2);
    if (day < 0 || !readChar(text, pos, u'.'))
        return std::nullopt;
    const int month = readNumber(text, pos, 2);
    if (month < 0 || !readChar(text, pos, u'.'))
        return std::nullopt;
    // The year's digit count is measured from pos, so a three-digit year is refused. A fifth digit
    // after four is left unread and fails the end check below.
    const qsizetype yearStart = pos;
    int year = readNumber(text, pos, 4);
    const qsizetype yearDigits = pos - yearStart;
    if (yearDigits != 2 && yearDigits != 4)
        return std::nullopt;
    if (yearDigits == 2)
        year = ExpandTwoDigitYear(year, QDate::currentDate().year());
    QTime time(0, 0, 0);
    const qsizetype afterDate = pos;
    skipSpaces(text, pos);
    // A time is read only when at least one blank separates it from the date and something follows
    // the blanks; trailing blanks alone leave the time at midnight.
    if (pos > afterDate && pos < text.size()) {
        const int hour = readNumber(text, pos, 2);
        if (hour < 0 || !readChar(text, pos, u':'))
            return std::nullopt;
        const int minute = readNumber(text, pos, 2);
        if (minute < 0)
            return std::nullopt;
        int second = 0;
        if (readChar(text, pos, u':')) {
            second = readNumber(text, pos, 2);
            if (second < 0)
                return std::nullopt;
        }
        // QTime refuses hours over 23 and minutes or seconds over 59, so "25:00" makes the whole
        // text unreadable.
        time = QTime(hour, minute, second);
        if (!time.isValid())
            return std::nullopt;
        skipSpaces(text, pos);
    }
    if (pos != text.size())
        return std::nullopt;
    // The date is built last, so 31.02.2024 is refused here by QDate only after the rest of the
    // text was read.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

// A time part, if present, must still be valid; it is then dropped.
std::optional<QDate> ParseDate(const QString& text)
{
    const auto dt = ParseDateTime(text);
    if (!dt)
        return std::nullopt;
    return dt->date();
}

bool IsAreaCode(const QString& code)
{
    // Three to six characters in all: the 0, a first digit from 2 to 9 and up to four more, e.g.
    // "030" or "033201".
    if (code.size() < 3 || code.size() > 6 || code[0] != u'0' || code[1] < u'2' || code[1] > u'9')
        return false;
    return std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString AreaCodeRefusal()
{
    return QStringLiteral(
        "Die eigene Ortsvorwahl ist eine 0 mit 2 bis 5 weiteren Ziffern, z. B. 030 oder 0331 "
        "(keine Mobilfunk- oder Sondervorwahl).");
}
