/*
 * Keeps the per-contact history files. AddHistoryEvent converts an older plain file first,
 * enciphers the text (over several records when long) and the name with one HistoryCipher, and
 * appends the records in one write. readContents reads a whole file, parses the records behind the
 * marker, and findParts marks the records whose message goes on; messageEnd turns those marks into
 * whole messages, which dropOldest and deleteMessages cut. The records of a Contents view its
 * bytes, so byte offsets come from pointer differences. AddHistoryEvent, deleteAllRecords and
 * deleteMessages tell m_room, so its counts follow the file.
 */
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
#include <QFileInfo>
#include <QMultiHash>

#include <algorithm>
#include <bit>
#include <optional>

namespace {

// Sub-messages carried in message texts; they are handled, not logged.
const QLatin1String kUnloggedPrefixes[] = {
    QLatin1String("file:!"),
    QLatin1String("filecancel:!"),
    QLatin1String("cancelfilead:!"),
    QLatin1String("query:!"),
};

// A case-sensitive prefix test: a text that holds a prefix only further in is logged.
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

// Records start behind the 10-byte marker. qMin keeps the start inside a shorter file, so an empty
// file, which counts as encrypted, starts at 0.
qsizetype firstRecordOffset(const HistoryFile::Contents &contents)
{
    return contents.encrypted ? qMin(contents.bytes.size(), HistoryFile::kMarkerLength) : 0;
}

} // namespace

bool HistoryFile::logsText(const QString &text)
{
    return !isSubMessage(text);
}

HistoryFile::HistoryFile(const HistoryHost &host)
    : m_host(host),
      m_clock([] { return QDateTime::currentDateTime(); }),
      m_room(*this)
{
}

void HistoryFile::setKnownSenders(KnownSenders *known)
{
    m_known = known;
    m_room.setKnownSenders(known);
}

void HistoryFile::senderActedOn(const QString &address)
{
    m_room.actedOn(address);
}

HistoryRoom::Made HistoryFile::makeRoom(const QString &address, const QString &text)
{
    // What AddHistoryEvent would write: nothing, or its records (and the marker first).
    if (!m_host.settings().KeepHistory || isSubMessage(text) || HistoryFilePath(address).isEmpty())
        return {};
    // The name field as AddHistoryEvent stores it: the display name's Windows-1252 bytes, at most
    // kMaxPlainLength of them, then the length of their enciphered field.
    const qint64 name = HistoryCipher::fieldLength(
        qMin(Windows1252::fromUnicode(m_host.GetNameFromIP(address)).size(), HistoryCipher::kMaxPlainLength));
    // A missing file also has size 0, and either way the marker is written first, so its 10 bytes
    // are counted.
    qint64 bytes = QFileInfo(HistoryFilePath(address)).size() == 0 ? kMarkerLength : 0;
    for (const qsizetype part : StoredTextParts::fieldLengths(Windows1252::fromUnicode(text).size()))
        bytes += 2 + 2 + part + 2 + name + 8;
    return m_room.makeRoom(address, bytes, m_clock());
}

