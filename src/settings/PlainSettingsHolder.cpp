// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PlainSettingsHolder.h"

namespace {

// Checking a radio button clears its partner; clearing it leaves the partner alone.
void setRadio(bool& self, bool& partner, bool on)
{
    self = on;
    if (on)
        partner = false;
}

// Out-of-range indexes become -1: with count 4, index 3 stays 3, while 4 or -2 gives -1.
int indexWithin(int index, int count)
{
    return index >= 0 && index < count ? index : -1;
}

} // namespace

void PlainSettingsHolder::setUpdateEvery(bool on)
{
    // UpdateEvery and UpdateDaily form one radio pair, QuitOnClose and MinToTray another.
    setRadio(UpdateEvery, UpdateDaily, on);
}

void PlainSettingsHolder::setUpdateDaily(bool on)
{
    setRadio(UpdateDaily, UpdateEvery, on);
}

void PlainSettingsHolder::setQuitOnClose(bool on)
{
    setRadio(QuitOnClose, MinToTray, on);
}

void PlainSettingsHolder::setMinToTray(bool on)
{
    setRadio(MinToTray, QuitOnClose, on);
}

void PlainSettingsHolder::setTarifTarget(int index)
{
    TarifTarget = indexWithin(index, kTargetCount);
}

void PlainSettingsHolder::setTarifDauer(int index)
{
    TarifDauer = indexWithin(index, kDurationCount);
}
