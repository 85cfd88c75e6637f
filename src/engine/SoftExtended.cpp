// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SoftExtended.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using u64 = std::uint64_t;

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Wide;
#endif

// An unsigned 128-bit number as two halves.
struct U128
{
    u64 hi = 0;
    u64 lo = 0;
};

bool isZero(U128 v)
{
    return v.hi == 0 && v.lo == 0;
}

bool less(U128 a, U128 b)
{
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}

U128 add(U128 a, U128 b)
{
    U128 r{a.hi + b.hi, a.lo + b.lo};
    r.hi += r.lo < a.lo ? 1 : 0;
    return r;
}

U128 subtract(U128 a, U128 b) // a >= b
{
    U128 r{a.hi - b.hi, a.lo - b.lo};
    r.hi -= a.lo < b.lo ? 1 : 0;
    return r;
}

int leadingZeros(U128 v)
{
    return v.hi != 0 ? std::countl_zero(v.hi) : 64 + std::countl_zero(v.lo);
}

U128 shiftLeft(U128 v, int n) // 0 <= n < 128
{
    if (n == 0)
        return v;
    if (n >= 64)
        return {v.lo << (n - 64), 0};
    return {(v.hi << n) | (v.lo >> (64 - n)), v.lo << n};
}

// v >> n; whether any one bit was shifted out is added to sticky.
U128 shiftRightSticky(U128 v, long n, bool& sticky)
{
    if (n <= 0)
        return v;
    if (n >= 128) {
        sticky = sticky || !isZero(v);
        return {};
    }
    if (n >= 64) {
        sticky = sticky || v.lo != 0 || (n > 64 && (v.hi << (128 - n)) != 0);
        return {0, v.hi >> (n - 64)};
    }
    sticky = sticky || (v.lo << (64 - n)) != 0;
    return {v.hi >> n, (v.lo >> n) | (v.hi << (64 - n))};
}

U128 multiply(u64 a, u64 b)
{
#if defined(__SIZEOF_INT128__)
    const Wide p = static_cast<Wide>(a) * b;
    return {static_cast<u64>(p >> 64), static_cast<u64>(p)};
#else
    const u64 aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
    const u64 ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const u64 middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xFFFFFFFFu)};
#endif
}

// n / d and n % d for d != 0.
U128 divide(U128 n, u64 d, u64& remainder)
{
#if defined(__SIZEOF_INT128__)
    const Wide wn = (static_cast<Wide>(n.hi) << 64) | n.lo;
    remainder = static_cast<u64>(wn % d);
    const Wide q = wn / d;
    return {static_cast<u64>(q >> 64), static_cast<u64>(q)};
#else
    // Restoring division one bit at a time; the partial remainder needs 65 bits for a moment.
    U128 q;
    u64 r = 0;
    for (int i = 127; i >= 0; --i) {
        const bool carry = (r >> 63) != 0;
        const u64 bit = i >= 64 ? (n.hi >> (i - 64)) & 1 : (n.lo >> i) & 1;
        r = (r << 1) | bit;
        q = shiftLeft(q, 1);
        if (carry || r >= d) {
            r -= d;
            q.lo |= 1;
        }
    }
    remainder = r;
    return q;
#endif
}

// A finite nonzero value as sig x 2^exp2 with the significand's top bit set.
struct Unpacked
{
    bool negative = false;
    long exp2 = 0;
    u64 sig = 0;
};

Unpacked unpack(const SoftExtended& x)
{
    // Exponent field 0 stands for the same scale as field 1, without the integer bit.
    const int field = std::max<int>(x.exponentField(), 1);
    Unpacked u{x.negative(), field - SoftExtended::kBias - 63, x.significand()};
    const int shift = std::countl_zero(u.sig);
    u.sig <<= shift;
    u.exp2 -= shift;
    return u;
}

