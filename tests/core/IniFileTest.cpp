// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/IniFile.h"
#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The section name shared by most tests.
const QString S = QStringLiteral("Settings");

// A short helper that turns a UTF-8 literal into a QString.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(IniFile, UnchangedTextRoundTripsByteForByte)
{
    // Mixed line ends, blanks, a comment, text before any section, a high byte and no final end.
    const QByteArray text("top line\n[Settings]\r\n  Autorun = 1 \r\n; note=x\r\n\r\n"
                          "[Update]\nName=M\xfc"
                          "ller\r\nlast");
    // An unchanged file must come back unchanged byte for byte, including leading text, mixed line
    // ends and a missing final line end.
    IniFile ini(text);
    EXPECT_EQ(ini.toBytes(), text);
    EXPECT_EQ(IniFile(QByteArray()).toBytes(), QByteArray());
    // Blanks around both key and value are dropped on reading.
    EXPECT_EQ(ini.readString(S, q("Autorun"), q("?")), q("1"));
    // Section and key names match regardless of case, and the byte 0xFC reads back as ü.
    EXPECT_EQ(ini.readString(q("update"), q("NAME"), QString()), QString::fromUtf8("Müller"));
    // A comment line never yields a key.
    EXPECT_FALSE(ini.hasKey(S, q("; note")));
    EXPECT_EQ(ini.sections(), QStringList({q("Settings"), q("Update")}));
    EXPECT_EQ(ini.keys(q("UPDATE")), QStringList({q("Name")}));
}

TEST(IniFile, NamesMatchWithoutRegardToCaseFirstOneWins)
{
    // Duplicate keys and sections differ only in case. The first occurrence answers reads, and the
    // later ones are not listed.
    IniFile ini(QByteArray("[Banner0]\r\nRedirURL=a\r\nredirurl=b\r\n[banner0]\r\nRedirUrl=c\r\n"));
    EXPECT_EQ(ini.readString(q("BANNER0"), q("RedirUrl"), QString()), q("a"));
    EXPECT_EQ(ini.readString(q("banner0"), q("REDIRURL"), QString()), q("a"));
    EXPECT_EQ(ini.keys(q("Banner0")), QStringList({q("RedirURL")}));
    EXPECT_EQ(ini.sections(), QStringList({q("Banner0")}));
}

TEST(IniFile, ReadsTextsWithDefaultsAndCut)
{
    const QByteArray longValue(3000, 'x');
    IniFile ini("[S]\r\nEmpty=\r\nBlanks=   a b  \t\r\nLong=" + longValue + "\r\nNoEquals\r\n");
    // An empty value is returned as it is, not replaced by the default.
    EXPECT_EQ(ini.readString(q("S"), q("Empty"), q("def")), QString());
    // Surrounding blanks and tabs are cut, while inner blanks stay.
    EXPECT_EQ(ini.readString(q("S"), q("Blanks"), q("def")), q("a b"));
    EXPECT_EQ(ini.readString(q("S"), q("Missing"), q("def")), q("def"));
    EXPECT_EQ(ini.readString(q("Nope"), q("Empty"), q("def")), q("def"));
    // A line without '=' is not a key, so the default is returned.
    EXPECT_EQ(ini.readString(q("S"), q("NoEquals"), q("def")), q("def"));
    // Over-long values are cut to IniFile::kMaxTextLength characters.
    EXPECT_EQ(ini.readString(q("S"), q("Long"), QString()).size(), IniFile::kMaxTextLength);
}

