// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateSignature.h"

#include "BuildConfig.h"
#include "core/Cp1252.h"
#include "core/IniFile.h"
#include "settings/FileIo.h"

#include <QFile>
#include <QRegularExpression>
#include <sodium.h>
#include <stdexcept>

namespace {

const QString kUpdateSection = QStringLiteral("Update");
const QString kSignatureKey = QStringLiteral("Signature");

void ensureSodium()
{
    // sodium_init runs once, on the first call, through the local static. A failure is remembered,
    // and every later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium cannot be initialised");
}

struct Line
{
    QByteArray text;
    bool isSignature = false;
    QByteArray value; // signature lines only: the value without surrounding blanks
};

// Splits like the INI reader does (lines end at LF, a CR before it is dropped) and marks the
// lines the INI reader would take as key "Signature" of a section "Update", so that exactly the
// lines the program can read as anything else are covered by the signature.
std::vector<Line> splitLines(const QByteArray& plain)
{
    std::vector<Line> lines;
    bool inUpdate = false;
    qsizetype start = 0;
    while (start < plain.size()) {
        qsizetype lf = plain.indexOf('\n', start);
        qsizetype end = lf < 0 ? plain.size() : lf;
        qsizetype next = lf < 0 ? plain.size() : lf + 1;
        // Only one CR directly before the LF is dropped, as in "a\r\n". Text after the last LF
        // forms a final line even without an ending, and a trailing LF adds no empty line.
        if (end > start && plain[end - 1] == '\r')
            --end;
        Line line;
        line.text = plain.mid(start, end - start);
        const QByteArray trimmed = line.text.trimmed();
        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            // A header without "]" leaves the current section unchanged. Any other header, such as
            // "[ update ]", sets inUpdate from its trimmed name, compared case-insensitively.
            if (close > 0)
                inUpdate = FromCp1252(trimmed.mid(1, close - 1).trimmed())
                               .compare(kUpdateSection, Qt::CaseInsensitive) == 0;
        } else if (inUpdate && !trimmed.startsWith(';')) {
            const qsizetype eq = line.text.indexOf('=');
            if (eq >= 0 &&
                FromCp1252(line.text.left(eq).trimmed()).compare(kSignatureKey, Qt::CaseInsensitive) == 0) {
                line.isSignature = true;
                line.value = line.text.mid(eq + 1).trimmed();
            }
        }
        lines.push_back(std::move(line));
        start = next;
    }
    return lines;
}

} // namespace