qint64 HistoryFile::dropOldest(const QString &address, qint64 from, qint64 atLeast, qint64 atMost)
{
    const QString path = HistoryFilePath(address);
    Contents contents;
    // Only the encrypted form, which this program writes, is cut: an older plain one is
    // the user's from before.
    if (path.isEmpty() || !QFileInfo::exists(path) || !readContents(path, &contents) || !contents.encrypted)
        return 0;
    // A record starts 4 bytes before its text field (flag and length). For example, the first
    // record, with its text at 14, starts at 10, right behind the marker. An index past the last
    // record gives the file's size.
    const auto offsetOf = [&contents](qsizetype index) {
        return index < contents.records.size()
            ? qint64(contents.records.at(index).MessageText.data() - contents.bytes.constData()) - 4
            : qint64(contents.bytes.size());
    };
    // The index must be at least 1; the name field is followed by the 8-byte date.
    const auto endOf = [&](qsizetype index) {
        // Where the last record before index ends: the text, the name, the date behind it.
        const HistoryRecord &last = contents.records.at(index - 1);
        return qint64(last.UserName.data() + last.UserName.size() - contents.bytes.constData()) + 8;
    };
    qsizetype first = 0;
    // Skips whole messages that start before from, or before the marker when from is smaller, so
    // neither the kept part nor the marker is touched.
    while (first < contents.records.size() && offsetOf(first) < qMax<qint64>(from, kMarkerLength))
        first = messageEnd(contents, first);
    qsizetype end = first;
    // Takes whole messages one at a time. The first is always tried, more only while less than
    // atLeast is taken, and none that would carry the cut past atMost. For example, 80-byte
    // messages with atLeast 100 and atMost 250 drop two messages, 160 bytes.
    while (end < contents.records.size() && (end == first || endOf(end) - offsetOf(first) < atLeast)) {
        const qsizetype next = messageEnd(contents, end);
        if (endOf(next) - offsetOf(first) > atMost)
            break;
        end = next;
    }
    // Either nothing starts at or after from, or the first message alone is larger than atMost.
    if (end == first)
        return 0;
    const qint64 cutFrom = offsetOf(first);
    const qint64 cutTo = endOf(end);
    QByteArray out = contents.bytes.first(cutFrom);
    out += QByteArrayView(contents.bytes).sliced(cutTo);
    if (!MessageFiles::replaceFile(path, out))
        return 0;
    return cutTo - cutFrom;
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

QString HistoryFile::HistoryFolderPath() const
{
    return MessageFiles::folderPath(m_host.UserPath(), MessageFiles::kHistoryFolder);
}

bool HistoryFile::isEncryptedContent(QByteArrayView bytes)
{
    // An empty file counts as encrypted, so the first append writes the new form. Only the first
    // kMarkerTestLength bytes are compared, not the digits behind them.
    return bytes.isEmpty() || bytes.startsWith(marker().first(kMarkerTestLength));
}

void HistoryFile::parseRecords(QByteArrayView bytes, qsizetype start, QList<HistoryRecord> *records, bool *damagedTail)
{
    // A record that does not fit leaves the reader where it began, so damagedTail is set when
    // bytes are left after the last whole record. The records view bytes, which must outlive them.
    RecordReader reader(bytes, start);
    HistoryRecord record;
    while (!reader.atEnd() && record.read(reader))
        records->append(record);
    *damagedTail = !reader.atEnd();
}

bool HistoryFile::IsHistoryFileEncrypted(const QString &path, bool *ok) const
{
    QFile file(path);
    // A missing file is created empty first. A failed open gives an empty head, which also reads
    // as encrypted, so only *ok tells the two apart.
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
    // The last record never goes on.
    for (qsizetype i = 0; i + 1 < records.size(); ++i) {
        const HistoryRecord &record = records.at(i);
        const HistoryRecord &next = records.at(i + 1);
        // A message goes on only from a full text field into a record of the same direction, time
        // and enciphered name; StoredTextParts::goesOn then decides from the field itself.
        if (!StoredTextParts::isFull(record.MessageText.size()) || next.incoming != record.incoming
            || next.EventTime != record.EventTime || next.UserName != record.UserName)
            continue;
        // The cipher is keyed only at the first candidate, so a file with no full field never sets
        // it up.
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
    // The records are copied, so contents.records keep viewing the bytes as read.
    for (HistoryRecord record : std::as_const(contents.records)) {
        if (!record.isListed())
            continue;
        // text and name must live until the write below, because the record only views them.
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
    if (!m_host.settings().KeepHistory)
        return true;
    // The folder is made before the sub-message test, so it exists even when nothing is logged.
    if (!MessageFiles::ensureFolder(m_host.UserPath(), MessageFiles::kHistoryFolder))
        return false;
    if (isSubMessage(text) || address.isEmpty())
        return true;
    const QString path = HistoryFilePath(address);
    if (path.isEmpty())
        return false;

    // Never append to a file in the older form: it is converted first.
    bool ok = false;
    // Converting before appending keeps a file from holding both forms; a file that cannot be read
    // stops the logging.
    const bool encrypted = IsHistoryFileEncrypted(path, &ok);
    if (!ok || (!encrypted && !EncryptHistoryFile(path)))
        return false;
    // What the older form held is the user's as before, in its new length.
    if (!encrypted && m_known && m_known->historyKeptBefore(address) > 0)
        m_known->setHistoryKeptBefore(address, QFileInfo(path).size());
    if (!m_appendGuard.cutInterruptedAppend<HistoryRecord>(path, kMarkerLength))
        return false;

    HistoryCipher cipher(m_host.settings().HistoryKey, m_randomSource);
    // A text longer than one field holds goes on in the next records, all written in
    // one append.
    const QList<QByteArray> storedText = StoredTextParts::encrypt(cipher, Windows1252::fromUnicode(text));
    // The name is enciphered once and the same bytes go into every part, because findParts groups
    // parts by equal enciphered names and each encryption draws fresh random values.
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
    const bool appended = MessageFiles::appendToFile(path, bytes, marker());
    // Told even when the append failed, so the count follows what the file now holds.
    m_room.changed(address);
    return appended;
}

qsizetype HistoryFile::messageEnd(const Contents &contents, qsizetype index)
{
    // An index out of range gives index + 1, so a caller's loop still moves on.
    if (index < 0 || index >= contents.records.size())
        return index + 1;
    // For example, with goesOn {3, 4} and index 3, end goes 4, 5, 6, and records 3 to 5 are one
    // message. In the plain form goesOn is empty, so every message is one record.
    qsizetype end = index + 1;
    while (end < contents.records.size() && contents.goesOn.contains(end - 1))
        ++end;
    return end;
}

bool HistoryFile::deleteAllRecords(const QString &path)
{
    const bool emptied = MessageFiles::replaceFile(path, QByteArrayView());
    // The file name is the address, as HistoryFilePath builds it.
    m_room.changed(QFileInfo(path).fileName());
    return emptied;
}

namespace {

bool sameRecord(const HistoryRecord &a, const HistoryRecord &b)
{
    // The times compare as bit patterns, so only the very same stored value matches. The text
    // fields compare by content, wherever they lie.
    return a.incoming == b.incoming && a.MessageText == b.MessageText && a.UserName == b.UserName
        && std::bit_cast<quint64>(a.EventTime) == std::bit_cast<quint64>(b.EventTime);
}

} // namespace

HistoryFile::Deletion HistoryFile::deleteMessages(const QString &path, const QList<QList<HistoryRecord>> &messages)
{
    if (messages.isEmpty())
        return Deletion::Deleted;
    Contents contents;
    if (!readContents(path, &contents))
        return Deletion::Failed;

    // The given messages by the text of their first record, which finds the candidates.
    QMultiHash<QByteArrayView, qsizetype> wanted;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // An empty given message matches nothing in the file.
        if (messages.at(i).isEmpty())
            return Deletion::Changed;
        // The key views the earlier read's bytes; the hash compares content.
        wanted.insert(messages.at(i).constFirst().MessageText, i);
    }
    // Which messages of the file go: each given one takes the first still untaken.
    QSet<qsizetype> dropped;
    for (qsizetype index = 0; index < contents.records.size() && !wanted.isEmpty();) {
        const qsizetype end = messageEnd(contents, index);
        const QByteArrayView key = contents.records.at(index).MessageText;
        for (auto it = wanted.find(key); it != wanted.end() && it.key() == key; ++it) {
            const QList<HistoryRecord> &given = messages.at(it.value());
            // A candidate needs as many records as the file's message, equal one for one. A match
            // is erased from wanted, so a duplicate given message takes a later copy.
            if (given.size() != end - index
                || !std::equal(given.cbegin(), given.cend(), contents.records.cbegin() + index, sameRecord)) {
                continue;
            }
            dropped.insert(index);
            wanted.erase(it);
            break;
        }
        index = end;
    }
    // A given message was not found: nothing is written.
    if (!wanted.isEmpty())
        return Deletion::Changed;

    HistoryCipher cipher(m_host.settings().HistoryKey, m_randomSource);
    QByteArray out(marker().toByteArray());
    RecordWriter writer(&out);
    // A message stored over several records goes or stays whole, the empty end of a
    // text that filled its last field included.
    for (qsizetype index = 0; index < contents.records.size();) {
        const qsizetype end = messageEnd(contents, index);
        const bool drop = dropped.contains(index);
        for (; index < end; ++index) {
            if (drop)
                continue;
            HistoryRecord record = contents.records.at(index);
            QByteArray text;
            QByteArray name;
            // An encrypted record is written back as read. For a plain one, text and name keep the
            // cipher bytes alive until the write.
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
    const bool written = MessageFiles::replaceFile(path, out);
    // Told even when the write failed.
    m_room.changed(QFileInfo(path).fileName());
    return written ? Deletion::Deleted : Deletion::Failed;
}
