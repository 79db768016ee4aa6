#pragma once

#include "HistoryCipher.h"
#include "MessageFiles.h"
#include "QueuedMessage.h"
#include "StoredMessage.h"
#include "UnreadMessageFiles.h"

#include <QDateTime>
#include <QHash>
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
//  "Incoming/<sender>": the sender's messages not yet read, kept in step with the
//    unread queue while the program runs, so a crash at any moment loses none. The
//    file holds first what an earlier run left and was not put back into the queue
//    yet, then the sender's waiting messages of this run, oldest first. A message
//    leaves the file once it was shown.
// A file is removed only once every record in it was handled. A record that the queue
// refuses stays in the file, with every record behind it so the order holds, for the
// next attempt; a record whose text does not decipher is skipped, never sent as
// garbage.
class MessageStores : public UnreadMessageFiles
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
    // The addresses messages are kept for, in the order of their text.
    QStringList HeldMessageAddresses() const;

    // Puts what earlier runs left in the "Incoming" files back into the unread queue,
    // with the stored session id, date and time. The messages stay in their files
    // until they are shown; what was put back once is not put back again.
    void ReadIncomingMessageFiles();

    // The unread queue as it changes: a message taken in is appended to its sender's
    // file; once messages of a sender were shown, the file is rewritten in one step
    // with what still waits (and removed when nothing does).
    void unreadMessageAdded(const QueuedMessage &entry) override;
    void unreadMessagesTaken(const QString &HostName) override;

    // The exit step: brings the "Incoming" file of every sender with a waiting entry
    // in queue (free slots and entries without sender left out), and of every sender
    // whose file could not be kept in step earlier, in line with the queue. What an
    // earlier run left there and was not put back yet stays in front. False when a
    // file could not be written.
    bool WriteIncomingMessageFiles(const QList<QueuedMessage> &queue);

    // The "MESSG!" datagram of a stored message.
    static QString offlineDatagram(const QString &ownAddress, const QString &address, const QString &text,
                                   const QString &sessionId);

private:
    using HandOver = std::function<bool(const StoredMessage &, const QString &)>;

    // Hands every record of the file with a text to handOver (with its deciphered
    // text); keeps what could not be handed over and removes the file when nothing is
    // left.
    void replayFile(const QString &path, const HandOver &handOver);
    // The same over records in memory: what could not be handed over, in order.
    QByteArray replayRecords(const QByteArray &records, const HandOver &handOver);

    // One sender's "Incoming" file as this run knows it.
    struct IncomingFile {
        QByteArray leftOver; // whole records an earlier run left that were not put back yet
        bool inStep = true;  // the file holds leftOver and the waiting messages
    };
    // The file of the sender, read once per run the first time this run touches it;
    // null when there is no data folder, the address names no file or the file cannot
    // be read (it is then left as it is).
    IncomingFile *incomingFile(const QString &HostName);
    // Rewrites the sender's file from its left-over records and the waiting messages.
    bool rewriteIncomingFile(const QString &HostName, IncomingFile &file, const QList<QueuedMessage> &waiting);
    QByteArray incomingRecord(const QueuedMessage &entry, HistoryCipher &cipher) const;

    const HistoryHost &m_host;
    OutgoingQueue &m_outgoing;
    IncomingMessageSink &m_incoming;
    std::function<QDateTime()> m_clock;
    clsBlowfish::RandomSource m_randomSource;
    MessageFiles::AppendGuard m_appendGuard;
    QHash<QString, IncomingFile> m_incomingFiles;
    QString m_replaying; // the sender whose left-over records are being put back
};
