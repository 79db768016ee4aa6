#include "MessageStores.h"

#include "DamagedFile.h"
#include "HistoryFile.h"
#include "HistoryHost.h"
#include "IncomingMessageSink.h"
#include "Ipv4.h"
#include "KnownSenders.h"
#include "LogCategories.h"
#include "MessageFiles.h"
#include "OutgoingQueue.h"
#include "PeerProtocol.h"
#include "RecordReader.h"
#include "RecordWriter.h"
#include "RegionalTime.h"
#include "StoredMessageScan.h"
#include "StoredTextParts.h"
#include "Windows1252.h"
#include "mdlCipher.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>

MessageStores::MessageStores(const HistoryHost &host, OutgoingQueue &outgoing, IncomingMessageSink &incoming)
    : OutgoingMessages(
        host, outgoing, [this]() -> HistoryCipher & { return cipher(); }, [this] { return m_clock(); }),
      m_host(host),
      m_incoming(incoming),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    m_room.setActedOn([this](const QString &sender) { return m_known && m_known->alreadyHad(sender); });
    tmrReplay.setSingleShot(true);
    tmrReplay.setInterval(0);
    QObject::connect(&tmrReplay, &QTimer::timeout, [this] { tmrReplay_Timer(); });
}

MessageStores::~MessageStores() = default;

void MessageStores::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void MessageStores::setRandomSource(clsBlowfish::RandomSource source)
{
    m_randomSource = std::move(source);
    m_cipher.reset();
}

HistoryCipher &MessageStores::cipher()
{
    // Setting up the cipher for a key costs more than a short field: once per key.
    const QString &key = m_host.settings().HistoryKey;
    if (!m_cipher || m_cipherKey != key) {
        m_cipher.emplace(key, m_randomSource);
        m_cipherKey = key;
    }
    return *m_cipher;
}

// ---- unread messages ------------------------------------------------------------------

namespace {

// The length of an enciphered field of a text, as HistoryCipher writes it.
qint64 encipheredLength(const QString &text)
{
    return HistoryCipher::fieldLength(qMin(Windows1252::fromUnicode(text).size(), HistoryCipher::kMaxPlainLength));
}

qint64 clearLength(const QString &text)
{
    return qMin<qint64>(Windows1252::fromUnicode(text).size(), HistoryCipher::kMaxFieldLength);
}

// One field of an "Incoming" record: its text and whether it is stored enciphered
// (else clear).
struct IncomingField {
    const QString &text;
    bool enciphered;
};

// The fields of an "Incoming" record of the entry, in their order.
std::array<IncomingField, StoredMessage::kFieldCount> incomingFields(const QueuedMessage &entry)
{
    return {{{entry.messageData, true},
             {entry.FromName, true},
             {entry.HostName, false},
             {entry.IconName, true},
             {entry.MessageTime, false},
             {entry.MessageDate, false},
             {entry.UniqueSessionId, false}}};
}

// The bytes of the "Incoming" records of the entry, without writing them: one record
// for each part of its text (see StoredTextParts), the other fields the same in each.
qint64 incomingRecordSize(const QueuedMessage &entry)
{
    const auto fields = incomingFields(entry);
    qint64 others = 2 * StoredMessage::kFieldCount;
    for (auto field = std::next(fields.cbegin(), StoredMessage::messageData + 1); field != fields.cend(); ++field)
        others += field->enciphered ? encipheredLength(field->text) : clearLength(field->text);
    qint64 size = 0;
    for (const qsizetype text : StoredTextParts::fieldLengths(Windows1252::fromUnicode(entry.messageData).size()))
        size += others + text;
    return size;
}

// Whether the bytes behind the last whole record of a sender's file are what a write cut
// short leaves: part of one record, the first the walk could not take whole (the parts of
// a longer text before it are whole records). Such a rest is shorter than a record at its
// longest, and the sender's address field appears in it only where that record's own
// lengths put it; a whole record of the sender further on means that a damaged length
// threw the walk off inside the file, and that the rest holds messages.
bool isWriteCutShort(QFile &disk, qint64 end, qint64 fileSize, const QString &sender)
{
    if (fileSize - end >= StoredMessage::kFieldCount * (2 + HistoryCipher::kMaxFieldLength) || !disk.seek(end))
        return false;
    const QByteArray rest = disk.read(fileSize - end);
    if (rest.size() != fileSize - end)
        return false;
    const auto lengthAt = [&rest](qsizetype at) {
        return at + 2 <= rest.size() ? qsizetype(uchar(rest[at]) | (uchar(rest[at + 1]) << 8)) : rest.size();
    };
    qsizetype own = 0;
    for (int field = 0; field < StoredMessage::HostName; ++field)
        own += 2 + lengthAt(own);
    const QByteArray address = Windows1252::fromUnicode(sender);
    const QByteArray field = QByteArray(1, char(address.size() & 0xFF)) + char(address.size() >> 8) + address;
    for (qsizetype at = rest.indexOf(field); at >= 0; at = rest.indexOf(field, at + 1)) {
        if (at != own)
            return false;
    }
    return true;
}

// Whether the records read may be parts of one message: the same sender, time, date and
// session, and the same enciphered name and picture, byte for byte, as the writer of
// parts copies them into each.
bool sameMessage(const StoredMessage &a, const StoredMessage &b)
{
    for (const StoredMessage::Field f :
         {StoredMessage::FromName, StoredMessage::HostName, StoredMessage::IconName, StoredMessage::MessageTime,
          StoredMessage::MessageDate, StoredMessage::UniqueSessionId}) {
        if (a.field(f) != b.field(f))
            return false;
    }
    return true;
}

} // namespace

