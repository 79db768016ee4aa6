#include "PublisherSignature.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace PublisherSignature {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

bool ed25519Verifies(QByteArrayView message, QByteArrayView signature, const QByteArray &rawPublicKey)
{
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(rawPublicKey.constData()),
        size_t(rawPublicKey.size())));
    const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    // Ed25519 signs the message itself, in one pass; no digest is named.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.data()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.data()),
                            size_t(message.size()))
        == 1;
}

} // namespace

QByteArray decodePublicKey(const QString &base64)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kPublicKeySize)
        return {};
    return decoded.decoded;
}

QByteArray keyId(const QByteArray &rawPublicKey)
{
    return QCryptographicHash::hash(rawPublicKey, QCryptographicHash::Sha256).left(kKeyIdSize);
}

Verdict verifyBytes(QByteArrayView signedFile, const QByteArray &rawPublicKey)
{
    if (rawPublicKey.size() != kPublicKeySize)
        return Verdict::NoPublisherKey;
    if (signedFile.size() < kTrailerSize)
        return Verdict::Unsigned;
    const qsizetype contentSize = signedFile.size() - kTrailerSize;
    const QByteArrayView trailer = signedFile.sliced(contentSize);
    if (trailer.first(kMagic.size()) != kMagic)
        return Verdict::Unsigned;
    if (trailer.sliced(kMagic.size(), kKeyIdSize) != QByteArrayView(keyId(rawPublicKey)))
        return Verdict::OtherPublisher;
    const QByteArrayView signature = trailer.sliced(kMagic.size() + kKeyIdSize);
    return ed25519Verifies(signedFile.first(contentSize), signature, rawPublicKey) ? Verdict::Valid
                                                                                    : Verdict::BadSignature;
}

Verdict verifyFile(const QString &path, const QString &publisherKeyBase64)
{
    const QByteArray key = decodePublicKey(publisherKeyBase64);
    if (key.isEmpty())
        return Verdict::NoPublisherKey;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Verdict::Unreadable;
    if (file.size() < kTrailerSize)
        return Verdict::Unsigned;
    // Mapped, not read: a program file is many megabytes.
    const uchar *bytes = file.map(0, file.size());
    if (!bytes)
        return Verdict::Unreadable;
    const Verdict verdict = verifyBytes(QByteArrayView(bytes, file.size()), key);
    file.unmap(const_cast<uchar *>(bytes));
    return verdict;
}

QString refusalText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid:
        return QString();
    case Verdict::NoPublisherKey:
        return QStringLiteral("No Publisher Key");
    case Verdict::Unreadable:
        return QStringLiteral("Unreadable Update");
    case Verdict::Unsigned:
        return QStringLiteral("Unsigned Update");
    case Verdict::OtherPublisher:
        return QStringLiteral("Unknown Publisher");
    case Verdict::BadSignature:
        return QStringLiteral("Invalid Signature");
    }
    return QString();
}

} // namespace PublisherSignature
