// SPDX-License-Identifier: GPL-3.0-or-later
// The update information as downloaded: scrambled bytes, unscrambled and checked against the one
// trusted key. Without the key's signature nothing is accepted; with it, the values are read.
#include "FuzzSupport.h"
#include "UpdateKeys.h"
#include "update/UpdateInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArray> keys = {FuzzUpdateKey().publicKey};
    const auto parsed = ReadUpdateInfo(FuzzBytes(data, size), keys, TUpdateInfo());
    if (parsed) {
        (void)SoftwareIsNewer(parsed->info.PrgVer);
        (void)InstallNoticeUrl(parsed->info.URLInstall, QStringLiteral("ID"));
    }
    return 0;
}
