// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateInfo.h"
#include "BuildConfig.h"
#include "UpdateTestSupport.h"
#include "core/Helpers.h"
#include "tariffdb/DbIni.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets two freshly generated key pairs: only m_keys is trusted, and m_other stands for a
// signer whose key is not in the list.
class UpdateInfoTest : public ::testing::Test
{
protected:
    UpdateKeyPair m_keys = GenerateUpdateKeyPair();
    UpdateKeyPair m_other = GenerateUpdateKeyPair();
    QList<QByteArray> trusted() const { return {m_keys.publicKey}; }
    // A plain text with a value for most keys. The hash's second half is in upper case and the
    // test below expects it back all in lower case, so hex digits of either case are read. Section
    // Banner0 must survive parsing.
    const QByteArray m_plain =
        PlainLines({"[Update]", "PrgVer=1.0.5", "DataDate=05.12.26 10:00:00",
                    "URL.Data=http://127.0.0.1/pkg.db", "Flags=SN",
                    "SHA256.Data="
                    "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF",
                    "Size.Data=1234", "[Banner0]", "BannerURL=http://127.0.0.1/b.gif"});
};

TEST_F(UpdateInfoTest, ReadsEveryKeyOfASignedFileWithItsDefaults)
{
    TUpdateInfo previous;
    // The file has no URL.Install, so the parsed value must come from this previous information.
    // URL.Update is also absent, but it takes the built-in address instead.
    previous.URLInstall = QStringLiteral("http://kept/%ver");
    const auto parsed = ReadUpdateInfo(SignedVer(m_plain, m_keys.secretKey), trusted(), previous);
    ASSERT_TRUE(parsed);
    const TUpdateInfo& u = parsed->info;
    EXPECT_EQ(u.PrgVer, QStringLiteral("1.0.5"));
    // The file's two-digit year 26 reads as 2026.
    EXPECT_EQ(parsed->dataDate, QDateTime(QDate(2026, 12, 5), QTime(10, 0)));
    EXPECT_EQ(u.URLUpdate, QStringLiteral(KALVENTO_UPDATE_URL));
    EXPECT_EQ(u.URLInstall, previous.URLInstall);
    EXPECT_EQ(u.URLData, QStringLiteral("http://127.0.0.1/pkg.db"));
    EXPECT_TRUE(u.URLSoftware.isEmpty());
    EXPECT_EQ(u.Flags, QStringLiteral("SN"));
    EXPECT_EQ(u.SizeData, 1234);
    EXPECT_EQ(Hex(u.SHA256Data), "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    // An absent size reads as -1, not 0, and an absent hash as empty.
    EXPECT_EQ(u.SizeSoftware, -1);
    EXPECT_TRUE(u.SHA256Software.isEmpty());
    EXPECT_TRUE(parsed->ini.hasSection(QStringLiteral("Banner0")));

    // Malformed values spoil only themselves and the file stays usable: the unreadable date
    // becomes ZeroDateTime, the size with a trailing letter becomes -1, and the three-character
    // hash becomes empty.
    const auto bare =
        ReadUpdateInfo(SignedVer(PlainLines({"[Update]", "PrgVer=" KALVENTO_VERSION, "DataDate=kaputt",
                                             "Size.Data=12x", "SHA256.Data=abc"}),
                                 m_keys.secretKey),
                       trusted(), TUpdateInfo{});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->dataDate, ZeroDateTime());
    EXPECT_EQ(bare->info.SizeData, -1);
    EXPECT_TRUE(bare->info.SHA256Data.isEmpty());
}

