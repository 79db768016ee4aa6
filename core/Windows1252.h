#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace Windows1252
