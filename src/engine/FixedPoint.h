#pragma once
#include <QString>
#include <limits>
#include <optional>

// Prices are computed in the 80-bit extended type (64-bit mantissa), which decides the last
// cent exactly as the stored results expect. On GCC and Clang for x86-64 `long double` is that
// type. Compilers whose `long double` is a plain double (MSVC) would silently shift results by
// a cent here and there, so the build stops there instead.
static_assert(std::numeric_limits<long double>::digits == 64,
              "Kalvento needs the 80-bit extended long double (x87) for its price arithmetic");
using Extended = long double;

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
