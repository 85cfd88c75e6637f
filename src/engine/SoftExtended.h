// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

// The x87 80-bit extended format computed in software: a sign, a 15-bit biased exponent and a
// 64-bit significand with an explicit integer bit. +, -, * and / round to 64 significant bits,
// to nearest with ties to even, giving the same bits as the hardware type under 64-bit precision
// control. Subnormal results are produced the same way the hardware produces them (gradual
// underflow, the denormalised significand correctly rounded); they never occur in prices.
//
// Zero keeps its sign; infinities and NaN follow IEEE rules (inf - inf, 0 * inf, 0 / 0 and
// inf / inf give NaN, x / 0 gives a signed infinity). NaN results are only guaranteed to be NaN,
// not to carry the hardware's payload. Encodings the hardware calls invalid (exponent field
// nonzero with the integer bit clear) count as NaN.
class SoftExtended
{
public:
    static constexpr int kBias = 16383;
    static constexpr std::uint16_t kMaxExponentField = 0x7FFF;
    static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

    constexpr SoftExtended() = default; // +0

    // Exact: every double has an extended value.
    SoftExtended(double value);

    // Exact: every 64-bit integer fits the significand.
    template <std::integral T> SoftExtended(T value)
    {
        if constexpr (std::is_signed_v<T>) {
            const auto bits = static_cast<unsigned long long>(static_cast<long long>(value));
            *this = fromInteger(value < 0, value < 0 ? 0 - bits : bits);
        } else {
            *this = fromInteger(false, static_cast<unsigned long long>(value));
        }
    }

    static SoftExtended fromFields(bool negative, std::uint16_t exponentField, std::uint64_t significand);
    static SoftExtended infinity(bool negative);
    static SoftExtended quietNaN();

    // A decimal text: optional "-", digits with at most one ".", at least one digit, optional
    // exponent ("e" or "E", optional sign, digits). The nearest value, ties to even; nullopt for
    // anything else and for results outside the normal range (overflow, or below the smallest
    // normal value after rounding), as the standard library's reading of the hardware type does.
    static std::optional<SoftExtended> fromDecimal(std::string_view text);

    bool negative() const { return m_negative; }
    std::uint16_t exponentField() const { return m_exponent; }
    std::uint64_t significand() const { return m_significand; }

    bool isNaN() const;
    bool isInfinite() const { return m_exponent == kMaxExponentField && m_significand == kIntegerBit; }
    bool isZero() const { return m_exponent == 0 && m_significand == 0; }

    // Rounded to nearest, ties to even, with double's subnormals and overflow to infinity.
    explicit operator double() const;
    // Truncated toward zero; NaN and values outside the range give the lowest value, as the
    // hardware conversion does.
    explicit operator long long() const;

    // The magnitude to 18 significant digits, correctly rounded (ties to even): the value is
    // digits[0].digits[1..17] x 10^exponent. Zero gives all zeros and exponent 0. Finite values only.
    struct Decimal18
    {
        std::array<std::uint8_t, 18> digits{};
        int exponent = 0;
    };
    Decimal18 decimal18() const;

    SoftExtended operator-() const;
    friend SoftExtended operator+(const SoftExtended& a, const SoftExtended& b);
    friend SoftExtended operator-(const SoftExtended& a, const SoftExtended& b) { return a + -b; }
    friend SoftExtended operator*(const SoftExtended& a, const SoftExtended& b);
    friend SoftExtended operator/(const SoftExtended& a, const SoftExtended& b);
    SoftExtended& operator+=(const SoftExtended& b) { return *this = *this + b; }
    SoftExtended& operator-=(const SoftExtended& b) { return *this = *this - b; }
    SoftExtended& operator*=(const SoftExtended& b) { return *this = *this * b; }
    SoftExtended& operator/=(const SoftExtended& b) { return *this = *this / b; }

    // NaN is unordered; -0 equals +0.
    friend std::partial_ordering operator<=>(const SoftExtended& a, const SoftExtended& b);
    friend bool operator==(const SoftExtended& a, const SoftExtended& b) { return (a <=> b) == 0; }

private:
    static SoftExtended fromInteger(bool negative, unsigned long long magnitude);

    bool m_negative = false;
    std::uint16_t m_exponent = 0;
    std::uint64_t m_significand = 0;
};

// The <cmath> functions the price path uses, found by argument-dependent lookup.
SoftExtended floor(const SoftExtended& x);
inline SoftExtended fabs(const SoftExtended& x)
{
    return SoftExtended::fromFields(false, x.exponentField(), x.significand());
}
inline bool signbit(const SoftExtended& x)
{
    return x.negative();
}
inline bool isfinite(const SoftExtended& x)
{
    return x.exponentField() != SoftExtended::kMaxExponentField && !x.isNaN();
}
inline bool isnan(const SoftExtended& x)
{
    return x.isNaN();
}