bool MessageStores::findLeftOverMessages()
{
    const QString folder = MessageFiles::folderPath(m_host.UserPath(), MessageFiles::kIncomingFolder);
    if (folder.isEmpty())
        return false; // no data folder: an empty path would list the working folder
    bool any = false;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    moveDamagedCopiesOut(folder, names);
    for (const QString &name : names) {
        if (!isCanonicalIpv4(name))
            continue;
        const IncomingFile &file = incomingFile(name);
        any = any || std::any_of(file.records.cbegin(), file.records.cend(), [](const IncomingRecord &r) {
                  return r.number == 0;
              });
    }
    if (any && !m_leftOverPending) {
        m_leftOverPending = true;
        m_incoming.leftOverMessagesPending(true);
    }
    return any;
}

void MessageStores::moveDamagedCopiesOut(const QString &folder, const QStringList &names)
{
    // "<address>.damaged", then ".damaged.2" and on: the names an earlier build gave them.
    static const QRegularExpression kCopy(QStringLiteral("^(.+)\\.damaged(?:\\.([0-9]{1,3}))?$"));
    struct Copy {
        QString sender;
        int number = 0;
        QString name;
    };
    QList<Copy> copies;
    for (const QString &name : names) {
        const QRegularExpressionMatch match = kCopy.match(name);
        if (match.hasMatch() && isCanonicalIpv4(match.captured(1)))
            copies.append({match.captured(1), match.captured(2).isEmpty() ? 1 : match.captured(2).toInt(), name});
    }
    // Each sender's copies keep their order under the new names.
    std::sort(copies.begin(), copies.end(),
              [](const Copy &a, const Copy &b) { return std::tie(a.sender, a.number) < std::tie(b.sender, b.number); });
    for (const Copy &copy : std::as_const(copies)) {
        const QString aside =
            MessageFiles::keptAsidePath(m_host.UserPath(), MessageFiles::kIncomingFolder, copy.sender);
        const QString moved = DamagedFile::keepAside(folder + copy.name, DamagedFile::Keep::Moved, aside);
        if (moved.isEmpty())
            qCWarning(lcHistory).noquote() << "damaged waiting messages" << folder + copy.name << "could not be moved";
        else
            qCInfo(lcHistory).noquote() << "damaged waiting messages" << folder + copy.name << "moved to" << moved;
    }
}

