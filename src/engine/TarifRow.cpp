// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TarifRow.h"

#include <cassert>

// Reuses the switch of the non-const overload by casting const away. The reference it returns is
// bound back to const, so nothing is written through it.
const QString& TarifRow::column(int k) const
{
    return const_cast<TarifRow*>(this)->column(k);
}

// Any k outside 0..8 falls to TarifID; only debug builds check that it is 9.
QString& TarifRow::column(int k)
{
    switch (k) {
    case 0:
        return Vorwahl;
    case 1:
        return Anbieter;
    case 2:
        return VonBis;
    case 3:
        return Einwahl;
    case 4:
        return Cent;
    case 5:
        return Takt;
    case 6:
        return Euro;
    case 7:
        return Marks;
    case 8:
        return SortKey;
    default:
        assert(k == 9);
        return TarifID;
    }
}
