// SPDX-License-Identifier: GPL-3.0-or-later
// Property: whatever a caller types, pastes or clicks, a number read from it is one to dial: its
// digits are digits only, in its groups unchanged, abroad "00" and the international digits, and
// reading them back gives the same number; anything else is one line of refusal or nothing.
#include "numbers/CallNumber.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, qUtf8Printable(text));
    std::abort();
}

bool digitsOnly(const QString& s)
{
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !s.isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the own area code and whether the place is looked up.
    const QString own = data[0] & 1 ? QStringLiteral("030") : QString();
    const bool withPlace = data[0] & 2;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const CallNumberReading r = ReadCallNumber(text, own, withPlace);
    if (!r.Number) {
        if (r.Refusal.contains(u'\n'))
            fail("refusal of more than one line", text);
        if (r.Refusal.isEmpty() && !text.trimmed().isEmpty())
            fail("neither a number nor a refusal", text);
        return 0;
    }
    const CallNumber& n = *r.Number;
    if (!r.Refusal.isEmpty() || n.Target < 0 || n.Target > 3 || !digitsOnly(n.Digits))
        fail("a number that is no number to dial", text);
    if (QString(n.DialGroups).remove(u' ') != n.Digits)
        fail("groups that are other digits", text);
    const bool abroad = n.Target == 3;
    if (abroad != !n.International.isEmpty() ||
        (abroad && n.Digits != QStringLiteral("00") + n.International) ||
        (!abroad && !n.Digits.startsWith(u'0')))
        fail("digits that do not fit the target", text);
    // Its own digits read back as the same number.
    const CallNumberReading again = ReadCallNumber(n.Digits, own, false);
    if (!again.Number || again.Number->Digits != n.Digits || again.Number->Target != n.Target)
        fail("digits that read back as another number", text);
    return 0;
}