void MessageStores::leftOverReplayEnded()
{
    if (!m_leftOverPending)
        return;
    m_leftOverPending = false;
    m_incoming.leftOverMessagesPending(false);
}

void MessageStores::ReadIncomingMessageFiles()
{
    const QString folder = MessageFiles::folderPath(m_host.UserPath(), MessageFiles::kIncomingFolder);
    if (folder.isEmpty()) {
        leftOverReplayEnded();
        return; // no data folder: an empty path would list the working folder
    }
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        // Only files this program named after a sender.
        if (isCanonicalIpv4(name) && !m_replayQueue.contains(name))
            m_replayQueue.append(name);
    }
    tmrReplay_Timer();
}

void MessageStores::tmrReplay_Timer()
{
    int budget = kReplayRecordsPerTurn;
    while (budget > 0 && !m_replayQueue.isEmpty()) {
        if (replayLeftOver(m_replayQueue.constFirst(), budget))
            m_replayQueue.removeFirst();
    }
    if (!m_replayQueue.isEmpty()) {
        tmrReplay.start();
        return;
    }
    tmrReplay.stop();
    leftOverReplayEnded();
}

bool MessageStores::replayLeftOver(const QString &HostName, int &budget)
{
    IncomingFile &file = incomingFile(HostName);
    QFile disk(file.path);
    // A file that cannot be read is left as it is; one that may not be written to has
    // what could be read put back, and keeps every record.
    if (!disk.open(QIODevice::ReadOnly))
        return true;
    bool done = false;
    QByteArray bytes;
    StoredMessage fields;
    const auto nothingLeft = [&file] {
        while (file.nextLeftOver < file.records.size() && file.records.at(file.nextLeftOver).number != 0)
            ++file.nextLeftOver;
        return file.nextLeftOver == file.records.size();
    };
    while (!done && budget > 0) {
        if (nothingLeft()) {
            done = true;
            break;
        }
        const qsizetype at = file.nextLeftOver;
        IncomingRecord &record = file.records[at];
        // The records stay in the file as they are put back: a crash finds every one
        // of them where it was, and none twice. A record that names another sender
        // than its file is none of this file's messages.
        --budget;
        if (!StoredMessageScan::readRecord(disk, record.offset, record.firstSize, false, &bytes, &fields)
            || fields.text(StoredMessage::HostName) != HostName) {
            ++file.nextLeftOver; // not put back; it stays where it is
            continue;
        }
        record.number = ++m_lastRecord;
        file.index.insert(record.number, at);
        m_replaying = HostName;
        const bool taken = m_incoming.ReplayIncomingMessage(
            HostName, record.number, fields.text(StoredMessage::UniqueSessionId),
            fields.text(StoredMessage::MessageDate), fields.text(StoredMessage::MessageTime));
        m_replaying.clear();
        if (!taken) {
            // Refused: this one and every later one stay for the next replay.
            IncomingRecord &refused = file.records[at];
            file.index.remove(refused.number);
            refused.number = 0;
            refused.taken = false;
            done = true;
            break;
        }
    }
    done = done || nothingLeft();
    disk.close();
    // Shown at once as they were put back.
    dropTaken(HostName, file);
    return done;
}

MessageStores::IncomingFile &MessageStores::incomingFile(const QString &HostName)
{
    auto known = m_incomingFiles.find(HostName);
    if (known != m_incomingFiles.end())
        return *known->second;
    auto file = std::make_unique<IncomingFile>();
    file->sender = HostName;
    if (MessageFiles::ensureFolder(m_host.UserPath(), MessageFiles::kIncomingFolder))
        file->path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kIncomingFolder, HostName);
    if (!file->path.isEmpty())
        indexRecords(*file);
    count(*file);
    return *m_incomingFiles.emplace(HostName, std::move(file)).first->second;
}

