/*
 * Walks a message file record by record using only the 2-byte length fields. It reads them through
 * a 16 KB window that is refilled only when a length falls outside it, so large texts are skipped
 * rather than read. next yields each record's offset, size and text length in file order. The
 * static readers then load one record, a span of records, or the start of a text at such an
 * offset.
 */
#include "StoredMessageScan.h"

#include "RecordReader.h"

namespace {

// What one read takes in: many small records, or the fields after one large text.
constexpr qint64 kChunk = 16 * 1024;

} // namespace

StoredMessageScan::StoredMessageScan(QFile &file)
    : m_file(file),
      m_fileSize(file.size())
{
}

bool StoredMessageScan::lengthAt(qint64 position, quint16 *length)
{
    if (position + 2 > m_fileSize)
        return false;
    // The window is refilled at this position when the two length bytes do not both lie inside it.
    if (position < m_chunkStart || position + 2 > m_chunkStart + m_chunk.size()) {
        if (!m_file.seek(position)) {
            m_failed = true;
            return false;
        }
        m_chunk = m_file.read(kChunk);
        m_chunkStart = position;
        // Missing bytes the file size promised mark the scan as failed, which is distinct from an
        // ordinary end of the records.
        if (m_chunk.size() < 2) {
            m_failed = true;
            return false;
        }
    }
    const auto *p = reinterpret_cast<const uchar *>(m_chunk.constData() + (position - m_chunkStart));
    *length = quint16(p[0] | (p[1] << 8));
    return true;
}

bool StoredMessageScan::next(qint64 *offset, qint64 *size, qint64 *textLength)
{
    qint64 position = m_end;
    qint64 text = 0;
    for (int field = 0; field < StoredMessage::kFieldCount; ++field) {
        quint16 length = 0;
        if (!lengthAt(position, &length))
            return false;
        if (field == 0)
            text = length;
        position += 2 + length;
        // A field running past the file's end yields no record and leaves m_end where it was, so a
        // damaged tail is never returned.
        if (position > m_fileSize)
            return false;
    }
    *offset = m_end;
    *size = position - m_end;
    *textLength = text;
    m_end = position;
    return true;
}

bool StoredMessageScan::readRecord(QFile &file, qint64 offset, qint64 size, bool withText, QByteArray *bytes,
                                   StoredMessage *record)
{
    bytes->clear();
    if (offset < 0 || size < 2 * StoredMessage::kFieldCount || !file.seek(offset))
        return false;
    qint64 skipped = 0;
    if (withText) {
        *bytes = file.read(size);
    } else {
        // The text's length, then the fields after it behind an empty text field.
        const QByteArray length = file.read(2);
        if (length.size() != 2)
            return false;
        skipped = quint16(uchar(length[0]) | (uchar(length[1]) << 8));
        if (2 + skipped > size || !file.seek(offset + 2 + skipped))
            return false;
        *bytes = QByteArray(2, '\0') + file.read(size - 2 - skipped);
    }
    RecordReader reader(*bytes);
    // The record must fill exactly the bytes read, so a size from the caller that does not match
    // fails.
    return record->read(reader) && reader.atEnd() && record->whole.size() + skipped == size;
}

bool StoredMessageScan::readRecords(QFile &file, qint64 offset, qint64 size, QByteArray *bytes)
{
    bytes->clear();
    if (offset < 0 || size < 2 * StoredMessage::kFieldCount || !file.seek(offset))
        return false;
    *bytes = file.read(size);
    if (bytes->size() != size)
        return false;
    RecordReader reader(*bytes);
    StoredMessage record;
    // Every byte of the span must parse as whole records; they are only checked, and bytes keeps
    // the span.
    while (!reader.atEnd()) {
        if (!record.read(reader))
            return false;
    }
    return true;
}

QByteArray StoredMessageScan::readTextStart(QFile &file, qint64 offset, qsizetype length)
{
    if (offset < 0 || !file.seek(offset))
        return QByteArray();
    const QByteArray size = file.read(2);
    if (size.size() != 2)
        return QByteArray();
    // At most length bytes of the text are read, fewer when the text is shorter; the result is
    // empty on any failure.
    return file.read(qMin<qint64>(length, quint16(uchar(size[0]) | (uchar(size[1]) << 8))));
}
