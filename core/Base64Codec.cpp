#include "Base64Codec.h"

#include <QtGlobal>

#include <algorithm>
#include <type_traits>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value 0 to 63 of each alphabet character; every other code, "=" included, reads as 0.
struct ValueTable {
    uchar value[256] = {};
    constexpr ValueTable()
    {
        for (int i = 0; i < 64; ++i)
            value[uchar(kAlphabet[i])] = uchar(i);
    }
};
constexpr ValueTable kValues;

template <typename Char>
bool decodeChars(const Char *src, qsizetype size, QByteArray *out, Base64Codec::DecodeOptions options)
{
    using Base64Codec::LineBreaks;
    using Base64Codec::Padding;
    using Code = std::make_unsigned_t<Char>;
    const bool anyBreak = options.lineBreaks == LineBreaks::AnyCrOrLf;
    const bool cutPadding = options.padding == Padding::CutFromEnd;

    // Written in place when nothing can be refused, so a caller's buffer is reused.
    QByteArray refusable;
    QByteArray &bytes = options.length == Base64Codec::Length::Any ? *out : refusable;
    bytes.resize(size / 4 * 3 + 3);
    auto *dst = reinterpret_cast<uchar *>(bytes.data());
    quint32 bits = 0;
    int pending = 0;
    qsizetype count = 0;
    int padCount = 0;
    bool afterPad = false;
    for (qsizetype i = 0; i < size; ++i) {
        const Code ch = static_cast<Code>(src[i]);
        if (ch == u'\r' || ch == u'\n') {
            if (anyBreak)
                continue;
            if (ch == u'\r' && i + 1 < size && static_cast<Code>(src[i + 1]) == u'\n') {
                ++i;
                continue;
            }
        }
        if (ch == u'=') {
            if (!cutPadding)
                continue;
            padCount = afterPad ? 2 : qMax(padCount, 1);
            afterPad = true;
        } else {
            afterPad = false;
        }
        bits = (bits << 6) | kValues.value[ch & 0xFF];
        ++count;
        if (++pending == 4) {
            *dst++ = uchar(bits >> 16);
            *dst++ = uchar(bits >> 8);
            *dst++ = uchar(bits);
            pending = 0;
            bits = 0;
        }
    }
    if (options.length == Base64Codec::Length::MultipleOfFour && count % 4 != 0)
        return false;
    // A lone last character carries no whole byte but still gives one (zero) byte.
    if (pending == 1) {
        *dst++ = 0;
    } else if (pending == 2) {
        *dst++ = uchar(bits >> 4);
    } else if (pending == 3) {
        *dst++ = uchar(bits >> 10);
        *dst++ = uchar(bits >> 2);
    }
    qsizetype length = dst - reinterpret_cast<uchar *>(bytes.data());
    if (cutPadding)
        length = qMax<qsizetype>(0, length - padCount);
    bytes.truncate(length);
    if (&bytes != out)
        *out = std::move(bytes);
    return true;
}

} // namespace

namespace Base64Codec {

QByteArray encode(QByteArrayView bytes, EncodeOptions options)
{
    const QByteArray plain = QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64();
    const qsizetype length = plain.size();
    const qsizetype width = options.lineWidth;
    if (width <= 0 || length < width || (length == width && !options.breakSingleLine))
        return plain;

    const qsizetype lines = length / width;
    QByteArray out(length + 2 * lines, Qt::Uninitialized);
    char *dst = out.data();
    for (qsizetype at = 0; at < length; at += width) {
        const qsizetype take = qMin(width, length - at);
        std::copy_n(plain.constData() + at, take, dst);
        dst += take;
        if (take == width) {
            *dst++ = '\r';
            *dst++ = '\n';
        }
    }
    return out;
}

bool decode(QByteArrayView text, QByteArray *out, DecodeOptions options)
{
    return decodeChars(text.data(), text.size(), out, options);
}

bool decode(QStringView text, QByteArray *out, DecodeOptions options)
{
    return decodeChars(text.utf16(), text.size(), out, options);
}

} // namespace Base64Codec
