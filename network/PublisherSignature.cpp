/*
 * Checks that a downloaded file ends in a trailer signed with the publisher's Ed25519 key.
 * verifyFile decodes the base64 key, maps the file and passes its bytes to verifyBytes.
 * verifyBytes checks, in order, the trailer's magic, the key id (the leading bytes of the key's
 * SHA-256), and the signature over every byte before the signature, the trailer's head included.
 * Only then does it read the signed version. The OpenSSL functions are looked up once, on first
 * use, and refusalText gives each verdict the text shown when a download is refused.
 */
#include "PublisherSignature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLibrary>

#include <openssl/evp.h>

#include <memory>
#include <type_traits>

namespace PublisherSignature {

namespace {

// The cryptography library is opened on the first check of a download, not with the
// program: a start that verifies nothing does not load and relocate it.
struct Crypto {
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;

    // If any one of the six functions failed to resolve, every check returns false.
    bool complete() const { return newRawPublicKey && freeKey && newContext && freeContext && verifyInit && verify; }
};

const Crypto &crypto()
{
    // The lambda runs once per run, so a failed load is remembered too and not tried again.
    static const Crypto functions = [] {
        Crypto loaded;
        // Stays loaded for the rest of the run.
        QLibrary library(QStringLiteral("crypto"), 3);
        if (!library.load())
            return loaded;
        // The untyped address from the library is cast to the member's own pointer type; a name
        // that is not found leaves the member null.
        const auto resolve = [&library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        };
        resolve(loaded.newRawPublicKey, "EVP_PKEY_new_raw_public_key");
        resolve(loaded.freeKey, "EVP_PKEY_free");
        resolve(loaded.newContext, "EVP_MD_CTX_new");
        resolve(loaded.freeContext, "EVP_MD_CTX_free");
        resolve(loaded.verifyInit, "EVP_DigestVerifyInit");
        resolve(loaded.verify, "EVP_DigestVerify");
        return loaded;
    }();
    return functions;
}

bool ed25519Verifies(QByteArrayView message, QByteArrayView signature, const QByteArray &rawPublicKey)
{
    const Crypto &c = crypto();
    // Without the library nothing can be shown to be genuine: the download is refused.
    if (!c.complete())
        return false;
    const auto freeKey = [&c](EVP_PKEY *key) { c.freeKey(key); };
    const auto freeContext = [&c](EVP_MD_CTX *context) { c.freeContext(context); };
    // The deleters free the key and the context on every return path below.
    const std::unique_ptr<EVP_PKEY, decltype(freeKey)> key(
        c.newRawPublicKey(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(rawPublicKey.constData()),
                          size_t(rawPublicKey.size())),
        freeKey);
    const std::unique_ptr<EVP_MD_CTX, decltype(freeContext)> context(c.newContext(), freeContext);
    // A key or context the library could not make refuses the file instead of going on.
    if (!key || !context)
        return false;
    // Ed25519 signs the message itself, in one pass; no digest is named.
    if (c.verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a result of 1 is a match: 0 for a mismatch and negative values for errors both give
    // false.
    return c.verify(context.get(), reinterpret_cast<const unsigned char *>(signature.data()), size_t(signature.size()),
                    reinterpret_cast<const unsigned char *>(message.data()), size_t(message.size()))
        == 1;
}

} // namespace

QByteArray decodePublicKey(const QString &base64)
{
    // Any character that is not base64 aborts the decoding, and a result of the wrong length gives
    // an empty array, which verifyFile reads as no publisher key.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kPublicKeySize)
        return {};
    return decoded.decoded;
}

QByteArray keyId(const QByteArray &rawPublicKey)
{
    // SHA-256 gives 32 bytes, of which only the first kKeyIdSize are kept.
    return QCryptographicHash::hash(rawPublicKey, QCryptographicHash::Sha256).left(kKeyIdSize);
}

QByteArray signedTrailerHead(const QByteArray &rawPublicKey, const QString &version)
{
    const QByteArray text = version.toLatin1();
    // A version longer than its field gives an empty head; a 3-byte version is padded with
    // kVersionSize − 3 zero bytes.
    if (text.size() > kVersionSize)
        return {};
    return kMagic.toByteArray() + keyId(rawPublicKey) + text + QByteArray(kVersionSize - text.size(), '\0');
}

Verdict verifyBytes(QByteArrayView signedFile, const QByteArray &rawPublicKey, QString *signedVersion)
{
    // Cleared first, so a refused file never leaves an earlier version in the caller's string.
    if (signedVersion)
        signedVersion->clear();
    if (rawPublicKey.size() != kPublicKeySize)
        return Verdict::NoPublisherKey;
    if (signedFile.size() < kTrailerSize)
        return Verdict::Unsigned;
    // The signature is the last kSignatureSize bytes, and everything before them is what it signs.
    const qsizetype signedSize = signedFile.size() - kSignatureSize;
    const QByteArrayView trailer = signedFile.sliced(signedFile.size() - kTrailerSize);
    if (trailer.first(kMagic.size()) != kMagic)
        return Verdict::Unsigned;
    // The cheap key-id comparison comes before the signature check.
    if (trailer.sliced(kMagic.size(), kKeyIdSize) != QByteArrayView(keyId(rawPublicKey)))
        return Verdict::OtherPublisher;
    if (!ed25519Verifies(signedFile.first(signedSize), signedFile.sliced(signedSize), rawPublicKey))
        return Verdict::BadSignature;
    if (signedVersion) {
        const QByteArrayView field = trailer.sliced(kMagic.size() + kKeyIdSize, kVersionSize);
        // The version ends at the first zero byte; a field with none is taken whole.
        const qsizetype end = field.indexOf('\0');
        *signedVersion = QString::fromLatin1(end < 0 ? field : field.first(end));
    }
    return Verdict::Valid;
}

Verdict verifyFile(const QString &path, const QString &publisherKeyBase64, QString *signedVersion)
{
    if (signedVersion)
        signedVersion->clear();
    const QByteArray key = decodePublicKey(publisherKeyBase64);
    if (key.isEmpty())
        return Verdict::NoPublisherKey;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Verdict::Unreadable;
    // A file too short for a trailer is refused before it is mapped.
    if (file.size() < kTrailerSize)
        return Verdict::Unsigned;
    // Mapped, not read: a program file is many megabytes.
    const uchar *bytes = file.map(0, file.size());
    if (!bytes)
        return Verdict::Unreadable;
    const Verdict verdict = verifyBytes(QByteArrayView(bytes, file.size()), key, signedVersion);
    // The version has already been copied into a QString, so nothing still points into the
    // mapping.
    file.unmap(const_cast<uchar *>(bytes));
    return verdict;
}

QString refusalText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid: return QString();
    case Verdict::NoPublisherKey: return QStringLiteral("No Publisher Key");
    case Verdict::Unreadable: return QStringLiteral("Unreadable Update");
    case Verdict::Unsigned: return QStringLiteral("Unsigned Update");
    case Verdict::OtherPublisher: return QStringLiteral("Unknown Publisher");
    case Verdict::BadSignature: return QStringLiteral("Invalid Signature");
    }
    // Reached only by a value outside the enum, which gives empty text.
    return QString();
}

} // namespace PublisherSignature
