#pragma once

#include "MessageFiles.h"
#include "OutgoingQueue.h"
#include "StoredMessage.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class HeldSessionIntroducer;
class HistoryCipher;
class HistoryHost;

// The "Outgoing" store: one file per recipient ("Outgoing/<address>"), records of the
// StoredMessage form appended in the order written. Every message the user sends is
// recorded here before any datagram of it leaves, and leaves the file only once the
// recipient has answered a probe that went after its datagram left. Datagrams carry no
// acknowledgement: that answer is what tells a message reached a copy that runs.
//
// In memory only, each record of a file this run touched is
//  held:   waiting for the recipient to ask for it ("OFFMG?");
//  queued: its datagram waits in the send queue;
//  left:   the socket took its datagram; once a probe followed it, the answer to that
//          probe confirms it and the record goes, else (no answer in time, the
//          recipient may have started again, the socket refused it) it is held again.
// A new run finds every record held. Records go by writing the file anew through a
// temporary file renamed over it (or by removing it once nothing is left), so the file
// is never half written: a kill at any moment loses no message that was not confirmed.
// At worst one that reached the recipient is sent again and arrives twice.
class OutgoingMessages
{
public:
    // What became of a message given to AddOutgoingMessage.
    enum class KeptAs {
        Nothing, // it could not be stored: nothing was sent either
        Held,    // stored, waiting for the recipient to ask
        Queued,  // stored, and its datagram is in the send queue
    };

    using CipherSource = std::function<HistoryCipher &()>;
    using Clock = std::function<QDateTime()>;

    OutgoingMessages(const HistoryHost &host, OutgoingQueue &queue, CipherSource cipher, Clock clock);
    ~OutgoingMessages();

    // Stores a message to address and, with sendNow, queues its datagram as well, unless
    // older messages to address are held (it goes behind them, held) or the queue
    // refuses it.
    KeptAs AddOutgoingMessage(const QString &address, const QString &text, const QString &sessionId, bool sendNow);
    // Stores a message to address, held. False when it could not be stored (an empty or
    // not plain IPv4 address included).
    bool AddOfflineMessage(const QString &address, const QString &text, const QString &sessionId);

    // Queues the held messages to address as "MESSG!" datagrams, in the order stored,
    // each with its own session id; a record that can never be sent (no text, or one
    // that does not decipher) is dropped when met. Those the queue refuses stay held.
    // With introduce (the recipient may run anew, without the windows its sessions
    // had), the introducer, when set, is asked before the first message of each session.
    void SendUserTheirOfflineMessages(const QString &address, bool introduce = false);
    // Who introduces a session to a recipient of held messages (not taken over; null
    // for none).
    void setSessionIntroducer(HeldSessionIntroducer *introducer) { m_introducer = introducer; }

    // Whether messages to address are held (they wait for a request).
    bool HoldsOfflineMessages(const QString &address) const;
    // The addresses messages are held for, in the order of their text.
    QStringList HeldMessageAddresses() const;
    // Whether datagrams of messages to address wait in the send queue.
    bool OfflineMessagesQueued(const QString &address) const;
    // Whether messages to address left and wait for a sign of the recipient.
    bool OfflineMessagesAwaitSign(const QString &address) const;

    // A probe went to address: what left for it so far is followed by that probe, and
    // an answer from now on answers this probe: nothing held again before it is
    // confirmed by a late answer any more.
    void OfflineMessagesProbed(const QString &address);
    // The recipient at address answered a probe: what a probe followed is confirmed and
    // goes from the file; what left after the last probe waits for the next one's answer.
    // False when nothing was confirmed.
    bool OfflineMessagesConfirmed(const QString &address);
    // No answer came in time: what left for address is held again. False when nothing had.
    bool ReturnOfflineMessages(const QString &address);
    // The recipient's answer to the probe that followed them came after all, late: what
    // the last ReturnOfflineMessages held again of what a probe followed (and has not
    // been queued or probed again since, nor held again for a new run) reached it, and
    // goes from the file. False when nothing was. These marks are the whole record of
    // what a late answer may still confirm.
    bool ConfirmReturnedOfflineMessages(const QString &address);
    // The recipient may run anew (it started again, went away, or this copy went
    // offline): what left is held again, and no late answer confirms what is held any
    // more; it all goes when the recipient asks. False when nothing had left.
    bool ResendOfflineMessages(const QString &address);

    // Whether the contact at address is there for datagrams now, and whether a message
    // the user writes to it goes now rather than held: the network side decides
    // (OutgoingQueue), from the contact's reachability.
    bool contactThere(const QString &address) const { return m_queue.contactThere(address); }
    bool messageGoesNow(const QString &address) const { return m_queue.messageGoesNow(address); }

    // The "MESSG!" datagram of a message.
    static QString offlineDatagram(const QString &ownAddress, const QString &address, const QString &text,
                                   const QString &sessionId);

private:
    enum class State { Held, Queued, Left, Confirmed };
    struct Record {
        qint64 offset = 0;
        qint64 size = 0;
        State state = State::Held;
        quint64 id = 0;      // names it to its send report
        bool probed = false; // left, and a probe followed it
        // Held again for want of an answer to the probe that followed it, and nothing
        // since that the answer could belong to instead: a late answer confirms it.
        bool returned = false;
    };
    // One recipient's file as this run knows it: its whole records, in file order.
    struct File {
        QString path;
        QList<Record> records;
    };

    // The recipient's file state, read from disk the first time it is needed; with
    // create, one for a file that does not exist yet. Null for an address that names no
    // file, and (without create) for one without records.
    File *file(const QString &address, bool create) const;
    bool hasState(const QString &address, State state) const;
    // Calls how on each record of address in the state from; false when none is.
    bool change(const QString &address, State from, const std::function<void(Record &)> &how);
    // Queues the record's datagram; false when the queue refuses it.
    bool queue(const QString &address, Record &record, const QString &text, const QString &sessionId);
    // The send report of record id of address.
    void sent(const QString &address, quint64 id, bool handed);
    // Writes the file without its confirmed records (removes it when none other is
    // left). False, with the records still marked, when that fails: they are kept from
    // being sent again and the next attempt drops them.
    bool dropConfirmed(const QString &address);

    const HistoryHost &m_host;
    OutgoingQueue &m_queue;
    CipherSource m_cipher;
    Clock m_clock;
    MessageFiles::AppendGuard m_appendGuard;
    HeldSessionIntroducer *m_introducer = nullptr;
    // The files of recipients this run holds something for; a file without records is
    // not kept here, so probes of strangers cost nothing.
    mutable std::map<QString, std::unique_ptr<File>> m_files;
    quint64 m_lastId = 0;
    // Send reports outlive nothing: they check this before they touch the store.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