MessageStores::IncomingFile *MessageStores::existingIncomingFile(const QString &HostName)
{
    const auto known = m_incomingFiles.find(HostName);
    if (known != m_incomingFiles.end())
        return known->second.get();
    const QString path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kIncomingFolder, HostName);
    return !path.isEmpty() && QFileInfo::exists(path) ? &incomingFile(HostName) : nullptr;
}

bool MessageStores::takesNewSendersRoom(const QString &HostName) const
{
    return m_room.isNew(HostName);
}

void MessageStores::senderActedOn(const QString &HostName)
{
    m_room.standingChanged(HostName);
}

void MessageStores::uncount(IncomingFile &file)
{
    if (!file.counted)
        return;
    file.counted = false;
    m_room.remove(file.sender, {file.bytes, file.records.size()});
}

void MessageStores::count(IncomingFile &file)
{
    uncount(file);
    file.counted = true;
    m_room.add(file.sender, {file.bytes, file.records.size()});
}

void MessageStores::indexRecords(IncomingFile &file)
{
    QFile disk(file.path);
    if (!disk.exists()) {
        file.writable = true;
        return;
    }
    if (!disk.open(QIODevice::ReadOnly))
        return; // left as it is: never written over
    StoredMessageScan scan(disk);
    qint64 offset = 0;
    qint64 size = 0;
    qint64 textLength = 0;
    // The record before, while its text field is full: the message may go on.
    qint64 continuedOffset = -1;
    qint64 continuedSize = 0;
    QByteArray bytes[2];
    StoredMessage parts[2];
    while (scan.next(&offset, &size, &textLength)) {
        // The next part of a longer text, when it is one of the same message and the
        // record before says that the message goes on.
        if (continuedOffset >= 0
            && StoredMessageScan::readRecord(disk, continuedOffset, continuedSize, false, &bytes[0], &parts[0])
            && StoredMessageScan::readRecord(disk, offset, size, false, &bytes[1], &parts[1])
            && sameMessage(parts[0], parts[1])
            && StoredTextParts::goesOn(
                cipher(), StoredTextParts::fullFieldLength(),
                StoredMessageScan::readTextStart(disk, continuedOffset, StoredTextParts::kTextStartLength),
                parts[0].field(StoredMessage::FromName))) {
            file.records.last().size += size;
        } else if (textLength > 0) {
            file.records.append({0, offset, size, size, false, std::nullopt});
        } else {
            // A record without text carries nothing; it goes when the file is written anew.
            continuedOffset = -1;
            continue;
        }
        continuedOffset = StoredTextParts::isFull(textLength) ? offset : -1;
        continuedSize = size;
    }
    const qint64 fileSize = disk.size();
    if (scan.failed()) {
        file.records.clear();
        return;
    }
    // What a write cut short left at the end is no record; appends go behind the last
    // whole one. Anything else behind the walk's end (a damaged length threw it off) may
    // hold messages that cannot be reached now: a copy of the file as it is is kept aside
    // first, and the records found go on as ever. Without that copy the file stays as it
    // is, its records are put back, and nothing is written to it.
    const bool cutShort = scan.end() != fileSize;
    if (cutShort && !isWriteCutShort(disk, scan.end(), fileSize, file.sender)) {
        disk.close();
        // Kept outside "Incoming", where a reader that takes every file would replay it.
        const QString aside =
            MessageFiles::keptAsidePath(m_host.UserPath(), MessageFiles::kIncomingFolder, file.sender);
        const QString copy =
            aside.isEmpty() ? QString() : DamagedFile::keepAside(file.path, DamagedFile::Keep::Copied, aside);
        if (copy.isEmpty()) {
            file.bytes = fileSize;
            return;
        }
        qCWarning(lcHistory).noquote() << "damaged waiting messages of" << file.sender << "kept aside as" << copy;
    }
    disk.close();
    if (cutShort && !QFile::resize(file.path, scan.end())) {
        file.records.clear();
        return;
    }
    file.bytes = scan.end();
    file.writable = true;
}

