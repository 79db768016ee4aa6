/*
 * Reads and writes one record's fields in file order: flag, text, name, date.
 */
#include "HistoryRecord.h"

#include "RecordReader.h"
#include "RecordWriter.h"

bool HistoryRecord::read(RecordReader &reader)
{
    const qsizetype start = reader.position();
    if (reader.readInt16(&incoming) && reader.readText(&MessageText) && reader.readText(&UserName)
        && reader.readDouble(&EventTime)) {
        return true;
    }
    // Rewinds on a short read, so the damaged tail stays unread.
    reader.seek(start);
    return false;
}

void HistoryRecord::write(RecordWriter &writer) const
{
    writer.writeInt16(incoming);
    writer.writeText(MessageText);
    writer.writeText(UserName);
    writer.writeDouble(EventTime);
}
