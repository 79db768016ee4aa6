#include "ListFileReader.h"

#include "Windows1252.h"

#include <QFile>
#include <QFileInfo>

#include <cfenv>
#include <cmath>

ListFileReader::ListFileReader(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

ListFileReader ListFileReader::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return ListFileReader(QByteArray());
    ListFileReader reader(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    reader.m_readable = file.isOpen() && file.error() == QFile::NoError;
    if (!reader.m_readable)
        reader.m_bytes.clear();
    return reader;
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

std::optional<qint16> ListFileReader::readListCount()
{
    const std::optional<qint16> count = readCount(readLine());
    // The program writes " 0 " only for an empty list, with nothing after it.
    if (!count || *count < 0 || (*count == 0 && !atEnd()))
        return std::nullopt;
    return count;
}

ListFileReader::Outcome ListFileReader::keepAside(const QString &path)
{
    constexpr int kMaxKeptAside = 100;
    const QString base = path + QLatin1String(".damaged");
    for (int n = 1; n <= kMaxKeptAside; ++n) {
        const QString name = n == 1 ? base : base + u'.' + QString::number(n);
        const QFileInfo taken(name);
        if (taken.exists() || taken.isSymLink())
            continue;
        // Renaming never replaces a file that appeared under that name meanwhile.
        if (QFile::rename(path, name))
            return {true, name};
        if (!QFileInfo(name).exists())
            break;
    }
    return {true, QString()};
}
