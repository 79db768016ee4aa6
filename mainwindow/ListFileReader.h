#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// Reads a list file of the data folder line by line: Windows-1252 text whose lines end
// in CR LF. A lone CR or LF also ends a line, so a file edited with another tool still
// reads; the program itself never writes either inside a line.
class ListFileReader
{
public:
    // What a list reader made of its file. A file that cannot be read to its end exactly
    // as the program writes its lists (a damaged version or count line, a line missing or
    // added, a count that does not match what follows, another program's file, a file
    // that cannot be opened) is moved aside, so that the next save, which writes a new
    // list, cannot write over it.
    struct Outcome {
        bool unreadable = false;
        QString keptAs; // where it was moved; "" when it could not be moved and stays
        int kept = 0;   // the entries read before the damage showed, kept in use
    };

    explicit ListFileReader(const QByteArray &bytes);

    // Reads the whole file; a missing one reads as empty, and so does one that cannot
    // be read, which isReadable() then tells.
    static ListFileReader fromFile(const QString &path);

    bool isReadable() const { return m_readable; }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    bool atEnd() const { return m_position >= m_bytes.size(); }

    // The next line without its line end; "" once the file has ended.
    QString readLine();

    // A count line as the program writes it: the number in decimal digits, with blanks
    // (spaces or tabs) before and after it allowed. Anything else is no count (nullopt):
    // no digits, a sign, a fraction, an exponent, other text, or a number beyond the
    // 16 bits a count has (32767).
    static std::optional<qint16> readCount(QStringView line);

    // The next line as the count that follows a list's version line: nullopt when it
    // is no count, or 0 while more lines follow. A line that is no count and ends the
    // file reads as 0: there is nothing to lose.
    std::optional<qint16> readListCount();

    // The outcome for a file that cannot be read: moved aside (DamagedFile), or left
    // where it is when that fails.
    static Outcome keepAside(const QString &path);

    // The outcome once the records of the file at path are read: nothing to tell for a
    // file read to its end as written (asWritten, no record cut short by the end of the
    // file, nothing but empty lines after the last one); otherwise the file is kept
    // aside (keepAside), with the kept entries read before the damage showed.
    Outcome finish(const QString &path, bool asWritten, int kept) const;

private:
    // Whether nothing but empty lines is left to read.
    bool onlyEmptyLinesLeft() const;

    QByteArray m_bytes;
    qsizetype m_position = 0;
    bool m_readable = true;
    bool m_readPastEnd = false; // a line was asked for after the file had ended
};
