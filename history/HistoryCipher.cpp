#include "HistoryCipher.h"

#include "Windows1252.h"

namespace {

constexpr qsizetype kEnvelopeHeader = 12;
constexpr qsizetype kBlock = 8;
constexpr qsizetype kBase64Line = 76;

// Base64 values of the alphabet's characters; -1 for every other byte.
struct Base64Values {
    qint8 value[256];
    constexpr Base64Values()
        : value()
    {
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 64; ++i)
            value[uchar(alphabet[i])] = qint8(i);
    }
};
constexpr Base64Values kBase64Values;

// Decodes a field written in the files' form (alphabet characters, CR LF pairs and
// "=" fill) straight from its bytes, the way clsBlowfish::DecodeArray64 reads it.
// False for anything else, which then goes the general way.
bool decodeWellFormedBase64(QByteArrayView field, QByteArray *out)
{
    out->resize(field.size() / 4 * 3 + 3);
    auto *dst = reinterpret_cast<uchar *>(out->data());
    quint32 bits = 0;
    int pending = 0;
    const auto *src = reinterpret_cast<const uchar *>(field.data());
    const auto *end = src + field.size();
    for (; src != end; ++src) {
        const qint8 v = kBase64Values.value[*src];
        if (v >= 0) {
            bits = (bits << 6) | quint32(v);
            if (++pending == 4) {
                *dst++ = uchar(bits >> 16);
                *dst++ = uchar(bits >> 8);
                *dst++ = uchar(bits);
                pending = 0;
                bits = 0;
            }
        } else if (*src == '\r' && src + 1 != end && src[1] == '\n') {
            ++src;
        } else if (*src != '=') {
            return false;
        }
    }
    // A lone last character carries no whole byte but still gives one (zero) byte.
    if (pending == 1)
        *dst++ = 0;
    else if (pending == 2)
        *dst++ = uchar(bits >> 4);
    else if (pending == 3) {
        *dst++ = uchar(bits >> 10);
        *dst++ = uchar(bits >> 2);
    }
    out->truncate(dst - reinterpret_cast<uchar *>(out->data()));
    return true;
}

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

void HistoryCipher::decodeInto(QByteArrayView field, QByteArray *bytes) const
{
    if (!decodeWellFormedBase64(field, bytes))
        *bytes = m_cipher.DecodeArray64(QString::fromLatin1(field));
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
