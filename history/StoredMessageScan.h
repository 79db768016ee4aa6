#pragma once

#include "StoredMessage.h"

#include <QByteArray>
#include <QFile>

// Reads the records of an "Outgoing" or "Incoming" file on disk a piece at a time,
// never the whole file: the walk over the records reads only their length fields, and
// one record is read by where it lies. A file of any size costs little memory.
class StoredMessageScan
{
public:
    // file: open for reading.
    explicit StoredMessageScan(QFile &file);

    // The next whole record after the last one found (the first at the start): where
    // it lies, its size and the length of its text field. False at the end, where the
    // bytes end inside a record, or when the file cannot be read (failed()).
    bool next(qint64 *offset, qint64 *size, qint64 *textLength);
    // Where the last whole record found ends.
    qint64 end() const { return m_end; }
    bool failed() const { return m_failed; }

    // The record of size bytes at offset, read into *bytes (which the fields of
    // *record then view). Without withText its text field is read as empty. False
    // when the bytes there are not one whole record of that size.
    static bool readRecord(QFile &file, qint64 offset, qint64 size, bool withText, QByteArray *bytes,
                           StoredMessage *record);
    // The size bytes at offset, read into *bytes; false unless they are whole records
    // that end exactly there.
    static bool readRecords(QFile &file, qint64 offset, qint64 size, QByteArray *bytes);
    // Up to length bytes from the start of the text field of the record at offset.
    static QByteArray readTextStart(QFile &file, qint64 offset, qsizetype length);

private:
    bool lengthAt(qint64 position, quint16 *length);

    QFile &m_file;
    qint64 m_fileSize = 0;
    qint64 m_end = 0;
    QByteArray m_chunk;
    qint64 m_chunkStart = 0;
    bool m_failed = false;
};
