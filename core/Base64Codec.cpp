#include "Base64Codec.h"

#include <QtGlobal>

#include <cstring>
#include <type_traits>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// What a character is to the decoder: an alphabet character's value 0 to 63, or one of
// the marks below. A foreign character reads as value 0.
constexpr uchar kPad = 0x40;     // "="
constexpr uchar kCr = 0x41;      // carriage return
constexpr uchar kLf = 0x42;      // line feed
constexpr uchar kForeign = 0x80; // anything else; in text, a character above U+00FF, with its low byte's value
constexpr uchar kValueBits = 0x3F;

struct CodeTable {
    uchar code[256] = {};
    constexpr CodeTable()
    {
        for (uchar &c : code)
            c = kForeign;
        for (int i = 0; i < 64; ++i)
            code[uchar(kAlphabet[i])] = uchar(i);
        code[uchar('=')] = kPad;
        code[uchar('\r')] = kCr;
        code[uchar('\n')] = kLf;
    }
};
constexpr CodeTable kCodes;

// The bits each alphabet byte adds to a group of four at each place; any other byte
// sets kNotInGroup instead.
constexpr quint32 kNotInGroup = 0x80000000u;
struct GroupTables {
    quint32 bits[4][256] = {};
    constexpr GroupTables()
    {
        for (int place = 0; place < 4; ++place) {
            for (int c = 0; c < 256; ++c) {
                const uchar code = CodeTable().code[c];
                bits[place][c] = code < 64 ? quint32(code) << (18 - 6 * place) : kNotInGroup;
            }
        }
    }
};
constexpr GroupTables kGroups;

// The group of four characters at src, or a value with kNotInGroup set when one of
// them is no alphabet character.
template <typename Char>
quint32 groupAt(const Char *src)
{
    using Code = std::make_unsigned_t<Char>;
    if constexpr (sizeof(Char) == 1) {
        return kGroups.bits[0][Code(src[0])] | kGroups.bits[1][Code(src[1])] | kGroups.bits[2][Code(src[2])]
            | kGroups.bits[3][Code(src[3])];
    } else {
        // Text: a character above U+00FF takes the slow way.
        const Code a = Code(src[0]), b = Code(src[1]), c = Code(src[2]), d = Code(src[3]);
        if ((a | b | c | d) > 0xFF)
            return kNotInGroup;
        return kGroups.bits[0][a] | kGroups.bits[1][b] | kGroups.bits[2][c] | kGroups.bits[3][d];
    }
}

// A byte is looked up as it is; a character of text by its low 8 bits, where a
// character above U+00FF is never "=" or a line break.
template <typename Char>
uchar codeOf(Char ch)
{
    using Code = std::make_unsigned_t<Char>;
    const Code c = static_cast<Code>(ch);
    const uchar code = kCodes.code[c & 0xFF];
    if constexpr (sizeof(Char) > 1) {
        if (c > 0xFF)
            return code < 64 ? uchar(kForeign | code) : kForeign;
    }
    return code;
}

