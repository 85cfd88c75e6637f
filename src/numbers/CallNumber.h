// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/CallNumber.h"

// The reading of the numbers module on libphonenumber: the numbering plans, number types,
// groupings and places come from the library; carrier prefixes, short numbers, the own area code
// and the written forms it does not take are ours (core/DialRules). Programs reach it through
// core/NumberModule.h; only the module and its tests call it directly.
// withPlace: look up the number's place (CallNumber::Place), which loads the places module.
CallNumberReading ReadCallNumber(const QString& text, const QString& ownAreaCode, bool withPlace = true);
