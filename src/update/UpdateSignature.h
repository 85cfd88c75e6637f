// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Signatures and digests that make downloaded update files trustworthy.
//
// The update information is signed with Ed25519: its section "Update" carries a key
// "Signature" whose value is the base64 signature over the plain (unscrambled) text without
// that line, every line ended by CR LF. Packages and installers are bound to the signed text
// by their size and SHA-256.

constexpr int kPublicKeyBytes = 32;
constexpr int kSecretKeyBytes = 64;
constexpr int kSignatureBytes = 64;
constexpr int kSha256Bytes = 32;

struct UpdateKeyPair
{
    QByteArray publicKey; // raw bytes
    QByteArray secretKey;
};
UpdateKeyPair GenerateUpdateKeyPair();

// Raw 32-byte keys from base64 text: one key per blank-, comma-, semicolon- or line-separated
// word. Words that are not a key are skipped.
QList<QByteArray> ParseUpdateKeys(const QByteArray& text);
// The keys this installation trusts: those in "update-keys.txt" in the program directory when
// that file exists (even when it holds none), else the ones built in.
QList<QByteArray> TrustedUpdateKeys(const QString& programDir);

// The signed form of a plain text: every line except the Signature line(s) of section
// "Update", each ended by CR LF. signatures receives the values of the removed lines.
QByteArray CanonicalUpdateText(const QByteArray& plain, QList<QByteArray>* signatures = nullptr);

// True when the text has exactly one Signature line in section "Update" and that is a valid
// signature of the canonical text by one of the keys.
bool VerifyUpdateText(const QByteArray& plain, const QList<QByteArray>& publicKeys);

// The text with its Signature line (re)written for the secret key.
QByteArray SignUpdateText(const QByteArray& plain, const QByteArray& secretKey);

// SHA-256 of bytes, and of a file read in pieces (nullopt when it cannot be read).
QByteArray Sha256(const QByteArray& bytes);
std::optional<QByteArray> Sha256OfFile(const QString& path);

// "64 hex digits" to 32 bytes; nullopt for anything else.
std::optional<QByteArray> ParseSha256Hex(const QString& text);

// True when the file has exactly the size and SHA-256 given.
bool FileMatches(const QString& path, qint64 size, const QByteArray& sha256);
