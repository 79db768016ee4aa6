#include "HistoryFile.h"

#include "HistoryHost.h"
#include "KnownSenders.h"
#include "MessageFiles.h"
#include "OleDate.h"
#include "RecordReader.h"
#include "RecordWriter.h"
#include "StoredTextParts.h"
#include "Windows1252.h"

#include <QFile>

#include <optional>

namespace {

// Sub-messages carried in message texts; they are handled, not logged.
const QLatin1String kUnloggedPrefixes[] = {
    QLatin1String("file:!"),
    QLatin1String("filecancel:!"),
    QLatin1String("cancelfilead:!"),
    QLatin1String("query:!"),
};

bool isSubMessage(const QString &text)
{
    for (const QLatin1String &prefix : kUnloggedPrefixes) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

QByteArrayView marker()
{
    return QByteArrayView(HistoryFile::kMarker, HistoryFile::kMarkerLength);
}

qsizetype firstRecordOffset(const HistoryFile::Contents &contents)
{
    return contents.encrypted ? qMin(contents.bytes.size(), HistoryFile::kMarkerLength) : 0;
}

} // namespace

HistoryFile::HistoryFile(const HistoryHost &host)
    : m_host(host),
      m_clock([] { return QDateTime::currentDateTime(); })
{
}

void HistoryFile::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void HistoryFile::setRandomSource(clsBlowfish::RandomSource source)
{
    m_randomSource = std::move(source);
}

QString HistoryFile::HistoryFilePath(const QString &address) const
{
    return MessageFiles::filePath(m_host.UserPath(), MessageFiles::kHistoryFolder, address);
}

bool HistoryFile::isEncryptedContent(QByteArrayView bytes)
{
    return bytes.isEmpty() || bytes.startsWith(marker().first(kMarkerTestLength));
}

void HistoryFile::parseRecords(QByteArrayView bytes, qsizetype start, QList<HistoryRecord> *records, bool *damagedTail)
{
    RecordReader reader(bytes, start);
    HistoryRecord record;
    while (!reader.atEnd() && record.read(reader))
        records->append(record);
    *damagedTail = !reader.atEnd();
}

bool HistoryFile::IsHistoryFileEncrypted(const QString &path, bool *ok) const
{
    QFile file(path);
    const bool opened = MessageFiles::ensureFile(path) && file.open(QIODevice::ReadOnly);
    const QByteArray head = opened ? file.read(kMarkerLength) : QByteArray();
    if (ok)
        *ok = opened && file.error() == QFileDevice::NoError;
    return isEncryptedContent(head);
}

bool HistoryFile::readContents(const QString &path, Contents *contents) const
{
    *contents = Contents();
    if (!MessageFiles::ensureFile(path) || !MessageFiles::readWholeFile(path, &contents->bytes))
        return false;
    contents->encrypted = isEncryptedContent(contents->bytes);
    parseRecords(contents->bytes, firstRecordOffset(*contents), &contents->records, &contents->damagedTail);
    findParts(contents);
    return true;
}

void HistoryFile::findParts(Contents *contents) const
{
    // Only the encrypted form knows parts: the older plain one holds each text whole.
    if (!contents->encrypted)
        return;
    const QList<HistoryRecord> &records = contents->records;
    std::optional<HistoryCipher> cipher; // set up only for a full field
    for (qsizetype i = 0; i + 1 < records.size(); ++i) {
        const HistoryRecord &record = records.at(i);
        const HistoryRecord &next = records.at(i + 1);
        if (!StoredTextParts::isFull(record.MessageText.size()) || next.incoming != record.incoming
            || next.EventTime != record.EventTime || next.UserName != record.UserName)
            continue;
        if (!cipher)
            cipher.emplace(m_host.settings().HistoryKey);
        if (StoredTextParts::goesOn(*cipher, record.MessageText.size(), record.MessageText, record.UserName))
            contents->goesOn.insert(i);
    }
}

bool HistoryFile::EncryptHistoryFile(const QString &path)
{
    Contents contents;
    if (!readContents(path, &contents))
        return false;
    if (contents.encrypted)
        return true;

    HistoryCipher cipher(m_host.settings().HistoryKey, m_randomSource);
    QByteArray out(marker().toByteArray());
    RecordWriter writer(&out);
    for (HistoryRecord record : std::as_const(contents.records)) {
        if (!record.isListed())
            continue;
        const QByteArray text = cipher.encryptBytes(record.MessageText);
        const QByteArray name = cipher.encryptBytes(record.UserName);
        record.MessageText = text;
        record.UserName = name;
        record.write(writer);
    }
    return MessageFiles::replaceFile(path, out);
}

bool HistoryFile::AddHistoryEvent(bool incoming, const QString &address, const QString &text)
{
    // Whom the user writes to counts as a contact of the user's, history or not.
    if (!incoming && m_known && !address.isEmpty())
        m_known->writtenTo(address);
    if (!m_host.settings().KeepHistory)
        return true;
    if (!MessageFiles::ensureFolder(m_host.UserPath(), MessageFiles::kHistoryFolder))
        return false;
    if (isSubMessage(text) || address.isEmpty())
        return true;
    const QString path = HistoryFilePath(address);
    if (path.isEmpty())
        return false;

    // Never append to a file in the older form: it is converted first.
    bool ok = false;
    const bool encrypted = IsHistoryFileEncrypted(path, &ok);
    if (!ok || (!encrypted && !EncryptHistoryFile(path)))
        return false;
    if (!m_appendGuard.cutInterruptedAppend<HistoryRecord>(path, kMarkerLength))
        return false;

    HistoryCipher cipher(m_host.settings().HistoryKey, m_randomSource);
    // A text longer than one field holds goes on in the next records, all written in
    // one append.
    const QList<QByteArray> storedText = StoredTextParts::encrypt(cipher, Windows1252::fromUnicode(text));
    const QByteArray storedName = cipher.encryptText(m_host.GetNameFromIP(address));
    HistoryRecord record;
    record.incoming = incoming ? HistoryRecord::kIncoming : HistoryRecord::kOutgoing;
    record.UserName = storedName;
    // Whole seconds, as the viewer shows them.
    QDateTime now = m_clock();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    record.EventTime = OleDate::fromDateTime(now);

    QByteArray bytes;
    RecordWriter writer(&bytes);
    for (const QByteArray &part : storedText) {
        record.MessageText = part;
        record.write(writer);
    }
    return MessageFiles::appendToFile(path, bytes, marker());
}

qsizetype HistoryFile::messageEnd(const Contents &contents, qsizetype index)
{
    if (index < 0 || index >= contents.records.size())
        return index + 1;
    qsizetype end = index + 1;
    while (end < contents.records.size() && contents.goesOn.contains(end - 1))
        ++end;
    return end;
}

bool HistoryFile::deleteAllRecords(const QString &path)
{
    return MessageFiles::replaceFile(path, QByteArrayView());
}

bool HistoryFile::deleteListedRecords(const QString &path, const QSet<int> &numbers)
{
    Contents contents;
    if (!readContents(path, &contents))
        return false;

    HistoryCipher cipher(m_host.settings().HistoryKey, m_randomSource);
    QByteArray out(marker().toByteArray());
    RecordWriter writer(&out);
    int number = 0;
    // A message stored over several records goes or stays whole, the empty end of a
    // text that filled its last field included.
    for (qsizetype index = 0; index < contents.records.size();) {
        const qsizetype end = messageEnd(contents, index);
        bool drop = false;
        for (qsizetype part = index; part < end; ++part) {
            // Only listed records take a number.
            if (contents.records.at(part).isListed() && numbers.contains(number++))
                drop = true;
        }
        for (; index < end; ++index) {
            if (drop)
                continue;
            HistoryRecord record = contents.records.at(index);
            QByteArray text;
            QByteArray name;
            if (!contents.encrypted) {
                // An empty field stays empty, so a record that was not listed stays so.
                if (!record.MessageText.isEmpty())
                    record.MessageText = text = cipher.encryptBytes(record.MessageText);
                if (!record.UserName.isEmpty())
                    record.UserName = name = cipher.encryptBytes(record.UserName);
            }
            record.write(writer);
        }
    }
    return MessageFiles::replaceFile(path, out);
}
