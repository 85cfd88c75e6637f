// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateInfo.h"

#include "BuildConfig.h"
#include "core/Helpers.h"
#include "settings/Scrambler.h"
#include "tariffdb/DbIni.h"
#include "update/UpdateSignature.h"

namespace {

const QString kUpdate = QStringLiteral("Update");

// Shared by ServerDataDate and SetServerDataDate; it holds the zero date-time, the earliest value,
// until ProcessUpdateInfo stores the DataDate of a usable file.
QDateTime g_serverDataDate = ZeroDateTime();

// A size written as plain decimal digits; -1 for anything else.
qint64 readSize(const IniFile& ini, const QString& key)
{
    const QString text = ini.readString(kUpdate, key, QString());
    // At most 18 digits keeps the value below the qint64 limit of about 9.2e18, so toLongLong
    // cannot overflow. An empty value, a sign, a blank or a 19th digit gives -1, as "+5" or "1
    // 024" do.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    return text.toLongLong();
}

QByteArray readSha256(const IniFile& ini, const QString& key)
{
    // ParseSha256Hex accepts only exactly 64 hex digits. Anything else, including a missing key,
    // becomes an empty array, which FileMatches later refuses.
    return ParseSha256Hex(ini.readString(kUpdate, key, QString())).value_or(QByteArray());
}

} // namespace

QString AppVersion()
{
    return QStringLiteral(KALVENTO_VERSION);
}

QDateTime ZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QDateTime ServerDataDate()
{
    return g_serverDataDate;
}

void SetServerDataDate(const QDateTime& when)
{
    g_serverDataDate = when;
}

std::optional<ParsedUpdateInfo>
ReadUpdateInfo(const QByteArray& scrambled, const QList<QByteArray>& trustedKeys, const TUpdateInfo& previous)
{
    // The size limit is checked on the scrambled bytes, before any unscrambling or signature work.
    if (scrambled.size() > kMaxUpdateInfoBytes)
        return std::nullopt;
    KeyScrambler();
    const QByteArray plain = UnscrambleBytes(scrambled);
    // No value is read before the signature over the whole text has been checked, so every field
    // below comes from a signed file.
    if (!VerifyUpdateText(plain, trustedKeys))
        return std::nullopt;

    ParsedUpdateInfo parsed;
    // The parsed text is kept in the result so that ProcessUpdateInfo can hand it to
    // ReadBannerSlots.
    parsed.ini = IniFile(plain);
    const IniFile& ini = parsed.ini;
    TUpdateInfo& u = parsed.info;
    u.PrgVer = ini.readString(kUpdate, QStringLiteral("PrgVer"), QStringLiteral("-1"));
    // "-1" is both the default for a missing PrgVer and a refused value, so a signed file without
    // a program version is still unusable.
    if (u.PrgVer == QLatin1String("-1"))
        return std::nullopt;
    parsed.dataDate = ini.readDateTime(kUpdate, QStringLiteral("DataDate"), ZeroDateTime());
    // URL.Update falls back to the build's own address, not to the previous value; URL.Install
    // falls back to what the previous file said.
    u.URLUpdate = ini.readString(kUpdate, QStringLiteral("URL.Update"), QStringLiteral(KALVENTO_UPDATE_URL));
    u.URLInstall = ini.readString(kUpdate, QStringLiteral("URL.Install"), previous.URLInstall);
    u.URLData = ini.readString(kUpdate, QStringLiteral("URL.Data"), QString());
    u.URLSoftware = ini.readString(kUpdate, QStringLiteral("URL.Software"), QString());
    u.URLNewsData = ini.readString(kUpdate, QStringLiteral("URL.NewsData"), QString());
    u.URLNewsSoftware = ini.readString(kUpdate, QStringLiteral("URL.NewsSoftware"), QString());
    u.Flags = ini.readString(kUpdate, QStringLiteral("Flags"), QString());
    // These sizes and digests bound and check the two downloads. A -1 or an empty digest here
    // later stops DataDownload and SoftwareOffer from fetching at all.
    u.SizeData = readSize(ini, QStringLiteral("Size.Data"));
    u.SHA256Data = readSha256(ini, QStringLiteral("SHA256.Data"));
    u.SizeSoftware = readSize(ini, QStringLiteral("Size.Software"));
    u.SHA256Software = readSha256(ini, QStringLiteral("SHA256.Software"));
    return parsed;
}

bool SoftwareIsNewer(const QString& prgVer)
{
    // QString compares UTF-16 code units, which for these texts orders like their bytes; a
    // prefix is the smaller text.
    return NormalizeVersion(prgVer) > NormalizeVersion(AppVersion());
}

bool DataIsNewer()
{
    return ServerDataDate() > LocalDataDate();
}

QString InstallNoticeUrl(const QString& urlInstall, const QString& installId)
{
    QString url = urlInstall;
    // Placeholders are replaced before blanks are encoded, so blanks inside the version or the
    // identifier also become %20. For example, "x?id=%InstID" with identifier "A B" gives
    // "x?id=A%20B".
    url.replace(QStringLiteral("%ver"), AppVersion(), Qt::CaseInsensitive);
    url.replace(QStringLiteral("%instid"), installId, Qt::CaseInsensitive);
    url.replace(u' ', QStringLiteral("%20"));
    return url;
}
