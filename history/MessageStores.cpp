#include "MessageStores.h"

#include "HistoryHost.h"
#include "IncomingMessageSink.h"
#include "Ipv4.h"
#include "MessageFiles.h"
#include "OutgoingQueue.h"
#include "PeerProtocol.h"
#include "RecordReader.h"
#include "RecordWriter.h"
#include "RegionalTime.h"
#include "Windows1252.h"
#include "mdlCipher.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The frame of a message datagram: command, then fields joined by the separator.
constexpr QLatin1String kMessageCommand = PeerProtocol::Command::Message;
using PeerProtocol::kFieldSeparator;

} // namespace

MessageStores::MessageStores(const HistoryHost &host, OutgoingQueue &outgoing, IncomingMessageSink &incoming)
    : m_host(host),
      m_outgoing(outgoing),
      m_incoming(incoming),
      m_clock([] { return QDateTime::currentDateTime(); })
{
}

void MessageStores::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void MessageStores::setRandomSource(clsBlowfish::RandomSource source)
{
    m_randomSource = std::move(source);
}

QString MessageStores::offlineDatagram(const QString &ownAddress, const QString &address, const QString &text,
                                       const QString &sessionId)
{
    return kMessageCommand + ownAddress + kFieldSeparator + mdlCipher::EncryptText(address, text) + kFieldSeparator
        + sessionId + kFieldSeparator + address;
}

bool MessageStores::AddOfflineMessage(const QString &address, const QString &text, const QString &sessionId)
{
    const QDateTime now = m_clock();
    const QByteArray storedText = HistoryCipher(m_host.settings().HistoryKey, m_randomSource).encryptText(text);
    const QByteArray host = Windows1252::fromUnicode(address);
    const QByteArray time = Windows1252::fromUnicode(RegionalTime::timeText(now.time()));
    const QByteArray date = Windows1252::fromUnicode(RegionalTime::dateText(now.date()));
    const QByteArray session = Windows1252::fromUnicode(sessionId);

    if (!MessageFiles::ensureFolder(m_host.UserPath(), MessageFiles::kOutgoingFolder))
        return false;
    const QString path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kOutgoingFolder, address);
    if (path.isEmpty())
        return false;

    if (!m_appendGuard.cutInterruptedAppend<StoredMessage>(path, 0))
        return false;
    QByteArray record;
    RecordWriter writer(&record);
    const QByteArrayView fields[StoredMessage::kFieldCount] = {storedText, {}, host, {}, time, date, session};
    writeStoredMessage(writer, fields);
    return MessageFiles::appendToFile(path, record);
}

void MessageStores::replayFile(const QString &path, const HandOver &handOver)
{
    QByteArray bytes;
    bool missing = false;
    if (!MessageFiles::readWholeFile(path, &bytes, &missing) || missing)
        return;

    const QByteArray kept = replayRecords(bytes, handOver);
    // Bytes that end inside a record cannot be read as one; they go with the file.
    if (kept.isEmpty())
        MessageFiles::removeFile(path);
    else if (kept.size() != bytes.size())
        MessageFiles::replaceFile(path, kept);
}

QByteArray MessageStores::replayRecords(const QByteArray &records, const HandOver &handOver)
{
    HistoryCipher cipher(m_host.settings().HistoryKey, m_randomSource);
    QByteArray kept;
    RecordWriter keep(&kept);
    bool refused = false;
    RecordReader reader(records);
    StoredMessage record;
    while (!reader.atEnd() && record.read(reader)) {
        // A record without text carries nothing to deliver.
        if (record.field(StoredMessage::messageData).isEmpty())
            continue;
        if (refused) {
            keep.writeRaw(record.whole);
            continue;
        }
        QByteArray plain;
        // A text that does not decipher is damaged for good (the key state the files
        // are written in does not depend on the key): skipped, never sent as garbage.
        if (!cipher.decryptBytes(record.field(StoredMessage::messageData), &plain))
            continue;
        if (!handOver(record, Windows1252::toUnicode(plain))) {
            // Refused: keep this and every later record, so the order holds.
            refused = true;
            keep.writeRaw(record.whole);
        }
    }
    return kept;
}

void MessageStores::SendUserTheirOfflineMessages(const QString &address)
{
    if (address.isEmpty())
        return;
    MessageFiles::ensureFolder(m_host.UserPath(), MessageFiles::kOutgoingFolder);
    const QString path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kOutgoingFolder, address);
    if (path.isEmpty())
        return;
    const QString ownAddress = m_outgoing.LocalIP();
    replayFile(path, [&](const StoredMessage &record, const QString &text) {
        const QString datagram =
            offlineDatagram(ownAddress, address, text, record.text(StoredMessage::UniqueSessionId));
        return m_outgoing.AddDelayedWinsockMsg(address, datagram);
    });
}

bool MessageStores::HoldsOfflineMessages(const QString &address) const
{
    const QString path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kOutgoingFolder, address);
    return !path.isEmpty() && QFileInfo(path).size() > 0;
}

QStringList MessageStores::HeldMessageAddresses() const
{
    const QString folder = MessageFiles::folderPath(m_host.UserPath(), MessageFiles::kOutgoingFolder);
    if (folder.isEmpty())
        return {};
    QStringList addresses;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        // Only files this program named after a recipient.
        if (file.size() > 0 && isCanonicalIpv4(file.fileName()))
            addresses << file.fileName();
    }
    return addresses;
}

