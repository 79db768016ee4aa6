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
    // What a list reader made of its file. A file that holds something other than a
    // list this program can read (a damaged version or count line, another program's
    // file, a file that cannot be opened) is moved aside, so that the next save, which
    // writes a new list, cannot write over it.
    struct Outcome {
        bool unreadable = false;
        QString keptAs; // where it was moved; "" when it could not be moved and stays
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

    // The number a number line begins with: blanks are passed over, the number stops
    // at the first character that cannot continue it, a line without a number is 0,
    // a fraction rounds to the nearest whole number (a half to the even one). Counts
    // are 16-bit: nullopt for a number outside -32768..32767.
    static std::optional<qint16> readCount(QStringView line);

    // The next line as the count that follows a list's version line: nullopt when it
    // is no count the program writes there (negative, beyond 16 bits, or no number
    // while more lines follow).
    std::optional<qint16> readListCount();

    // The outcome for a file that cannot be read: moved to the first free name of
    // path.damaged, path.damaged.2, ... path.damaged.100 (an earlier one is never
    // replaced), or left where it is when that fails.
    static Outcome keepAside(const QString &path);

private:
    QByteArray m_bytes;
    qsizetype m_position = 0;
    bool m_readable = true;
};
