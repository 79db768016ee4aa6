#pragma once

#include <QString>
#include <QStringList>

// What the network layer needs of the message store.
class MessageStoreServices
{
public:
    virtual ~MessageStoreServices() = default;

    // Hands the messages stored for address and waiting to be asked for to the send
    // queue (PeerNetwork::AddDelayedWinsockMsg), one "MESSG!" each. One the queue
    // refuses (the sockets are closed) waits on, and so does one the socket did not
    // take when it left the queue.
    virtual void SendUserTheirOfflineMessages(const QString &address) = 0;
    // Whether messages are stored for address, waiting to be asked for.
    virtual bool HoldsOfflineMessages(const QString &address) const = 0;
    // Every address messages are stored for.
    virtual QStringList HeldMessageAddresses() const = 0;

    // Every message the user sends stays stored until the recipient shows, after its
    // datagram left, that it is there. Whether datagrams of messages to address wait in
    // the send queue:
    virtual bool OfflineMessagesQueued(const QString &address) const = 0;
    // whether some left and wait for such a sign:
    virtual bool OfflineMessagesAwaitSign(const QString &address) const = 0;
    // the sign came: what left for address is confirmed and no longer stored;
    virtual void OfflineMessagesConfirmed(const QString &address) = 0;
    // no sign came in time: what left for address is stored as waiting to be asked for
    // again (false when nothing had left).
    virtual bool ReturnOfflineMessages(const QString &address) = 0;
    // the answer to the probe that followed them came late after all: what was stored
    // again for want of it (and not sent since) is confirmed (false when nothing was).
    virtual bool ConfirmReturnedOfflineMessages(const QString &address) = 0;
    // Delivers again the unread messages kept at the last exit.
    virtual void ReadIncomingMessageFiles() = 0;
};
