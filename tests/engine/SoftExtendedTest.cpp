// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SoftExtended.h"
#include "QtPrint.h"
#include "engine/FixedPoint.h"
#include "engine/RankTarifs.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using u64 = std::uint64_t;

// Reads a text that is expected to be valid; fromDecimal gives no value for rejected texts.
SoftExtended soft(const char* text)
{
    return SoftExtended::fromDecimal(text).value();
}

// Writes the sign, then the 15-bit exponent field and the 64-bit significand in hex; for example,
// 60 appears as "+ 4004 f000000000000000".
std::string describe(const SoftExtended& x)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "%c %04x %016llx", x.negative() ? '-' : '+', x.exponentField(),
                  static_cast<unsigned long long>(x.significand()));
    return buf;
}

// Writes the 18 digits, then the decimal exponent of the first one, so 0.1 reads
// 100000000000000000e-1; the sign is left out.
std::string digitsText(const SoftExtended::Decimal18& d)
{
    std::string s;
    for (auto digit : d.digits)
        s += static_cast<char>('0' + digit);
    return s + "e" + std::to_string(d.exponent);
}

} // namespace

// Known results, checked on every processor.
TEST(SoftExtended, KnownBits)
{
    // Exponents are biased by 0x3FFF, and the significand's top bit is the explicit integer bit.
    // For example, 60 is 1.875 times 2^5, so its exponent field is 0x3FFF + 5 = 0x4004, and binary
    // 1.111 gives 0xF000.... Reading "0.1" rounds to 64 bits (...CCCD), while SoftExtended(0.1)
    // keeps the double's 53-bit rounding (...D000). Results that land midway round to the even
    // significand, and an exponent field of 0 holds zeros and subnormals.
    const struct
    {
        SoftExtended value;
        bool negative;
        std::uint16_t exponent;
        u64 significand;
    } cases[] = {
        {SoftExtended(1) / 3, false, 0x3FFD, 0xAAAAAAAAAAAAAAABULL},
        {SoftExtended(2) / 3, false, 0x3FFE, 0xAAAAAAAAAAAAAAABULL},
        {soft("0.1"), false, 0x3FFB, 0xCCCCCCCCCCCCCCCDULL},
        {SoftExtended(0.1), false, 0x3FFB, 0xCCCCCCCCCCCCD000ULL},
        {SoftExtended(60), false, 0x4004, 0xF000000000000000ULL},
        {SoftExtended(-100LL), true, 0x4005, 0xC800000000000000ULL},
        {SoftExtended(1) / 60, false, 0x3FF9, 0x8888888888888889ULL},
        // 2^64 + 1 is a tie between 2^64 and 2^64 + 2: to the even one.
        {SoftExtended(1ULL << 63) * 2 + 1, false, 0x403F, 0x8000000000000000ULL},
        {SoftExtended(1ULL << 63) * 2 + 3, false, 0x403F, 0x8000000000000002ULL},
        {soft("18446744073709551617"), false, 0x403F, 0x8000000000000000ULL},
        // All ones plus half an ulp carries into the next binade.
        {SoftExtended(~0ULL) + 0.5, false, 0x403F, 0x8000000000000000ULL},
        {SoftExtended(1) - 1, false, 0, 0},
        {SoftExtended(-0.0) + SoftExtended(-0.0), true, 0, 0},
        {SoftExtended(1) / SoftExtended(-0.0), true, 0x7FFF, 0x8000000000000000ULL},
        {floor(soft("-2.5")), true, 0x4000, 0xC000000000000000ULL},
        {floor(soft("0.75")), false, 0, 0},
        // The smallest subnormal and the smallest normal value.
        {SoftExtended::fromFields(false, 1, 1ULL << 63) / SoftExtended(1ULL << 63), false, 0, 1},
        {SoftExtended::fromFields(false, 0, ~0ULL >> 1) + SoftExtended::fromFields(false, 0, 1), false, 1,
         0x8000000000000000ULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(c.value.negative(), c.negative);
        EXPECT_EQ(c.value.exponentField(), c.exponent);
        EXPECT_EQ(c.value.significand(), c.significand);
    }
    // Zero divided by zero, infinity minus infinity and infinity times zero all give NaN, which is
    // unequal even to itself; zeros of either sign compare equal.
    EXPECT_TRUE((SoftExtended(0.0) / SoftExtended(0.0)).isNaN());
    EXPECT_TRUE((SoftExtended::infinity(false) - SoftExtended::infinity(false)).isNaN());
    EXPECT_TRUE((SoftExtended::infinity(true) * 0).isNaN());
    EXPECT_FALSE(SoftExtended::quietNaN() == SoftExtended::quietNaN());
    EXPECT_TRUE(SoftExtended(0.0) == SoftExtended(-0.0));
    EXPECT_TRUE(soft("-1e300") < soft("1e-300"));
    // Conversion to long long truncates toward zero. The largest finite value exceeds double's
    // range and converts to HUGE_VAL.
    EXPECT_EQ(static_cast<long long>(soft("-1234.99")), -1234);
    EXPECT_EQ(static_cast<double>(soft("0.1")), 0.1);
    EXPECT_EQ(static_cast<double>(SoftExtended::fromFields(false, 0x7FFE, ~0ULL)), HUGE_VAL);
}

// fromDecimal takes an optional leading minus, digits with at most one point and at least one
// digit, and an exponent that needs a digit; a plus sign, a comma or a hex prefix fails. Values
// above the largest finite one or below the smallest normal one also fail, so subnormal texts are
// not read. 1000000000000000005 has a 5 as its 19th digit and rounds to the even 18-digit
// neighbour, while 99999999999999999951 carries into a new decade.
TEST(SoftExtended, DecimalTexts)
{
    const struct
    {
        const char* text;
        const char* digits; // of the value read from text, empty when it is not read
    } cases[] = {
        {"0.1", "100000000000000000e-1"},
        {"-1.005", "100500000000000000e0"},
        {"1000000000000000005", "100000000000000000e18"}, // a tie at 18 digits: to even
        {"1000000000000000015", "100000000000000002e18"},
        {"99999999999999999951", "100000000000000000e20"}, // rounds up into the next decade
        {"0", "000000000000000000e0"},
        {"-.5e-3", "500000000000000000e-4"},
        {"1.e5", "100000000000000000e5"},
        {"1.18e4932", "118000000000000000e4932"},
        {"3.4e-4932", "340000000000000000e-4932"},
        {"1.19e4932", ""},                   // beyond the largest value
        {"1e-4940", ""},                     // subnormal
        {"3.3e-4932", ""},                   // below the smallest normal value
        {"3.3621031431120935061e-4932", ""}, // rounds up to it only when denormalised first
        {"", ""},
        {".", ""},
        {"-", ""},
        {"1e", ""},
        {"1e+", ""},
        {"+1", ""},
        {"--1", ""},
        {"1.2.3", ""},
        {"1,5", ""},
        {"0x10", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = SoftExtended::fromDecimal(c.text);
        // An empty expected digit string demands that the text be rejected.
        ASSERT_EQ(v.has_value(), *c.digits != 0);
        if (v) {
            EXPECT_EQ(digitsText(v->decimal18()), c.digits);
        }
    }
}

#if LDBL_MANT_DIG == 64

namespace {

// Builds the long double with exactly these fields: the significand goes into its first eight
// bytes, and the sign with the exponent into the next two. This is the layout these tests assume
// when long double has a 64-bit significand; any further bytes stay zero.
long double hardware(const SoftExtended& x)
{
    unsigned char bytes[sizeof(long double)] = {};
    const u64 significand = x.significand();
    const auto signAndExponent = static_cast<std::uint16_t>(x.exponentField() | (x.negative() ? 0x8000 : 0));
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &signAndExponent, 2);
    long double v = 0;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// The reverse of hardware, so that hardware results can be compared field by field with software
// ones.
SoftExtended software(long double v)
{
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &v, sizeof v);
    u64 significand = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&signAndExponent, bytes + 8, 2);
    return SoftExtended::fromFields((signAndExponent & 0x8000) != 0, signAndExponent & 0x7FFF, significand);
}

// Same bits, or both NaN (whose payloads need not agree).
bool same(long double h, const SoftExtended& s)
{
    if (std::isnan(h) || s.isNaN())
        return std::isnan(h) && s.isNaN();
    // Compares fields rather than using ==, so +0 and -0 differ here.
    const SoftExtended hs = software(h);
    return hs.negative() == s.negative() && hs.exponentField() == s.exponentField() &&
           hs.significand() == s.significand();
}

// Counts comparisons and reports the first few differences.
class Tally
{
public:
    explicit Tally(const char* what) : m_what(what) {}
    // The summary and the zero-difference expectation come when a Tally leaves scope, after all of
    // its checks.
    ~Tally()
    {
        std::printf("[ compared ] %s: %ld, %ld differing\n", m_what, m_compared, m_differences);
        EXPECT_EQ(m_differences, 0) << m_what;
    }
    // detail runs only for the first ten differences, so messages are built only then; later
    // differences are just counted.
    void check(bool agree, const std::function<std::string()>& detail)
    {
        ++m_compared;
        if (!agree && ++m_differences <= 10)
            ADD_FAILURE() << m_what << ": " << detail();
    }

private:
    const char* m_what;
    long m_compared = 0;
    long m_differences = 0;
};

// Operands across the whole range, weighted toward what arithmetic finds hard: short significands
// (exact products and ties), all-ones significands (carries), neighbouring exponents
// (cancellation), the edges of the range, and the values prices are made of.
class Operands
{
public:
    // A fixed seed makes each run draw the same operands.
    explicit Operands(u64 seed) : m_random(seed) {}

    SoftExtended next()
    {
        // One draw in 16 is a special value. Kinds 1 to 3 keep 1 to 64 top significand bits, kind
        // 4 sets at least the low 57 bits, kind 5 keeps the integer bit plus one other, and kinds
        // 6 to 15 stay random.
        const u64 kind = m_random() % 16;
        if (kind == 0)
            return special();
        u64 sig = m_random() | SoftExtended::kIntegerBit;
        if (kind <= 3)
            sig &= ~0ULL << (m_random() % 64); // short significand
        else if (kind == 4)
            sig |= ~0ULL >> (m_random() % 8); // long run of ones
        else if (kind == 5)
            sig = SoftExtended::kIntegerBit | (1ULL << (m_random() % 63)); // two bits: ties after alignment
        int exponent = 0;
        // Half the exponent fields lie within 65 of kBias, a quarter within 2000, an eighth below
        // 200, and an eighth from 0x7FFE down by under 200. As a result, no value made here is
        // infinite or NaN.
        const u64 range = m_random() % 8;
        if (range < 4)
            exponent = SoftExtended::kBias + static_cast<int>(m_random() % 130) - 65;
        else if (range < 6)
            exponent = SoftExtended::kBias + static_cast<int>(m_random() % 4000) - 2000;
        else if (range == 6)
            exponent = static_cast<int>(m_random() % 200); // near and below the smallest normal
        else
            exponent = 0x7FFE - static_cast<int>(m_random() % 200); // near the largest
        // Exponent field 0 requires a clear integer bit. Shifting right by 1 to 63 places clears
        // it yet keeps a set bit, giving a nonzero subnormal.
        if (exponent == 0)
            sig >>= 1 + m_random() % 63; // subnormal
        return SoftExtended::fromFields((m_random() & 1) != 0, static_cast<std::uint16_t>(exponent), sig);
    }

    // A second operand near the first, for cancellation and alignment by few bits.
    SoftExtended near(const SoftExtended& a)
    {
        // Non-finite operands, and those within 80 fields of either end, get an independent
        // partner instead. This keeps a's exponent plus or minus 70 inside the normal range.
        if (!isfinite(a) || a.exponentField() < 80 || a.exponentField() > 0x7FFE - 80)
            return next();
        const int exponent = a.exponentField() + static_cast<int>(m_random() % 141) - 70;
        const u64 pick = m_random() % 4;
        // Uses a's significand with its low 16 bits flipped (deep cancellation at equal
        // exponents), a single power of two, or random bits. With the integer bit set afterward,
        // every result is normal.
        u64 sig = pick == 0   ? a.significand() ^ (m_random() & 0xFFFF)
                  : pick == 1 ? 1ULL << (m_random() % 64)
                              : m_random();
        sig |= SoftExtended::kIntegerBit;
        return SoftExtended::fromFields((m_random() & 1) != 0, static_cast<std::uint16_t>(exponent), sig);
    }

    // Raw draws from the same generator, for values a test builds itself.
    u64 bits() { return m_random(); }

private:
    SoftExtended special()
    {
        // Zeros of both signs, the prices' numbers, 1/3, both readings of 0.1, the infinities, a
        // NaN and the edges of the range.
        static const SoftExtended values[] = {
            SoftExtended(0.0),
            SoftExtended(-0.0),
            SoftExtended(1),
            SoftExtended(60),
            SoftExtended(100),
            SoftExtended(3),
            SoftExtended::fromDecimal("0.1").value(),
            SoftExtended::fromDecimal("1.49").value(),
            SoftExtended(1) / 3,
            SoftExtended(0.1),
            SoftExtended::infinity(false),
            SoftExtended::infinity(true),
            SoftExtended::quietNaN(),
            SoftExtended::fromFields(false, 0x7FFE, ~0ULL),                // largest finite
            SoftExtended::fromFields(false, 1, SoftExtended::kIntegerBit), // smallest normal
            SoftExtended::fromFields(false, 0, 1),                         // smallest subnormal
            SoftExtended::fromFields(true, 0, ~0ULL >> 1),                 // largest subnormal
            SoftExtended::fromFields(false, SoftExtended::kBias, ~0ULL),   // just below 2
        };
        return values[m_random() % std::size(values)];
    }

    std::mt19937_64 m_random;
};

// %.17Le prints 18 significant digits of |v|. Keeping only the digits and the exponent gives
// digitsText's form; for example, 1.00000000000000000e-01 becomes 100000000000000000e-1.
std::string hardwareDigits(long double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(v));
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits += *p;
    }
    // atoi takes the exponent's sign and drops its leading zeros.
    return digits + "e" + std::to_string(std::atoi(p + 1));
}

} // namespace

