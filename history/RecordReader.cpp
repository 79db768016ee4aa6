#include "RecordReader.h"

#include <QtEndian>

#include <cstring>

RecordReader::RecordReader(QByteArrayView bytes, qsizetype start)
    : m_bytes(bytes)
    , m_pos(start)
{
}

bool RecordReader::readInt16(qint16 *value)
{
    if (m_bytes.size() - m_pos < 2)
        return false;
    *value = qFromLittleEndian<qint16>(m_bytes.data() + m_pos);
    m_pos += 2;
    return true;
}

bool RecordReader::readDouble(double *value)
{
    if (m_bytes.size() - m_pos < 8)
        return false;
    const quint64 bits = qFromLittleEndian<quint64>(m_bytes.data() + m_pos);
    std::memcpy(value, &bits, sizeof bits);
    m_pos += 8;
    return true;
}

bool RecordReader::readText(QByteArrayView *text)
{
    if (m_bytes.size() - m_pos < 2)
        return false;
    const qsizetype length = qFromLittleEndian<quint16>(m_bytes.data() + m_pos);
    if (m_bytes.size() - m_pos - 2 < length)
        return false;
    *text = m_bytes.sliced(m_pos + 2, length);
    m_pos += 2 + length;
    return true;
}
