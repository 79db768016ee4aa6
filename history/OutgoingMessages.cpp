#include "OutgoingMessages.h"

#include "HeldSessionIntroducer.h"
#include "HistoryCipher.h"
#include "HistoryHost.h"
#include "Ipv4.h"
#include "OutgoingQueue.h"
#include "PeerProtocol.h"
#include "RecordReader.h"
#include "RecordWriter.h"
#include "RegionalTime.h"
#include "StoredMessageScan.h"
#include "Windows1252.h"
#include "mdlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

OutgoingMessages::OutgoingMessages(const HistoryHost &host, OutgoingQueue &queue, CipherSource cipher, Clock clock)
    : m_host(host),
      m_queue(queue),
      m_cipher(std::move(cipher)),
      m_clock(std::move(clock))
{
}

OutgoingMessages::~OutgoingMessages() = default;

QString OutgoingMessages::offlineDatagram(const QString &ownAddress, const QString &address, const QString &text,
                                          const QString &sessionId)
{
    using PeerProtocol::kFieldSeparator;
    return PeerProtocol::Command::Message + ownAddress + kFieldSeparator + mdlCipher::EncryptText(address, text)
        + kFieldSeparator + sessionId + kFieldSeparator + address;
}

OutgoingMessages::File *OutgoingMessages::file(const QString &address, bool create) const
{
    const auto known = m_files.find(address);
    if (known != m_files.end())
        return known->second.get();
    const QString path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kOutgoingFolder, address);
    if (path.isEmpty())
        return nullptr;
    auto file = std::make_unique<File>();
    file->path = path;
    QFile disk(path);
    if (disk.open(QIODevice::ReadOnly)) {
        // Whole records only: what a write cut short left at the end is none (the first
        // append cuts it off).
        StoredMessageScan scan(disk);
        qint64 offset = 0;
        qint64 size = 0;
        qint64 textLength = 0;
        while (scan.next(&offset, &size, &textLength))
            file->records.append({offset, size, State::Held, 0});
    }
    if (file->records.isEmpty() && !create)
        return nullptr;
    return m_files.emplace(address, std::move(file)).first->second.get();
}

bool OutgoingMessages::hasState(const QString &address, State state) const
{
    const auto known = m_files.find(address);
    if (known == m_files.end())
        return false;
    const QList<Record> &records = known->second->records;
    return std::any_of(records.cbegin(), records.cend(), [state](const Record &r) { return r.state == state; });
}

OutgoingMessages::KeptAs OutgoingMessages::AddOutgoingMessage(const QString &address, const QString &text,
                                                              const QString &sessionId, bool sendNow)
{
    const QDateTime now = m_clock();
    const QByteArray storedText = m_cipher().encryptText(text);
    const QByteArray host = Windows1252::fromUnicode(address);
    const QByteArray time = Windows1252::fromUnicode(RegionalTime::timeText(now.time()));
    const QByteArray date = Windows1252::fromUnicode(RegionalTime::dateText(now.date()));
    const QByteArray session = Windows1252::fromUnicode(sessionId);

    if (!MessageFiles::ensureFolder(m_host.UserPath(), MessageFiles::kOutgoingFolder))
        return KeptAs::Nothing;
    const QString path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kOutgoingFolder, address);
    if (path.isEmpty() || !m_appendGuard.cutInterruptedAppend<StoredMessage>(path, 0))
        return KeptAs::Nothing;
    QByteArray record;
    RecordWriter writer(&record);
    const QByteArrayView fields[StoredMessage::kFieldCount] = {storedText, {}, host, {}, time, date, session};
    writeStoredMessage(writer, fields);

    File *stored = file(address, true);
    qint64 offset = 0;
    if (!stored || !MessageFiles::appendToFile(path, record, {}, &offset)) {
        if (stored && stored->records.isEmpty())
            m_files.erase(address);
        return KeptAs::Nothing;
    }
    // Older ones held: this one goes behind them, or it would overtake them.
    const bool behindHeld = hasState(address, State::Held);
    stored->records.append({offset, record.size(), State::Held, 0});
    if (!sendNow || behindHeld || !queue(address, stored->records.last(), text, sessionId))
        return KeptAs::Held;
    return KeptAs::Queued;
}

