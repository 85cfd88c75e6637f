// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>

// A telephone number as a caller types, pastes or clicks it (a "tel:" link), read into what a
// call-by-call search needs. The numbers module reads it (core/NumberModule.h); these are the
// values every program shares.
struct CallNumber
{
    // The call target, as TarifQuery::Target: 0 "Ortsnetz", 1 "Ferngespräch", 2 "Mobilfunk",
    // 3 abroad.
    int Target = 0;
    // What follows the dial prefix: the national number with its area code ("0301234567"; the
    // area code is dialled also within the own area), abroad "00" and the international digits.
    QString Digits;
    // Abroad: the international digits without "00" (country code first: "902121234567").
    QString International;
    // The same digits in groups: "030 1234567", "0090 212 1234567".
    QString DialGroups;
    // The number as the numbering library writes it ("030 1234567", "+90 212 123 45 67") and its
    // place where the library knows one ("Berlin", "Istanbul (Europe)").
    QString Shown;
    QString Place;
    // Abroad: the German name of the number's country ("Türkei").
    QString Country;
};

// What became of a typed number: a number to search for, or one German line saying why it
// cannot be dialled through a prefix. Both are empty for a text without anything in it.
struct CallNumberReading
{
    std::optional<CallNumber> Number;
    QString Refusal;
};

// The digits a caller dials: the prefix's digits followed by the number's.
QString CallDialDigits(const QString& prefix, const CallNumber& number);
// The same in groups: "01013 030 1234567", "01013 0090 212 1234567".
QString CallDialText(const QString& prefix, const CallNumber& number);
// The number and its place for a dial line: "030 1234567 · Berlin".
QString CallNumberText(const CallNumber& number);