QByteArray MessageStores::incomingRecord(const QueuedMessage &entry, qint64 *firstSize)
{
    HistoryCipher &cipher = this->cipher();
    QByteArray bytes[StoredMessage::kFieldCount];
    QByteArrayView fields[StoredMessage::kFieldCount];
    qsizetype at = 0;
    for (const IncomingField &field : incomingFields(entry)) {
        if (at != StoredMessage::messageData)
            bytes[at] = field.enciphered ? cipher.encryptText(field.text) : Windows1252::fromUnicode(field.text);
        fields[at] = bytes[at];
        ++at;
    }
    // One record for each part of the text, the other fields the same in each.
    QByteArray record;
    RecordWriter writer(&record);
    *firstSize = 0;
    for (const QByteArray &part : StoredTextParts::encrypt(cipher, Windows1252::fromUnicode(entry.messageData))) {
        fields[StoredMessage::messageData] = part;
        writeStoredMessage(writer, fields);
        if (*firstSize == 0)
            *firstSize = record.size();
    }
    return record;
}

UnreadMessageFiles::Kept MessageStores::unreadMessageAdded(const QueuedMessage &entry)
{
    if (entry.messageData.isEmpty() || entry.HostName.isEmpty())
        return {};
    // Counted before anything is enciphered, and without a state for a sender that has
    // none yet: a flood beyond the rooms costs little, whatever the number of addresses.
    const qint64 size = incomingRecordSize(entry);
    const IncomingFile *known = existingIncomingFile(entry.HostName);
    if ((known ? known->records.size() : 0) >= kRoomMessagesPerSender
        || (known ? known->bytes : 0) + size > kRoomBytesPerSender)
        return Kept::refusedFor(Room::Sender);
    QList<GaveWay> gaveWay;
    Room full = Room::All;
    if (!planGivingWay(entry.HostName, size, &gaveWay, &full))
        return Kept::refusedFor(full);
    giveWay(gaveWay);

    IncomingFile &file = incomingFile(entry.HostName);
    uncount(file);

    IncomingRecord record;
    record.number = ++m_lastRecord;
    record.inHistory = m_host.settings().KeepHistory && HistoryFile::logsText(entry.messageData);
    const QByteArray bytes = incomingRecord(entry, &record.firstSize);
    record.size = bytes.size();
    if (file.writable && file.inStep && !MessageFiles::appendToFile(file.path, bytes, {}, &record.offset))
        record.offset = -1;
    const quint64 number = record.number;
    const bool written = record.offset >= 0;
    if (!written)
        file.unwritten.insert(number, bytes);
    file.index.insert(number, file.records.size());
    file.bytes += record.size;
    file.records.append(record);
    if (file.writable && !written) {
        // An earlier write failed, or this one: the whole file again, this one included.
        file.inStep = false;
        rewriteIncomingFile(file);
    }
    count(file);
    Kept kept = Kept::as(number);
    kept.gaveWay = gaveWay;
    return kept;
}

