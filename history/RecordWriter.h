#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Appends the fields of the message files to a byte buffer, in the form RecordReader
// reads. A text field longer than its 2-byte length can describe is cut to 65535
// bytes, so the record stays readable.
class RecordWriter
{
public:
    explicit RecordWriter(QByteArray *out);

    void writeInt16(qint16 value);
    void writeDouble(double value);
    void writeText(QByteArrayView text);
    void writeRaw(QByteArrayView bytes);

private:
    QByteArray *m_out;
};