// The extended value nearest to (m + a little when sticky) x 2^exp2, ties to even. The sticky
// part must lie below every bit of m that can become the rounding bit; values below the normal
// range are denormalised first and rounded once, as the hardware does.
SoftExtended roundToExtended(bool negative, long exp2, U128 m, bool sticky)
{
    if (isZero(m))
        return SoftExtended::fromFields(negative, 0, 0);
    const int shift = leadingZeros(m);
    m = shiftLeft(m, shift);
    exp2 -= shift;
    long field = exp2 + 127 + SoftExtended::kBias; // m's top bit stands for 2^(exp2 + 127)
    if (field < 1) {
        m = shiftRightSticky(m, 1 - field, sticky);
        field = 0;
    }
    u64 sig = m.hi;
    const bool roundBit = (m.lo >> 63) != 0;
    sticky = sticky || (m.lo << 1) != 0;
    if (roundBit && (sticky || (sig & 1) != 0)) {
        ++sig;
        if (sig == 0) { // carried into the next binade
            sig = SoftExtended::kIntegerBit;
            ++field;
        } else if (field == 0 && (sig & SoftExtended::kIntegerBit) != 0) {
            field = 1; // a subnormal rounded up to the smallest normal value
        }
    }
    if (field >= SoftExtended::kMaxExponentField)
        return SoftExtended::infinity(negative);
    return SoftExtended::fromFields(negative, static_cast<std::uint16_t>(field), sig);
}

// The hardware's NaN propagation keeps the operand's payload, quietened.
SoftExtended quieted(const SoftExtended& x)
{
    return SoftExtended::fromFields(x.negative(), SoftExtended::kMaxExponentField,
                                    x.significand() | SoftExtended::kIntegerBit |
                                        (SoftExtended::kIntegerBit >> 1));
}

SoftExtended propagateNaN(const SoftExtended& a, const SoftExtended& b)
{
    return quieted(a.isNaN() ? a : b);
}

// ---- Natural numbers of any size, for the decimal conversions ----

using Limbs = std::vector<std::uint32_t>; // base 2^32, least significant first, no leading zero limb

void multiplyAdd(Limbs& a, std::uint32_t factor, std::uint32_t addend)
{
    u64 carry = addend;
    for (auto& limb : a) {
        const u64 t = static_cast<u64>(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0)
        a.push_back(static_cast<std::uint32_t>(carry));
}

// Powers of five rather than of ten: the twos of 10^n go into shifts, which keeps the numbers
// shorter and often makes the divisor a power of two.
void multiplyByPowerOfFive(Limbs& a, long n)
{
    for (; n >= 13; n -= 13)
        multiplyAdd(a, 1220703125u, 0); // 5^13, the largest power of five below 2^32
    static const std::uint32_t small[] = {1,     5,      25,      125,     625,      3125,     15625,
                                          78125, 390625, 1953125, 9765625, 48828125, 244140625};
    if (n > 0)
        multiplyAdd(a, small[n], 0);
}

void shiftLeft(Limbs& a, long n)
{
    if (a.empty() || n <= 0)
        return;
    const long words = n / 32;
    const int bits = static_cast<int>(n % 32);
    if (bits != 0) {
        std::uint32_t carry = 0;
        for (auto& limb : a) {
            const std::uint32_t next = limb >> (32 - bits);
            limb = (limb << bits) | carry;
            carry = next;
        }
        if (carry != 0)
            a.push_back(carry);
    }
    a.insert(a.begin(), static_cast<std::size_t>(words), 0u);
}

void shiftRightOne(Limbs& a)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = (a[i] >> 1) | (i + 1 < a.size() ? a[i + 1] << 31 : 0u);
    if (!a.empty() && a.back() == 0)
        a.pop_back();
}

long bitLength(const Limbs& a)
{
    return a.empty() ? 0 : static_cast<long>(a.size() * 32) - std::countl_zero(a.back());
}

int compare(const Limbs& a, const Limbs& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void subtract(Limbs& a, const Limbs& b) // a >= b
{
    u64 borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const u64 t = static_cast<u64>(a[i]) - (i < b.size() ? b[i] : 0u) - borrow;
        a[i] = static_cast<std::uint32_t>(t);
        borrow = (t >> 63) != 0 ? 1 : 0;
    }
    while (!a.empty() && a.back() == 0)
        a.pop_back();
}

