#pragma once

#include "HistoryCipher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// A message text longer than one enciphered text field of the message files holds
// (HistoryCipher::kMaxPlainLength bytes) is stored over consecutive records whose other
// fields are the same. Every part but the last fills its field to the last byte it can
// hold, and only such a full field says that the text goes on in the next record: the
// last part is shorter. A text that ends exactly with a full field gets an empty last
// field (0 bytes), which says that nothing follows and which every reader of the files
// skips as a record without text.
//
// This program joins the parts back into one message. A reader that knows nothing of
// this shows each part as a message of its own, one after the other, so no text is lost
// to it either. A text shorter than a full field is one record, as it always was.
namespace StoredTextParts {

// The length of a full stored field: the text goes on in the next record.
qsizetype fullFieldLength();
// Whether a stored text field is full.
bool continues(QByteArrayView storedField);

// The stored text fields of a plain text, in order.
QList<QByteArray> encrypt(HistoryCipher &cipher, QByteArrayView plain);
// The lengths of those fields, without enciphering anything.
QList<qsizetype> fieldLengths(qsizetype plainLength);

// Appends the plain bytes of one stored part to *plain (an empty field is an empty
// part); false when the field does not decipher.
bool appendDecrypted(HistoryCipher &cipher, QByteArrayView field, QByteArray *plain);

} // namespace StoredTextParts
