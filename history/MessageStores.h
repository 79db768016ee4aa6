#pragma once

#include "HistoryCipher.h"
#include "MessageFiles.h"
#include "OutgoingMessages.h"
#include "QueuedMessage.h"
#include "SharedRoom.h"
#include "StoredMessage.h"
#include "UnreadMessageFiles.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class HistoryHost;
class IncomingMessageSink;
class KnownSenders;
class OutgoingQueue;

// The two stores of messages not delivered at once, one file per contact in the data
// folder, records of the QueuedMessage form appended in order:
//  "Outgoing/<recipient>": every message the user sends, from before it leaves until
//    the recipient showed that it is there since; held while the recipient is away, and
//    handed to the send queue as "MESSG!" datagrams when it asks for them (the part
//    OutgoingMessages gives this class);
//  "Incoming/<sender>": the sender's messages not yet read, kept in step with the
//    unread queue while the program runs, so a crash at any moment loses none. The
//    file holds first what an earlier run left, then the sender's messages of this
//    run, oldest first. A message leaves the file once it was shown. The texts stay
//    on disk: memory holds where each message lies, and a text is read back when it
//    is shown. A text longer than one field holds takes consecutive records (see
//    StoredTextParts). What one sender's waiting messages take is bounded: beyond that
//    room a new message is refused, and none that is kept is dropped for it.
// A file is removed only once every record in it was handled. A record that the queue
// refuses stays held, with every record behind it so the order holds, for the next
// attempt; a record whose text does not decipher is dropped, never sent as garbage.
class MessageStores : public UnreadMessageFiles, public OutgoingMessages
{
public:
    // The room of one sender's waiting messages in its "Incoming" file: far more than
    // a contact writes while the user is away, and all that a flood of messages that
    // nobody reads may take.
    static constexpr qint64 kRoomBytesPerSender = 16 * 1024 * 1024;
    static constexpr qsizetype kRoomMessagesPerSender = 10000;
    // The room of all senders' waiting messages together, and within it the share of
    // the senders the user has not acted on (see KnownSenders): a flood from any number
    // of addresses takes no more than that share, and the rest stays for the contacts
    // the user acted on. When a message does not fit, the sender holding the most gives
    // way, whether the user acted on it or not, when it holds more than the sender of
    // the message would with it (see SharedRoom): its latest waiting messages leave for
    // the new one; those of a sender the user acted on leave for a stranger's only where
    // the history keeps them. Every message taken in is in the history too, where it is
    // kept (see HistoryRoom).
    // Memory holds a few hundred bytes for each waiting message.
    static constexpr qint64 kRoomBytesInAll = 128 * 1024 * 1024;
    static constexpr qsizetype kRoomMessagesInAll = 20000;
    static constexpr qint64 kRoomBytesForNewSenders = 48 * 1024 * 1024;
    static constexpr qsizetype kRoomMessagesForNewSenders = 5000;
    // What an earlier run left is put back into the unread queue this many records at
    // a time, one part per turn of the event loop.
    static constexpr int kReplayRecordsPerTurn = 200;

    MessageStores(const HistoryHost &host, OutgoingQueue &outgoing, IncomingMessageSink &incoming);
    ~MessageStores() override;

    // Source of the current local time (tests drive it).
    void setClock(std::function<QDateTime()> clock);
    // Source of the cipher envelopes' random values (tests fix them).
    void setRandomSource(clsBlowfish::RandomSource source);
    // Whom the user acted on, asked when the rooms choose who gives way; without it
    // every sender counts as new.
    void setKnownSenders(const KnownSenders *known) { m_known = known; }

    // At the start: finds what earlier runs left in the "Incoming" files. When there is
    // anything, the queue learns that it is to be put back (ReadIncomingMessageFiles),
    // and again when that is over, so it keeps what arrives meanwhile behind it. True
    // when something was left.
    bool findLeftOverMessages();

    // Puts what earlier runs left in the "Incoming" files back into the unread queue,
    // with the stored session id, date and time: a first part now, the rest a part at
    // each turn of the event loop (tmrReplay). The messages stay in their files until
    // they are shown; what was put back once is not put back again.
    void ReadIncomingMessageFiles();
    QTimer tmrReplay;
    void tmrReplay_Timer();

    // The unread queue as it changes: a message taken in is appended to its sender's
    // file (or refused when it does not fit the sender's room, or the room of all or the
    // new senders' share of it, and nobody holding more gives way: see SharedRoom); once
    // messages were shown, they leave the file.
    Kept unreadMessageAdded(const QueuedMessage &entry) override;
    std::optional<QString> unreadMessageText(const QString &HostName, quint64 record) override;
    void unreadMessagesTaken(const QString &HostName, const QList<quint64> &records) override;
    bool takesNewSendersRoom(const QString &HostName) const override;
    // The user acted on the sender: its waiting messages leave the new senders' share.
    void senderActedOn(const QString &HostName);