bool OutgoingMessages::AddOfflineMessage(const QString &address, const QString &text, const QString &sessionId)
{
    return AddOutgoingMessage(address, text, sessionId, false) != KeptAs::Nothing;
}

bool OutgoingMessages::queue(const QString &address, Record &record, const QString &text, const QString &sessionId)
{
    const quint64 id = ++m_lastId;
    const std::weak_ptr<int> alive = m_alive;
    OutgoingQueue::SendReport report = [this, alive, address, id](bool handed) {
        if (alive.lock())
            sent(address, id, handed);
    };
    const bool queued = m_queue.AddDelayedWinsockMsg(
        address, offlineDatagram(m_queue.LocalIP(), address, text, sessionId), std::move(report));
    if (queued) {
        record.state = State::Queued;
        record.id = id;
        record.probed = false;
        record.returned = false;
    }
    return queued;
}

void OutgoingMessages::sent(const QString &address, quint64 id, bool handed)
{
    const auto known = m_files.find(address);
    if (known == m_files.end())
        return;
    QList<Record> &records = known->second->records;
    const auto found =
        std::find_if(records.begin(), records.end(), [id](const Record &r) { return r.id == id && id != 0; });
    if (found == records.end() || found->state != State::Queued)
        return;
    // One the socket did not take waits for the next request.
    found->state = handed ? State::Left : State::Held;
    m_queue.OfflineMessageLeft(address, hasState(address, State::Queued));
}

void OutgoingMessages::SendUserTheirOfflineMessages(const QString &address, bool introduce)
{
    File *stored = file(address, false);
    if (!stored || !hasState(address, State::Held))
        return;
    QByteArray bytes;
    if (!MessageFiles::readWholeFile(stored->path, &bytes))
        return;
    HistoryCipher &cipher = m_cipher();
    bool unsendable = false;
    QStringList introduced;
    for (Record &record : stored->records) {
        if (record.state != State::Held)
            continue;
        // The file is no longer as this run wrote it: nothing more is sent from it.
        if (record.offset + record.size > bytes.size())
            break;
        RecordReader reader(QByteArrayView(bytes).sliced(record.offset, record.size));
        StoredMessage message;
        if (!message.read(reader) || !reader.atEnd())
            break;
        QByteArray plain;
        // A text that does not decipher is damaged for good (the key state the files
        // are written in does not depend on the key): never sent as garbage.
        if (message.field(StoredMessage::messageData).isEmpty()
            || !cipher.decryptBytes(message.field(StoredMessage::messageData), &plain)) {
            record.state = State::Confirmed;
            unsendable = true;
            continue;
        }
        const QString sessionId = message.text(StoredMessage::UniqueSessionId);
        if (introduce && m_introducer && !sessionId.isEmpty() && !introduced.contains(sessionId)) {
            introduced.append(sessionId);
            m_introducer->introduceSession(address, sessionId);
        }
        // Refused: this one and every later one wait for the next request, in order.
        if (!queue(address, record, Windows1252::toUnicode(plain), sessionId))
            break;
    }
    if (unsendable)
        dropConfirmed(address);
}

bool OutgoingMessages::HoldsOfflineMessages(const QString &address) const
{
    if (m_files.find(address) != m_files.end())
        return hasState(address, State::Held);
    // A file this run has not touched: every record in it is held.
    const QString path = MessageFiles::filePath(m_host.UserPath(), MessageFiles::kOutgoingFolder, address);
    return !path.isEmpty() && QFileInfo(path).size() > 0;
}

