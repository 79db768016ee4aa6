/*
 * Keeps the record of fetched files as text: a version line, then one tab-separated line per file.
 * lineText writes a line and lineOf accepts only a line that lineText could have written. parse
 * reads a text front to back within a line and byte bound, keeps each name's last good line at the
 * place the name first appeared, and marks anything else as damaged. read gives parse one bounded
 * read of a regular file, append adds one line, and rewrite replaces the whole file through
 * QSaveFile.
 */
#include "FetchedFileRecord.h"

#include "Ipv4.h"
#include "PlainName.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <optional>
#include <type_traits>

namespace {

constexpr char kFieldSeparator = '\t';
constexpr int kFieldCount = 7;
constexpr qsizetype kMaxNameBytes = 255;
// Owner only, as the other files of the data folder that name contacts.
constexpr QFileDevice::Permissions kRecordPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A field that is a whole decimal number as the record writes it, or nullopt.
template <typename Number>
std::optional<Number> numberOf(const QByteArray &field)
{
    // Only a field that starts as QByteArray::number output does, with a minus sign or a digit,
    // goes on to be converted.
    if (field.isEmpty() || !(field.front() == '-' || (field.front() >= '0' && field.front() <= '9')))
        return std::nullopt;
    bool ok = false;
    Number value = 0;
    // A value out of range leaves ok false, so it gives nullopt rather than a clamped number.
    if constexpr (std::is_signed_v<Number>)
        value = field.toLongLong(&ok);
    else
        value = field.toULongLong(&ok);
    return ok ? std::optional<Number>(value) : std::nullopt;
}

// One line of the record (without its line end) as written, or nullopt.
std::optional<FetchedFileRecord::Line> lineOf(QByteArrayView text)
{
    const QList<QByteArray> fields = text.toByteArray().split(kFieldSeparator);
    if (fields.size() != kFieldCount)
        return std::nullopt;
    // A name as the record writes it: the UTF-8 of a file name, which takes 255 bytes at most.
    const QByteArray &name = fields.at(0);
    // The length is checked on the raw bytes, before any decoding.
    if (name.size() > kMaxNameBytes)
        return std::nullopt;
    FetchedFileRecord::Line line;
    line.name = QString::fromUtf8(name);
    // Decoding and encoding again must give the same bytes, so invalid UTF-8 fails here, because
    // it would decode to replacement characters.
    if (line.name.toUtf8() != name)
        return std::nullopt;
    line.peer = QString::fromLatin1(fields.at(1));
    const std::optional<qint64> size = numberOf<qint64>(fields.at(2));
    const std::optional<qint64> modified = numberOf<qint64>(fields.at(3));
    const std::optional<quint64> fileNumber = numberOf<quint64>(fields.at(4));
    const std::optional<quint64> lastUse = numberOf<quint64>(fields.at(5));
    const QByteArray &newSender = fields.at(6);
    if (!isPlainName(line.name) || !isCanonicalIpv4(line.peer) || !size || *size < 0 || !modified || !fileNumber
        || !lastUse || (newSender != "1" && newSender != "0"))
        return std::nullopt;
    // Only "1" or "0" gets this far, so any other flag text was already refused.
    line.newSender = newSender == "1";
    line.size = *size;
    line.modified = *modified;
    line.fileNumber = *fileNumber;
    line.lastUse = *lastUse;
    return line;
}

} // namespace

// An empty folder gives an empty path, and every reading or writing method checks for it and then
// does nothing.
FetchedFileRecord::FetchedFileRecord(const QString &nativeFolder)
    : m_path(nativeFolder.isEmpty() ? QString() : nativeFolder + u'/' + kFileName)
{
}

qsizetype FetchedFileRecord::bytesRead(qsizetype maxLines)
{
    // For example, maxLines 3 gives 21 + 1 + 3 * 512 = 1558 bytes. A negative maxLines counts as
    // 0, which leaves room for the version line only.
    return kVersionLine.size() + 1 + std::max<qsizetype>(maxLines, 0) * kMaxLineBytes;
}

