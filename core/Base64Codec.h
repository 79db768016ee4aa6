#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// The one Base64 codec behind the program's stored and wire forms. The forms agree on
// the alphabet ("A-Z a-z 0-9 + /") and differ in how lines are broken and how a
// decoder treats line breaks, "=" and a length that is not a multiple of 4:
//
// - the envelope form (Blowfish envelopes, the message files' fields): lines of 76,
//   only CR LF pairs are line breaks, "=" is dropped wherever it stands, and a last
//   group of 1 to 3 characters still gives bytes;
// - the chunk form (file chunks on the wire): lines of 72, every CR and every LF is
//   dropped, "=" reads as a zero value in place and the pad count is cut from the end,
//   and a length that is not a multiple of 4 is refused.
//
// In both, any other character outside the alphabet reads as value 0, looked up by
// its low 8 bits. A receiver of file chunks checks them instead (kChunkReceive): it
// refuses any character outside the alphabet other than a line break, and "=" other
// than one or two at the end.
namespace Base64Codec {

enum class LineBreaks {
    CrLfPairs, // only a CR directly followed by LF is skipped; a lone CR or LF is a character
    AnyCrOrLf, // every CR and every LF is skipped
};

enum class Padding {
    DroppedAnywhere, // every "=" is skipped; a last group of 1-3 values gives 1, 1 or 2 bytes
    CutFromEnd,      // "=" reads as value 0 in place; then 2 bytes ("==" anywhere) or 1 ("=") are cut off the end
};

enum class Length {
    Any,            // any number of characters
    MultipleOfFour, // refused unless the characters left are a multiple of 4
};

enum class Alphabet {
    OthersReadAsZero, // a character outside the alphabet reads as value 0
    Only,             // refused: a character outside the alphabet (line breaks aside), "=" before the last two
};

struct DecodeOptions {
    LineBreaks lineBreaks;
    Padding padding;
    Length length;
    Alphabet alphabet = Alphabet::OthersReadAsZero;
};

struct EncodeOptions {
    // CR LF after every lineWidth-th character.
    int lineWidth;
    // Whether a text that fits one line (lineWidth characters or fewer) gets it too
    // (when exactly lineWidth long); when false, such a text has no line break at all.
    bool breakSingleLine;
};

inline constexpr DecodeOptions kEnvelopeDecode{LineBreaks::CrLfPairs, Padding::DroppedAnywhere, Length::Any};
inline constexpr EncodeOptions kEnvelopeEncode{76, false};
inline constexpr DecodeOptions kChunkDecode{LineBreaks::AnyCrOrLf, Padding::CutFromEnd, Length::MultipleOfFour};
inline constexpr EncodeOptions kChunkEncode{72, true};
inline constexpr DecodeOptions kChunkReceive{LineBreaks::AnyCrOrLf, Padding::CutFromEnd, Length::MultipleOfFour,
                                             Alphabet::Only};

// "="-padded Base64 of the bytes in lines as the options say.
QByteArray encode(QByteArrayView bytes, EncodeOptions options);

// Decodes into *out (replacing what it held; its buffer is reused where it can be, so
// it must not hold the text). False, with *out left unchanged, only when the options
// refuse the length or a character.
bool decode(QByteArrayView text, QByteArray *out, DecodeOptions options);
// The same over UTF-16 text: each character is looked up by its low 8 bits.
bool decode(QStringView text, QByteArray *out, DecodeOptions options);

} // namespace Base64Codec
