/*
 * Reads a record as seven text fields that are views into the reader's buffer, and writes them
 * back in the same order.
 */
#include "StoredMessage.h"

#include "RecordReader.h"
#include "RecordWriter.h"
#include "Windows1252.h"

QString StoredMessage::text(Field f) const
{
    return Windows1252::toUnicode(fields[f]);
}

bool StoredMessage::read(RecordReader &reader)
{
    const qsizetype start = reader.position();
    for (QByteArrayView &f : fields) {
        if (!reader.readText(&f)) {
            // A short field rewinds the reader to the record's start.
            reader.seek(start);
            return false;
        }
    }
    whole = reader.sliceFrom(start);
    return true;
}

void writeStoredMessage(RecordWriter &writer, const QByteArrayView (&fields)[StoredMessage::kFieldCount])
{
    for (const QByteArrayView &f : fields)
        writer.writeText(f);
}