Limbs fromU64(u64 v)
{
    Limbs a;
    for (; v != 0; v >>= 32)
        a.push_back(static_cast<std::uint32_t>(v));
    return a;
}

bool bitAt(const Limbs& a, long bit)
{
    return ((a[static_cast<std::size_t>(bit / 32)] >> (bit % 32)) & 1) != 0;
}

bool isPowerOfTwo(const Limbs& a)
{
    return !a.empty() && std::has_single_bit(a.back()) &&
           std::all_of(a.begin(), a.end() - 1, [](std::uint32_t limb) { return limb == 0; });
}

// floor(num / den) for a quotient below 2^128; num is left holding the remainder.
U128 divide(Limbs& num, Limbs den)
{
    U128 q;
    if (isPowerOfTwo(den)) { // a shift: the quotient is num's upper bits, the remainder its lower ones
        const long p = bitLength(den) - 1;
        for (long bit = bitLength(num) - 1; bit >= p; --bit) {
            q = shiftLeft(q, 1);
            q.lo |= bitAt(num, bit) ? 1 : 0;
        }
        if (bitLength(num) > p) {
            num.resize(static_cast<std::size_t>((p + 31) / 32));
            if (p % 32 != 0)
                num.back() &= (std::uint32_t{1} << (p % 32)) - 1;
        }
        while (!num.empty() && num.back() == 0)
            num.pop_back();
        return q;
    }
    const long bits = bitLength(num) - bitLength(den);
    if (bits < 0)
        return q;
    shiftLeft(den, bits);
    for (long i = bits; i >= 0; --i) {
        q = shiftLeft(q, 1);
        if (compare(num, den) >= 0) {
            subtract(num, den);
            q.lo |= 1;
        }
        shiftRightOne(den);
    }
    return q;
}

} // namespace

SoftExtended::SoftExtended(double value)
{
    u64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    m_negative = (bits >> 63) != 0;
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const u64 fraction = bits & ((u64{1} << 52) - 1);
    if (field == 0x7FF) {
        m_exponent = kMaxExponentField;
        m_significand = kIntegerBit | (fraction << 11);
        if (fraction != 0)
            m_significand |= kIntegerBit >> 1; // NaN, quiet
    } else if (field == 0) {
        if (fraction != 0) { // a double subnormal is a normal extended value
            const int shift = std::countl_zero(fraction);
            m_significand = fraction << shift;
            m_exponent = static_cast<std::uint16_t>(1 - 1023 + kBias - (shift - 11));
        }
    } else {
        m_significand = kIntegerBit | (fraction << 11);
        m_exponent = static_cast<std::uint16_t>(field - 1023 + kBias);
    }
}

SoftExtended SoftExtended::fromInteger(bool negative, unsigned long long magnitude)
{
    SoftExtended x;
    x.m_negative = negative;
    if (magnitude != 0) {
        const int shift = std::countl_zero(static_cast<u64>(magnitude));
        x.m_significand = static_cast<u64>(magnitude) << shift;
        x.m_exponent = static_cast<std::uint16_t>(kBias + 63 - shift);
    }
    return x;
}

SoftExtended SoftExtended::fromFields(bool negative, std::uint16_t exponentField, std::uint64_t significand)
{
    SoftExtended x;
    x.m_negative = negative;
    x.m_exponent = static_cast<std::uint16_t>(exponentField & kMaxExponentField);
    x.m_significand = significand;
    return x;
}

SoftExtended SoftExtended::infinity(bool negative)
{
    return fromFields(negative, kMaxExponentField, kIntegerBit);
}

SoftExtended SoftExtended::quietNaN()
{
    // The hardware's default NaN ("indefinite"): negative, integer and quiet bits set.
    return fromFields(true, kMaxExponentField, kIntegerBit | (kIntegerBit >> 1));
}

bool SoftExtended::isNaN() const
{
    if (m_exponent == kMaxExponentField)
        return m_significand != kIntegerBit;
    return m_exponent != 0 && (m_significand & kIntegerBit) == 0;
}