TEST_F(UpdateInfoTest, EveryTamperedOrUnsignedFileIsUnusable)
{
    const QByteArray signedPlain = SignUpdateText(m_plain, m_keys.secretKey);
    QByteArray flipped = signedPlain;
    // indexOf finds the start of 1.0.5 and four characters on is its last digit, so the signed
    // PrgVer becomes 1.0.6.
    flipped[flipped.indexOf("1.0.5") + 4] = '6';
    QByteArray lineRemoved = signedPlain;
    // Ten bytes is the length of Flags=SN with its CR LF.
    lineRemoved.remove(lineRemoved.indexOf("Flags=SN\r\n"), 10);
    QByteArray added = signedPlain + "URL.Software=http://evil/\r\n";
    QByteArray twoSignatures = signedPlain;
    // Copies the 88 characters that follow Signature= (10 characters long) and inserts them as a
    // second Signature line inside section Update, just before Banner0.
    twoSignatures.insert(twoSignatures.indexOf("[Banner0]"),
                         "Signature=" + signedPlain.mid(signedPlain.indexOf("Signature=") + 10, 88) + "\r\n");

    // Each case holds the bytes as served, in the form that ScrambledVer and SignedVer produce.
    // The case not scrambled at all shows that a correctly signed plain text is refused in that
    // form. The last two cases are validly signed but have no usable PrgVer.
    struct Tampered
    {
        const char* name;
        QByteArray scrambled;
    } cases[] = {
        {"unsigned", ScrambledVer(m_plain)},
        {"signed by another key", SignedVer(m_plain, m_other.secretKey)},
        {"one character changed", ScrambledVer(flipped)},
        {"a line removed", ScrambledVer(lineRemoved)},
        {"a line added", ScrambledVer(added)},
        {"a second signature line", ScrambledVer(twoSignatures)},
        {"garbage signature", ScrambledVer(m_plain + "[Update]\r\nSignature=AAAA\r\n")},
        {"not scrambled at all", signedPlain},
        {"empty", QByteArray()},
        {"signed but PrgVer -1", SignedVer(PlainLines({"[Update]", "PrgVer=-1"}), m_keys.secretKey)},
        {"signed without PrgVer", SignedVer(PlainLines({"[Update]", "URL.Data=x"}), m_keys.secretKey)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ReadUpdateInfo(c.scrambled, trusted(), TUpdateInfo{}));
    }
    // No trusted key at all: nothing is usable, not even a correctly signed file.
    EXPECT_FALSE(ReadUpdateInfo(SignedVer(m_plain, m_keys.secretKey), {}, TUpdateInfo{}));
    // Either of several trusted keys will do.
    EXPECT_TRUE(ReadUpdateInfo(SignedVer(m_plain, m_keys.secretKey), {m_other.publicKey, m_keys.publicKey},
                               TUpdateInfo{}));
}

TEST_F(UpdateInfoTest, TheSignatureCoversLinesNotTheirEndingsAndSurvivesResigning)
{
    // The signed text is the lines with CR LF; a file written with LF only reads the same.
    QByteArray lf = SignUpdateText(m_plain, m_keys.secretKey);
    lf.replace("\r\n", "\n");
    // VerifyUpdateText still accepts the text after every CR LF has become a lone LF.
    EXPECT_TRUE(VerifyUpdateText(lf, trusted()));
    // Signing again replaces the old signature line instead of adding one.
    const QByteArray twice = SignUpdateText(SignUpdateText(m_plain, m_other.secretKey), m_keys.secretKey);
    EXPECT_EQ(twice.count("Signature="), 1);
    EXPECT_TRUE(VerifyUpdateText(twice, trusted()));
    // A text without section "Update" gets one before it is signed.
    EXPECT_TRUE(VerifyUpdateText(SignUpdateText("[Banner0]\r\nHint=x\r\n", m_keys.secretKey), trusted()));
}

TEST_F(UpdateInfoTest, AFileAbove64KiBIsRefusedUnread)
{
    QByteArray big = m_plain;
    // Padding lines start with a semicolon, so only the size grows. The loop stops once the plain
    // text reaches the limit, and the assertion below makes sure the served bytes are over it.
    while (big.size() < kMaxUpdateInfoBytes)
        big += "; padding padding padding padding padding padding padding padding padding\r\n";
    const QByteArray scrambled = SignedVer(big, m_keys.secretKey);
    ASSERT_GT(scrambled.size(), kMaxUpdateInfoBytes);
    EXPECT_FALSE(ReadUpdateInfo(scrambled, trusted(), TUpdateInfo{}));
}

