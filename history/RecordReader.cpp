/*
 * Reads fields from a byte view at a moving position. Each read checks the bytes left before it
 * moves, so a failed read leaves the position unchanged.
 */
#include "RecordReader.h"

#include <QtEndian>

#include <cstring>

RecordReader::RecordReader(QByteArrayView bytes, qsizetype start)
    : m_bytes(bytes),
      m_pos(start)
{
}

template <typename T>
bool RecordReader::readLittleEndian(T *value)
{
    if (m_bytes.size() - m_pos < qsizetype(sizeof(T)))
        return false;
    *value = qFromLittleEndian<T>(m_bytes.data() + m_pos);
    m_pos += qsizetype(sizeof(T));
    return true;
}

bool RecordReader::readInt16(qint16 *value)
{
    return readLittleEndian(value);
}

bool RecordReader::readDouble(double *value)
{
    quint64 bits = 0;
    if (!readLittleEndian(&bits))
        return false;
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

bool RecordReader::readText(QByteArrayView *text)
{
    if (m_bytes.size() - m_pos < 2)
        return false;
    const qsizetype length = qFromLittleEndian<quint16>(m_bytes.data() + m_pos);
    // The length is checked against what is left after its own two bytes: a length of 300 with 100
    // bytes remaining fails instead of slicing past the end.
    if (m_bytes.size() - m_pos - 2 < length)
        return false;
    *text = m_bytes.sliced(m_pos + 2, length);
    m_pos += 2 + length;
    return true;
}
