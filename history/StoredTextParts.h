#pragma once

#include "HistoryCipher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// A message text longer than one enciphered text field of the message files holds
// (HistoryCipher::kMaxPlainLength bytes) is stored over consecutive records whose other
// fields are the same, the enciphered name included, byte for byte. Every part but the
// last fills its field to the last byte it can hold and says in its envelope that the
// text goes on (HistoryCipher::encryptMarked); the last part is shorter. A text that ends
// exactly with a full field gets an empty last field (0 bytes), which every reader of
// the files skips as a record without text.
//
// A full field alone says nothing: an earlier build cut a long text to a full field, and
// so may any other writer of the format, and such a record is a message of its own
// even when the next one is of the same second. The parts the build before this one
// wrote carry no mark; they are told by their name, enciphered once for all of them (see
// goesOn).
//
// This program joins the parts back into one message. A reader that knows nothing of
// this shows each part as a message of its own, one after the other, so no text is lost
// to it either. A text shorter than a full field is one record, as it always was.
namespace StoredTextParts {

// The length of a full stored field.
qsizetype fullFieldLength();
bool isFull(qsizetype fieldLength);

// How much of the start of a text field goesOn reads.
inline constexpr qsizetype kTextStartLength = 32;

// Whether a record goes on in the next one, which the caller found to be of the same
// message by every field that the writer of parts copies into each: the clear fields
// and, byte for byte, the enciphered name. fieldLength is the length of the record's
// text field, textStart that field or at least its first kTextStartLength bytes, name
// the record's enciphered name field.
bool goesOn(HistoryCipher &cipher, qsizetype fieldLength, QByteArrayView textStart, QByteArrayView name);

// The stored text fields of a plain text, in order.
QList<QByteArray> encrypt(HistoryCipher &cipher, QByteArrayView plain);
// The lengths of those fields, without enciphering anything.
QList<qsizetype> fieldLengths(qsizetype plainLength);

// Appends the plain bytes of one stored part to *plain (an empty field is an empty
// part); false when the field does not decipher.
bool appendDecrypted(HistoryCipher &cipher, QByteArrayView field, QByteArray *plain);

} // namespace StoredTextParts
