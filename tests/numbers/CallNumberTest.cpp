// SPDX-License-Identifier: GPL-3.0-or-later
#include "numbers/CallNumber.h"
#include "ForeignNumberCases.h"
#include "NumberCases.h"
#include "QtPrint.h"
#include "core/Formats.h"

#include <gtest/gtest.h>

// German numbers: their targets, national numbers and refusals.
TEST(CallNumber, GermanNumbersKeepTheirTargetsAndRefusals)
{
    // A negative target marks a refusal; national then holds a fragment that the refusal text must
    // contain instead of the expected national digits.
    for (const NumberCase& c : NumberCases()) {
        SCOPED_TRACE(c.text);
        const CallNumberReading r =
            ReadCallNumber(QString::fromUtf8(c.text), QString::fromLatin1(kOwnAreaCode));
        if (c.target < 0) {
            EXPECT_FALSE(r.Number);
            EXPECT_TRUE(r.Refusal.contains(QString::fromUtf8(c.national))) << r.Refusal.toStdString();
            // A refusal is a single line of text.
            EXPECT_FALSE(r.Refusal.contains(u'\n'));
            continue;
        }
        ASSERT_TRUE(r.Number) << r.Refusal.toStdString();
        EXPECT_TRUE(r.Refusal.isEmpty());
        EXPECT_EQ(r.Number->Digits, QString::fromLatin1(c.national));
        EXPECT_EQ(r.Number->Target, c.target);
        // An accepted domestic number leaves International empty.
        EXPECT_TRUE(r.Number->International.isEmpty());
    }
}

TEST(CallNumber, ForeignNumbersInEveryFormGiveTheirDigitsAndCountry)
{
    // A null international field marks a refusal, and groupsOrRefusal is then the expected refusal
    // fragment; otherwise it holds the expected dial groups.
    for (const ForeignNumberCase& c : ForeignNumberCases()) {
        SCOPED_TRACE(c.text);
        const CallNumberReading r =
            ReadCallNumber(QString::fromUtf8(c.text), QString::fromLatin1(kOwnAreaCode));
        if (!c.international) {
            EXPECT_FALSE(r.Number);
            EXPECT_TRUE(r.Refusal.contains(QString::fromUtf8(c.groupsOrRefusal))) << r.Refusal.toStdString();
            EXPECT_FALSE(r.Refusal.contains(u'\n'));
            continue;
        }
        ASSERT_TRUE(r.Number) << r.Refusal.toStdString();
        // Every accepted foreign number gets target 3, whatever its country.
        EXPECT_EQ(r.Number->Target, 3);
        EXPECT_EQ(r.Number->International, QString::fromLatin1(c.international));
        // Digits are the international digits with "00" in front, as in the Istanbul case below,
        // where the digits read "00902121234567".
        EXPECT_EQ(r.Number->Digits, QStringLiteral("00") + QString::fromLatin1(c.international));
        EXPECT_EQ(r.Number->DialGroups, QString::fromUtf8(c.groupsOrRefusal));
        EXPECT_EQ(r.Number->Country, QString::fromUtf8(c.country));
        EXPECT_EQ(CallNumberText(*r.Number), QString::fromUtf8(c.shown));
    }
}

