// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <phonenumbers/phonenumber.pb.h>

#include <string>

// The places of numbers ("Berlin", "Istanbul (Europe)") come from libphonenumber's geocoding
// library, whose tables of every country's area codes cost a process about 20 ms and 15 MB the
// moment it is loaded. Only a number shown to a person needs its place, a dial never does, so the
// numbers module loads the places module (kalvento-places, built here beside it) on the first
// place asked for. Both link the same libphonenumber, so its number object crosses between them.
class PlaceFinder
{
public:
    // The German description of a valid number's place; empty where the library knows none.
    virtual std::string placeOf(const i18n::phonenumbers::PhoneNumber& number) const = 0;

protected:
    ~PlaceFinder() = default;
};

// Raised whenever the two sides of the interface change.
inline constexpr int kPlaceModuleInterface = 1;
inline constexpr char kPlaceModuleEntryName[] = "kalvento_places_module";
