// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/FixedPoint.h"

#include <algorithm>
#include <array>
#include <cfloat>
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

// Exact powers of ten as extended values: 10^k for k <= 27 fit the 64-bit significand.
template <typename X> X pow10x(int k)
{
    static const auto table = [] {
        std::array<X, 28> t{};
        X v = 1;
        for (auto& x : t) {
            x = v;
            v *= 10;
        }
        return t;
    }();
    return table[static_cast<std::size_t>(k)];
}

// 10^-k as the nearest extended value (one correctly rounded division of exact values).
template <typename X> X pow10xNegative(int k)
{
    static const auto table = [] {
        std::array<X, 28> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = X(1) / pow10x<X>(static_cast<int>(i));
        return t;
    }();
    return table[static_cast<std::size_t>(k)];
}

// The same result as the digit-exact path for values well away from a rounding boundary;
// nullopt near one, where only the exact decimal expansion can decide.
template <typename X> std::optional<QString> fastFixedText(X x, int decimals, bool negative)
{
    using std::fabs;
    using std::floor;
    if (!(x >= pow10xNegative<X>(12) && x < pow10x<X>(12)) || decimals > 15)
        return std::nullopt;
    int e = 0; // 10^e <= x < 10^(e+1)
    while (e < 12 && x >= pow10x<X>(e + 1))
        ++e;
    while (e > -13 && x < (e >= 0 ? pow10x<X>(e) : pow10xNegative<X>(-e)))
        --e;
    // Within 1e-15 of a power of ten the 18-digit rounding may move the exponent.
    const X lower = e >= 0 ? pow10x<X>(e) : pow10xNegative<X>(-e);
    const X margin = pow10xNegative<X>(15);
    if (x < lower * (1 + margin) || x > lower * 10 * (1 - margin))
        return std::nullopt;
    const int last = std::max(-decimals, e - 6);
    if (last < -27 || last > 27)
        return std::nullopt;
    // One rounding of the product: its error (about 1e-12 for 7 kept digits) stays far below the
    // margin that sends near-ties to the exact path.
    const X y = last <= 0 ? x * pow10x<X>(-last) : x / pow10x<X>(last);
    const X whole = floor(y);
    const X frac = y - whole;
    const X half = X(0.5);
    if (fabs(frac - half) < pow10xNegative<X>(9))
        return std::nullopt;
    const long long kept = static_cast<long long>(whole) + (frac > half ? 1 : 0);
    return fixedDigits(kept, last, decimals, negative);
}

// The magnitude to 18 significant digits, correctly rounded.
SoftExtended::Decimal18 decimal18(const SoftExtended& value)
{
    return value.decimal18();
}

[[maybe_unused]] SoftExtended::Decimal18 decimal18(long double value)
{
    // "d.ddddddddddddddddde+XX" from the C library, which rounds exactly.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
    SoftExtended::Decimal18 d;
    std::size_t count = 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && count < d.digits.size())
            d.digits[count++] = static_cast<std::uint8_t>(*p - '0');
    }
    d.exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
    return d;
}

} // namespace

template <typename X> QString FixedTextIn(X value, int decimals)
{
    using std::fabs;
    using std::isfinite;
    using std::signbit;
    if (isfinite(value)) {
        if (auto fast = fastFixedText(fabs(value), decimals, signbit(value)))
            return *fast;
    }
    return FixedTextExactIn(value, decimals);
}

template <typename X> QString FixedTextExactIn(X value, int decimals)
{
    using std::isfinite;
    using std::signbit;
    if (!isfinite(value))
        return QStringLiteral("?");
    const bool negative = signbit(value);
    // Step 1: 18 significant digits, correctly rounded; digits[i] stands for 10^(exponent - i).
    const SoftExtended::Decimal18 d = decimal18(value);
    const auto& digits = d.digits;
    const int exponent = d.exponent;

    // Step 2: keep positions down to 10^last, no lower than n decimals and 7 significant digits.
    const int last = std::max(-decimals, exponent - 6);
    const int lastIndex = exponent - last; // index of the last kept digit; < 0: nothing kept
    long long kept = 0;
    for (int i = 0; i <= lastIndex && i < 18; ++i)
        kept = kept * 10 + digits[static_cast<std::size_t>(i)];
    for (int i = 18; i <= lastIndex; ++i)
        kept *= 10;
    const int firstDropped = lastIndex + 1;
    if (firstDropped >= 0 && firstDropped < 18 && digits[static_cast<std::size_t>(firstDropped)] >= 5)
        ++kept;

    return fixedDigits(kept, last, decimals, negative);
}

QString FixedText(Extended value, int decimals)
{
    return FixedTextIn(value, decimals);
}

QString FixedTextExact(Extended value, int decimals)
{
    return FixedTextExactIn(value, decimals);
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

template <typename T> std::optional<T> parseNumber(const QString& text)
{
    const auto b = numberBytes(text);
    if (!b)
        return std::nullopt;
    const char* first = b->data;
    const char* last = first + b->size;
    if (*first == '+')
        ++first;
    if constexpr (std::is_same_v<T, SoftExtended>) {
        return SoftExtended::fromDecimal(std::string_view(first, static_cast<std::size_t>(last - first)));
    } else {
        T v{};
        const auto r = std::from_chars(first, last, v); // locale-independent
        if (r.ec != std::errc() || r.ptr != last)
            return std::nullopt;
        return v;
    }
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

template <typename X> std::optional<X> ReadExtendedIn(const QString& text)
{
    return parseNumber<X>(text);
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

template QString FixedTextIn<SoftExtended>(SoftExtended, int);
template QString FixedTextExactIn<SoftExtended>(SoftExtended, int);
template std::optional<SoftExtended> ReadExtendedIn<SoftExtended>(const QString&);
#if LDBL_MANT_DIG == 64
template QString FixedTextIn<long double>(long double, int);
template QString FixedTextExactIn<long double>(long double, int);
template std::optional<long double> ReadExtendedIn<long double>(const QString&);
#endif
