// SPDX-License-Identifier: GPL-3.0-or-later
// The update information behind its signature: the input is the plain text, which the harness
// signs with the trusted key and scrambles, so every text reaches the reading of the values.
// A signed text with a PrgVer other than "-1" is accepted, and what it says is read back.
#include "FuzzSupport.h"
#include "UpdateKeys.h"
#include "core/IniFile.h"
#include "settings/Scrambler.h"
#include "update/UpdateInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KeyScrambler();
    QByteArray scrambled;
    try {
        const QByteArray signedText = SignUpdateText(FuzzBytes(data, size), FuzzUpdateKey().secretKey);
        scrambled = ScrambleBytes(signedText, QStringLiteral("fuzz"));
    } catch (const KalventoError& e) {
        CheckUserError(e); // a line too long to scramble: no such file can be published
        return 0;
    }
    const QList<QByteArray> keys = {FuzzUpdateKey().publicKey};
    const auto parsed = ReadUpdateInfo(scrambled, keys, TUpdateInfo());
    if (parsed) {
        (void)SoftwareIsNewer(parsed->info.PrgVer);
        (void)InstallNoticeUrl(parsed->info.URLInstall, QStringLiteral("ID"));
        if (parsed->info.PrgVer == QLatin1String("-1"))
            FuzzFail("PrgVer -1 accepted");
    }
    return 0;
}
