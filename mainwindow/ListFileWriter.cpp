/*
 * Collects the lines in memory as Windows-1252 bytes and touches the disk only in commit, through
 * QSaveFile, which writes to a temporary file and puts it in place of the target only on commit.
 */
#include "ListFileWriter.h"

#include "Windows1252.h"

#include <QFile>
#include <QSaveFile>

namespace {

constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

void ListFileWriter::writeLine(const QString &text)
{
    QString line = text;
    // The line ends are removed rather than replaced, so "a\r\nb" is written as the single line
    // "ab".
    line.remove(u'\r');
    line.remove(u'\n');
    line.remove(QChar(u'\0'));
    m_bytes += Windows1252::fromUnicode(line);
    m_bytes += "\r\n";
}

void ListFileWriter::writeNumber(qint32 number)
{
    writeLine(u' ' + QString::number(number) + u' ');
}

bool ListFileWriter::commit(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(kPrivateFile);
    // A short write cancels the save file, so the target is left as it was.
    if (file.write(m_bytes) != m_bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool ListFileWriter::createWhenMissing(const QString &path)
{
    QFile file(path);
    if (file.exists())
        return true;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    file.setPermissions(kPrivateFile);
    return true;
}