TEST_F(UpdateInfoTest, KeysComeFromTheKeyFileWhenOneExists)
{
    QTemporaryDir dir;
    const QString home = dir.path() + u'/';
    // With no key file in the home directory, the keys built into the program are the trusted
    // ones.
    EXPECT_EQ(TrustedUpdateKeys(home), ParseUpdateKeys(KALVENTO_UPDATE_KEYS));
    QFile f(home + QStringLiteral("update-keys.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A comment line, CR LF and LF endings, and two tokens on one line are all handled; the
    // expected list shows that the token tooshort== is dropped.
    f.write("# comment words are skipped\n" + m_keys.publicKey.toBase64() + "\r\n" +
            m_other.publicKey.toBase64() + " tooshort==\n");
    f.close();
    EXPECT_EQ(TrustedUpdateKeys(home), (QList<QByteArray>{m_keys.publicKey, m_other.publicKey}));
    // An existing but empty key file trusts no key at all and does not fall back to the built-in
    // keys.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.close();
    EXPECT_TRUE(TrustedUpdateKeys(home).isEmpty());
}

TEST(UpdateComparisons, SoftwareIsNewerComparesNormalisedTexts)
{
    // Around the program's own version; the ordering of normalised texts itself is NormalizeVersion's.
    const QString own = QStringLiteral(KALVENTO_VERSION);
    // A leading v is ignored and an appended letter counts as newer; 0.0.0, -1 and an empty text
    // are never newer.
    const std::pair<QString, bool> cases[] = {
        {own, false},
        {u'v' + own, false},
        {NormalizeVersion(own), false},
        {own + u'a', true},
        {QStringLiteral("99.0"), true},
        {QStringLiteral("0.0.0"), false},
        {QStringLiteral("-1"), false},
        {QString(), false},
    };
    for (const auto& [version, newer] : cases) {
        SCOPED_TRACE(version.toStdString());
        EXPECT_EQ(SoftwareIsNewer(version), newer);
    }
}

TEST(UpdateComparisons, DataIsNewerOnlyWhenStrictlyLater)
{
    // DataIsNewer compares the date set by SetServerDataDate with the DataDate of the db.ini read
    // by ReadDbIniFrom. An equal date is not newer, one second later is, and a zero server date
    // never is.
    QTemporaryDir dir;
    QFile f(dir.path() + QStringLiteral("/db.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Database]\r\nDataDate=01.12.2026 08:00:00\r\n");
    f.close();
    ReadDbIniFrom(f.fileName());
    const QDateTime local(QDate(2026, 12, 1), QTime(8, 0));
    SetServerDataDate(local);
    EXPECT_FALSE(DataIsNewer());
    SetServerDataDate(local.addSecs(1));
    EXPECT_TRUE(DataIsNewer());
    SetServerDataDate(ZeroDateTime());
    EXPECT_FALSE(DataIsNewer());
}

TEST(UpdateComparisons, InstallNoticeUrlFillsPlaceholdersInAnyCase)
{
    // The placeholders %ver and %instid are matched in any case, a space becomes %20, and an empty
    // address stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/n?v=%ver&id=%instid", "http://h/n?v=" KALVENTO_VERSION "&id=ID1"},
        {"http://h/n?v=%VER&id=%InstId", "http://h/n?v=" KALVENTO_VERSION "&id=ID1"},
        {"http://h/a b?x=%Ver %ver", "http://h/a%20b?x=" KALVENTO_VERSION "%20" KALVENTO_VERSION},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(InstallNoticeUrl(QString::fromLatin1(in), QStringLiteral("ID1")), QString::fromLatin1(out));
    }
}

} // namespace
