#include "HistoryCipher.h"

#include "Base64Codec.h"
#include "Windows1252.h"

#include <QtEndian>

namespace {

constexpr qsizetype kEnvelopeHeader = 12;
constexpr qsizetype kBlock = 8;

qsizetype largestFittingPlainLength()
{
    qsizetype n = HistoryCipher::kMaxFieldLength;
    while (n > 0 && HistoryCipher::fieldLength(n) > HistoryCipher::kMaxFieldLength)
        --n;
    return n;
}

} // namespace

const qsizetype HistoryCipher::kMaxPlainLength = largestFittingPlainLength();

qsizetype HistoryCipher::fieldLength(qsizetype plainLength)
{
    const qsizetype envelope = (plainLength + kEnvelopeHeader + kBlock - 1) / kBlock * kBlock;
    const qsizetype base64 = (envelope + 2) / 3 * 4;
    // CR LF after every full line of 76, the last one included.
    return base64 + 2 * (base64 / Base64Codec::kEnvelopeEncode.lineWidth);
}

HistoryCipher::HistoryCipher(const QString &key, clsBlowfish::RandomSource source)
    : m_randoms(source ? std::move(source) : clsBlowfish::systemRandomPair)
{
    // The object is neither copied nor moved (clsBlowfish is a QObject), so it may be
    // captured.
    m_cipher.setRandomSource([this] {
        std::pair<qint32, qint32> randoms = m_randoms();
        if (m_marking)
            randoms.first = qint32(quint32(randoms.first) | 0x80000000u);
        return randoms;
    });
    // The throw-away pair that leaves the object with the initial tables. The real
    // calls below pass no key: an empty key keeps that state, which is what a call
    // with the same key would restore, without copying the tables again each time.
    const QString blank(QLatin1Char(' '));
    m_cipher.EncryptString(blank, key, true);
    m_cipher.DecryptString(blank, key, true);
}

QByteArray HistoryCipher::encryptBytes(QByteArrayView plain)
{
    QByteArray bytes = plain.first(qMin(plain.size(), kMaxPlainLength)).toByteArray();
    m_cipher.EncryptByte(bytes, QString());
    return Base64Codec::encode(bytes, Base64Codec::kEnvelopeEncode);
}

QByteArray HistoryCipher::encryptText(const QString &text)
{
    return encryptBytes(Windows1252::fromUnicode(text));
}

QByteArray HistoryCipher::encryptMarked(QByteArrayView plain)
{
    m_marking = true;
    QByteArray field = encryptBytes(plain);
    m_marking = false;
    return field;
}

bool HistoryCipher::envelopeRandoms(QByteArrayView field, std::pair<qint32, qint32> *randoms) const
{
    // Twelve Base64 characters hold the first block; a few more allow for line breaks
    // and fill that the decoding drops.
    constexpr qsizetype kEnough = 32;
    QByteArray bytes;
    decodeInto(field.first(qMin(field.size(), kEnough)), &bytes);
    if (bytes.size() < kBlock)
        return false;
    // Under the all-zero initialization vector the first block deciphers on its own; its
    // words are big-endian, the values in it little-endian.
    auto *block = reinterpret_cast<uchar *>(bytes.data());
    quint32 left = qFromBigEndian<quint32>(block);
    quint32 right = qFromBigEndian<quint32>(block + 4);
    m_cipher.decipherBlock(left, right);
    qToBigEndian(left, block);
    qToBigEndian(right, block + 4);
    *randoms = {qFromLittleEndian<qint32>(block), qFromLittleEndian<qint32>(block + 4)};
    return true;
}

void HistoryCipher::decodeInto(QByteArrayView field, QByteArray *bytes) const
{
    // Straight from the bytes: each reads as its Latin-1 character would in DecodeArray64.
    Base64Codec::decode(field, bytes, Base64Codec::kEnvelopeDecode);
}

QByteArray HistoryCipher::decodeBase64(QByteArrayView field) const
{
    QByteArray bytes;
    decodeInto(field, &bytes);
    return bytes;
}

bool HistoryCipher::decryptBytes(QByteArrayView field, QByteArray *plain)
{
    decodeInto(field, plain);
    const qsizetype cipherLength = plain->size();
    if (cipherLength > 0)
        m_cipher.DecryptByte(*plain, QString());
    // A whole envelope comes back shorter than its ciphertext (header and fill gone);
    // a damaged one comes back at full length.
    if (cipherLength > 0 && plain->size() < cipherLength)
        return true;
    plain->clear();
    return false;
}

QString HistoryCipher::decryptText(QByteArrayView field, bool *ok)
{
    // The buffer is kept from call to call: reading a long history deciphers many
    // short fields in a row.
    const bool success = decryptBytes(field, &m_buffer);
    if (ok)
        *ok = success;
    return Windows1252::toUnicode(m_buffer);
}
