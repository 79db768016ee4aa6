/*
 * Walks a packed buffer record by record with a cursor over a view. Each record's separators,
 * digit size and closing zero byte are checked before its name and data are handed out as views
 * into the buffer. findRecord scans those records for an exact name.
 */
#include "PackedRecords.h"

#include "Windows1252.h"

namespace PackedRecords {

namespace {

constexpr char kSeparator = '?';
constexpr char kTerminator = '\0';

// Size text of a record: decimal digits only, no sign or blanks.
bool parseSize(QByteArrayView text, qint64 &size)
{
    // More than 18 digits is refused, so value * 10 cannot overflow qint64.
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    size = value;
    return true;
}

} // namespace

Reader::Reader(QByteArrayView buffer)
    : m_buffer(buffer)
{
}

bool Reader::next(Record &record)
{
    const qsizetype end = m_buffer.size();
    // A single byte left cannot hold a record; trailing zero bytes hold no separator.
    if (m_malformed || m_pos >= end - 1)
        return false;
    // Running out of separators ends the walk without marking the buffer malformed.
    const qsizetype nameEnd = m_buffer.indexOf(kSeparator, m_pos);
    if (nameEnd < 0)
        return false;
    const qsizetype sizeEnd = m_buffer.indexOf(kSeparator, nameEnd + 1);
    qint64 size = 0;
    const qsizetype dataStart = sizeEnd + 1;
    // For example, "a.gif?3?xyz" then a zero byte gives name "a.gif", size 3 and data "xyz", and
    // the next record starts after the zero byte.
    if (sizeEnd < 0 || !parseSize(m_buffer.sliced(nameEnd + 1, sizeEnd - nameEnd - 1), size) || size > end - dataStart
        || (dataStart + size < end && m_buffer.at(dataStart + size) != kTerminator)) {
        m_malformed = true;
        return false;
    }
    // Both views point into the reader's buffer, so that buffer must outlive the record.
    record.name = m_buffer.sliced(m_pos, nameEnd - m_pos);
    record.data = m_buffer.sliced(dataStart, size);
    m_pos = dataStart + size + 1;
    return true;
}

std::optional<QByteArray> findRecord(const QByteArray &buffer, QStringView name)
{
    Reader reader(buffer);
    Record record;
    while (reader.next(record)) {
        // Names are decoded from Windows-1252 and compared with letter case; the match's data is
        // copied out into its own QByteArray.
        if (Windows1252::toUnicode(record.name) == name)
            return record.data.toByteArray();
    }
    return std::nullopt;
}

} // namespace PackedRecords