TEST(CallNumber, DialLinesGroupEveryAreaCodeAndNameThePlace)
{
    // Each row gives the typed text, the own area code, and the expected dial text, dial digits
    // and shown text for the prefix 01013.
    const struct
    {
        const char* text;
        const char* own;
        const char* dialText;
        const char* digits;
        const char* shown;
    } cases[] = {
        {"1234567", "030", "01013 030 1234567", "010130301234567", "030 1234567 · Berlin"},
        {"0891234567", "030", "01013 089 1234567", "010130891234567", "089 1234567 · München"},
        {"033203 12345", "030", "01013 033203 12345", "0101303320312345", "033203 12345 · Kleinmachnow"},
        {"0171 1234567", "", "01013 0171 1234567", "0101301711234567", "0171 1234567"},
        {"tel:+49-30-1234567", "0331", "01013 030 1234567", "010130301234567", "030 1234567 · Berlin"},
        {"+90 212 123 45 67", "", "01013 0090 212 1234567", "0101300902121234567",
         "+90 212 123 45 67 · Istanbul (Europe)"},
    };
    // For "1234567" with own code 030, the own code is put in front: the dial text is "01013 030
    // 1234567" and the digits are the same without blanks. In the tel: case the own code 0331 is
    // not used, because the number carries +49 30 itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CallNumberReading r = ReadCallNumber(QString::fromUtf8(c.text), QString::fromLatin1(c.own));
        ASSERT_TRUE(r.Number) << r.Refusal.toStdString();
        EXPECT_EQ(CallDialText(QStringLiteral("01013"), *r.Number), QString::fromUtf8(c.dialText));
        EXPECT_EQ(CallDialDigits(QStringLiteral("01013"), *r.Number), QString::fromUtf8(c.digits));
        EXPECT_EQ(CallNumberText(*r.Number), QString::fromUtf8(c.shown));
    }
    // What the library knows as a special number beyond our own list (0164: pagers, not mobile
    // telephones) is refused with its number.
    const CallNumberReading special = ReadCallNumber(QStringLiteral("0164 123456"), QStringLiteral("030"));
    // The refusal names the number with its blanks removed.
    EXPECT_FALSE(special.Number);
    EXPECT_EQ(special.Refusal,
              QStringLiteral("0164123456 ist eine Sondernummer und lässt sich nicht mit einer "
                             "Anbieter-Vorwahl wählen."));
}

TEST(CallNumber, TheOwnAreaCodeDecidesWhatIsLocal)
{
    // A case pairs a text with the own area code it is read under.
    struct Case
    {
        const char* text;
        const char* own;
        int target; // -1 refused
        const char* national;
    };
    const Case cases[] = {
        {"1234567", "", -1, "eigene Ortsvorwahl"},
        {"1234567", "0331", 0, "03311234567"},
        {"0301234567", "", 1, "0301234567"},
        {"0301234567", "0331", 1, "0301234567"},
        {"03311234567", "0331", 0, "03311234567"},
        // A malformed own code counts as none.
        {"1234567", "30", -1, "eigene Ortsvorwahl"},
        {"0301234567", "03", 1, "0301234567"},
        // Short numbers stay short numbers with an own code.
        {"112", "0331", -1, "Notruf"},
        {"", "030", -1, ""},
        {"   ", "030", -1, ""},
    };
    for (const Case& c : cases) {
        // The trace names the own code as well as the text, because the same text appears under
        // several codes.
        SCOPED_TRACE(std::string(c.text) + " in " + c.own);
        const CallNumberReading r = ReadCallNumber(QString::fromLatin1(c.text), QString::fromLatin1(c.own));
        if (c.target < 0) {
            EXPECT_FALSE(r.Number);
            // An empty expected fragment means the refusal text itself must be empty, as for empty
            // or blank-only input.
            if (*c.national == 0)
                EXPECT_TRUE(r.Refusal.isEmpty()) << r.Refusal.toStdString();
            else
                EXPECT_TRUE(r.Refusal.contains(QString::fromUtf8(c.national))) << r.Refusal.toStdString();
            continue;
        }
        ASSERT_TRUE(r.Number) << r.Refusal.toStdString();
        EXPECT_EQ(r.Number->Target, c.target);
        EXPECT_EQ(r.Number->Digits, QString::fromLatin1(c.national));
    }
}

TEST(CallNumber, OwnAreaCodeForm)
{
    // Accepted codes start with 0 and have three to six digits. Refused ones include codes that
    // are too short or too long, codes without the leading 0, the mobile code 0171, 0049, a letter
    // among the digits, and any surrounding blank, which is not trimmed.
    for (const char* good : {"030", "089", "0331", "03328", "033203"})
        EXPECT_TRUE(IsAreaCode(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "0", "03", "30", "0301234", "0171", "0049", "03o", " 030", "030 "})
        EXPECT_FALSE(IsAreaCode(QString::fromLatin1(bad))) << bad;
}
