/*
 * Converts between UTF-16 text and Windows-1252 bytes using one table for 0x80-0x9F, with every
 * other byte equal to its code point. byteOf is the single test for whether a unit has a byte;
 * forEachMissing walks the text by code point and reports each one without a byte, and the checks
 * and the replacing functions are built on it.
 */
#include "Windows1252.h"

#include <QSet>

#include <array>

namespace {

// Code points of bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

namespace Windows1252 {

int byteOf(char16_t ch)
{
    // ASCII and the Latin-1 upper half map to themselves.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    // Linear search of the 32 table entries; the five C1 values in the table map back to their own
    // bytes, so 0x81 encodes as 0x81.
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == ch)
            return 0x80 + int(i);
    }
    return -1;
}

QByteArray fromUnicode(QStringView text)
{
    QByteArray out;
    // At most one byte per UTF-16 unit; a surrogate pair uses two units but yields one byte.
    out.resize(text.size());
    char *dst = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        // A surrogate pair is one character: one "?" for both halves.
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        const int b = byteOf(ch);
        dst[n++] = b < 0 ? '?' : char(b);
    }
    // Trims the bytes left unused by surrogate pairs.
    out.truncate(n);
    return out;
}

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Calls f with each character (code point) of text that has no Windows-1252 form and
// the position and length of its units, in order.
template <typename F>
void forEachMissing(QStringView text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        // A valid pair is reported as one code point of length 2; a character beyond the 16-bit
        // range never has a byte.
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            f(QChar::surrogateToUcs4(ch, text[i + 1].unicode()), i, 2);
            ++i;
        } else if (QChar::isSurrogate(ch)) {
            // A lone half reports U+FFFD but still spans its one unit of the text.
            f(kReplacementCharacter, i, 1);
        } else if (byteOf(ch) < 0) {
            f(char32_t(ch), i, 1);
        }
    }
}

} // namespace

bool canEncode(QStringView text)
{
    bool all = true;
    forEachMissing(text, [&all](char32_t, qsizetype, qsizetype) { all = false; });
    return all;
}

QStringList missingCharacters(QStringView text)
{
    QStringList characters;
    QSet<char32_t> seen;
    forEachMissing(text, [&](char32_t cp, qsizetype, qsizetype) {
        if (!seen.contains(cp)) {
            seen.insert(cp);
            // fromUcs4 gives one unit, or two for a code point beyond the 16-bit range, so the
            // entry holds the whole character.
            characters.append(QString::fromUcs4(&cp, 1));
        }
    });
    return characters;
}

namespace {

// The text with each character without a Windows-1252 form replaced by what
// replacement gives for it.
template <typename F>
QString replaceMissing(QStringView text, F replacement)
{
    QString out;
    qsizetype done = 0;
    forEachMissing(text, [&](char32_t cp, qsizetype at, qsizetype length) {
        // Copies the unchanged span since the previous replacement, then the replacement.
        out += text.sliced(done, at - done);
        out += replacement(cp);
        done = at + length;
    });
    // done stays 0 only when nothing was reported, since every report moves it to at least 1; the
    // text is then returned whole.
    if (done == 0)
        return text.toString();
    out += text.sliced(done);
    return out;
}

} // namespace

QString withCharacterReferences(QStringView text)
{
    // Example: "П" (U+041F) becomes "&#1055;".
    return replaceMissing(text, [](char32_t cp) { return QLatin1String("&#") + QString::number(quint32(cp)) + u';'; });
}

QString withMissingReplaced(QStringView text, QChar replacement)
{
    return replaceMissing(text, [replacement](char32_t) { return QString(replacement); });
}

QString toUnicode(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Bytes 0x80-0x9F come from the table; every other byte becomes the character of the same
        // value.
        dst[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHighControls[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

} // namespace Windows1252
