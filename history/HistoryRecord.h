#pragma once

#include <QByteArrayView>
#include <QtGlobal>

class RecordReader;
class RecordWriter;

// One logged message as the history file stores it: a 16-bit flag (-1 received,
// 0 sent), the message text and the contact's display name as text fields, and the
// 8-byte local date and time of writing. In the encrypted format the two text fields
// hold the Base64 cipher text; in the older plain format the text itself.
//
// The text fields view the buffer the record was read from.
struct HistoryRecord {
    static constexpr qint16 kIncoming = -1;
    static constexpr qint16 kOutgoing = 0;

    qint16 incoming = kOutgoing;
    QByteArrayView MessageText;
    QByteArrayView UserName;
    double EventTime = 0;

    // Any non-zero flag reads as received.
    bool isIncoming() const { return incoming != 0; }
    // Only records with both text fields filled are listed and numbered.
    bool isListed() const { return !MessageText.isEmpty() && !UserName.isEmpty(); }

    // False when the bytes end inside the record; the reader is then left where the
    // record began.
    bool read(RecordReader &reader);
    void write(RecordWriter &writer) const;
};
