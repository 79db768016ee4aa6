#pragma once

#include "HistoryCipher.h"
#include "MessageFiles.h"
#include "QueuedMessage.h"
#include "StoredMessage.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class HistoryHost;
class IncomingMessageSink;
class OutgoingQueue;

// The two stores of messages not delivered at once, one file per contact in the data
// folder, records of the QueuedMessage form appended in order:
//  "Outgoing/<recipient>": messages sent while the recipient was offline, handed to
//    the send queue as "MESSG!" datagrams when the recipient asks for them;
//  "Incoming/<sender>": messages still unread at exit, put back into the unread queue
//    at the next start.
// A file is removed only once every record in it was handled. A record that the queue
// refuses stays in the file, with every record behind it so the order holds, for the
// next attempt; a record whose text does not decipher is skipped, never sent as
// garbage.
class MessageStores
{
public:
    MessageStores(const HistoryHost &host, OutgoingQueue &outgoing, IncomingMessageSink &incoming);

    // Source of the current local time (tests drive it).
    void setClock(std::function<QDateTime()> clock);
    // Source of the cipher envelopes' random values (tests fix them).
    void setRandomSource(clsBlowfish::RandomSource source);

    // Keeps a message for an offline recipient. False when it could not be stored (an
    // empty or not plain IPv4 address included).
    bool AddOfflineMessage(const QString &address, const QString &text, const QString &sessionId);

    // Queues the messages kept for address as "MESSG!" datagrams, in the order they
    // were stored, each with its own session id.
    void SendUserTheirOfflineMessages(const QString &address);

    // Whether messages are kept for address (its "Outgoing" file holds something).
    bool HoldsOfflineMessages(const QString &address) const;

    // Replays every "Incoming" file into the unread queue with the stored session id,
    // date and time.
    void ReadIncomingMessageFiles();

    // The exit step: appends every waiting entry of the unread queue (free slots and
    // entries without sender left out) to its sender's "Incoming" file, behind what is
    // there already. False when an entry could not be written.
    bool WriteIncomingMessageFiles(const QList<QueuedMessage> &queue);

    // The "MESSG!" datagram of a stored message.
    static QString offlineDatagram(const QString &ownAddress, const QString &address, const QString &text,
                                   const QString &sessionId);

private:
    // Hands every record of the file with a text to handOver (with its deciphered
    // text); keeps what could not be handed over and removes the file when nothing is
    // left.
    void replayFile(const QString &path, const std::function<bool(const StoredMessage &, const QString &)> &handOver);

    const HistoryHost &m_host;
    OutgoingQueue &m_outgoing;
    IncomingMessageSink &m_incoming;
    std::function<QDateTime()> m_clock;
    clsBlowfish::RandomSource m_randomSource;
    MessageFiles::AppendGuard m_appendGuard;
};
