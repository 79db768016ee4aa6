#pragma once

#include "QueuedMessage.h"

#include <QByteArrayView>

class RecordReader;
class RecordWriter;

// One record of the "Outgoing" and "Incoming" files: the seven fields of a
// QueuedMessage in order, each a text field. messageData, FromName and IconName are
// stored enciphered (HistoryCipher), the others clear. The fields view the buffer
// the record was read from; whole is the record's own bytes.
struct StoredMessage {
    static constexpr int kFieldCount = 7;
    enum Field { messageData, FromName, HostName, IconName, MessageTime, MessageDate, UniqueSessionId };

    QByteArrayView fields[kFieldCount];
    QByteArrayView whole;

    QByteArrayView field(Field f) const { return fields[f]; }
    // The clear fields as text.
    QString text(Field f) const;

    // False when the bytes end inside the record; the reader is then left where the
    // record began.
    bool read(RecordReader &reader);
};

// Writes a record from stored field values (cipher text where the format asks for it).
void writeStoredMessage(RecordWriter &writer, const QByteArrayView (&fields)[StoredMessage::kFieldCount]);