SoftExtended::operator double() const
{
    if (isNaN())
        return std::numeric_limits<double>::quiet_NaN();
    if (isInfinite())
        return m_negative ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
    u64 bits = 0;
    if (!isZero()) {
        const Unpacked u = unpack(*this);
        long field = u.exp2 + 63 + 1023; // double's biased exponent of the top bit
        long drop = 11;                  // bits of the 64-bit significand below double's 53
        if (field < 1) {
            drop += 1 - field;
            field = 0;
        }
        if (field >= 0x7FF) {
            bits = u64{0x7FF} << 52;
        } else {
            u64 kept = drop >= 64 ? 0 : u.sig >> drop;
            const bool roundBit = drop <= 64 && ((u.sig >> (drop - 1)) & 1) != 0;
            const bool sticky = drop <= 64 && (u.sig << (65 - drop)) != 0;
            if (roundBit && (sticky || (kept & 1) != 0))
                ++kept;
            // A carry out of the 53 bits moves into the exponent field by itself (a subnormal
            // into the smallest normal value, the largest finite value into infinity).
            bits = field > 0 ? (static_cast<u64>(field) << 52) + kept - (u64{1} << 52) : kept;
            bits = std::min(bits, u64{0x7FF} << 52);
        }
    }
    if (m_negative)
        bits |= u64{1} << 63;
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

SoftExtended::operator long long() const
{
    if (isNaN() || isInfinite())
        return LLONG_MIN;
    if (isZero())
        return 0;
    const Unpacked u = unpack(*this);
    if (u.exp2 >= 0) // at least 2^63
        return LLONG_MIN;
    const u64 magnitude = u.exp2 <= -64 ? 0 : u.sig >> -u.exp2;
    return m_negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
}

SoftExtended SoftExtended::operator-() const
{
    return fromFields(!m_negative, m_exponent, m_significand);
}

SoftExtended operator+(const SoftExtended& a, const SoftExtended& b)
{
    if (a.isNaN() || b.isNaN())
        return propagateNaN(a, b);
    if (a.isInfinite()) {
        if (b.isInfinite() && a.negative() != b.negative())
            return SoftExtended::quietNaN();
        return a;
    }
    if (b.isInfinite())
        return b;
    if (a.isZero() && b.isZero())
        return SoftExtended::fromFields(a.negative() && b.negative(), 0, 0);
    if (a.isZero())
        return b;
    if (b.isZero())
        return a;
    Unpacked big = unpack(a);
    Unpacked small = unpack(b);
    if (small.exp2 > big.exp2 || (small.exp2 == big.exp2 && small.sig > big.sig))
        std::swap(big, small);
    // Both significands moved to bits 63..126, leaving a bit above for the carry and 63 below.
    // What the alignment shifts out is folded into the lowest bit: far below the rounding bit
    // whenever anything is lost (a shift of two or more moves the result's top by one at most).
    const U128 mBig{big.sig >> 1, big.sig << 63};
    bool lost = false;
    U128 mSmall = shiftRightSticky({small.sig >> 1, small.sig << 63}, big.exp2 - small.exp2, lost);
    if (lost)
        mSmall.lo |= 1;
    const U128 m = big.negative == small.negative ? add(mBig, mSmall) : subtract(mBig, mSmall);
    if (isZero(m))
        return SoftExtended(); // exact cancellation gives +0 when rounding to nearest
    return roundToExtended(big.negative, big.exp2 - 63, m, false);
}

SoftExtended operator*(const SoftExtended& a, const SoftExtended& b)
{
    const bool negative = a.negative() != b.negative();
    if (a.isNaN() || b.isNaN())
        return propagateNaN(a, b);
    if (a.isInfinite() || b.isInfinite()) {
        if (a.isZero() || b.isZero())
            return SoftExtended::quietNaN();
        return SoftExtended::infinity(negative);
    }
    if (a.isZero() || b.isZero())
        return SoftExtended::fromFields(negative, 0, 0);
    const Unpacked ua = unpack(a);
    const Unpacked ub = unpack(b);
    return roundToExtended(negative, ua.exp2 + ub.exp2, multiply(ua.sig, ub.sig), false);
}

SoftExtended operator/(const SoftExtended& a, const SoftExtended& b)
{
    const bool negative = a.negative() != b.negative();
    if (a.isNaN() || b.isNaN())
        return propagateNaN(a, b);
    if (a.isInfinite())
        return b.isInfinite() ? SoftExtended::quietNaN() : SoftExtended::infinity(negative);
    if (b.isInfinite())
        return SoftExtended::fromFields(negative, 0, 0);
    if (b.isZero())
        return a.isZero() ? SoftExtended::quietNaN() : SoftExtended::infinity(negative);
    if (a.isZero())
        return SoftExtended::fromFields(negative, 0, 0);
    const Unpacked ua = unpack(a);
    const Unpacked ub = unpack(b);
    // (sa x 2^64) / sb lies in (2^63, 2^65); one more quotient bit from the remainder gives at
    // least 65 bits, the lowest of them below the 64 kept, and the rest decides the sticky bit.
    u64 r = 0;
    U128 q = shiftLeft(divide({ua.sig, 0}, ub.sig, r), 1);
    U128 r2{r >> 63, r << 1};
    if (!less(r2, {0, ub.sig})) {
        q.lo |= 1;
        r2 = subtract(r2, {0, ub.sig});
    }
    return roundToExtended(negative, ua.exp2 - ub.exp2 - 65, q, !isZero(r2));
}

std::partial_ordering operator<=>(const SoftExtended& a, const SoftExtended& b)
{
    if (a.isNaN() || b.isNaN())
        return std::partial_ordering::unordered;
    if (a.isZero() && b.isZero())
        return std::partial_ordering::equivalent;
    if (a.negative() != b.negative())
        return a.negative() ? std::partial_ordering::less : std::partial_ordering::greater;
    // Same sign: the magnitudes order as (exponent field, significand).
    std::partial_ordering magnitude = std::partial_ordering::equivalent;
    if (a.exponentField() != b.exponentField())
        magnitude = a.exponentField() < b.exponentField() ? std::partial_ordering::less
                                                          : std::partial_ordering::greater;
    else if (a.significand() != b.significand())
        magnitude =
            a.significand() < b.significand() ? std::partial_ordering::less : std::partial_ordering::greater;
    if (!a.negative())
        return magnitude;
    return magnitude == std::partial_ordering::less      ? std::partial_ordering::greater
           : magnitude == std::partial_ordering::greater ? std::partial_ordering::less
                                                         : magnitude;
}

SoftExtended floor(const SoftExtended& x)
{
    if (!isfinite(x) || x.isZero())
        return x;
    const int unbiased = std::max<int>(x.exponentField(), 1) - SoftExtended::kBias;
    if (unbiased >= 63)
        return x; // no fraction bits
    if (unbiased < 0)
        return x.negative() ? SoftExtended(-1) : SoftExtended();
    const int fractionBits = 63 - unbiased;
    const u64 fractionMask = (u64{1} << fractionBits) - 1;
    const u64 whole = x.significand() & ~fractionMask;
    if (!x.negative() || (x.significand() & fractionMask) == 0)
        return SoftExtended::fromFields(x.negative(), x.exponentField(), whole);
    // Negative with a fraction: one more toward minus infinity, which may carry into the next binade.
    const u64 next = whole + (u64{1} << fractionBits);
    if (next == 0)
        return SoftExtended::fromFields(true, static_cast<std::uint16_t>(x.exponentField() + 1),
                                        SoftExtended::kIntegerBit);
    return SoftExtended::fromFields(true, x.exponentField(), next);
}

std::optional<SoftExtended> SoftExtended::fromDecimal(std::string_view text)
{
    std::size_t i = 0;
    const auto isDigit = [&] { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // The digits as one integer D, the value being D x 10^decimalExponent.
    Limbs digits;
    long decimalExponent = 0;
    long significantDigits = 0;
    bool anyDigit = false;
    const auto takeDigit = [&](bool afterPoint) {
        const auto d = static_cast<std::uint32_t>(text[i] - '0');
        anyDigit = true;
        if (significantDigits > 0 || d != 0) {
            multiplyAdd(digits, 10, d);
            ++significantDigits;
        }
        if (afterPoint)
            --decimalExponent;
        ++i;
    };
    while (isDigit())
        takeDigit(false);
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (isDigit())
            takeDigit(true);
    }
    if (!anyDigit)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (!isDigit())
            return std::nullopt;
        long e = 0;
        for (; isDigit(); ++i)
            e = std::min(e * 10 + (text[i] - '0'), 100000000L); // far beyond any finite result
        decimalExponent += negativeExponent ? -e : e;
    }
    if (i != text.size())
        return std::nullopt;
    if (digits.empty())
        return fromFields(negative, 0, 0);

    // 10^(top - 1) <= value < 10^top. The largest finite value is about 1.19e4932, the smallest
    // normal one about 3.36e-4932.
    const long top = decimalExponent + significantDigits;
    if (top > 4933 || top < -4931)
        return std::nullopt;

    // num / den = D x 10^decimalExponent x 2^k with a quotient between 2^66 and 2^68: more than
    // the 64 kept bits plus the rounding bit, the remainder deciding the sticky bit. The twos of
    // the power of ten join 2^k.
    Limbs num = std::move(digits);
    Limbs den{1};
    if (decimalExponent >= 0)
        multiplyByPowerOfFive(num, decimalExponent);
    else
        multiplyByPowerOfFive(den, -decimalExponent);
    const long k = 67 - (bitLength(num) - bitLength(den) + decimalExponent);
    const long twos = decimalExponent + k;
    if (twos > 0)
        shiftLeft(num, twos);
    else
        shiftLeft(den, -twos);
    const U128 q = divide(num, den);
    const bool sticky = !num.empty();
    // Too small when even rounded to 64 bits without the lower limit of the exponent it lies
    // below the smallest normal value (scaled up by 2^64 that rounding is never denormalised).
    const SoftExtended scaled = roundToExtended(negative, 64 - k, q, sticky);
    if (scaled.exponentField() <= 64)
        return std::nullopt;
    const SoftExtended result = roundToExtended(negative, -k, q, sticky);
    if (result.isInfinite())
        return std::nullopt;
    return result;
}

