// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Telephone numbers as callers type and paste them, read with the own area code 030: what the
// window, "kalvento-cli query --number", "kalvento-cli dial" and the service's /dial must all
// agree on. target -1: refused, with a word of the refusal in national.
#include <vector>

struct NumberCase
{
    const char* text;
    int target;           // 0 Ortsnetz, 1 Ferngespräch, 2 Mobilfunk, -1 refused
    const char* national; // the national number, or a word of the refusal
    int areaCodeLength;   // of the grouped form; 0 ungrouped
};

inline const char* const kOwnAreaCode = "030";

inline const std::vector<NumberCase>& NumberCases()
{
    static const std::vector<NumberCase> cases = {
        // In the own area: with and without the code, in pasted forms.
        {"0301234567", 0, "0301234567", 3},
        {"1234567", 0, "0301234567", 3},
        {"030 123 45 67", 0, "0301234567", 3},
        {"030/1234567", 0, "0301234567", 3},
        {"030-123-4567", 0, "0301234567", 3},
        {"(030) 1234567", 0, "0301234567", 3},
        {"+49 30 1234567", 0, "0301234567", 3},
        {"+49 (0)30 1234567", 0, "0301234567", 3},
        {"0049 30 1234567", 0, "0301234567", 3},
        {"+49 030 1234567", 0, "0301234567", 3},
        {"+49 0030 1234567", -1, "keine deutsche", 0},
        {"  030.1234567 ", 0, "0301234567", 3},
        {"987654", 0, "030987654", 3},
        // Other cities: codes of two to five digits after the 0.
        {"0891234567", 1, "0891234567", 0},
        {"0331 123456", 1, "0331123456", 0},
        {"+49 221 1234567", 1, "02211234567", 0},
        {"033203 12345", 1, "03320312345", 0},
        {"07031 654321", 1, "07031654321", 0},
        {"0911-98765", 1, "091198765", 0},
        {"08031 12345", 1, "0803112345", 0},
        // Every mobile block.
        {"0151 12345678", 2, "015112345678", 4},
        {"0152 1234567", 2, "01521234567", 4},
        {"0157 1234567", 2, "01571234567", 4},
        {"0160 1234567", 2, "01601234567", 4},
        {"0162 1234567", 2, "01621234567", 4},
        {"0163 1234567", 2, "01631234567", 4},
        {"0170 1234567", 2, "01701234567", 4},
        {"0171 1234567", 2, "01711234567", 4},
        {"0172 1234567", 2, "01721234567", 4},
        {"0173 1234567", 2, "01731234567", 4},
        {"0174 1234567", 2, "01741234567", 4},
        {"0175 1234567", 2, "01751234567", 4},
        {"0176 12345678", 2, "017612345678", 4},
        {"0177 1234567", 2, "01771234567", 4},
        {"0178 1234567", 2, "01781234567", 4},
        {"0179 1234567", 2, "01791234567", 4},
        {"+49 171 1234567", 2, "01711234567", 4},
        // Refused: emergency and short numbers, services, abroad, not digits, lengths.
        {"110", -1, "Notruf", 0},
        {"112", -1, "Notruf", 0},
        {"115", -1, "Kurzwahl", 0},
        {"116117", -1, "Kurzwahl", 0},
        {"11833", -1, "Auskunft", 0},
        {"0800 1234567", -1, "kostenlos", 0},
        {"01805 123456", -1, "0180", 0},
        {"0137 9876543", -1, "0137", 0},
        {"0700 12345678", -1, "persönliche", 0},
        {"0900 1234567", -1, "Mehrwert", 0},
        {"0190 123456", -1, "Mehrwert", 0},
        {"01013 030 1234567", -1, "Anbieter-Vorwahl", 0},
        {"0191 12345", -1, "Sondernummern", 0},
        {"030 123 4567 x", -1, "Ziffern", 0},
        {"o3o 1234567", -1, "Ziffern", 0},
        {"+49", -1, "kurz", 0},
        {"030", -1, "kurz", 0},
        {"0301234567890123", -1, "lang", 0},
    };
    return cases;
}
