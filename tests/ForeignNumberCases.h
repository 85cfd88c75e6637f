// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Foreign telephone numbers in the forms callers type, paste and click (tel: links), with what
// the window, "kalvento-cli query --number", "kalvento-cli dial" and the service's /dial must all
// agree on: the international digits the destination is sought with, the digits to dial after
// the prefix in groups, and the country. A refused number has no digits and a word of its refusal.
#include <vector>

struct ForeignNumberCase
{
    const char* text;
    const char* international;   // nullptr: refused
    const char* groupsOrRefusal; // the dial digits after the prefix in groups, or a word of the refusal
    const char* country;
    const char* shown; // the number as the library writes it, with its place
};

inline const std::vector<ForeignNumberCase>& ForeignNumberCases()
{
    // At least twenty countries; +1 for two of them; three-digit country codes; mobile numbers
    // (a Turkish one, whose Ziel 905 the demo data prices separately); every refusal kind.
    static const std::vector<ForeignNumberCase> cases = {
        {"+90 212 123 45 67", "902121234567", "0090 212 1234567", "Türkei",
         "+90 212 123 45 67 · Istanbul (Europe)"},
        {"0090 212 1234567", "902121234567", "0090 212 1234567", "Türkei",
         "+90 212 123 45 67 · Istanbul (Europe)"},
        {"+90 (0)212 123 4567", "902121234567", "0090 212 1234567", "Türkei",
         "+90 212 123 45 67 · Istanbul (Europe)"},
        {"tel:+90-212-123-4567", "902121234567", "0090 212 1234567", "Türkei",
         "+90 212 123 45 67 · Istanbul (Europe)"},
        {"tel:+90.532.123.45.67", "905321234567", "0090 532 1234567", "Türkei", "+90 532 123 45 67"},
        {"+90 532 123 45 67", "905321234567", "0090 532 1234567", "Türkei", "+90 532 123 45 67"},
        {"+1 212 555 1234", "12125551234", "001 212 5551234", "Vereinigte Staaten",
         "+1 212-555-1234 · New York, NY"},
        {"001 (212) 555-1234", "12125551234", "001 212 5551234", "Vereinigte Staaten",
         "+1 212-555-1234 · New York, NY"},
        {"+1-416-555-0123", "14165550123", "001 416 5550123", "Kanada", "+1 416-555-0123 · Ontario"},
        {"+44 20 7946 0018", "442079460018", "0044 20 79460018", "Vereinigtes Königreich",
         "+44 20 7946 0018 · London"},
        {"+44 7700 900123", "447700900123", "0044 7700900123", "Vereinigtes Königreich", "+44 7700 900123"},
        {"tel:+44%2020%207946%200018", "442079460018", "0044 20 79460018", "Vereinigtes Königreich",
         "+44 20 7946 0018 · London"},
        {"+33 1 23 45 67 89", "33123456789", "0033 1 23456789", "Frankreich", "+33 1 23 45 67 89"},
        {"+33 6 12 34 56 78", "33612345678", "0033 6 12345678", "Frankreich", "+33 6 12 34 56 78"},
        {"+39 06 1234 5678", "390612345678", "0039 06 12345678", "Italien", "+39 06 1234 5678 · Rome"},
        {"+39 312 345 6789", "393123456789", "0039 312 3456789", "Italien", "+39 312 345 6789"},
        {"+34 912 345 678", "34912345678", "0034 912 345678", "Spanien", "+34 912 34 56 78 · Madrid"},
        {"+43 1 1234567", "4311234567", "0043 11234567", "Österreich", "+43 11234567"},
        {"0043 664 1234567", "436641234567", "0043 664 1234567", "Österreich", "+43 664 1234567"},
        {"+41 44 668 18 00", "41446681800", "0041 44 6681800", "Schweiz", "+41 44 668 18 00 · Zürich"},
        {"+31 20 123 4567", "31201234567", "0031 20 1234567", "Niederlande", "+31 20 123 4567 · Amsterdam"},
        {"+32 2 123 45 67", "3221234567", "0032 21234567", "Belgien", "+32 2 123 45 67"},
        {"+45 32 12 34 56", "4532123456", "0045 32 123456", "Dänemark", "+45 32 12 34 56"},
        {"+46 8 123 456 78", "46812345678", "0046 8 12345678", "Schweden", "+46 8 123 456 78 · Stockholm"},
        {"+47 22 12 34 56", "4722123456", "0047 22 123456", "Norwegen", "+47 22 12 34 56 · Oslo"},
        {"+48 22 123 45 67", "48221234567", "0048 22 1234567", "Polen", "+48 22 123 45 67 · Warsaw"},
        {"+420 234 567 890", "420234567890", "00420 234 567890", "Tschechien", "+420 234 567 890 · Prague"},
        {"+352 26 12 34 56", "35226123456", "00352 26 123456", "Luxemburg", "+352 26 12 34 56"},
        {"+353 1 234 5678", "35312345678", "00353 1 2345678", "Irland", "+353 1 234 5678 · Dublin"},
        {"+351 21 123 4567", "351211234567", "00351 21 1234567", "Portugal", "+351 21 123 4567 · Lisbon"},
        {"+30 21 0123 4567", "302101234567", "0030 21 01234567", "Griechenland",
         "+30 21 0123 4567 · Athens/Piraeus/Salamina"},
        {"+36 1 234 5678", "3612345678", "0036 1 2345678", "Ungarn", "+36 1 234 5678 · Budapest"},
        {"+7 495 123-45-67", "74951234567", "007 495 1234567", "Russland", "+7 495 123-45-67 · Moscow"},
        {"+86 10 1234 5678", "861012345678", "0086 10 12345678", "China", "+86 10 1234 5678 · Beijing"},
        {"+81 3-1234-5678", "81312345678", "0081 3 12345678", "Japan", "+81 3-1234-5678 · Tokyo"},
        {"+61 2 1234 5678", "61212345678", "0061 2 12345678", "Australien", "+61 2 1234 5678"},
        {"+55 11 91234 5678", "5511912345678", "0055 11 912345678", "Brasilien",
         "+55 11 91234-5678 · São Paulo"},
        {"+880 2 9123456", "88029123456", "00880 2 9123456", "Bangladesch", "+880 2-9123456 · Dhaka"},
        {"+971 4 123 4567", "97141234567", "00971 41234567", "Vereinigte Arabische Emirate", "+971 41234567"},
        {"+999 1234", nullptr, "Landesvorwahl", nullptr, nullptr},
        {"+44 12", nullptr, "zu kurz", nullptr, nullptr},
        {"tel:+44-20-7946-0018;ext=12", nullptr, "ext=", nullptr, nullptr},
        {"+44 20 79A6 0018", nullptr, "Ziffern", nullptr, nullptr},
        {"+", nullptr, "Landesvorwahl", nullptr, nullptr},
        {"+90 212 123 45 67 89 01 23 45", nullptr, "zu lang", nullptr, nullptr},
        {"tel:", nullptr, "keine Rufnummer", nullptr, nullptr},
        {"0031 003 123572", nullptr, "keine 0", nullptr, nullptr},
    };
    return cases;
}
