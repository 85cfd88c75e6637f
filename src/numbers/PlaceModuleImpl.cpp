// SPDX-License-Identifier: GPL-3.0-or-later
// The places module: libphonenumber's geocoder behind the interface of PlaceModule.h and the one
// exported function at the end.
#include "numbers/PlaceModule.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <unicode/locid.h>

namespace {

class GeocoderPlaceFinder final : public PlaceFinder
{
public:
    std::string placeOf(const i18n::phonenumbers::PhoneNumber& number) const override
    {
        // The geocoder reads its tables on first use and guards them for concurrent callers.
        return m_geocoder.GetDescriptionForValidNumber(number, icu::Locale::getGermany());
    }

private:
    i18n::phonenumbers::PhoneNumberOfflineGeocoder m_geocoder;
};

} // namespace

extern "C" __attribute__((visibility("default"))) const PlaceFinder* kalvento_places_module(int interface)
{
    static const GeocoderPlaceFinder finder;
    return interface == kPlaceModuleInterface ? &finder : nullptr;
}