bool MessageStores::planGivingWay(const QString &HostName, qint64 size, QList<GaveWay> *gaveWay, Room *full)
{
    const SharedRoom::Size message{size, 1};
    // Planned on the room itself, the latest waiting message of the sender that gives
    // way at a time; the room is as it was afterwards, and the files count out what
    // leaves them.
    struct Leaving {
        QString sender;
        SharedRoom::Size size;
    };
    QList<Leaving> leaving;
    QHash<QString, qsizetype> nextLatest; // below this index, in the records of that sender
    QSet<QString> nothingToGive;
    const auto passOver = [&](const QString &sender) {
        // Records of a sender still being put back are not all in the queue yet.
        return nothingToGive.contains(sender) || sender == m_replaying || m_replayQueue.contains(sender);
    };
    const auto isOwn = [this](const QString &sender) { return m_known && m_known->alreadyHad(sender); };
    const bool forStranger = !isOwn(HostName);
    for (;;) {
        // Asks who gives way also while it seems to fit: the standing of the moment counts.
        const QString giving = m_room.givingWay(HostName, message, passOver);
        const auto known = m_incomingFiles.find(giving);
        if (giving.isEmpty() || known == m_incomingFiles.end())
            break;
        IncomingFile &file = *known->second;
        const bool keepsUnlogged = forStranger && isOwn(giving);
        qsizetype at = nextLatest.value(giving, file.records.size()) - 1;
        while (at >= 0
               && (file.records.at(at).number == 0 || file.records.at(at).taken
                   || (keepsUnlogged && !inHistory(giving, file.records[at]))))
            --at;
        if (at < 0) {
            nothingToGive.insert(giving);
            continue;
        }
        nextLatest.insert(giving, at);
        const IncomingRecord &record = file.records.at(at);
        leaving.append({giving, {record.size, 1}});
        m_room.remove(giving, leaving.last().size);
        const auto same =
            std::find_if(gaveWay->begin(), gaveWay->end(), [&](const GaveWay &g) { return g.HostName == giving; });
        (same != gaveWay->end() ? *same : gaveWay->emplaceBack(GaveWay{giving, {}})).records.append(record.number);
    }
    const SharedRoom::Full stillFull = m_room.fullFor(HostName, message);
    for (const Leaving &l : std::as_const(leaving))
        m_room.add(l.sender, l.size);
    if (stillFull == SharedRoom::Full::None)
        return true;
    gaveWay->clear();
    *full = stillFull == SharedRoom::Full::NewSenders ? Room::NewSenders : Room::All;
    return false;
}

bool MessageStores::inHistory(const QString &sender, IncomingRecord &record)
{
    if (!record.inHistory) {
        const std::optional<QString> text = unreadMessageText(sender, record.number);
        record.inHistory = m_host.settings().KeepHistory && text && HistoryFile::logsText(*text);
    }
    return *record.inHistory;
}

void MessageStores::giveWay(const QList<GaveWay> &gaveWay)
{
    for (const GaveWay &g : gaveWay) {
        const auto known = m_incomingFiles.find(g.HostName);
        if (known == m_incomingFiles.end())
            continue;
        IncomingFile &file = *known->second;
        for (const quint64 number : g.records) {
            const qsizetype at = file.index.value(number, -1);
            if (at >= 0)
                file.records[at].taken = true;
        }
        dropTaken(g.HostName, file);
    }
}

std::optional<QString> MessageStores::unreadMessageText(const QString &HostName, quint64 number)
{
    const auto known = m_incomingFiles.find(HostName);
    if (known == m_incomingFiles.end())
        return std::nullopt;
    const IncomingFile &file = *known->second;
    const qsizetype at = file.index.value(number, -1);
    if (at < 0)
        return std::nullopt;
    const IncomingRecord &record = file.records.at(at);
    QByteArray bytes;
    if (record.offset < 0) {
        bytes = file.unwritten.value(number);
    } else {
        QFile disk(file.path);
        if (!disk.open(QIODevice::ReadOnly)
            || !StoredMessageScan::readRecords(disk, record.offset, record.size, &bytes))
            return std::nullopt;
    }
    // A text longer than one field holds is in several records, joined here.
    HistoryCipher &cipher = this->cipher();
    QByteArray plain;
    RecordReader reader(bytes);
    StoredMessage part;
    while (!reader.atEnd()) {
        // What lies there is no longer this sender's record: the file was changed from outside.
        if (!part.read(reader) || part.text(StoredMessage::HostName) != HostName
            || !StoredTextParts::appendDecrypted(cipher, part.field(StoredMessage::messageData), &plain))
            return std::nullopt;
    }
    return Windows1252::toUnicode(plain);
}

void MessageStores::unreadMessagesTaken(const QString &HostName, const QList<quint64> &records)
{
    const auto known = m_incomingFiles.find(HostName);
    if (known == m_incomingFiles.end())
        return;
    IncomingFile &file = *known->second;
    for (const quint64 number : records) {
        const qsizetype at = file.index.value(number, -1);
        if (at >= 0)
            file.records[at].taken = true;
    }
    // While the sender's records are put back, the file is brought in line afterwards.
    if (HostName != m_replaying)
        dropTaken(HostName, file);
}

