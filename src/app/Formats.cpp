/*
 * Dates, times and numbers are written in dotted forms, and dotted dates with an optional time are
 * read back. ParseDate relies on ParseDateTime, which uses ExpandTwoDigitYear to settle two-digit
 * years against the current year.
 */
#include "app/Formats.h"

#include "app/ProgramDir.h"

#include <QRegularExpression>
#include <cmath>

void SetupFormats()
{
    // The forms themselves are fixed in the functions below; what remains is to store the
    // program directory again, as every later step relies on it.
    SetProgramDir(ProgramDir());
}

QString FormatDate(const QDate& date)
{
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(((date.year() % 100) + 100) % 100, 2, 10, QChar(u'0'));
}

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
    // Dots are inserted from the right, so earlier indices stay valid. For example, "1234567"
    // becomes "1234.567" at i=4 and "1.234.567" at i=1.
    for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
        intPart.insert(i, u'.');
    // The sign appears only if a nonzero digit survives rounding. For example, -0.001 with two
    // decimals gives "0.00".
    QString out = (value < 0 && digits.contains(QRegularExpression(QStringLiteral("[1-9]")))) ? QStringLiteral("-")
                                                                                              : QString();
    out += intPart;
    if (decimals > 0)
        out += u'.' + frac;
    return out;
}

int ExpandTwoDigitYear(int yy, int currentYear)
{
    // The window spans 100 years, starting 49 before the current year. With 2025, lowest is 1976:
    // 80 gives 1980, and 10 gives 1910, which is moved to 2010.
    const int lowest = currentYear - 49;
    int year = (lowest / 100) * 100 + yy;
    if (year < lowest)
        year += 100;
    return year;
}

std::optional<QDateTime> ParseDateTime(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{2}|\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year = ExpandTwoDigitYear(year, QDate::currentDate().year());
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    // An impossible day or month, such as 31.02, yields an invalid QDate and no result.
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0, 0);
    // Without a time part, the result is midnight.
    if (m.hasCaptured(4)) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.hasCaptured(6) ? m.captured(6).toInt() : 0);
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time);
}

std::optional<QDate> ParseDate(const QString& text)
{
    const auto dt = ParseDateTime(text);
    if (!dt)
        return std::nullopt;
    return dt->date();
}
