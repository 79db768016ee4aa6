#include "ListFileReader.h"

#include "Windows1252.h"

#include <QFile>

#include <cfenv>
#include <cmath>

ListFileReader::ListFileReader(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

ListFileReader ListFileReader::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ListFileReader(QByteArray());
    return ListFileReader(file.readAll());
}

QString ListFileReader::readLine()
{
    if (atEnd())
        return QString();
    qsizetype end = m_position;
    while (end < m_bytes.size() && m_bytes.at(end) != '\r' && m_bytes.at(end) != '\n')
        ++end;
    const QString line = Windows1252::toUnicode(QByteArrayView(m_bytes).sliced(m_position, end - m_position));
    m_position = end;
    if (m_position < m_bytes.size() && m_bytes.at(m_position) == '\r')
        ++m_position;
    if (m_position < m_bytes.size() && m_bytes.at(m_position) == '\n')
        ++m_position;
    return line;
}

std::optional<qint16> ListFileReader::readCount(QStringView line)
{
    // Collected without the blanks, which the number may hold anywhere.
    QString digits;
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < line.size() && (line.at(i) == u' ' || line.at(i) == u'\t'))
            ++i;
    };
    auto takeDigits = [&] {
        bool any = false;
        for (skipBlanks(); i < line.size() && line.at(i).isDigit() && line.at(i).unicode() < 128; skipBlanks()) {
            digits += line.at(i++);
            any = true;
        }
        return any;
    };

    skipBlanks();
    if (i < line.size() && (line.at(i) == u'-' || line.at(i) == u'+'))
        digits += line.at(i++);
    bool any = takeDigits();
    if (i < line.size() && line.at(i) == u'.') {
        digits += line.at(i++);
        any = takeDigits() || any;
    }
    if (!any)
        return qint16(0);
    if (i < line.size() && (line.at(i) == u'e' || line.at(i) == u'E')) {
        const qsizetype mark = i;
        const QString before = digits;
        digits += u'e';
        ++i;
        skipBlanks();
        if (i < line.size() && (line.at(i) == u'-' || line.at(i) == u'+'))
            digits += line.at(i++);
        if (!takeDigits()) {
            i = mark;
            digits = before;
        }
    }

    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // The default rounding mode rounds a half to the even neighbour.
    const double whole = std::nearbyint(value);
    if (whole < -32768.0 || whole > 32767.0)
        return std::nullopt;
    return qint16(whole);
}
