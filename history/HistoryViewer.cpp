/*
 * Turns a contact's history file into list rows and carries out the window's delete, export and
 * open actions on them. ReadHistory must run first: it sets the address, reads the file into
 * m_contents and builds m_rows. Each row keeps the index of its message's first record in
 * m_contents. deleteRows and storedName go back to m_contents through that index, so they act on
 * the file as it was read last, while exportText and openRequest work from the rows alone. A row's
 * text is kept on one line, its CRLF breaks swapped for no-break spaces, and openRequest swaps
 * them back.
 */
#include "HistoryViewer.h"

#include "HistoryFile.h"
#include "HistoryHost.h"
#include "MessageFiles.h"
#include "OleDate.h"
#include "PlainName.h"
#include "StoredTextParts.h"
#include "Windows1252.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr char16_t kNoBreakSpace = 0x00A0;
const QString kLineBreak = QStringLiteral("\r\n");
// An exported line ends as lines of Linux text files do.
constexpr char16_t kExportLineEnd = u'\n';

// Only CRLF pairs are replaced, each by one no-break space, so "a\r\nb" becomes "a b" shown on one
// line; a lone \r or \n stays as it is.
QString oneLine(QString text)
{
    return text.replace(kLineBreak, QString(QChar(kNoBreakSpace)));
}

// Sorting and dropping repeats turns {3, 1, 3} into {1, 3}, so callers act once per row and in
// list order, whatever order the selection came in.
QList<int> sortedUnique(QList<int> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

} // namespace

QString HistoryViewer::Row::typeText() const
{
    return incoming ? QStringLiteral("incoming") : QStringLiteral("outgoing");
}

HistoryViewer::HistoryViewer(HistoryFile &file, const HistoryHost &host)
    : m_file(file),
      m_host(host)
{
}

QString HistoryViewer::historyPath() const
{
    return m_file.HistoryFilePath(m_address);
}

QString HistoryViewer::storedName(const Row &row) const
{
    // An index outside the records read last gives an empty name instead of reading past the list.
    if (row.recordIndex < 0 || row.recordIndex >= m_contents.records.size())
        return QString();
    const QByteArrayView name = m_contents.records.at(row.recordIndex).UserName;
    if (!m_contents.encrypted)
        return Windows1252::toUnicode(name);
    // The key comes from the current settings, not from the time of the read.
    return HistoryCipher(m_host.settings().HistoryKey).decryptText(name);
}

QString HistoryViewer::caption() const
{
    return QStringLiteral("History [") + m_contactName + QLatin1Char(']');
}

QString HistoryViewer::statusText() const
{
    return QString::number(m_rows.size()) + QStringLiteral(" items in History");
}

bool HistoryViewer::ReadHistory(const QString &address, int filter)
{
    // The filter is stored even for an empty address, and that early return leaves the previous
    // address and rows in place.
    m_filter = filter;
    if (address.isEmpty())
        return true;
    m_contactName = m_host.GetNameFromIP(address);
    m_address = address;
    m_rows.clear();
    // Cleared before the path is checked, so a failed read leaves an empty list rather than the
    // previous contact's.
    m_contents = HistoryFile::Contents();

    const QString path = historyPath();
    if (path.isEmpty())
        return false;
    if (!MessageFiles::ensureFolder(m_host.UserPath(), MessageFiles::kHistoryFolder)
        || !m_file.readContents(path, &m_contents))
        return false;
    const HistoryFile::Contents &contents = m_contents;

    HistoryCipher cipher(m_host.settings().HistoryKey);
    const QString myName = m_host.settings().MyName;
    m_rows.reserve(contents.records.size());
    // number advances over every listed record of the file before the filter is applied, so a row
    // keeps its number under every filter. For records 0 (listed), 1–2 (one message, both listed),
    // 3 (not listed) and 4 (listed), the rows get the numbers 0, 1 and 3.
    int number = 0;
    for (qsizetype index = 0; index < contents.records.size();) {
        const HistoryRecord &record = contents.records.at(index);
        if (!record.isListed()) {
            ++index;
            continue;
        }
        // A message stored over several records is one row; each of its listed records
        // takes a number.
        const qsizetype end = HistoryFile::messageEnd(contents, index);
        const int recordNumber = number;
        for (qsizetype part = index; part < end; ++part)
            number += contents.records.at(part).isListed() ? 1 : 0;
        const qsizetype first = index;
        index = end;
        const bool incoming = record.isIncoming();
        // The skip comes after number has advanced, which keeps numbering the same whatever the
        // filter.
        if ((filter == IncomingOnly && !incoming) || (filter == OutgoingOnly && incoming))
            continue;
        Row row;
        row.DateTime = OleDate::historyText(record.EventTime);
        row.incoming = incoming;
        row.recordNumber = recordNumber;
        row.recordIndex = int(first);
        // A field that does not decipher shows empty; the row stays, so the record
        // can still be deleted.
        if (contents.encrypted) {
            QByteArray text;
            for (qsizetype part = first; part < end; ++part)
                StoredTextParts::appendDecrypted(cipher, contents.records.at(part).MessageText, &text);
            row.Message = oneLine(Windows1252::toUnicode(text));
        } else {
            row.Message = oneLine(Windows1252::toUnicode(record.MessageText));
        }
        // A sent row shows the current own name, not the name stored with its record.
        if (!incoming)
            row.User = myName;
        else
            row.User =
                contents.encrypted ? cipher.decryptText(record.UserName) : Windows1252::toUnicode(record.UserName);
        m_rows.append(std::move(row));
    }
    return true;
}

