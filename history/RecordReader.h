#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Reads the fields of the message files from bytes already in memory: little-endian
// integers, 8-byte dates, and text fields of a 2-byte length and that many bytes.
// A field that runs past the end fails and leaves the position where it was, so a
// damaged tail is noticed instead of read as garbage.
class RecordReader
{
public:
    explicit RecordReader(QByteArrayView bytes, qsizetype start = 0);

    bool atEnd() const { return m_pos >= m_bytes.size(); }
    qsizetype position() const { return m_pos; }
    void seek(qsizetype position) { m_pos = position; }

    bool readInt16(qint16 *value);
    bool readDouble(double *value);
    // The bytes of one text field (a view into the buffer).
    bool readText(QByteArrayView *text);

    // The bytes from start to the current position.
    QByteArrayView sliceFrom(qsizetype start) const { return m_bytes.sliced(start, m_pos - start); }

private:
    template <typename T>
    bool readLittleEndian(T *value);

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};
