/*
 * Appends little-endian fields to a byte buffer the caller owns, in the layout RecordReader reads
 * back. The buffer must outlive the writer.
 */
#include "RecordWriter.h"

#include <QtEndian>

#include <cstring>

namespace {
constexpr qsizetype kMaxTextLength = 0xFFFF;
}

RecordWriter::RecordWriter(QByteArray *out)
    : m_out(out)
{
}

void RecordWriter::writeInt16(qint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    m_out->append(bytes, 2);
}

void RecordWriter::writeDouble(double value)
{
    quint64 bits;
    // A double goes as its raw 64-bit pattern, which readDouble copies back bit for bit.
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    m_out->append(bytes, 8);
}

void RecordWriter::writeText(QByteArrayView text)
{
    // Only the first 65535 bytes are kept, so the 2-byte length written next always matches the
    // bytes that follow it.
    const QByteArrayView fitted = text.first(qMin(text.size(), kMaxTextLength));
    char length[2];
    qToLittleEndian(quint16(fitted.size()), length);
    m_out->append(length, 2);
    m_out->append(fitted);
}

void RecordWriter::writeRaw(QByteArrayView bytes)
{
    m_out->append(bytes);
}