// Each of 400000 pairs, half of them with a nearby second operand, must give bit-identical sums,
// differences, products and quotients to long double, and the same answers to every comparison.
TEST(SoftExtendedAgainstHardware, Arithmetic)
{
    Operands gen(20240611);
    Tally add("+"), sub("-"), mul("*"), div("/"), cmp("< == <=");
    for (int i = 0; i < 400000; ++i) {
        const SoftExtended a = gen.next();
        const SoftExtended b = i % 2 == 0 ? gen.next() : gen.near(a);
        const long double ha = hardware(a);
        const long double hb = hardware(b);
        // Returns a closure holding copies of the operands and results, so the failure text is
        // built only if Tally asks for it.
        const auto detail = [&](const char* op, long double h, const SoftExtended& s) {
            return [=] {
                return describe(a) + " " + op + " " + describe(b) + ": hardware " + describe(software(h)) +
                       ", software " + describe(s);
            };
        };
        add.check(same(ha + hb, a + b), detail("+", ha + hb, a + b));
        sub.check(same(ha - hb, a - b), detail("-", ha - hb, a - b));
        mul.check(same(ha * hb, a * b), detail("*", ha * hb, a * b));
        div.check(same(ha / hb, a / b), detail("/", ha / hb, a / b));
        // With a NaN every relation is false, so matching all four relations also covers unordered
        // pairs.
        cmp.check((ha < hb) == (a < b) && (ha == hb) == (a == b) && (ha <= hb) == (a <= b) &&
                      (ha > hb) == (a > b),
                  [&] { return describe(a) + " vs " + describe(b); });
    }
}