TEST(IniFile, ReadsIntegersBooleansAndDateTimes)
{
    const struct
    {
        const char* value;
        std::int32_t integer; // with default 77
        bool boolean;         // with default true
    } cases[] = {
        {"0", 0, false},
        {"12", 12, true},
        {"-12", -12, true},
        {"+7", 7, true},
        {"0x1F", 31, true},
        {"0X1f", 31, true},
        {"$ff", 255, true},
        {"$FFFFFFFF", -1, true},
        {"0x", 77, true},
        {"$", 77, true},
        {"$1G", 77, true},
        {"0x123456789", 77, true},
        {"abc", 77, true},
        {"", 77, true},
        {"1.5", 77, true},
        {"12a", 77, true},
        {"2147483647", 2147483647, true},
        {"2147483648", 77, true},
        {"-", 77, true},
        {"$-1", 77, true},
        {" 5 ", 5, true},
        {"00", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const IniFile ini("[S]\r\nK=" + QByteArray(c.value) + "\r\n");
        EXPECT_EQ(ini.readInteger(q("S"), q("K"), 77), c.integer);
        EXPECT_EQ(ini.readBool(q("S"), q("K"), true), c.boolean);
    }
    // A default-constructed IniFile holds nothing, so every read returns its default.
    const IniFile none;
    EXPECT_EQ(none.readInteger(q("S"), q("K"), -3), -3);
    EXPECT_FALSE(none.readBool(q("S"), q("K"), false));

    const QDateTime fallback(QDate(2001, 2, 3), QTime(4, 5, 6));
    // Dates are stored as dd.mm.yy hh:mm:ss. An empty value, an impossible day, text or a missing
    // key all give the fallback.
    const IniFile dates("[U]\r\nA=05.06.03 14:07:55\r\nB=\r\nC=32.01.03 10:00:00\r\nD=gestern\r\n");
    EXPECT_EQ(dates.readDateTime(q("U"), q("A"), fallback), QDateTime(QDate(2003, 6, 5), QTime(14, 7, 55)));
    for (const char* key : {"B", "C", "D", "Missing"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(dates.readDateTime(q("U"), q(key), fallback), fallback);
    }
}

TEST(IniFile, WriteReplacesInPlaceAndKeepsTheRest)
{
    const QByteArray before("; Kopf\n[Settings]\n  Autorun = 0   \nTarifDauer=3\n\n[Update]\nX=1\n");
    IniFile ini(before);
    // The section and key are found regardless of case; only that line is rewritten.
    ini.writeBool(q("settings"), q("AUTORUN"), true);
    // Only the written line changes (and gets CR LF); its key keeps spelling and leading blanks.
    EXPECT_EQ(ini.toBytes(),
              QByteArray("; Kopf\n[Settings]\n  Autorun =1\r\nTarifDauer=3\n\n[Update]\nX=1\n"));
    // A written negative integer reads back unchanged.
    ini.writeInteger(q("Settings"), q("TarifDauer"), -5);
    EXPECT_EQ(ini.readInteger(q("Settings"), q("TarifDauer"), 0), -5);
}

TEST(IniFile, NewKeyGoesToTheEndOfItsSectionNewSectionToTheEndOfTheFile)
{
    IniFile ini(QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2"));
    // A new key goes after the section's last key, before its blank line.
    ini.writeString(q("a"), q("New"), q("v"));
    // When the last line has no line end, one is added before the new key.
    ini.writeString(q("B"), q("z"), q("3"));
    // An unknown section is appended at the end of the file. ü and ß are written as the single
    // bytes 0xFC and 0xDF.
    ini.writeString(q("C"), q("k"), QString::fromUtf8("Grüße"));
    EXPECT_EQ(ini.toBytes(), QByteArray("[A]\r\nx=1\r\nNew=v\r\n\r\n[B]\r\ny=2\r\nz=3\r\n[C]\r\nk=Gr\xfc\xdf"
                                        "e\r\n"));
    EXPECT_EQ(ini.readString(q("c"), q("K"), QString()), QString::fromUtf8("Grüße"));

    IniFile empty;
    empty.writeString(q("Update"), q("InstallID"), q("abc"));
    EXPECT_EQ(empty.toBytes(), QByteArray("[Update]\r\nInstallID=abc\r\n"));

    // A value never spreads over two lines.
    empty.writeString(q("Update"), q("Hint"), q("a\r\nb"));
    // CR and LF are each replaced by a blank, so "a\r\nb" reads back with two blanks.
    EXPECT_EQ(empty.readString(q("Update"), q("Hint"), QString()), q("a  b"));
    // keys() lists keys in file order.
    EXPECT_EQ(empty.keys(q("Update")), QStringList({q("InstallID"), q("Hint")}));
}

TEST(IniFile, WrittenValuesReadBack)
{
    IniFile ini;
    const QDateTime when(QDate(2003, 6, 5), QTime(14, 7, 55));
    ini.writeDateTime(q("U"), q("LastCheck"), when);
    ini.writeInteger(q("U"), q("N"), 2147483647);
    ini.writeBool(q("U"), q("F"), false);
    // valueBytes returns the stored bytes, showing dates are written as dd.mm.yy hh:mm:ss.
    EXPECT_EQ(ini.valueBytes(q("U"), q("LastCheck")), QByteArray("05.06.03 14:07:55"));
    EXPECT_EQ(ini.readDateTime(q("U"), q("LastCheck"), QDateTime()), when);
    EXPECT_EQ(ini.readInteger(q("U"), q("N"), 0), 2147483647);
    EXPECT_FALSE(ini.readBool(q("U"), q("F"), true));
}

TEST(IniFile, EraseSectionAndKey)
{
    IniFile ini(QByteArray("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n[C]\r\n"));
    // Erasing a key removes its whole line.
    ini.eraseKey(q("a"), q("X"));
    // Erasing a section removes its header and all of its lines; a missing section changes
    // nothing.
    ini.eraseSection(q("b"));
    ini.eraseSection(q("missing"));
    EXPECT_EQ(ini.toBytes(), QByteArray("[A]\r\ny=2\r\n[C]\r\n"));
}

TEST(IniFile, LoadMissingFileIsEmptyUnreadableFileThrows)
{
    QTemporaryDir dir;
    // A missing file loads as an empty IniFile without throwing.
    EXPECT_TRUE(IniFile::load(dir.filePath(q("none.ini"))).isEmpty());

    QFile f(dir.filePath(q("db.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Data]\r\nDate=01.05.03\r\n");
    f.close();
    EXPECT_EQ(IniFile::load(f.fileName()).readString(q("DATA"), q("date"), QString()), q("01.05.03"));

    // A directory in place of the file cannot be read.
    ASSERT_TRUE(QDir(dir.path()).mkdir(q("sub.ini")));
    // A directory at the file's path cannot be read and raises IoError.
    EXPECT_THROW(IniFile::load(dir.filePath(q("sub.ini"))), IoError);
}
