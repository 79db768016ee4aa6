#include "FetchedFileRecord.h"

#include "Ipv4.h"
#include "PlainName.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <optional>
#include <type_traits>

namespace {

constexpr char kFieldSeparator = '\t';
constexpr int kFieldCount = 7;
// Owner only, as the other files of the data folder that name contacts.
constexpr QFileDevice::Permissions kRecordPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A field that is a whole decimal number as the record writes it, or nullopt.
template <typename Number>
std::optional<Number> numberOf(const QByteArray &field)
{
    if (field.isEmpty() || !(field.front() == '-' || (field.front() >= '0' && field.front() <= '9')))
        return std::nullopt;
    bool ok = false;
    Number value = 0;
    if constexpr (std::is_signed_v<Number>)
        value = field.toLongLong(&ok);
    else
        value = field.toULongLong(&ok);
    return ok ? std::optional<Number>(value) : std::nullopt;
}

} // namespace

FetchedFileRecord::FetchedFileRecord(const QString &nativeFolder)
    : m_path(nativeFolder.isEmpty() ? QString() : nativeFolder + u'/' + kFileName)
{
}

QList<FetchedFileRecord::Line> FetchedFileRecord::parse(const QByteArray &text)
{
    QList<QByteArrayView> lines;
    for (QByteArrayView rest(text); !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        lines.append(end < 0 ? rest : rest.first(end));
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
    }
    if (lines.isEmpty() || lines.front() != QByteArrayView(kVersionLine.data(), kVersionLine.size()))
        return {};
    QList<Line> result;
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).toByteArray().split(kFieldSeparator);
        if (fields.size() != kFieldCount)
            continue;
        Line line;
        line.name = QString::fromUtf8(fields.at(0));
        line.peer = QString::fromLatin1(fields.at(1));
        const std::optional<qint64> size = numberOf<qint64>(fields.at(2));
        const std::optional<qint64> modified = numberOf<qint64>(fields.at(3));
        const std::optional<quint64> fileNumber = numberOf<quint64>(fields.at(4));
        const std::optional<quint64> lastUse = numberOf<quint64>(fields.at(5));
        const QByteArray &newSender = fields.at(6);
        if (!isPlainName(line.name) || !isCanonicalIpv4(line.peer) || !size || *size < 0 || !modified || !fileNumber
            || !lastUse || (newSender != "1" && newSender != "0"))
            continue;
        line.newSender = newSender == "1";
        line.size = *size;
        line.modified = *modified;
        line.fileNumber = *fileNumber;
        line.lastUse = *lastUse;
        if (const auto at = positions.constFind(line.name); at != positions.cend()) {
            result[*at] = line;
            continue;
        }
        positions.insert(line.name, result.size());
        result.append(line);
    }
    return result;
}

QByteArray FetchedFileRecord::lineText(const Line &line)
{
    return line.name.toUtf8() + kFieldSeparator + line.peer.toLatin1() + kFieldSeparator + QByteArray::number(line.size)
        + kFieldSeparator + QByteArray::number(line.modified) + kFieldSeparator + QByteArray::number(line.fileNumber)
        + kFieldSeparator + QByteArray::number(line.lastUse) + kFieldSeparator + (line.newSender ? '1' : '0') + '\n';
}

QList<FetchedFileRecord::Line> FetchedFileRecord::read() const
{
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    return parse(text);
}

bool FetchedFileRecord::append(const Line &line) const
{
    if (m_path.isEmpty())
        return false;
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray text;
    if (file.size() == 0) {
        file.setPermissions(kRecordPermissions);
        text = QByteArray(kVersionLine.data(), kVersionLine.size()) + '\n';
    }
    text += lineText(line);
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
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