TEST(SoftExtendedAgainstHardware, Conversions)
{
    Operands gen(77);
    Tally toDouble("to double"), fromDouble("from double"), toInteger("to long long"),
        fromInteger("from long long"), floors("floor");
    for (int i = 0; i < 200000; ++i) {
        SoftExtended x = gen.next();
        // Also values around double's own range edges: its subnormals, underflow and overflow.
        if (i % 3 == 0) {
            // Every third value moves to within 60 binades of double's smallest normal exponent
            // (2^-1022) or its largest (2^1023). There, converting to double underflows, goes
            // subnormal or overflows.
            const int exponent =
                SoftExtended::kBias + (i % 2 == 0 ? -1022 : 1023) + static_cast<int>(gen.bits() % 120) - 60;
            x = SoftExtended::fromFields(x.negative(), static_cast<std::uint16_t>(exponent),
                                         x.significand() | SoftExtended::kIntegerBit);
        }
        const long double h = hardware(x);
        const double hd = static_cast<double>(h);
        const double sd = static_cast<double>(x);
        // The byte comparison makes the sign of zero count, while any NaN matches any NaN.
        toDouble.check((std::isnan(hd) && std::isnan(sd)) || std::memcmp(&hd, &sd, sizeof hd) == 0,
                       [&] { return describe(x); });

        // Any 64-bit pattern is read as a double, so its NaNs, infinities and subnormals are
        // widened too.
        u64 bits = gen.bits();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        fromDouble.check(same(static_cast<long double>(d), SoftExtended(d)),
                         [&] { return std::to_string(d); });

        // Integers and fractions below 2^63, where the conversion is defined.
        const SoftExtended small = SoftExtended::fromFields(
            x.negative(),
            static_cast<std::uint16_t>(SoftExtended::kBias - 3 + static_cast<int>(gen.bits() % 66)),
            x.significand() | SoftExtended::kIntegerBit);
        // small's exponent field runs from kBias - 3 to kBias + 62, so its magnitude is at least
        // 1/8 and below 2^63, inside long long. Conversion truncates toward zero.
        toInteger.check(static_cast<long long>(hardware(small)) == static_cast<long long>(small),
                        [&] { return describe(small); });
        floors.check(same(std::floor(hardware(small)), floor(small)), [&] { return describe(small); });
        // floor of the unrestricted operand spans the whole range, including huge, non-finite and
        // subnormal values.
        floors.check(same(std::floor(h), floor(x)), [&] { return describe(x); });

        // Shifting a random word by 0 to 63 bits spreads the values over every bit length; each
        // one is tried with both signs.
        const auto n = static_cast<long long>(gen.bits() >> (gen.bits() % 64));
        for (const long long v : {n, -n}) {
            fromInteger.check(same(static_cast<long double>(v), SoftExtended(v)),
                              [&] { return std::to_string(v); });
        }
    }
}

