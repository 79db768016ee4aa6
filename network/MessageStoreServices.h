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
    // take when it left the queue. introduce: the recipient may run anew, without the
    // windows of the sessions the messages belong to; whatever it needs to find them
    // again (a conversation's members) goes ahead of each session's first message.
    virtual void SendUserTheirOfflineMessages(const QString &address, bool introduce) = 0;
    // Whether messages are stored for address, waiting to be asked for.
    virtual bool HoldsOfflineMessages(const QString &address) const = 0;
    // Every address messages are stored for.
    virtual QStringList HeldMessageAddresses() const = 0;

    // Every message the user sends stays stored until the recipient answers a probe that
    // went after its datagram left. Whether datagrams of messages to address wait in the
    // send queue:
    virtual bool OfflineMessagesQueued(const QString &address) const = 0;
    // whether some left and wait for such an answer:
    virtual bool OfflineMessagesAwaitSign(const QString &address) const = 0;
    // a probe went to address: what left for it so far is followed by that probe, and
    // what was stored again for want of an answer is no longer confirmed by a late one;
    virtual void OfflineMessagesProbed(const QString &address) = 0;
    // the answer came: what a probe followed is confirmed and no longer stored (what
    // left after the last probe waits for the next); false when nothing was;
    virtual bool OfflineMessagesConfirmed(const QString &address) = 0;
    // no answer came in time: what left for address is stored as waiting to be asked for
    // again (false when nothing had left);
    virtual bool ReturnOfflineMessages(const QString &address) = 0;
    // the answer to the probe that followed them came late after all: what was stored
    // again for want of it (and not sent since) is confirmed (false when nothing was);
    virtual bool ConfirmReturnedOfflineMessages(const QString &address) = 0;
    // the recipient may run anew (it started again, went offline, or this copy did):
    // what left unconfirmed waits to be asked for again, and nothing stored again is
    // confirmed by a late answer any more (false when nothing had left).
    virtual bool ResendOfflineMessages(const QString &address) = 0;
    // Delivers again the unread messages kept at the last exit.
    virtual void ReadIncomingMessageFiles() = 0;
};
