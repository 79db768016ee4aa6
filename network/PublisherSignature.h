#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The publisher check of a downloaded build. A signed program file ends in a trailer
// of 80 bytes:
//   8 bytes   the magic "VARLOSG1"
//   8 bytes   the key id: the first 8 bytes of the SHA-256 of the 32-byte public key
//   64 bytes  the Ed25519 signature of every byte before the trailer
// scripts/sign.sh appends it. A file passes only when its signature verifies against
// the publisher key of the settings ("Me", PublisherKey: the raw 32-byte Ed25519
// public key in Base64).
namespace PublisherSignature {

inline constexpr QByteArrayView kMagic("VARLOSG1");
inline constexpr qsizetype kKeyIdSize = 8;
inline constexpr qsizetype kSignatureSize = 64;
inline constexpr qsizetype kTrailerSize = 8 + kKeyIdSize + kSignatureSize;
inline constexpr qsizetype kPublicKeySize = 32;

enum class Verdict {
    Valid,
    NoPublisherKey, // none configured, or not a key
    Unreadable,     // the file cannot be read
    Unsigned,       // no trailer
    OtherPublisher, // signed with another key
    BadSignature,   // the trailer names the key, the signature does not verify
};

// The raw public key of a PublisherKey value; empty when it is not 32 bytes of Base64.
QByteArray decodePublicKey(const QString &base64);
// The key id of a raw public key.
QByteArray keyId(const QByteArray &rawPublicKey);

Verdict verifyBytes(QByteArrayView signedFile, const QByteArray &rawPublicKey);
Verdict verifyFile(const QString &path, const QString &publisherKeyBase64);

// The text a refused download shows on its host's row.
QString refusalText(Verdict verdict);

} // namespace PublisherSignature
