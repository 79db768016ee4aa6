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
    explicit ListFileReader(const QByteArray &bytes);

    // Reads the whole file; a missing or unreadable one reads as empty.
    static ListFileReader fromFile(const QString &path);

    bool isEmpty() const { return m_bytes.isEmpty(); }
    bool atEnd() const { return m_position >= m_bytes.size(); }

    // The next line without its line end; "" once the file has ended.
    QString readLine();

    // The number a number line begins with: blanks are passed over, the number stops
    // at the first character that cannot continue it, a line without a number is 0,
    // a fraction rounds to the nearest whole number (a half to the even one). Counts
    // are 16-bit: nullopt for a number outside -32768..32767.
    static std::optional<qint16> readCount(QStringView line);

private:
    QByteArray m_bytes;
    qsizetype m_position = 0;
};
