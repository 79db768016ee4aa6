/*
 * Holds a list file's bytes and walks them with one read position. readLine decodes each line up
 * to its CR, LF or CR LF; readCount and readListCount check count lines; finish decides at the end
 * whether the file read exactly as written or is moved aside through DamagedFile. m_readPastEnd
 * records any read beyond the end, which finish treats as a record cut short.
 */
#include "ListFileReader.h"

#include "DamagedFile.h"
#include "Windows1252.h"

#include <QFile>

ListFileReader::ListFileReader(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

ListFileReader ListFileReader::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return ListFileReader(QByteArray());
    // A file that exists but cannot be opened or read fully is marked unreadable and holds no
    // bytes, so its list reads as empty and isReadable() tells it apart from a missing file.
    ListFileReader reader(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    reader.m_readable = file.isOpen() && file.error() == QFile::NoError;
    if (!reader.m_readable)
        reader.m_bytes.clear();
    return reader;
}

QString ListFileReader::readLine()
{
    if (atEnd()) {
        m_readPastEnd = true;
        return QString();
    }
    qsizetype end = m_position;
    while (end < m_bytes.size() && m_bytes.at(end) != '\r' && m_bytes.at(end) != '\n')
        ++end;
    const QString line = Windows1252::toUnicode(QByteArrayView(m_bytes).sliced(m_position, end - m_position));
    m_position = end;
    // A CR LF pair is one line end, and so is a lone CR or LF, but LF CR is two: "a\n\rb" reads as
    // "a", "" and "b".
    if (m_position < m_bytes.size() && m_bytes.at(m_position) == '\r')
        ++m_position;
    if (m_position < m_bytes.size() && m_bytes.at(m_position) == '\n')
        ++m_position;
    return line;
}

bool ListFileReader::onlyEmptyLinesLeft() const
{
    for (qsizetype i = m_position; i < m_bytes.size(); ++i) {
        if (m_bytes.at(i) != '\r' && m_bytes.at(i) != '\n')
            return false;
    }
    return true;
}

std::optional<qint16> ListFileReader::readCount(QStringView line)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && isBlank(line.at(first)))
        ++first;
    while (last > first && isBlank(line.at(last - 1)))
        --last;
    if (first == last)
        return std::nullopt;
    // The 32-bit sum is checked after every digit, so "40000" fails at its fifth digit and can
    // never wrap; leading zeros pass, so "007" reads as 7.
    qint32 value = 0;
    for (const QChar c : line.sliced(first, last - first)) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 32767)
            return std::nullopt;
    }
    return qint16(value);
}

std::optional<qint16> ListFileReader::readListCount()
{
    // Once the file has ended, readLine gives "", which is no count, and atEnd() then turns it
    // into 0.
    const std::optional<qint16> count = readCount(readLine());
    if (!count)
        return atEnd() ? std::optional<qint16>(0) : std::nullopt;
    // The program writes " 0 " only for an empty list, with nothing after it.
    if (*count == 0 && !onlyEmptyLinesLeft())
        return std::nullopt;
    return count;
}

ListFileReader::Outcome ListFileReader::keepAside(const QString &path)
{
    return {true, DamagedFile::keepAside(path, DamagedFile::Keep::Moved)};
}

ListFileReader::Outcome ListFileReader::finish(const QString &path, bool asWritten, int kept) const
{
    // All three must hold: the caller's own check, no readLine past the end, and nothing but empty
    // lines after the position.
    if (asWritten && !m_readPastEnd && onlyEmptyLinesLeft())
        return {};
    // keepAside marks the outcome unreadable and gives where the file went; only kept comes from
    // the caller.
    Outcome outcome = keepAside(path);
    outcome.kept = kept;
    return outcome;
}
