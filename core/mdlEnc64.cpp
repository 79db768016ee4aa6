/*
 * Wraps Base64Codec for the chunk line format. The byte forms pass straight through, and the text
 * forms convert the text to Windows-1252 bytes before the call and back from bytes after it.
 */
#include "mdlEnc64.h"

#include "Base64Codec.h"
#include "Windows1252.h"

namespace mdlEnc64 {

QByteArray MyEncode(const QByteArray &bytes)
{
    return Base64Codec::encode(bytes, Base64Codec::kChunkEncode);
}

QString MyEncode(const QString &text)
{
    // fromLatin1 turns each encoded byte into one character.
    return QString::fromLatin1(MyEncode(Windows1252::fromUnicode(text)));
}

bool MyDecode(const QByteArray &base64, QByteArray *out, DecodeError *error)
{
    QByteArray decoded;
    // On failure out is left untouched, so the caller's earlier value survives; error is filled
    // only when a pointer is given.
    if (!Base64Codec::decode(base64, &decoded, Base64Codec::kChunkDecode)) {
        if (error)
            *error = {kInvalidBase64Error, QStringLiteral("MyDecode"),
                      QStringLiteral("Input string is not valid Base64.")};
        return false;
    }
    if (out)
        *out = std::move(decoded);
    return true;
}

bool MyDecode(const QString &base64, QString *out, DecodeError *error)
{
    QByteArray bytes;
    // Any error from the byte form reaches the caller unchanged.
    if (!MyDecode(Windows1252::fromUnicode(base64), &bytes, error))
        return false;
    if (out)
        *out = Windows1252::toUnicode(bytes);
    return true;
}

} // namespace mdlEnc64
