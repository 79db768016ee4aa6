#pragma once

#include "AddressListChecksum.h"
#include "PeerNetwork.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class PresenceExchange;

// Contact-list comparison between copies: "NWUS2?"/"NWUS2!" compare a checksum of the
// addresses each side sees online; when they differ, "GTUS2?"/"GTUS2!" walk the other
// side's online contacts one position at a time, and every address this copy does not
// know gets a presence probe.
//
// Answers are taken only from a peer this copy asked within kAnswerWindow, for the
// position it asked; a walk is at most kMaxWalkPositions long; and a walk the other
// side starts by itself (the reversed start) is accepted once per comparison round,
// from a peer whose own walk of this copy's list began within the window. So no peer
// can keep this copy probing addresses of its choice.
//
// Walks started from comparisons run one at a time: an answer that differs while a
// walk is under way waits, and is compared again with the list as it is once the walk
// is over. When this copy's list has changed since that answer, the other side's has
// most likely changed too (as while many copies start together): the comparison is
// asked for again, once per round, rather than the list walked by a stale answer.
//
// Invisible, this copy walks no list: a walk is not started, and one under way ends at
// its next answer, since the addresses it would find may not be probed.
//
// A walk is not started, and one under way stops, when the other side's list holds
// nothing this copy does not know: its checksum is that of the own list, of the own
// list as it was before the contacts learned last, or of the own list less one
// contact. A walk also stops once the addresses it has reported give the checksum the
// other side answered: it has seen the whole list. A walk is over when the answer to
// its last request has not come within kWalkQuiet of the request leaving the send
// queue.
class ContactListSync : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kAnswerWindow = 60000; // milliseconds
    static constexpr qint32 kMaxWalkPositions = 4096;
    static constexpr qint64 kWalkQuiet = 3000; // milliseconds without an answer that end a walk

    ContactListSync(PeerNetwork &network, PresenceExchange &presence, QObject *parent = nullptr);
    ~ContactListSync() override;

    // The checksum of the online addresses of users, leaving out theirIP and ourIP:
    // CRC-32 of the sorted list's UTF-16LE bytes, 0 for an empty list.
    static qint32 ContactListChecksum(const colUsers &users, const QString &theirIP, const QString &ourIP);

    // Queues "NWUS2?" to every contact not marked offline (the second pass of the
    // start-up-complete exchange) and opens a new comparison round.
    void SendContactListComparisons();

    // The clock that times the answers (monotonic milliseconds); tests drive it.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Ends the walks whose last request has gone unanswered for kWalkQuiet and starts
    // the next waiting one; run by a timer.
    void CheckQuietWalks();
    const QTimer &walkQuietTimer() const { return m_walkQuietTimer; }
    // The peers whose lists wait to be walked, in order.
    QStringList waitingWalks() const;

private:
    struct Walk {
        qint32 total = 0;
        qint32 nextIndex = 0; // the position asked for last
        qint64 askedAt = 0;
        qint64 sentAt = -1;                  // when that request left the send queue; -1 while it waits there
        std::optional<qint32> theirChecksum; // for a walk started from a comparison
        QString ownAddress;                  // the own address the comparison was made with
        // The own list when it was last compared with theirs (its fingerprint): while it
        // stays the same, so does the outcome.
        std::optional<quint64> listLastCompared;
        // The addresses of their list the walk has reported so far, the two copies' own
        // left out, as the checksum counts them.
        AddressListChecksum seen;
    };
    // A comparison answer that differed while another walk was under way.
    struct WaitingWalk {
        QString peer;
        qint32 checksum = 0;
        qint32 count = 0;
        qint64 answeredAt = 0;
        QString ownAddress;
        quint64 listWhenAnswered = 0; // the own list's fingerprint then
    };

    void handleListRequest(const PeerDatagram &datagram, QString &fields);
    void handleListAnswer(const PeerDatagram &datagram, QString &fields);
    void handleUserRequest(const PeerDatagram &datagram, QString &fields);
    void handleUserAnswer(const PeerDatagram &datagram, QString &fields);
    // Queues "NWUS2?" to peer and takes its answer within kAnswerWindow.
    void askForComparison(const QString &peer);
    // Queues the request for one position; false (no walk) when it cannot be queued.
    bool askForPosition(const QString &peer, qint32 total, qint32 index, const QString &flag,
                        std::optional<qint32> theirChecksum, const QString &ownAddress);
    void requestLeftQueue(const QString &peer, qint32 index, bool handedToSocket);
    // Whether the list behind theirChecksum can hold an address this copy does not know.
    bool mayHoldUnknownAddresses(const QString &peer, const QString &ownAddress, qint32 theirChecksum,
                                 qint32 theirCount) const;
    // A fingerprint of the addresses that enter the checksum with peer, whatever their
    // order: it changes when one of them comes or goes. Cheaper than the sorted list.
    quint64 listFingerprint(const QString &peer, const QString &ownAddress) const;
    void endWalk(const QString &peer);
    void startNextWalk();
    void armQuietTimer();
    bool withinWindow(qint64 since) const;
    // Whether an address the lists name may be probed: not while invisible, when only
    // the contacts the user writes to are.
    bool mayProbeUnknown() const;

    PeerNetwork &m_network;
    PresenceExchange &m_presence;
    std::function<qint64()> m_clock;

    QHash<QString, qint64> m_comparisonsAsked;   // peer -> when "NWUS2?" was queued for it
    QHash<QString, Walk> m_walks;                // peer -> the walk of its list under way
    QHash<QString, qint64> m_reversedStartsOpen; // peer -> when its walk of our list last asked
    QSet<QString> m_reversedStartsTaken;         // peers whose reversed start this round took
    QSet<QString> m_comparisonsRepeated;         // peers asked again this round
    QList<WaitingWalk> m_waitingWalks;           // in order of the answers
    QTimer m_walkQuietTimer;
};