UpdateKeyPair GenerateUpdateKeyPair()
{
    ensureSodium();
    UpdateKeyPair pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

QList<QByteArray> ParseUpdateKeys(const QByteArray& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QList<QByteArray> keys;
    // Words are split at blanks, commas and semicolons. Words that are not strict base64, or that
    // do not decode to kPublicKeyBytes, are skipped, and duplicates are kept only once.
    for (const QString& word : QString::fromLatin1(text).split(separators, Qt::SkipEmptyParts)) {
        const auto decoded =
            QByteArray::fromBase64Encoding(word.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.size() == kPublicKeyBytes && !keys.contains(decoded.decoded))
            keys.append(decoded.decoded);
    }
    return keys;
}

QList<QByteArray> TrustedUpdateKeys(const QString& programDir)
{
    const QString file = programDir + QStringLiteral("update-keys.txt");
    // A key file in the program directory replaces the built-in keys entirely. If it holds no
    // usable key, the list is empty and no update information verifies.
    if (QFile::exists(file))
        return ParseUpdateKeys(ReadFileBytes(file));
    return ParseUpdateKeys(QByteArrayLiteral(KALVENTO_UPDATE_KEYS));
}

QByteArray CanonicalUpdateText(const QByteArray& plain, QList<QByteArray>* signatures)
{
    QByteArray out;
    out.reserve(plain.size() + 64);
    for (const Line& line : splitLines(plain)) {
        if (line.isSignature) {
            if (signatures)
                signatures->append(line.value);
            continue;
        }
        out += line.text;
        // Every kept line ends in CRLF, so "a\nb" and "a\r\nb\r\n" give the same message and line
        // endings may change without breaking the signature.
        out += "\r\n";
    }
    return out;
}

bool VerifyUpdateText(const QByteArray& plain, const QList<QByteArray>& publicKeys)
{
    ensureSodium();
    QList<QByteArray> signatures;
    const QByteArray message = CanonicalUpdateText(plain, &signatures);
    // A second signature line could make the signed text and the text read differ in meaning.
    if (signatures.size() != 1)
        return false;
    const auto signature =
        QByteArray::fromBase64Encoding(signatures.first(), QByteArray::AbortOnBase64DecodingErrors);
    // The value must be strict base64 and decode to exactly kSignatureBytes.
    if (!signature || signature.decoded.size() != kSignatureBytes)
        return false;
    for (const QByteArray& key : publicKeys) {
        // Keys of the wrong length are skipped; an empty list, or no matching key, gives false.
        if (key.size() != kPublicKeyBytes)
            continue;
        // crypto_sign_verify_detached checks an Ed25519 signature over the canonical text, from
        // which the signature line was removed.
        if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.decoded.constData()),
                                        reinterpret_cast<const unsigned char*>(message.constData()),
                                        static_cast<unsigned long long>(message.size()),
                                        reinterpret_cast<const unsigned char*>(key.constData())) == 0)
            return true;
    }
    return false;
}

QByteArray SignUpdateText(const QByteArray& plain, const QByteArray& secretKey)
{
    ensureSodium();
    if (secretKey.size() != kSecretKeyBytes)
        throw std::invalid_argument("secret key has the wrong size");
    // Existing signature lines are dropped first, so signing an already signed file replaces its
    // signature.
    IniFile ini(CanonicalUpdateText(plain));
    // The section must exist before signing: adding it afterwards would change the signed lines.
    if (!ini.hasSection(kUpdateSection))
        ini.writeBytes(kUpdateSection, kSignatureKey, QByteArray());
    // The message is the canonical form of the text the IniFile writes, not of the input. It
    // therefore matches what verification rebuilds from the returned bytes once the signature line
    // is dropped again.
    const QByteArray message = CanonicalUpdateText(ini.toBytes());
    QByteArray signature(kSignatureBytes, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    ini.writeBytes(kUpdateSection, kSignatureKey, signature.toBase64());
    return ini.toBytes();
}

QByteArray Sha256(const QByteArray& bytes)
{
    ensureSodium();
    QByteArray out(kSha256Bytes, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    return out;
}

std::optional<QByteArray> Sha256OfFile(const QString& path)
{
    ensureSodium();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // Reads in 64 KiB chunks, so a large package is hashed without being loaded whole. A read
    // error gives nullopt instead of a partial digest.
    QByteArray buffer(1 << 16, '\0');
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.constData()),
                                  static_cast<unsigned long long>(n));
    }
    QByteArray out(kSha256Bytes, '\0');
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

std::optional<QByteArray> ParseSha256Hex(const QString& text)
{
    // Exactly 64 hex digits in either case, with nothing around them, decode to the 32 digest
    // bytes; an empty text fails.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

bool FileMatches(const QString& path, qint64 size, const QByteArray& sha256)
{
    // The defaults from readSize and readSha256, -1 and an empty digest, fail here.
    if (size < 0 || sha256.size() != kSha256Bytes)
        return false;
    QFile file(path);
    // Comparing the size first avoids hashing a file of the wrong length.
    if (!file.exists() || file.size() != size)
        return false;
    const auto digest = Sha256OfFile(path);
    // sodium_memcmp takes the same time wherever the bytes differ.
    return digest && sodium_memcmp(digest->constData(), sha256.constData(), kSha256Bytes) == 0;
}
