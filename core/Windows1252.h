#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Windows-1252, the single-byte text form of every datagram and message file.
// Bytes 0x00-0x7F and 0xA0-0xFF equal their Latin-1 code points; 0x80-0x9F hold the
// typographic characters (euro sign, quotes, dashes, ...). The five bytes without a
// character (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1 control of the same value
// and encode back, so that any byte sequence survives a decode/encode round trip.
namespace Windows1252 {

// One byte per character; a character without a Windows-1252 form becomes "?".
QByteArray fromUnicode(QStringView text);

// One character per byte.
QString toUnicode(QByteArrayView bytes);

// The byte of one character, or -1 when it has none.
int byteOf(char16_t ch);

// Every character has a Windows-1252 form.
bool canEncode(QStringView text);

// The characters without a Windows-1252 form, each once, in the order they first
// appear; a character beyond the 16-bit range is one entry, not two halves. A half of
// such a character standing alone is given as U+FFFD.
QStringList missingCharacters(QStringView text);

// The text with each character without a Windows-1252 form written as its decimal
// character reference ("&#1055;", one per character, "&#128512;" for a character
// beyond the 16-bit range; a half standing alone as "&#65533;"). Everything else,
// "&" included, is left as it is.
QString withCharacterReferences(QStringView text);

// The text with each character without a Windows-1252 form (a character beyond the
// 16-bit range, or a half of one standing alone, being one) as replacement.
QString withMissingReplaced(QStringView text, QChar replacement);

} // namespace Windows1252