FetchedFileRecord::Contents FetchedFileRecord::parse(QByteArrayView text, qsizetype maxLines)
{
    Contents contents;
    QByteArrayView rest = text;
    // read passes one byte beyond the bound, so only a text that really is longer is cut here and
    // marked damaged.
    if (rest.size() > bytesRead(maxLines)) {
        rest = rest.first(bytesRead(maxLines));
        contents.damaged = true;
    }
    if (rest.isEmpty())
        return contents;
    const QByteArrayView version(kVersionLine.data(), kVersionLine.size());
    // A text that is just the version line, with no line end after it, is damaged too.
    if (!rest.startsWith(version) || rest.size() == version.size() || rest.at(version.size()) != '\n') {
        contents.damaged = true;
        return contents;
    }
    rest = rest.sliced(version.size() + 1);
    QHash<QString, qsizetype> positions;
    while (!rest.isEmpty()) {
        // The limit is checked before a line is counted, so there is never a line beyond maxLines.
        if (contents.lineCount >= maxLines) {
            contents.damaged = true;
            break;
        }
        // Unreadable lines count as well, so FetchedFileRoom's check for an outgrown record sees
        // them.
        ++contents.lineCount;
        const qsizetype end = rest.indexOf('\n');
        if (end < 0) {
            contents.damaged = true; // cut short
            break;
        }
        const QByteArrayView lineBytes = rest.first(end);
        rest = rest.sliced(end + 1);
        // For example, 511 bytes plus the line end make 512 and are parsed. A line of 512 bytes or
        // more is skipped without being split.
        const std::optional<Line> line = end < kMaxLineBytes ? lineOf(lineBytes) : std::nullopt;
        if (!line) {
            contents.damaged = true;
            continue;
        }
        // A repeated name overwrites its earlier entry in place, so the order stays that of first
        // appearance.
        if (const auto at = positions.constFind(line->name); at != positions.cend()) {
            contents.lines[*at] = *line;
            continue;
        }
        positions.insert(line->name, contents.lines.size());
        contents.lines.append(*line);
    }
    return contents;
}

QByteArray FetchedFileRecord::lineText(const Line &line)
{
    // The field order must match the one lineOf reads.
    return line.name.toUtf8() + kFieldSeparator + line.peer.toLatin1() + kFieldSeparator + QByteArray::number(line.size)
        + kFieldSeparator + QByteArray::number(line.modified) + kFieldSeparator + QByteArray::number(line.fileNumber)
        + kFieldSeparator + QByteArray::number(line.lastUse) + kFieldSeparator + (line.newSender ? '1' : '0') + '\n';
}

FetchedFileRecord::Contents FetchedFileRecord::read(qsizetype maxLines) const
{
    if (m_path.isEmpty())
        return {};
    const QFileInfo info(m_path);
    // A missing record is no damage: it gives empty contents.
    if (!info.exists())
        return {};
    Contents unreadable;
    unreadable.damaged = true;
    // Only a regular file is read: anything else (a pipe would block) is damaged.
    QFile file(m_path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return unreadable;
    // One byte beyond the bound tells that there is more.
    const QByteArray text = file.read(bytesRead(maxLines) + 1);
    // A failed read gives nothing, marked damaged, rather than part of the text.
    if (file.error() != QFileDevice::NoError)
        return unreadable;
    return parse(text, maxLines);
}

bool FetchedFileRecord::append(const Line &line) const
{
    if (m_path.isEmpty())
        return false;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    QByteArray text;
    const qint64 size = file.size();
    // An empty file gets the owner-only permissions and the version line before its first line.
    if (size == 0) {
        file.setPermissions(kRecordPermissions);
        text = QByteArray(kVersionLine.data(), kVersionLine.size()) + '\n';
    } else {
        // After a last line cut short (a kill while it was written) the new one starts a
        // line of its own, or the two would be one line that reads as neither.
        char last = 0;
        // When the last byte cannot be read, a line end is written anyway. At worst this leaves an
        // empty line, which parse marks as damaged.
        if (!file.seek(size - 1) || !file.getChar(&last) || last != '\n')
            text = "\n";
    }
    text += lineText(line);
    // False after a short write or a failed flush, and FetchedFileRoom then does not count the
    // line.
    return file.write(text) == text.size() && file.flush();
}

bool FetchedFileRecord::rewrite(const QList<Line> &lines) const
{
    if (m_path.isEmpty())
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(kRecordPermissions);
    QByteArray text = QByteArray(kVersionLine.data(), kVersionLine.size()) + '\n';
    for (const Line &line : lines)
        text += lineText(line);
    // cancelWriting discards the temporary file, so the old record stays as it was.
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
