// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/IniFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The program's own version, compared against the update information's PrgVer.
QString AppVersion(); // KALVENTO_VERSION, the version of the build

// Largest update information file accepted, in bytes.
constexpr qint64 kMaxUpdateInfoBytes = 64 * 1024;

// The values of section "Update" of the last processed update information file.
struct TUpdateInfo
{
    QString PrgVer;
    QString URLUpdate;
    QString URLInstall;
    QString URLData;
    QString URLSoftware;
    QString URLNewsData;
    QString URLNewsSoftware;
    QString Flags;
    // What the signed file says the data package and the installer are: size in bytes (-1 when
    // not given or unreadable) and SHA-256 (empty when not given or unreadable).
    qint64 SizeData = -1;
    QByteArray SHA256Data;
    qint64 SizeSoftware = -1;
    QByteArray SHA256Software;

    bool hasFlag(QChar flag) const { return Flags.contains(flag); }
};

// The zero date-time (30.12.1899 00:00:00), earlier than any real date.
QDateTime ZeroDateTime();

// Date-time of the newest tariff data on the server; ZeroDateTime() until a file was processed.
QDateTime ServerDataDate();
void SetServerDataDate(const QDateTime& when);

// The parts of a usable update information file.
struct ParsedUpdateInfo
{
    TUpdateInfo info;
    QDateTime dataDate;
    IniFile ini; // the plain text, for the banner sections
};

// Reads a downloaded update information file (scrambled bytes). nullopt when it is unusable:
// larger than kMaxUpdateInfoBytes, not signed by one of the keys, or without a PrgVer other
// than "-1". previous supplies the default of URL.Install.
std::optional<ParsedUpdateInfo> ReadUpdateInfo(const QByteArray& scrambled,
                                               const QList<QByteArray>& trustedKeys,
                                               const TUpdateInfo& previous);

// PrgVer and AppVersion() normalised, then compared as plain texts: strictly greater is newer.
bool SoftwareIsNewer(const QString& prgVer);
// ServerDataDate() strictly later than LocalDataDate().
bool DataIsNewer();
// The installation notice address: "%ver" and "%instid" (any case) replaced by the version and
// the installation's identifier, then every blank written "%20".
QString InstallNoticeUrl(const QString& urlInstall, const QString& installId);
