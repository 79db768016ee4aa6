#include "mdlEnc64.h"

#include "Windows1252.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet; anything else, "=" included, counts as 0.
constexpr std::array<quint8, 256> makeDecodeTable()
{
    std::array<quint8, 256> table{};
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = quint8(i);
    return table;
}

constexpr std::array<quint8, 256> kDecodeTable = makeDecodeTable();

} // namespace

namespace mdlEnc64 {

QByteArray MyEncode(const QByteArray &bytes)
{
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    out.reserve(plain.size() + (plain.size() / kLineWidth + 1) * 2);
    for (qsizetype at = 0; at < plain.size(); at += kLineWidth) {
        const QByteArrayView line = QByteArrayView(plain).sliced(at, qMin<qsizetype>(kLineWidth, plain.size() - at));
        out.append(line);
        if (line.size() == kLineWidth)
            out.append("\r\n");
    }
    return out;
}

QString MyEncode(const QString &text)
{
    return QString::fromLatin1(MyEncode(Windows1252::fromUnicode(text)));
}

bool MyDecode(const QByteArray &base64, QByteArray *out, DecodeError *error)
{
    QByteArray chars;
    chars.reserve(base64.size());
    for (const char c : base64) {
        if (c != '\r' && c != '\n')
            chars.append(c);
    }
    if (chars.size() % 4 != 0) {
        if (error)
            *error = {kInvalidBase64Error, QStringLiteral("MyDecode"),
                      QStringLiteral("Input string is not valid Base64.")};
        return false;
    }

    const int padCount = chars.contains("==") ? 2 : chars.contains('=') ? 1 : 0;
    QByteArray decoded;
    decoded.reserve(chars.size() / 4 * 3);
    for (qsizetype at = 0; at < chars.size(); at += 4) {
        quint32 group = 0;
        for (int i = 0; i < 4; ++i)
            group = (group << 6) | kDecodeTable[static_cast<unsigned char>(chars[at + i])];
        decoded.append(char(group >> 16));
        decoded.append(char(group >> 8));
        decoded.append(char(group));
    }
    decoded.chop(padCount);
    if (out)
        *out = decoded;
    return true;
}

bool MyDecode(const QString &base64, QString *out, DecodeError *error)
{
    QByteArray bytes;
    if (!MyDecode(Windows1252::fromUnicode(base64), &bytes, error))
        return false;
    if (out)
        *out = Windows1252::toUnicode(bytes);
    return true;
}

} // namespace mdlEnc64
