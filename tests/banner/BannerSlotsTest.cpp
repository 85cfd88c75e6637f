// SPDX-License-Identifier: GPL-3.0-or-later
#include "banner/BannerSlots.h"
#include "core/IniFile.h"

#include <gtest/gtest.h>

namespace {

// Turns a UTF-8 literal into a QString, so each expectation compares against the type the slots
// hold.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// Tail of a derived hint: with no Hint key the hint is the short target followed by this text, and
// for an empty target it is this text alone.
const QString kHintTail = QStringLiteral(" im Internet-Browser aufrufen");

} // namespace

TEST(BannerSlots, ReadsEveryKeyWithItsTreatment)
{
    // Set beforehand so the read can be seen to reset them: the section has no such keys, yet
    // after reading Shown is false and DownloadTries is 0.
    BannerSlots()[2].Shown = true;
    BannerSlots()[2].DownloadTries = 3;
    // Section and key names are spelt in mixed case ("[banner2]", "bannerurl", "REDIRURL"), and
    // all of them are found, so the lookup ignores case.
    const IniFile ini(QByteArray("[banner2]\r\n"
                                 "bannerurl=http://ads.example/img/top.gif\r\n"
                                 "TargetURL=http://shop.example/\r\n"
                                 "TargetURLShort=http://shop.example/short\r\n"
                                 "REDIRURL=http://redir.example/?id=7\r\n"
                                 "Filename=Banner-2_b.GIF\r\n"
                                 "Filesize=$400\r\n"
                                 "Hint=Jetzt sparen\r\n"
                                 "Options=Center,NOFRAME\r\n"
                                 "FramePause=70000\r\n"
                                 "DisplayDelay=30\r\n"
                                 "Duration=-5\r\n"
                                 "Active=0\r\n"));
    // The second argument names the key the short target is read from; here it exists, so its own
    // value is taken.
    ReadBannerSlots(ini, q("TargetURLShort"));
    const tBannerRec& b = BannerSlots()[2];
    EXPECT_EQ(b.BannerURL, q("http://ads.example/img/top.gif"));
    EXPECT_EQ(b.TargetURL, q("http://shop.example/"));
    EXPECT_EQ(b.TargetURLShort, q("http://shop.example/short"));
    EXPECT_EQ(b.RedirUrl, q("http://redir.example/?id=7"));
    EXPECT_EQ(b.Filename, q("Banner-2_b.GIF"));
    // The "$" prefix marks a hexadecimal value: $400 is 0x400, which is 1024.
    EXPECT_EQ(b.Filesize, 1024);
    EXPECT_EQ(b.Hint, q("Jetzt sparen"));
    // Options are kept in lower case, whatever case the file uses.
    EXPECT_EQ(b.Options, q("center,noframe"));
    // FramePause keeps only its low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(b.FramePause, 70000 & 0xFFFF);
    EXPECT_EQ(b.DisplayDelay, 30);
    // A negative Duration is kept as given and not replaced by the default of 60.
    EXPECT_EQ(b.Duration, -5);
    EXPECT_FALSE(b.Active);
    EXPECT_FALSE(b.Shown);
    EXPECT_EQ(b.DownloadTries, 0);

    // The update information has no short key: the short address comes from TargetURL again.
    ReadBannerSlots(ini, q("TargetURL"));
    // With "TargetURL" as the short key, TargetURLShort is read from the same key as TargetURL.
    EXPECT_EQ(BannerSlots()[2].TargetURLShort, q("http://shop.example/"));
}

