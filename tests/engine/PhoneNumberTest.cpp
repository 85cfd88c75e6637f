// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PhoneNumber.h"
#include "NumberCases.h"
#include "QtPrint.h"
#include "core/Formats.h"

#include <gtest/gtest.h>

// NumberCases is shared data: a negative target means the text is refused, and then national holds
// a part of the expected refusal text rather than a number.
TEST(PhoneNumber, ReadsTargetsAndRefusesWhatNoPrefixCarries)
{
    for (const NumberCase& c : NumberCases()) {
        SCOPED_TRACE(c.text);
        const NumberReading r = ReadPhoneNumber(QString::fromUtf8(c.text), QString::fromLatin1(kOwnAreaCode));
        if (c.target < 0) {
            EXPECT_FALSE(r.Number);
            EXPECT_TRUE(r.Refusal.contains(QString::fromUtf8(c.national))) << r.Refusal.toStdString();
            // A refusal is one line of text: whenever the number is refused it must hold no line
            // break.
            EXPECT_FALSE(r.Refusal.contains(u'\n'));
            continue;
        }
        // An accepted reading has no refusal text, and its national form, target and area-code
        // length all come from the case.
        ASSERT_TRUE(r.Number) << r.Refusal.toStdString();
        EXPECT_TRUE(r.Refusal.isEmpty());
        EXPECT_EQ(r.Number->National, QString::fromLatin1(c.national));
        EXPECT_EQ(r.Number->Target, c.target);
        EXPECT_EQ(r.Number->AreaCodeLength, c.areaCodeLength);
    }
}

TEST(PhoneNumber, TheOwnAreaCodeDecidesWhatIsLocal)
{
    // Without an own area code a bare subscriber number is refused; with 0331 it becomes a local
    // call (target 0) to 0331…. A number that names another area code is target 1 whatever the own
    // code is, own codes that fail IsAreaCode count as none, and blank input is refused with no
    // text.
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
        SCOPED_TRACE(std::string(c.text) + " in " + c.own);
        const NumberReading r = ReadPhoneNumber(QString::fromLatin1(c.text), QString::fromLatin1(c.own));
        if (c.target < 0) {
            EXPECT_FALSE(r.Number);
            // An empty expected text stands for the blank inputs, which must be refused silently
            // rather than with a message.
            if (*c.national == 0)
                EXPECT_TRUE(r.Refusal.isEmpty()) << r.Refusal.toStdString();
            else
                EXPECT_TRUE(r.Refusal.contains(QString::fromUtf8(c.national))) << r.Refusal.toStdString();
            continue;
        }
        ASSERT_TRUE(r.Number) << r.Refusal.toStdString();
        EXPECT_EQ(r.Number->Target, c.target);
        EXPECT_EQ(r.Number->National, QString::fromLatin1(c.national));
    }
}

// The dial text puts the own area code apart when it was supplied from outside, and keeps a number
// written with a blank in its groups. A number typed in one piece, such as 0891234567, stays one
// group, while DialDigits always joins the prefix and the number as digits only.
TEST(PhoneNumber, DialStringsGroupWhereTheAreaCodeIsKnown)
{
    const QString own = QStringLiteral("030");
    const auto dial = [&](const char* prefix, const char* text) {
        const PhoneNumber n = *ReadPhoneNumber(QString::fromLatin1(text), own).Number;
        return std::pair(DialText(QString::fromLatin1(prefix), n),
                         DialDigits(QString::fromLatin1(prefix), n));
    };
    EXPECT_EQ(dial("01013", "1234567"),
              std::pair(QStringLiteral("01013 030 1234567"), QStringLiteral("010130301234567")));
    EXPECT_EQ(dial("01013", "0891234567"),
              std::pair(QStringLiteral("01013 0891234567"), QStringLiteral("010130891234567")));
    EXPECT_EQ(dial("010012", "0171 1234567"),
              std::pair(QStringLiteral("010012 0171 1234567"), QStringLiteral("01001201711234567")));
    // A prefix written with a blank still dials as digits.
    EXPECT_EQ(dial("0190 0871", "0891234567").second, QStringLiteral("019008710891234567"));
}

// Accepted: three to six digits beginning with 0. Refused: too short, missing the leading 0, too
// long, the mobile code 0171, the international 0049, a letter, and surrounding blanks, which are
// not trimmed.
TEST(PhoneNumber, OwnAreaCodeForm)
{
    for (const char* good : {"030", "089", "0331", "03328", "033203"})
        EXPECT_TRUE(IsAreaCode(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "0", "03", "30", "0301234", "0171", "0049", "03o", " 030", "030 "})
        EXPECT_FALSE(IsAreaCode(QString::fromLatin1(bad))) << bad;
}
