#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The publisher check of a downloaded build. A signed program file ends in a trailer
// of 112 bytes:
//   8 bytes   the magic "VARLOSG2"
//   8 bytes   the key id: the first 8 bytes of the SHA-256 of the 32-byte public key
//   32 bytes  the build's version text in ASCII ("1.0.1033"), filled up with zero bytes
//   64 bytes  the Ed25519 signature of every byte before it: the program, the magic,
//             the key id and the version
// scripts/sign.sh appends it. A file passes only when its signature verifies against
// the publisher key of the settings ("Me", PublisherKey: the raw 32-byte Ed25519
// public key in Base64); the version it was signed for comes with the verdict, so a
// signed build is never taken for another version. The program file runs as it is with
// the trailer after it; nothing but this check reads it.
namespace PublisherSignature {

inline constexpr QByteArrayView kMagic("VARLOSG2");
inline constexpr qsizetype kKeyIdSize = 8;
inline constexpr qsizetype kVersionSize = 32;
inline constexpr qsizetype kSignatureSize = 64;
inline constexpr qsizetype kTrailerSize = 8 + kKeyIdSize + kVersionSize + kSignatureSize;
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
// The trailer up to its signature (magic, key id, version field), which the signature
// covers after the program's bytes; empty for a version text longer than its field.
QByteArray signedTrailerHead(const QByteArray &rawPublicKey, const QString &version);

// signedVersion, when given, receives the version text the file was signed for when
// the verdict is Valid, and is cleared otherwise.
Verdict verifyBytes(QByteArrayView signedFile, const QByteArray &rawPublicKey, QString *signedVersion = nullptr);
Verdict verifyFile(const QString &path, const QString &publisherKeyBase64, QString *signedVersion = nullptr);

// The text a refused download shows on its host's row.
QString refusalText(Verdict verdict);

} // namespace PublisherSignature
