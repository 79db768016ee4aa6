#pragma once

#include "PeerNetwork.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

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
class ContactListSync : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kAnswerWindow = 60000;  // milliseconds
    static constexpr qint32 kMaxWalkPositions = 4096;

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

private:
    struct Walk {
        qint32 total = 0;
        qint32 nextIndex = 0; // the position asked for last
        qint64 askedAt = 0;
    };

    void handleListRequest(const PeerDatagram &datagram, QString &fields);
    void handleListAnswer(const PeerDatagram &datagram, QString &fields);
    void handleUserRequest(const PeerDatagram &datagram, QString &fields);
    void handleUserAnswer(const PeerDatagram &datagram, QString &fields);
    void askForPosition(const QString &peer, qint32 total, qint32 index, const QString &flag);
    bool withinWindow(qint64 since) const;

    PeerNetwork &m_network;
    PresenceExchange &m_presence;
    std::function<qint64()> m_clock;

    QHash<QString, qint64> m_comparisonsAsked;   // peer -> when "NWUS2?" was queued for it
    QHash<QString, Walk> m_walks;                // peer -> the walk of its list under way
    QHash<QString, qint64> m_reversedStartsOpen; // peer -> when its walk of our list last asked
    QSet<QString> m_reversedStartsTaken;         // peers whose reversed start this round took
};
