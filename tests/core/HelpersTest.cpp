// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Helpers.h"
#include "core/Cp1252.h"
#include "core/Errors.h"
#include "core/Formats.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Helpers, RPosFindsLastOccurrence)
{
    const QString exe = QStringLiteral("C:\\Programme\\Kalvento\\Kalvento.exe");
    // RPos is 1-based: the last backslash sits at index 21, RPos gives 22, and left(22) keeps that
    // backslash.
    EXPECT_EQ(RPos(u'\\', exe), 22);
    EXPECT_EQ(exe.left(RPos(u'\\', exe)), QStringLiteral("C:\\Programme\\Kalvento\\"));
    // Both "not found" and an empty string give 0.
    EXPECT_EQ(RPos(u'x', QStringLiteral("abc")), 0);
    EXPECT_EQ(RPos(u'a', QString()), 0);
}

// Per the cases, a lowercase leading v is dropped (an uppercase V is kept) and the last component
// is padded to two digits. Plain string comparison then orders 1.0.10 after 1.0.4.
TEST(Helpers, NormalizeVersion)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {{"v1.0.4", "1.0.04"}, {"1.0.4", "1.0.04"},   {"1.0.12", "1.0.12"}, {"1.1", "1.01"},
                 {"7", "07"},          {"V1.0.4", "V1.0.04"}, {"1.0.10", "1.0.10"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NormalizeVersion(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
    }
    EXPECT_GT(NormalizeVersion(QStringLiteral("1.0.10")), NormalizeVersion(QStringLiteral("1.0.4")));
}

TEST(Helpers, FileSizeOf)
{
    QTemporaryDir dir;
    // A missing file gives 0 rather than an error, the same as an empty file.
    EXPECT_EQ(FileSizeOf(dir.filePath(QStringLiteral("missing"))), 0);
    QFile f(dir.filePath(QStringLiteral("x")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(FileSizeOf(f.fileName()), 0);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    EXPECT_EQ(FileSizeOf(f.fileName()), 5);
    // A directory exists but cannot be opened as a file.
    EXPECT_THROW(FileSizeOf(dir.path()), IoError);
}

TEST(Formats, DatesTimesAndNumbers)
{
    // Dates use dd.mm.yy with a two-digit year.
    EXPECT_EQ(FormatDate(QDate(2002, 12, 4)), QStringLiteral("04.12.02"));
    EXPECT_EQ(FormatTime(QTime(9, 5, 3)), QStringLiteral("09:05:03"));
    EXPECT_EQ(FormatDateTime(QDateTime(QDate(2003, 6, 5), QTime(14, 7, 55))),
              QStringLiteral("05.06.03 14:07:55"));
    // FormatNumber uses '.' both between thousands and before the decimals.
    EXPECT_EQ(FormatNumber(1234567.891, 2), QStringLiteral("1.234.567.89"));
    EXPECT_EQ(FormatNumber(-0.5, 1), QStringLiteral("-0.5"));
}

TEST(Formats, ParseDateTime)
{
    // The result is dereferenced with *, while an invalid input tests false.
    EXPECT_EQ(*ParseDateTime(QStringLiteral("15.11.2003 12:00:00")),
              QDateTime(QDate(2003, 11, 15), QTime(12, 0)));
    EXPECT_EQ(*ParseDateTime(QStringLiteral("01.05.2003")), QDateTime(QDate(2003, 5, 1), QTime(0, 0)));
    // ParseDate also accepts a two-digit year and expands it.
    EXPECT_EQ(ParseDate(QStringLiteral("25.12.03"))->year(), 2003);
    EXPECT_FALSE(ParseDateTime(QStringLiteral("31.02.2003")));
    EXPECT_FALSE(ParseDateTime(QStringLiteral("gestern")));
    EXPECT_FALSE(ParseDateTime(QString()));
    // Spaces around, a time without seconds, and the forms that must not read.
    EXPECT_EQ(*ParseDateTime(QStringLiteral("  5.1.2004  7:03 ")), QDateTime(QDate(2004, 1, 5), QTime(7, 3)));
    for (const char* bad :
         {"01.05.2003x", "01.05.200312:00", "1.5.203", "1.5.20031", "01.05.2003 12", "01.05.2003 25:00",
          "01.05.2003 12:00:", "01.05.2003 12:00:00 x", "001.05.2003", "01,05,2003"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseDateTime(QString::fromLatin1(bad)));
    }
    // -0.001 rounds to 0.00 and loses its sign, whereas -0.5 keeps it.
    EXPECT_EQ(FormatNumber(-0.001, 2), QStringLiteral("0.00"));
    // With 2026 as the current year, 76 (up to 50 years ahead) maps to this century, and 77 maps
    // to the previous one.
    EXPECT_EQ(ExpandTwoDigitYear(76, 2026), 2076);
    EXPECT_EQ(ExpandTwoDigitYear(77, 2026), 1977);
    EXPECT_EQ(ExpandTwoDigitYear(3, 2026), 2003);
}

TEST(Cp1252, RoundTripsEveryByte)
{
    QByteArray all;
    // Builds all 256 byte values so every byte is decoded and encoded once.
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    bool ok = false;
    EXPECT_EQ(ToCp1252(FromCp1252(all), &ok), all);
    EXPECT_TRUE(ok);
    EXPECT_EQ(FromCp1252(QByteArray("\x80\xe4", 2)), QString::fromUtf8("€ä"));
    EXPECT_FALSE(FitsCp1252(QString::fromUtf8("Łódź")));
    // "Ł" has no Windows-1252 byte, so ok is set to false.
    ToCp1252(QString::fromUtf8("Ł"), &ok);
    EXPECT_FALSE(ok);
}
