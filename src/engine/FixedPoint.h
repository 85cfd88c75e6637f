// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/SoftExtended.h"

#include <QString>
#include <limits>
#include <optional>
#include <type_traits>

// Prices are computed in the 80-bit extended type (64-bit significand), which decides the last
// cent exactly as the stored results expect. Where `long double` is that type (GCC and Clang on
// x86) the hardware computes it; elsewhere (a 128-bit `long double` on ARM64, a plain double with
// MSVC) SoftExtended gives the same bits in software. KALVENTO_SOFT_EXTENDED selects the software
// type on x86 too, so that both can be run against the same checks.
inline constexpr bool kLongDoubleIsExtended = std::numeric_limits<long double>::digits == 64;
#if defined(KALVENTO_SOFT_EXTENDED)
using Extended = SoftExtended;
#else
using Extended = std::conditional_t<kLongDoubleIsExtended, long double, SoftExtended>;
#endif

// A fixed-point text with n decimals: the value is first taken to 18 significant digits
// (to nearest), then cut to n decimals but to at most 7 significant digits, the last kept
// digit raised when the first dropped digit is 5 or more (halves away from zero). "." as
// decimal point, at least one digit before it, exactly n after it, "-" when negative.
QString FixedText(Extended value, int decimals);
// The same from the full 18-digit decimal expansion, without FixedText's shortcut for values
// far from a rounding boundary (the reference the shortcut is checked against).
QString FixedTextExact(Extended value, int decimals);

// A float field as text: shortest general form with up to 15 significant digits ("60", "1.5").
QString FloatFieldText(double value);

// Reading numbers back from the row texts. Anything that is not entirely a number gives
// nullopt; a comma counts as decimal point.
std::optional<double> ReadDouble(const QString& text);
std::optional<Extended> ReadExtended(const QString& text);
// A whole number (optional sign and decimal digits only).
std::optional<long long> ReadInteger(const QString& text);

// The functions above for either representation of the extended type: SoftExtended, and
// long double where it is the 80-bit type. They agree bit for bit; the checks compare them.
template <typename X> QString FixedTextIn(X value, int decimals);
template <typename X> QString FixedTextExactIn(X value, int decimals);
template <typename X> std::optional<X> ReadExtendedIn(const QString& text);