bool HistoryViewer::deleteAll()
{
    const QString path = historyPath();
    // The list and contents are cleared only after the file was emptied; on failure they stay as
    // they were.
    if (path.isEmpty() || !m_file.deleteAllRecords(path))
        return false;
    m_rows.clear();
    m_contents = HistoryFile::Contents();
    return true;
}

HistoryViewer::DeleteResult HistoryViewer::deleteRows(const QList<int> &rowIndexes)
{
    const QString path = historyPath();
    if (path.isEmpty())
        return DeleteResult::Failed;
    QList<QList<HistoryRecord>> messages;
    // Each selected row's records, from its first up to messageEnd, are copied out of the contents
    // read last. deleteMessages then finds them in the file by what they hold. Indexes outside the
    // list are skipped.
    for (const int index : sortedUnique(rowIndexes)) {
        if (index < 0 || index >= m_rows.size())
            continue;
        const qsizetype first = m_rows.at(index).recordIndex;
        const qsizetype end = HistoryFile::messageEnd(m_contents, first);
        messages.append(m_contents.records.mid(first, end - first));
    }
    return m_file.deleteMessages(path, messages);
}

QByteArray HistoryViewer::exportText(const QList<int> &rowIndexes) const
{
    QString text;
    for (const int index : sortedUnique(rowIndexes)) {
        if (index < 0 || index >= m_rows.size())
            continue;
        const Row &row = m_rows.at(index);
        // Each line reads: date and time, TAB, "incoming" or "outgoing", TAB, the host's plain
        // text of the message, then "\n".
        text += row.DateTime + QLatin1Char('\t') + row.typeText() + QLatin1Char('\t')
            + m_host.PlainMessageText(row.Message) + kExportLineEnd;
    }
    return text.toUtf8();
}

HistoryViewer::ExportResult HistoryViewer::exportRows(const QString &path, const QList<int> &rowIndexes) const
{
    // Written whole or not at all: a failed export leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return ExportResult::OpenFailed;
    const QByteArray bytes = exportText(rowIndexes);
    if (file.write(bytes) != bytes.size()) {
        // cancelWriting keeps the temporary file from replacing the target, so the existing file
        // stays untouched.
        file.cancelWriting();
        return ExportResult::WriteFailed;
    }
    return file.commit() ? ExportResult::Written : ExportResult::WriteFailed;
}

QString HistoryViewer::exportPathSuggestion() const
{
    // The Documents folder the desktop names, unless it does not exist: a folder that
    // is not there would be taken by the dialog for the file's name.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString file = m_contactName.isEmpty() ? QStringLiteral("History.txt") : caption() + QLatin1String(".txt");
    return QDir(folder).filePath(plainNameFrom(file));
}

HistoryViewer::OpenRequest HistoryViewer::openRequest(int rowIndex) const
{
    OpenRequest request;
    if (rowIndex < 0 || rowIndex >= m_rows.size())
        return request;
    const Row &row = m_rows.at(rowIndex);
    request.text = QString(row.Message).replace(QChar(kNoBreakSpace), kLineBreak);
    // Split at the first blank, so "yyyy/MM/dd hh:mm:ss" gives the date before it and the time
    // after it. With no blank the whole text becomes the date and the time is empty.
    const qsizetype blank = row.DateTime.indexOf(QLatin1Char(' '));
    request.date = blank < 0 ? row.DateTime : row.DateTime.left(blank);
    request.time = blank < 0 ? QString() : row.DateTime.mid(blank + 1);
    if (row.incoming) {
        // A received row names the contact's address and the name shown in the row.
        request.hostName = m_address;
        request.fromName = row.User;
        request.caption = QStringLiteral("Message from ") + row.User;
    } else {
        request.own = true;
        // A sent row takes its own address and name from the current settings.
        request.hostName = m_host.settings().LastKnownLocalIP;
        request.fromName = m_host.settings().MyName;
        // The window shows a message sent to the contact: named after the contact.
        request.caption = QStringLiteral("Message to ") + storedName(row);
    }
    return request;
}
