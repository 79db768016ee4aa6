#pragma once

#include <QString>
#include <QStringList>

// What the network layer needs of the message store.
class MessageStoreServices
{
public:
    virtual ~MessageStoreServices() = default;

    // Hands the messages stored for address to the send queue
    // (PeerNetwork::AddDelayedWinsockMsg), one "MESSG!" each. The queue answers for
    // every message: one it refuses (the sockets are closed) stays stored, and its
    // send report tells whether the socket took one it accepted.
    virtual void SendUserTheirOfflineMessages(const QString &address) = 0;
    // Whether messages are stored for address, waiting to be asked for.
    virtual bool HoldsOfflineMessages(const QString &address) const = 0;
    // Every address messages are stored for.
    virtual QStringList HeldMessageAddresses() const = 0;
    // Delivers again the unread messages kept at the last exit.
    virtual void ReadIncomingMessageFiles() = 0;
};