void MessageStores::dropTaken(const QString &HostName, IncomingFile &file)
{
    if (std::none_of(file.records.cbegin(), file.records.cend(), [](const IncomingRecord &r) { return r.taken; }))
        return;
    uncount(file);
    qint64 firstTaken = -1;
    QList<IncomingRecord> kept;
    kept.reserve(file.records.size());
    qint64 keptEnd = 0;
    for (IncomingRecord &record : file.records) {
        if (record.taken) {
            file.unwritten.remove(record.number);
            if (record.offset >= 0 && (firstTaken < 0 || record.offset < firstTaken))
                firstTaken = record.offset;
            continue;
        }
        if (record.offset >= 0)
            keptEnd = qMax(keptEnd, record.offset + record.size);
        kept.append(std::move(record));
    }
    file.records = std::move(kept);
    reindex(file);
    if (!file.writable) {
        file.bytes = std::accumulate(file.records.cbegin(), file.records.cend(), qint64(0),
                                     [](qint64 sum, const IncomingRecord &r) { return sum + r.size; });
        count(file);
        return;
    }
    if (file.records.isEmpty()) {
        // Nothing is left: the file goes.
        file.inStep = MessageFiles::removeFile(file.path);
        file.bytes = file.inStep ? 0 : file.bytes;
    } else if (file.inStep && firstTaken >= keptEnd) {
        // Only the last records went: the file is cut behind the ones that stay.
        file.inStep = QFile::resize(file.path, keptEnd);
        if (file.inStep)
            file.bytes = keptEnd;
    } else {
        file.inStep = false;
        rewriteIncomingFile(file);
    }
    if (file.records.isEmpty() && file.inStep && HostName != m_replaying && !m_replayQueue.contains(HostName))
        m_incomingFiles.erase(HostName);
    else
        count(file);
}

void MessageStores::reindex(IncomingFile &file)
{
    file.index.clear();
    for (qsizetype i = 0; i < file.records.size(); ++i) {
        if (file.records.at(i).number != 0)
            file.index.insert(file.records.at(i).number, i);
    }
    file.nextLeftOver = 0;
}

bool MessageStores::rewriteIncomingFile(IncomingFile &file)
{
    if (!file.writable)
        return false;
    if (file.records.isEmpty()) {
        file.inStep = MessageFiles::removeFile(file.path);
        if (file.inStep)
            file.bytes = 0;
        return file.inStep;
    }
    QFile old(file.path);
    const bool oldReadable = old.open(QIODevice::ReadOnly);
    QSaveFile out(file.path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Each record as it is: read back from the old file, or the bytes not written yet.
    // When one cannot be read back, the old file stays as it is.
    QList<qint64> offsets;
    offsets.reserve(file.records.size());
    qint64 position = 0;
    QByteArray bytes;
    for (const IncomingRecord &record : std::as_const(file.records)) {
        if (record.offset >= 0
            && (!oldReadable || !StoredMessageScan::readRecords(old, record.offset, record.size, &bytes))) {
            out.cancelWriting();
            return false;
        }
        const QByteArray data = record.offset >= 0 ? bytes : file.unwritten.value(record.number);
        if (out.write(data) != data.size()) {
            out.cancelWriting();
            return false;
        }
        offsets.append(position);
        position += data.size();
    }
    old.close();
    if (!out.commit())
        return false;
    for (qsizetype i = 0; i < file.records.size(); ++i)
        file.records[i].offset = offsets.at(i);
    file.unwritten.clear();
    file.bytes = position;
    file.inStep = true;
    return true;
}

bool MessageStores::WriteIncomingMessageFiles()
{
    tmrReplay.stop();
    bool allWritten = true;
    for (auto &[HostName, file] : m_incomingFiles) {
        if (file->inStep)
            continue;
        uncount(*file);
        allWritten = rewriteIncomingFile(*file) && allWritten;
        count(*file);
    }
    return allWritten;
}
