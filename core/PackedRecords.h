#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

// The records of a packed resource buffer: the file name, "?", the size in decimal
// digits, "?", the bytes and one zero byte, one after the other; trailing zero bytes
// may follow the last record.
namespace PackedRecords {

struct Record {
    QByteArrayView name; // Windows-1252 bytes
    QByteArrayView data;
};

// Walks the records in order. Every record is bounds-checked before it is handed
// out: a size that is not plain digits, runs past the end or is not followed by the
// zero byte (or the end) makes the buffer malformed from there on, because the next
// record can no longer be found.
class Reader
{
public:
    explicit Reader(QByteArrayView buffer);

    // The next record; false at the end of the records or at a malformed one.
    bool next(Record &record);
    bool malformed() const { return m_malformed; }

private:
    QByteArrayView m_buffer;
    qsizetype m_pos = 0;
    bool m_malformed = false;
};

// The bytes of the first record named name (exact, letter case counts); nullopt when
// no well-formed record before the first malformed one carries that name.
std::optional<QByteArray> findRecord(const QByteArray &buffer, QStringView name);

} // namespace PackedRecords