    // The exit step: writes every "Incoming" file that could not be kept in step
    // earlier. False when a file could not be written.
    bool WriteIncomingMessageFiles();

private:
    // One message of a sender's "Incoming" file: one record, or consecutive records
    // for a text longer than one field holds.
    struct IncomingRecord {
        quint64 number = 0;   // the queue's number for it; 0 while an earlier run's, not put back
        qint64 offset = -1;   // where it lies in the file; -1 while it is not written
        qint64 size = 0;      // its bytes, every record of it
        qint64 firstSize = 0; // the bytes of its first record
        bool taken = false;   // shown while its sender's records were being put back
        // Whether the history keeps the message too; unknown for what an earlier run
        // left until it is asked.
        std::optional<bool> inHistory;
    };
    // One sender's "Incoming" file as this run knows it.
    struct IncomingFile {
        QString sender;
        bool counted = false;                 // counted in the room
        QString path;                         // "" when there is no place for it
        bool writable = false;                // it could be read, so it may be written
        QList<IncomingRecord> records;        // in file order: what earlier runs left first
        QHash<quint64, qsizetype> index;      // number -> position in records
        QHash<quint64, QByteArray> unwritten; // number -> its records while they are not written
        qsizetype nextLeftOver = 0;           // no record before this one waits to be put back
        qint64 bytes = 0;                     // what the records take, written or not
        bool inStep = true;                   // the file holds every record, in order
    };
    // Whose waiting messages give way so that a message of size from HostName fits the
    // room; false when it cannot be made to fit, *full then saying which room is full.
    bool planGivingWay(const QString &HostName, qint64 size, QList<GaveWay> *gaveWay, Room *full);
    // Those messages leave the files.
    void giveWay(const QList<GaveWay> &gaveWay);
    // Whether the history keeps the waiting message of sender too: what the user's own
    // contacts sent gives way to a stranger's only then, never for good.
    bool inHistory(const QString &sender, IncomingRecord &record);
    // The file's messages leave the room's count, or come into it again.
    void uncount(IncomingFile &file);
    void count(IncomingFile &file);
    // The sender's file state when this run knows it or a file is there; else null.
    IncomingFile *existingIncomingFile(const QString &HostName);
    // The sender's file state, made the first time this run touches it: every whole
    // record there counts as left over, and the part of a record a write cut short at
    // the end is cut off. Never null.
    IncomingFile &incomingFile(const QString &HostName);
    void indexRecords(IncomingFile &file);
    // Moves the copies of damaged files that an earlier build kept among the names of
    // "Incoming" out to where such copies are kept now (MessageFiles::keptAsidePath), so
    // that no reader takes them for waiting messages.
    void moveDamagedCopiesOut(const QString &folder, const QStringList &names);
    // The putting back is over: the queue hears of it when it was told it was to come.
    void leftOverReplayEnded();
    // Puts back up to budget left-over records of the sender; false while some are left.
    bool replayLeftOver(const QString &HostName, int &budget);
    // Drops the records that left the queue and brings the file in line: cut at its
    // end when only its last records went, else written anew.
    void dropTaken(const QString &HostName, IncomingFile &file);
    // The numbers' positions again, after records were dropped or moved.
    static void reindex(IncomingFile &file);
    // Writes the file anew from its records; false when it could not be written.
    bool rewriteIncomingFile(IncomingFile &file);
    // The records of the entry; *firstSize is the size of the first.
    QByteArray incomingRecord(const QueuedMessage &entry, qint64 *firstSize);
    // The cipher of the files under the history key of the moment.
    HistoryCipher &cipher();

    const HistoryHost &m_host;
    IncomingMessageSink &m_incoming;
    std::function<QDateTime()> m_clock;
    clsBlowfish::RandomSource m_randomSource;
    std::optional<HistoryCipher> m_cipher;
    QString m_cipherKey;
    std::map<QString, std::unique_ptr<IncomingFile>> m_incomingFiles;
    const KnownSenders *m_known = nullptr;
    SharedRoom m_room{{kRoomBytesInAll, kRoomMessagesInAll}, {kRoomBytesForNewSenders, kRoomMessagesForNewSenders}};
    quint64 m_lastRecord = 0;
    QStringList m_replayQueue;      // senders whose left-over records are still being put back
    QString m_replaying;            // the sender whose left-over record is being handed over
    bool m_leftOverPending = false; // the queue was told that left-over messages are to come
};