TEST(BannerSlots, MissingKeysAndSectionsGiveDefaults)
{
    // "viel" is no number, so Filesize falls back to 0; an empty Duration falls back to 60, not 0.
    const IniFile ini(QByteArray("[Banner0]\r\nBannerURL=http://ads.example/img/ad.gif\r\n"
                                 "TargetURL=http://t.example\r\nFilesize=viel\r\nDuration=\r\n"));
    ReadBannerSlots(ini, q("TargetURLShort"));
    const tBannerRec& b0 = BannerSlots()[0];
    // With no Filename key, the name is the last path part of BannerURL.
    EXPECT_EQ(b0.Filename, q("ad.gif"));
    // The TargetURLShort key is missing, so the short target falls back to TargetURL.
    EXPECT_EQ(b0.TargetURLShort, q("http://t.example"));
    EXPECT_EQ(b0.Hint, q("http://t.example") + kHintTail);
    EXPECT_EQ(b0.Filesize, 0);
    EXPECT_EQ(b0.Duration, 60);
    EXPECT_TRUE(b0.Active);

    // Slots 1 to 3 have no section in the file, yet they hold defaults: every read resets all four
    // slots, not only those named in the file.
    for (int slot : {1, 2, 3}) {
        SCOPED_TRACE(slot);
        const tBannerRec& b = BannerSlots()[slot];
        EXPECT_TRUE(b.BannerURL.isEmpty() && b.TargetURL.isEmpty() && b.TargetURLShort.isEmpty() &&
                    b.RedirUrl.isEmpty() && b.Filename.isEmpty() && b.Options.isEmpty());
        EXPECT_EQ(b.Hint, kHintTail);
        EXPECT_EQ(b.Filesize, 0);
        EXPECT_EQ(b.FramePause, 0);
        EXPECT_EQ(b.DisplayDelay, 0);
        EXPECT_EQ(b.Duration, 60);
        EXPECT_TRUE(b.Active);
    }

    // Clearing gives other values than a read of an empty section: Active false, Duration 0 and an
    // empty Hint.
    ClearBannerSlots();
    EXPECT_FALSE(BannerSlots()[0].Active);
    EXPECT_EQ(BannerSlots()[0].Duration, 0);
    EXPECT_TRUE(BannerSlots()[0].Hint.isEmpty());
}

// The filename rule: take the last part of BannerURL or the Filename value; cut at a slash; refuse
// "..", ".", blanks, backslashes, drive colons, names that are too long, and any extension other
// than an image one.
TEST(BannerSlots, FilenameRule)
{
    const struct
    {
        const char* bannerUrl;
        const char* filenameLine; // nullptr: no Filename key
        const char* expected;
    } cases[] = {
        {"http://a.example/img/ad.gif", nullptr, "ad.gif"},
        {"ad.gif", nullptr, "ad.gif"},
        {"http://a.example/img/", nullptr, ""},
        {"http://a.example/img/..", nullptr, ""},
        {"http://a.example/x\\..\\..\\evil.exe", nullptr, ""},
        {"", "Filename=0123456789012345678901234567890123456789.gif", ""},
        {"", "Filename=0123456789012345678901234567.gif/../../x", "0123456789012345678901234567.gif"},
        {"", "Filename=../../autostart.desktop", ""},
        {"", "Filename=..", ""},
        {"", "Filename=.", ""},
        {"", "Filename=a b.gif", ""},
        {"", "Filename=C:evil.gif", ""},
        {"", "Filename=sub\\x.gif", ""},
        {"",
         "Filename=gr\xfc\xdf"
         "e.gif",
         ""},
        {"", "Filename=", ""},
        {"http://a.example/ad.gif", "Filename=other.png", "other.png"},
        {"", "Filename=.hidden-1_2.PNG", ".hidden-1_2.PNG"},
        // Only image names: the fetch deletes and rewrites the file it names.
        {"", "Filename=ad", ""},
        {"", "Filename=ad.gif.exe", ""},
        {"", "Filename=.gif", ""},
        {"", "Filename=a.Jpeg", "a.Jpeg"},
        {"", "Filename=a.jpg", "a.jpg"},
        {"", "Filename=a.BMP", "a.BMP"},
        {"http://a.example/db.ini", nullptr, ""},
    };
    // Each case reads a one-section file into slot 1, which the read resets every time, so no case
    // depends on the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filenameLine ? c.filenameLine : c.bannerUrl);
        // A case with no Filename line leaves BannerURL as the only source of the name.
        QByteArray text = "[Banner1]\r\nBannerURL=" + QByteArray(c.bannerUrl) + "\r\n";
        if (c.filenameLine)
            text += QByteArray(c.filenameLine) + "\r\n";
        ReadBannerSlots(IniFile(text), q("TargetURLShort"));
        // The expected names are plain ASCII, so Latin-1 conversion keeps them unchanged.
        EXPECT_EQ(BannerSlots()[1].Filename, QString::fromLatin1(c.expected));
    }
}