// fromDecimal must accept exactly the texts std::from_chars reads and give the same bits, and
// decimal18 must match the C library's 18-digit output.
TEST(SoftExtendedAgainstHardware, DecimalTexts)
{
    Operands gen(4711);
    Tally reads("decimal text read"), digits("18 significant digits");
    const auto readBoth = [&](const std::string& text) {
        long double h = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), h);
        // A partial parse or any error code, out of range included, counts as unread.
        const bool hardwareRead = r.ec == std::errc() && r.ptr == text.data() + text.size();
        const auto s = SoftExtended::fromDecimal(text);
        reads.check(hardwareRead == s.has_value() && (!s || same(h, *s)), [&] { return text; });
    };
    const auto printBoth = [&](const SoftExtended& x) {
        // Only finite values have digits to compare.
        if (isfinite(x))
            digits.check(hardwareDigits(hardware(x)) == digitsText(x.decimal18()),
                         [&] { return describe(x); });
    };

    // Fixed texts: grammar edges, the prices' own numbers, ties and range limits.
    for (const char* text : {"0",
                             "-0",
                             "0.1",
                             "1/3",
                             "60",
                             "100",
                             "1.49",
                             "0.2244933333",
                             "1.005",
                             "99.995",
                             "0.0005",
                             "1e",
                             "1e+",
                             "-",
                             ".",
                             ".5",
                             "5.",
                             "-.5e-3",
                             "1.e5",
                             "00012",
                             "1e-0999",
                             "0e99999999",
                             "18446744073709551617",
                             "18446744073709551619",
                             "36893488147419103233",
                             "9223372036854775807.5",
                             "1.18e4932",
                             "1.1897314953572317650e4932",
                             "1.1897314953572317651e4932",
                             "1.19e4932",
                             "3.3621031431120935063e-4932",
                             "3.3621031431120935062e-4932",
                             "3.36210314311209350626e-4932",
                             "3.362103143112093506e-4932",
                             "3.3621031431120935061e-4932",
                             "3.36210314311209350617e-4932",
                             "3.3e-4932",
                             "1e-4932",
                             "2e-4932",
                             "1e-4940",
                             "1e-99999999999999999",
                             "1e99999999999999999",
                             "1.2.3",
                             "1e5e3",
                             "--1",
                             "1-"}) {
        readBoth(text);
    }
    // Integers just above 2^64 and 2^65: every odd one, or every second one, is a tie.
    for (u64 low = 0; low < 4000; ++low) {
        // Prefixing 0 to 3999 to the digits of 2^64 gives integer texts of 21 to 24 characters,
        // too long for 64 bits; the first of them starts with a zero.
        readBoth(std::to_string(low) + "18446744073709551616"); // not ties, mere long integers
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0Lf", std::ldexp(1.0L, 64 + static_cast<int>(low % 2)) + low);
        readBoth(buf);
    }
    std::mt19937_64 random(99);
    for (int i = 0; i < 100000; ++i) {
        // Random digit strings with a point somewhere and an exponent, from short prices to
        // texts longer than the 64 bits resolve.
        std::string text = random() % 4 == 0 ? "-" : "";
        // The point goes before the digit whose index equals point. When point equals count no
        // point is written, so some texts are plain integers.
        const int count = 1 + static_cast<int>(random() % 40);
        const int point = static_cast<int>(random() % (count + 1));
        for (int k = 0; k < count; ++k) {
            if (k == point)
                text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 2 == 0) {
            // Exponents usually span -30 to 29. One time in eight they span -4950 to 4949, past
            // both ends of the range.
            const int span = random() % 8 == 0 ? 9900 : 60;
            text += "e" + std::to_string(static_cast<int>(random() % span) - span / 2);
        }
        readBoth(text);

        // The hardware's own values written with more digits than they need (near ties), read back.
        const SoftExtended x = gen.next();
        const long double h = hardware(x);
        if (std::isfinite(h)) {
            char buf[64];
            // Writing 15 to 26 digits after the point gives 16 to 27 significant digits, more than
            // the value needs.
            std::snprintf(buf, sizeof buf, "%.*Le", 15 + static_cast<int>(random() % 12), h);
            readBoth(buf);
        }
        printBoth(x);
        // Integers below 10^19, whose 19th digit must often be rounded away.
        printBoth(*SoftExtended::fromDecimal(std::to_string(random() % 10000000000000000000ULL)));
    }
    // Exact ties at the 18th digit, 19-digit integers ending in 5.
    for (u64 k = 0; k < 2000; ++k)
        printBoth(SoftExtended(1000000000000000005ULL + 10 * k * 7919));
}

