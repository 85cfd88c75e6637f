#include "engine/FixedPoint.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// kept x 10^last written with exactly n decimals, assembled in one buffer.
QString fixedDigits(long long kept, int last, int decimals, bool negative)
{
    char digits[64];
    const auto r = std::to_chars(digits, digits + 24, kept);
    int len = static_cast<int>(r.ptr - digits);
    for (int z = 0; z < last + decimals && len < 60; ++z)
        digits[len++] = '0';
    char out[72];
    int n = 0;
    if (negative && kept != 0)
        out[n++] = '-';
    if (len <= decimals) // at least one digit before the point
        out[n++] = '0';
    const int whole = std::max(0, len - decimals);
    std::copy(digits, digits + whole, out + n);
    n += whole;
    if (decimals > 0) {
        out[n++] = '.';
        for (int z = len; z < decimals; ++z)
            out[n++] = '0';
        const int fracFrom = std::max(0, len - decimals);
        std::copy(digits + fracFrom, digits + len, out + n);
        n += len - fracFrom;
    }
    return QString::fromLatin1(out, n);
}

// Exact powers of ten as extended values: 10^k for k <= 27 fit the 64-bit mantissa.
Extended pow10x(int k)
{
    static const auto table = [] {
        std::array<Extended, 28> t{};
        Extended v = 1;
        for (auto& x : t) {
            x = v;
            v *= 10;
        }
        return t;
    }();
    return table[static_cast<std::size_t>(k)];
}

// The same result as the digit-exact path for values well away from a rounding boundary;
// nullopt near one, where only the exact decimal expansion can decide.
std::optional<QString> fastFixedText(Extended x, int decimals, bool negative)
{
    if (!(x >= 1e-12L && x < 1e12L) || decimals > 15)
        return std::nullopt;
    int e = 0; // 10^e <= x < 10^(e+1)
    while (e < 12 && x >= pow10x(e + 1))
        ++e;
    while (e > -13 && x < (e >= 0 ? pow10x(e) : 1.0L / pow10x(-e)))
        --e;
    // Within 1e-15 of a power of ten the 18-digit rounding may move the exponent.
    const Extended lower = e >= 0 ? pow10x(e) : 1.0L / pow10x(-e);
    if (x < lower * (1 + 1e-15L) || x > lower * 10 * (1 - 1e-15L))
        return std::nullopt;
    const int last = std::max(-decimals, e - 6);
    if (last < -27 || last > 27)
        return std::nullopt;
    // One rounding of the product: its error (about 1e-12 for 7 kept digits) stays far below the
    // margin that sends near-ties to the exact path.
    const Extended y = last <= 0 ? x * pow10x(-last) : x / pow10x(last);
    const Extended whole = std::floor(y);
    const Extended frac = y - whole;
    if (std::fabs(frac - 0.5L) < 1e-9L)
        return std::nullopt;
    const long long kept = static_cast<long long>(whole) + (frac > 0.5L ? 1 : 0);
    return fixedDigits(kept, last, decimals, negative);
}

} // namespace

QString FixedText(Extended value, int decimals)
{
    if (std::isfinite(value)) {
        if (auto fast = fastFixedText(std::fabs(value), decimals, std::signbit(value)))
            return *fast;
    }
    return FixedTextExact(value, decimals);
}

QString FixedTextExact(Extended value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("?");
    const bool negative = std::signbit(value);
    // Step 1: 18 significant digits, correctly rounded ("d.ddddddddddddddddde+XX").
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
    int digits[18];
    int count = 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && count < 18)
            digits[count++] = *p - '0';
    }
    const int exponent = (*p == 'e') ? std::atoi(p + 1) : 0; // digits[i] stands for 10^(exponent - i)

    // Step 2: keep positions down to 10^last, no lower than n decimals and 7 significant digits.
    const int last = std::max(-decimals, exponent - 6);
    const int lastIndex = exponent - last; // index of the last kept digit; < 0: nothing kept
    long long kept = 0;
    for (int i = 0; i <= lastIndex && i < 18; ++i)
        kept = kept * 10 + digits[i];
    for (int i = 18; i <= lastIndex; ++i)
        kept *= 10;
    const int firstDropped = lastIndex + 1;
    if (firstDropped >= 0 && firstDropped < 18 && digits[firstDropped] >= 5)
        ++kept;

    return fixedDigits(kept, last, decimals, negative);
}

QString FloatFieldText(double value)
{
    // to_chars, unlike printf, ignores the process locale (a German locale would write "1,5").
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return QString::fromLatin1(buf, r.ptr - buf);
}

namespace {

// Latin digits, one optional sign, one optional decimal point (or comma), optional exponent:
// the whole text or nothing. Returns the normalised bytes for strtod.
// The text as ASCII bytes without surrounding blanks, a comma read as decimal point; nullopt
// when it is empty, too long for a number, or holds anything but digits, sign, point, exponent.
struct NumberBytes
{
    char data[64];
    int size = 0;
};

std::optional<NumberBytes> numberBytes(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() >= 64)
        return std::nullopt;
    NumberBytes b;
    for (QChar ch : text) {
        char c = static_cast<char>(ch.unicode());
        if (ch.unicode() > 127)
            return std::nullopt;
        if (c == ',')
            c = '.';
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
        b.data[b.size++] = c;
    }
    return b;
}

} // namespace

namespace {

template <typename T>
std::optional<T> parseNumber(const QString& text)
{
    const auto b = numberBytes(text);
    if (!b)
        return std::nullopt;
    const char* first = b->data;
    const char* last = first + b->size;
    if (*first == '+')
        ++first;
    T v{};
    const auto r = std::from_chars(first, last, v); // locale-independent
    if (r.ec != std::errc() || r.ptr != last)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<double> ReadDouble(const QString& text)
{
    return parseNumber<double>(text);
}

std::optional<Extended> ReadExtended(const QString& text)
{
    return parseNumber<Extended>(text);
}

std::optional<long long> ReadInteger(const QString& text)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const bool negative = t[0] == u'-';
    qsizetype i = (negative || t[0] == u'+') ? 1 : 0;
    if (i == t.size() || t.size() - i > 18) // 18 digits always fit a long long
        return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return std::nullopt;
        v = v * 10 + (t[i].unicode() - u'0');
    }
    return negative ? -v : v;
}