TEST(BannerSlots, WritesSlotsWithFilenameInKeyOrder)
{
    // After the clear, slots 0, 2 and 3 are empty; they write nothing, and the existing Banner0
    // section stays byte for byte.
    ClearBannerSlots();
    tBannerRec& b = BannerSlots()[1];
    b.BannerURL = q("http://a.example/b.gif");
    b.TargetURL = q("http://t.example");
    b.TargetURLShort = q("http://t.ex");
    b.RedirUrl = q("http://r.example");
    b.Filename = q("b.gif");
    b.Filesize = 512;
    b.Hint = q("Hinweis");
    b.Options = q("center");
    b.FramePause = 99;
    b.DisplayDelay = 5;
    b.Duration = 60;
    b.Active = true;

    // The existing "redirurl" key keeps its spelling and place and only gets the new value. The
    // unknown key Extra stays, and the missing keys are appended in a fixed order after it.
    IniFile ini(QByteArray("[Banner0]\r\nBannerURL=old\r\n[Banner1]\r\nredirurl=x\r\nExtra=kept\r\n"));
    WriteBannerSlots(ini);
    EXPECT_EQ(ini.toBytes(), QByteArray("[Banner0]\r\nBannerURL=old\r\n"
                                        "[Banner1]\r\nredirurl=http://r.example\r\nExtra=kept\r\n"
                                        "BannerURL=http://a.example/b.gif\r\nTargetURL=http://t.example\r\n"
                                        "TargetURLShort=http://t.ex\r\nFilesize=512\r\nFilename=b.gif\r\n"
                                        "Hint=Hinweis\r\nOptions=center\r\nFramePause=0\r\nDisplayDelay=5\r\n"
                                        "Duration=60\r\nActive=1\r\n"));
}

TEST(BannerSlots, LongTargetSurvivesWriteAndReadBack)
{
    // A target of 17 + 183 = 200 characters, longer than the short target may be.
    const QString target = q("http://t.example/") + QString(183, u'p');
    ASSERT_EQ(target.size(), 200);
    ReadBannerSlots(
        IniFile("[Banner3]\r\nFilename=x.gif\r\nTargetURL=" + target.toLatin1() + "\r\nActive=0\r\n"),
        q("TargetURL"));
    // The short target is read from the long key here and cut to its first 128 characters.
    EXPECT_EQ(BannerSlots()[3].TargetURLShort, target.left(128));

    // An empty file, so the sections check that follows sees only what the write adds.
    IniFile settings;
    WriteBannerSlots(settings);
    // Only slot 3 holds data after the read, so it is the only section written, even though Active
    // is 0.
    EXPECT_EQ(settings.sections(), QStringList({q("Banner3")}));
    // Reading back with the normal short key shows the written TargetURLShort was already cut to
    // 128 characters.
    ReadBannerSlots(settings, q("TargetURLShort"));
    const tBannerRec& b = BannerSlots()[3];
    EXPECT_EQ(b.TargetURL, target);
    EXPECT_EQ(b.TargetURLShort, target.left(128));
    // The derived hint is cut to one settings line: "Hint=" and 181 characters.
    EXPECT_EQ(b.Hint, (target + kHintTail).left(181));
    EXPECT_FALSE(b.Active);
}
