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

void MessageStores::replayFile(const QString &path,
                               const std::function<bool(const StoredMessage &, const QString &)> &handOver)
{
    QByteArray bytes;
    bool missing = false;
    if (!MessageFiles::readWholeFile(path, &bytes, &missing) || missing)
        return;

    HistoryCipher cipher(m_host.settings().HistoryKey, m_randomSource);
    QByteArray kept;
    RecordWriter keep(&kept);
    bool refused = false;
    RecordReader reader(bytes);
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
    // Bytes that end inside a record cannot be read as one; they go with the file.
    if (kept.isEmpty())
        MessageFiles::removeFile(path);
    else if (kept.size() != bytes.size())
        MessageFiles::replaceFile(path, kept);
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

void MessageStores::ReadIncomingMessageFiles()
{
    const QString folder = MessageFiles::folderPath(m_host.UserPath(), MessageFiles::kIncomingFolder);
    if (folder.isEmpty())
        return; // no data folder: an empty path would list the working folder
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        // Only files this program named after a sender.
        if (!isCanonicalIpv4(name))
            continue;
        replayFile(dir.filePath(name), [&](const StoredMessage &record, const QString &text) {
            return m_incoming.ReplayIncomingMessage(
                record.text(StoredMessage::HostName), text, record.text(StoredMessage::UniqueSessionId),
                record.text(StoredMessage::MessageDate), record.text(StoredMessage::MessageTime));
        });
    }
}

bool MessageStores::WriteIncomingMessageFiles(const QList<QueuedMessage> &queue)
{
    if (!MessageFiles::ensureFolder(m_host.UserPath(), MessageFiles::kIncomingFolder))
        return false;
    HistoryCipher cipher(m_host.settings().HistoryKey, m_randomSource);
    bool allWritten = true;
    for (const QueuedMessage &entry : queue) {
        if (entry.messageData.isEmpty() || entry.HostName.isEmpty())
            continue;
        const QString path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kIncomingFolder, entry.HostName);
        if (path.isEmpty() || !m_appendGuard.cutInterruptedAppend<StoredMessage>(path, 0)) {
            allWritten = false;
            continue;
        }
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
        allWritten = MessageFiles::appendToFile(path, record) && allWritten;
    }
    return allWritten;
}