QStringList OutgoingMessages::HeldMessageAddresses() const
{
    const QString folder = MessageFiles::folderPath(m_host.UserPath(), MessageFiles::kOutgoingFolder);
    if (folder.isEmpty())
        return {};
    QStringList addresses;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : files) {
        // Only files this program named after a recipient.
        if (entry.size() > 0 && isCanonicalIpv4(entry.fileName()) && HoldsOfflineMessages(entry.fileName()))
            addresses << entry.fileName();
    }
    return addresses;
}

bool OutgoingMessages::OfflineMessagesQueued(const QString &address) const
{
    return hasState(address, State::Queued);
}

bool OutgoingMessages::OfflineMessagesAwaitSign(const QString &address) const
{
    return hasState(address, State::Left);
}

void OutgoingMessages::OfflineMessagesProbed(const QString &address)
{
    change(address, State::Left, [](Record &r) { r.probed = true; });
    // The answer to come answers this probe, not the one the held records missed.
    change(address, State::Held, [](Record &r) { r.returned = false; });
}

bool OutgoingMessages::OfflineMessagesConfirmed(const QString &address)
{
    bool confirmed = false;
    change(address, State::Left, [&confirmed](Record &r) {
        if (r.probed) {
            r.state = State::Confirmed;
            confirmed = true;
        }
    });
    if (confirmed)
        dropConfirmed(address);
    return confirmed;
}

bool OutgoingMessages::ReturnOfflineMessages(const QString &address)
{
    // Only what this wait held again may be confirmed by its late answer.
    change(address, State::Held, [](Record &r) { r.returned = false; });
    return change(address, State::Left, [](Record &r) {
        r.state = State::Held;
        r.returned = r.probed;
    });
}

bool OutgoingMessages::ConfirmReturnedOfflineMessages(const QString &address)
{
    bool confirmed = false;
    change(address, State::Held, [&confirmed](Record &r) {
        if (r.returned) {
            r.state = State::Confirmed;
            confirmed = true;
        }
    });
    if (!confirmed)
        return false;
    dropConfirmed(address);
    return true;
}

bool OutgoingMessages::ResendOfflineMessages(const QString &address)
{
    change(address, State::Held, [](Record &r) { r.returned = false; });
    return change(address, State::Left, [](Record &r) {
        r.state = State::Held;
        r.returned = false;
    });
}

bool OutgoingMessages::change(const QString &address, State from, const std::function<void(Record &)> &how)
{
    const auto known = m_files.find(address);
    if (known == m_files.end())
        return false;
    bool any = false;
    for (Record &record : known->second->records) {
        if (record.state == from) {
            how(record);
            any = true;
        }
    }
    return any;
}

bool OutgoingMessages::dropConfirmed(const QString &address)
{
    const auto known = m_files.find(address);
    if (known == m_files.end())
        return true;
    File &stored = *known->second;
    const auto confirmed = [](const Record &r) { return r.state == State::Confirmed; };
    if (std::none_of(stored.records.cbegin(), stored.records.cend(), confirmed))
        return true;
    if (std::all_of(stored.records.cbegin(), stored.records.cend(), confirmed)) {
        if (!MessageFiles::removeFile(stored.path))
            return false;
        m_files.erase(known);
        return true;
    }
    QByteArray bytes;
    if (!MessageFiles::readWholeFile(stored.path, &bytes))
        return false;
    QByteArray kept;
    QList<Record> records;
    for (const Record &record : std::as_const(stored.records)) {
        if (confirmed(record))
            continue;
        if (record.offset + record.size > bytes.size())
            return false; // not the file this run knows: left as it is
        Record moved = record;
        moved.offset = kept.size();
        kept.append(QByteArrayView(bytes).sliced(record.offset, record.size));
        records.append(moved);
    }
    if (!MessageFiles::replaceFile(stored.path, kept))
        return false;
    stored.records = std::move(records);
    return true;
}
