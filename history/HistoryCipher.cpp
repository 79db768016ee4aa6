#include "HistoryCipher.h"

#include "Windows1252.h"

namespace {

constexpr qsizetype kEnvelopeHeader = 12;
constexpr qsizetype kBlock = 8;
constexpr qsizetype kBase64Line = 76;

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
    return base64 + 2 * (base64 / kBase64Line);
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
    return m_cipher.EncodeArray64(bytes).toLatin1();
}

QByteArray HistoryCipher::encryptText(const QString &text)
{
    return encryptBytes(Windows1252::fromUnicode(text));
}

bool HistoryCipher::decryptBytes(QByteArrayView field, QByteArray *plain)
{
    plain->clear();
    bool decoded = false;
    QByteArray bytes = m_cipher.DecodeArray64(QString::fromLatin1(field), &decoded);
    const qsizetype cipherLength = bytes.size();
    if (!decoded || cipherLength == 0)
        return false;
    m_cipher.DecryptByte(bytes, QString());
    // A whole envelope comes back shorter than its ciphertext (header and fill gone);
    // a damaged one comes back at full length.
    if (bytes.size() >= cipherLength)
        return false;
    *plain = std::move(bytes);
    return true;
}

QString HistoryCipher::decryptText(QByteArrayView field, bool *ok)
{
    QByteArray plain;
    const bool success = decryptBytes(field, &plain);
    if (ok)
        *ok = success;
    return Windows1252::toUnicode(plain);
}
