// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>

// A telephone number as a caller types or pastes it, read into what a call-by-call search needs:
// the complete national number and the call target it belongs to.
struct PhoneNumber
{
    // Digits only, with the leading 0 and the area code: "0301234567". Call-by-call always
    // dials the area code, also within the caller's own area.
    QString National;
    int Target = 0; // as TarifQuery::Target: 0 "Ortsnetz", 1 "Ferngespräch", 2 "Mobilfunk"
    // How many leading digits of National are the area code or the mobile block (with the 0),
    // where that is known; 0 where it is not (another city's code, whose length varies).
    int AreaCodeLength = 0;
};

// What became of a typed number: a number to search for, or one German line saying why it
// cannot be dialled through a prefix. Both are empty for a text without anything in it.
struct NumberReading
{
    std::optional<PhoneNumber> Number;
    QString Refusal;
};

// Reads a number as people write it: blanks, "/", "-", ".", "(0)" and parentheses are dropped,
// "+49" and "0049" become "0". ownAreaCode is the caller's own area code ("030"; empty when
// not set): a number in it is "Ortsnetz", and a number without a leading 0 is completed with it.
// Emergency and short numbers, service numbers, foreign numbers, a local number without an own
// area code and anything that is not digits are refused.
NumberReading ReadPhoneNumber(const QString& text, const QString& ownAreaCode);

// The digits a caller dials: the prefix's digits followed by the national number.
QString DialDigits(const QString& prefix, const PhoneNumber& number);
// The same, readable in groups: "01013 030 1234567" where the area code is known, else
// "01013 0301234567".
QString DialText(const QString& prefix, const PhoneNumber& number);