template <typename Char>
bool decodeChars(const Char *src, qsizetype size, QByteArray *out, Base64Codec::DecodeOptions options)
{
    using Base64Codec::Alphabet;
    using Base64Codec::LineBreaks;
    using Base64Codec::Padding;
    const bool anyBreak = options.lineBreaks == LineBreaks::AnyCrOrLf;
    const bool cutPadding = options.padding == Padding::CutFromEnd;
    const bool alphabetOnly = options.alphabet == Alphabet::Only;

    // Written in place when nothing can be refused, so a caller's buffer is reused.
    QByteArray refusable;
    QByteArray &bytes = options.length == Base64Codec::Length::Any && !alphabetOnly ? *out : refusable;
    bytes.resize(size / 4 * 3 + 3);
    auto *dst = reinterpret_cast<uchar *>(bytes.data());
    quint32 bits = 0;
    int pending = 0;
    qsizetype count = 0;
    int padCount = 0;
    bool afterPad = false;
    int padsSeen = 0; // checked only for Alphabet::Only
    qsizetype i = 0;
    while (i < size) {
        // The usual case: groups of four alphabet characters, read as long as they last
        // (a whole line of them).
        if (pending == 0 && padsSeen == 0) {
            const qsizetype start = i;
            while (i + 4 <= size) {
                const quint32 group = groupAt(src + i);
                if (group & kNotInGroup)
                    break;
                dst[0] = uchar(group >> 16);
                dst[1] = uchar(group >> 8);
                dst[2] = uchar(group);
                dst += 3;
                i += 4;
            }
            if (i != start) {
                count += i - start;
                afterPad = false;
                continue;
            }
        }
        const uchar code = codeOf(src[i]);
        ++i;
        uchar value = code & kValueBits;
        if (code == kCr || code == kLf) {
            if (anyBreak)
                continue;
            if (code == kCr && i < size && codeOf(src[i]) == kLf) {
                ++i;
                continue;
            }
            // A lone CR or LF is a character, and a foreign one.
            value = 0;
            if (alphabetOnly)
                return false;
            afterPad = false;
        } else if (code == kPad) {
            if (!cutPadding)
                continue;
            if (alphabetOnly && ++padsSeen > 2)
                return false;
            padCount = afterPad ? 2 : qMax(padCount, 1);
            afterPad = true;
            value = 0;
        } else {
            if (alphabetOnly && ((code & kForeign) || padsSeen > 0))
                return false;
            afterPad = false;
        }
        bits = (bits << 6) | value;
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

// The two characters of every 12 bits, so a group of three bytes is written in two
// look-ups.
struct PairTable {
    char pair[4096][2] = {};
    constexpr PairTable()
    {
        for (int i = 0; i < 4096; ++i) {
            pair[i][0] = kAlphabet[i >> 6];
            pair[i][1] = kAlphabet[i & 63];
        }
    }
};
constexpr PairTable kPairs;

// Writes the characters of the whole groups of src (size / 3 of them), a line break
// after every groupsPerLine groups (never when it is 0 or less); returns the end.
char *encodeWholeGroups(const uchar *src, qsizetype size, qsizetype groupsPerLine, char *dst)
{
    const uchar *const end = src + size / 3 * 3;
    qsizetype groupsLeft = groupsPerLine > 0 ? groupsPerLine : -1;
    for (; src != end; src += 3) {
        const quint32 group = quint32(src[0]) << 16 | quint32(src[1]) << 8 | src[2];
        std::memcpy(dst, kPairs.pair[group >> 12], 2);
        std::memcpy(dst + 2, kPairs.pair[group & 0xFFF], 2);
        dst += 4;
        if (--groupsLeft == 0) {
            *dst++ = '\r';
            *dst++ = '\n';
            groupsLeft = groupsPerLine;
        }
    }
    return dst;
}

// Writes the last group of one or two bytes, with "=" for the missing.
char *encodeLastGroup(const uchar *src, qsizetype available, char *dst)
{
    const quint32 group = quint32(src[0]) << 16 | (available > 1 ? quint32(src[1]) << 8 : 0u);
    *dst++ = kAlphabet[group >> 18];
    *dst++ = kAlphabet[(group >> 12) & 63];
    *dst++ = available > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    *dst++ = '=';
    return dst;
}

} // namespace

namespace Base64Codec {

QByteArray encode(QByteArrayView bytes, EncodeOptions options)
{
    const qsizetype length = (bytes.size() + 2) / 3 * 4;
    const qsizetype width = options.lineWidth;
    const bool breakLines = width > 0 && (length > width || (length == width && options.breakSingleLine));
    const qsizetype lines = breakLines ? length / width : 0;
    QByteArray out(length + 2 * lines, Qt::Uninitialized);
    const auto *src = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype rest = bytes.size() % 3;
    // Whole groups fill whole lines when the width is a multiple of 4 (both forms'
    // widths are): a line break goes after every width / 4 groups, and after the last
    // group when it ends a line.
    if (!breakLines || width % 4 == 0) {
        const qsizetype groupsPerLine = breakLines ? width / 4 : 0;
        char *dst = encodeWholeGroups(src, bytes.size(), groupsPerLine, out.data());
        if (rest > 0) {
            dst = encodeLastGroup(src + bytes.size() - rest, rest, dst);
            if (breakLines && length % width == 0) {
                *dst++ = '\r';
                *dst++ = '\n';
            }
        }
        return out;
    }
    // Any other width: the characters are written first, then spread into lines.
    QByteArray plain(length, Qt::Uninitialized);
    char *end = encodeWholeGroups(src, bytes.size(), 0, plain.data());
    if (rest > 0)
        encodeLastGroup(src + bytes.size() - rest, rest, end);
    char *dst = out.data();
    for (qsizetype at = 0; at < length; at += width) {
        const qsizetype take = qMin(width, length - at);
        dst = std::copy_n(plain.constData() + at, take, dst);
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
