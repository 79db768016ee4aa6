#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Writes a list file of the data folder: Windows-1252 lines ended by CR LF, replacing
// the old file in one step once everything is written, so a failed write leaves the
// previous lists as they were. Files are readable by the user only.
class ListFileWriter
{
public:
    // One text line. CR, LF and NUL are taken out of the text: a name that came from a
    // peer can never split into lines that read back as records of their own.
    void writeLine(const QString &text);
    // A number line: the number with one blank before and one after it (" 12 ").
    void writeNumber(qint32 number);

    const QByteArray &bytes() const { return m_bytes; }

    // Replaces the file with the lines written; false (old file kept) on any failure.
    bool commit(const QString &path) const;

    // Makes the file exist, empty when it was missing; an existing file is not touched.
    static bool createWhenMissing(const QString &path);

private:
    QByteArray m_bytes;
};