SoftExtended::Decimal18 SoftExtended::decimal18() const
{
    Decimal18 out;
    if (isZero() || !isfinite(*this))
        return out;
    const Unpacked u = unpack(*this);
    // First guess of the decimal exponent X (10^X <= value < 10^(X+1)), corrected below.
    const double log10Value =
        (static_cast<double>(u.exp2) + 63) * 0.30102999566398119521 +
        std::log10(static_cast<double>(u.sig >> 11) / static_cast<double>(u64{1} << 52));
    int x = static_cast<int>(std::floor(log10Value));
    constexpr u64 kLow = 100000000000000000ULL; // 10^17
    constexpr u64 kHigh = kLow * 10;
    for (;;) {
        // value / 10^(x - 17) = sig x 5^(17 - x) x 2^(exp2 + 17 - x), as num / den.
        const long fives = 17 - x;
        const long twos = u.exp2 + fives;
        Limbs num = fromU64(u.sig);
        Limbs den{1};
        multiplyByPowerOfFive(fives >= 0 ? num : den, fives >= 0 ? fives : -fives);
        shiftLeft(twos >= 0 ? num : den, twos >= 0 ? twos : -twos);
        const long bits = bitLength(num) - bitLength(den);
        if (bits > 64) {
            ++x;
            continue;
        }
        const U128 q = divide(num, den);
        if (q.hi != 0 || q.lo >= kHigh) {
            ++x;
            continue;
        }
        if (q.lo < kLow) {
            --x;
            continue;
        }
        // Round the remaining fraction (num / den) to nearest, ties to even.
        shiftLeft(num, 1);
        const int half = compare(num, den);
        u64 scaled = q.lo;
        if (half > 0 || (half == 0 && (scaled & 1) != 0))
            ++scaled;
        if (scaled == kHigh) {
            scaled = kLow;
            ++x;
        }
        for (int d = 17; d >= 0; --d) {
            out.digits[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(scaled % 10);
            scaled /= 10;
        }
        out.exponent = x;
        return out;
    }
}