// The FixedTextIn and FixedTextExactIn templates must write the same text from long double and
// from SoftExtended with equal bits, at 2 and 9 decimals.
TEST(SoftExtendedAgainstHardware, FixedTexts)
{
    Operands gen(31337);
    Tally texts("FixedText and FixedTextExact");
    std::mt19937_64 random(5);
    for (int i = 0; i < 100000; ++i) {
        SoftExtended x = gen.next();
        // Half the values become whole millionths below 100, and a quarter of all values also gain
        // 0.0005.
        if (i % 2 == 0) // the magnitudes prices take, and halves at the third decimal
            x = SoftExtended(static_cast<long long>(random() % 100000000)) / SoftExtended(1000000) +
                (i % 4 == 0 ? SoftExtended(5) / 10000 : SoftExtended());
        for (int decimals : {2, 9}) {
            texts.check(FixedTextIn(hardware(x), decimals) == FixedTextIn(x, decimals),
                        [&] { return describe(x); });
            texts.check(FixedTextExactIn(hardware(x), decimals) == FixedTextExactIn(x, decimals),
                        [&] { return describe(x); });
        }
    }
}

// RowCostIn prices a row in either type. Whether there is a price, its bits, and its texts must
// all agree.
TEST(SoftExtendedAgainstHardware, RowPrices)
{
    Tally prices("RowCost"), texts("price texts");
    const auto compare = [&](const TarifRow& row, int seconds) {
        const auto h = RowCostIn<long double>(row, seconds);
        const auto s = RowCostIn<SoftExtended>(row, seconds);
        const auto detail = [&] {
            return (row.Cent + u' ' + row.Takt + u' ' + row.Einwahl).toStdString() + " " +
                   std::to_string(seconds);
        };
        prices.check(h.has_value() == s.has_value() && (!h || same(*h, *s)), detail);
        if (h && s) {
            for (int decimals : {2, 9})
                texts.check(FixedTextIn(*h, decimals) == FixedTextIn(*s, decimals), detail);
        }
    };
    const auto row = [](const QString& cent, const QString& takt, const QString& einwahl) {
        TarifRow r;
        r.Cent = cent;
        r.Takt = takt;
        r.Einwahl = einwahl;
        return r;
    };

    // The worked examples of the ranking tests at every preset duration.
    const char* examples[][3] = {
        {"1.49", "60/1", ""},  {"1.49", "60/60", ""},  {"1.49", "60/60", "5.00"}, {"1.50", "60/1", ""},
        {"2.00", "30/20", ""}, {"1.49", "1/1", ""},    {"0.00", "60/60", ""},     {"1.45", "60/60", ""},
        {"1.49", "?/?", ""},   {"1.49", "0/60", ""},   {"1.49", "", ""},          {"1.49", "1.5/1", ""},
        {"1,50", "60", "abc"}, {"x", "60/60", "9.90"}, {"1.234567", "1/1", ""},   {"1.2345671", "1/1", ""},
        {"60", "60/0", ""},    {"1.5", "90/90", ""},
    };
    // Tries each example at each of the six presets.
    for (const auto& e : examples) {
        for (int preset = 0; preset <= 5; ++preset) {
            compare(row(QString::fromLatin1(e[0]), QString::fromLatin1(e[1]), QString::fromLatin1(e[2])),
                    DurationSeconds(preset));
        }
    }

    // Generated rows: prices with two to six decimals, the usual increments and odd ones,
    // set-up fees or none.
    std::mt19937_64 random(2718);
    const char* takts[] = {"60/60", "60/1",   "1/1",   "30/20", "60/30",
                           "90/90", "120/60", "10/10", "180/1", "60"};
    for (int i = 0; i < 100000; ++i) {
        // Builds a price below 100 with 2 to 6 decimals; for example, 3 decimals and 45678 units
        // give 45.678. One price in ten then swaps the point for a comma.
        const int decimals = 2 + static_cast<int>(random() % 5);
        long long scale = 1;
        for (int k = 0; k < decimals; ++k)
            scale *= 10;
        const long long units = static_cast<long long>(random() % (100 * static_cast<u64>(scale)));
        QString cent = QString::number(units / scale) + u'.' +
                       QString::number(units % scale).rightJustified(decimals, u'0');
        if (random() % 10 == 0)
            cent.replace(u'.', u',');
        // One pulse text in three takes two numbers from 0 to 240, so zero and uneven steps occur.
        QString takt = random() % 3 == 0 ? QStringLiteral("%1/%2").arg(random() % 241).arg(random() % 241)
                                         : QString::fromLatin1(takts[random() % std::size(takts)]);
        QString einwahl;
        // One row in three gets a set-up fee from 0.00 to 19.99.
        if (random() % 3 == 0)
            einwahl = QString::number(static_cast<double>(random() % 2000) / 100, 'f', 2);
        // Half the durations are presets, and the rest are any second from 1 to 7200.
        const int seconds = random() % 2 == 0 ? DurationSeconds(static_cast<int>(random() % 6))
                                              : 1 + static_cast<int>(random() % 7200);
        compare(row(cent, takt, einwahl), seconds);
    }
}

#endif
