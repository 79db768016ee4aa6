#include "HistoryCipher.h"

#include "Base64Codec.h"
#include "Windows1252.h"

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
{
    m_cipher.setRandomSource(std::move(source));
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