void MessageStores::ReadIncomingMessageFiles()
{
    const QString folder = MessageFiles::folderPath(m_host.UserPath(), MessageFiles::kIncomingFolder);
    if (folder.isEmpty())
        return; // no data folder: an empty path would list the working folder
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        // Only files this program named after a sender.
        if (!isCanonicalIpv4(name))
            continue;
        IncomingFile *file = incomingFile(name);
        if (!file || file->leftOver.isEmpty())
            continue;
        // The records stay in the file while they are put back: each joins the
        // waiting messages, and the file is rewritten once at the end. Until then a
        // crash finds every one of them where it was, and none twice.
        m_replaying = name;
        file->leftOver = replayRecords(file->leftOver, [&](const StoredMessage &record, const QString &text) {
            return m_incoming.ReplayIncomingMessage(
                record.text(StoredMessage::HostName), text, record.text(StoredMessage::UniqueSessionId),
                record.text(StoredMessage::MessageDate), record.text(StoredMessage::MessageTime));
        });
        m_replaying.clear();
        rewriteIncomingFile(name, *file, m_incoming.waitingMessagesFrom(name));
    }
}

MessageStores::IncomingFile *MessageStores::incomingFile(const QString &HostName)
{
    const auto known = m_incomingFiles.find(HostName);
    if (known != m_incomingFiles.end())
        return &known.value();
    if (!MessageFiles::ensureFolder(m_host.UserPath(), MessageFiles::kIncomingFolder))
        return nullptr;
    const QString path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kIncomingFolder, HostName);
    if (path.isEmpty())
        return nullptr;
    // What a write cut short left at the end is no record; appends go behind the last
    // whole one.
    IncomingFile file;
    if (!m_appendGuard.cutInterruptedAppend<StoredMessage>(path, 0)
        || !MessageFiles::readWholeFile(path, &file.leftOver))
        return nullptr;
    return &m_incomingFiles.insert(HostName, file).value();
}

QByteArray MessageStores::incomingRecord(const QueuedMessage &entry, HistoryCipher &cipher) const
{
    const QByteArray text = cipher.encryptText(entry.messageData);
    const QByteArray from = cipher.encryptText(entry.FromName);
    const QByteArray host = Windows1252::fromUnicode(entry.HostName);
    const QByteArray icon = cipher.encryptText(entry.IconName);
    const QByteArray time = Windows1252::fromUnicode(entry.MessageTime);
    const QByteArray date = Windows1252::fromUnicode(entry.MessageDate);
    const QByteArray session = Windows1252::fromUnicode(entry.UniqueSessionId);
    const QByteArrayView fields[StoredMessage::kFieldCount] = {text, from, host, icon, time, date, session};
    QByteArray record;
    RecordWriter writer(&record);
    writeStoredMessage(writer, fields);
    return record;
}

bool MessageStores::rewriteIncomingFile(const QString &HostName, IncomingFile &file,
                                        const QList<QueuedMessage> &waiting)
{
    const QString path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kIncomingFolder, HostName);
    HistoryCipher cipher(m_host.settings().HistoryKey, m_randomSource);
    QByteArray content = file.leftOver;
    for (const QueuedMessage &entry : waiting) {
        if (!entry.messageData.isEmpty())
            content += incomingRecord(entry, cipher);
    }
    // The old content stays whole until the new one is complete.
    file.inStep = content.isEmpty() ? MessageFiles::removeFile(path) : MessageFiles::replaceFile(path, content);
    return file.inStep;
}

void MessageStores::unreadMessageAdded(const QueuedMessage &entry)
{
    // A record being put back is in the file already.
    if (entry.messageData.isEmpty() || entry.HostName == m_replaying)
        return;
    IncomingFile *file = incomingFile(entry.HostName);
    if (!file)
        return;
    if (!file->inStep) {
        // An earlier write failed: the whole file again, this message included.
        rewriteIncomingFile(entry.HostName, *file, m_incoming.waitingMessagesFrom(entry.HostName));
        return;
    }
    HistoryCipher cipher(m_host.settings().HistoryKey, m_randomSource);
    const QString path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kIncomingFolder, entry.HostName);
    file->inStep = MessageFiles::appendToFile(path, incomingRecord(entry, cipher));
}

void MessageStores::unreadMessagesTaken(const QString &HostName)
{
    // The file is rewritten once the sender's records have all been put back.
    if (HostName == m_replaying)
        return;
    if (IncomingFile *file = incomingFile(HostName))
        rewriteIncomingFile(HostName, *file, m_incoming.waitingMessagesFrom(HostName));
}

bool MessageStores::WriteIncomingMessageFiles(const QList<QueuedMessage> &queue)
{
    QStringList senders;
    QHash<QString, QList<QueuedMessage>> waiting;
    for (const QueuedMessage &entry : queue) {
        if (entry.messageData.isEmpty() || entry.HostName.isEmpty())
            continue;
        QList<QueuedMessage> &ofSender = waiting[entry.HostName];
        if (ofSender.isEmpty())
            senders.append(entry.HostName);
        ofSender.append(entry);
    }
    for (auto it = m_incomingFiles.cbegin(); it != m_incomingFiles.cend(); ++it) {
        if (!it->inStep && !waiting.contains(it.key()))
            senders.append(it.key());
    }
    bool allWritten = true;
    for (const QString &sender : std::as_const(senders)) {
        IncomingFile *file = incomingFile(sender);
        allWritten = file && rewriteIncomingFile(sender, *file, waiting.value(sender)) && allWritten;
    }
    return allWritten;
}
