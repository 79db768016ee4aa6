#pragma once

#include "MessageStoreServices.h"
#include "OutgoingQueue.h"

class ContactReachability;
class MessageStores;
class PeerNetwork;

// Joins the message stores and the peer network both ways: the network asks the
// stores for stored messages, and the stores hand them to the network's send queue and
// say when they left it, so that the recipient is asked whether it is there.
class MessageStoreLink : public MessageStoreServices, public OutgoingQueue
{
public:
    explicit MessageStoreLink(PeerNetwork &network);

    // The stores, once they exist (they need this link as their queue).
    void setStores(MessageStores *stores) { m_stores = stores; }
    // Who learns that stored messages left the queue, once it exists.
    void setReachability(ContactReachability *reachability) { m_reachability = reachability; }

    void SendUserTheirOfflineMessages(const QString &address, bool introduce) override;
    bool HoldsOfflineMessages(const QString &address) const override;
    QStringList HeldMessageAddresses() const override;
    bool OfflineMessagesQueued(const QString &address) const override;
    bool OfflineMessagesAwaitSign(const QString &address) const override;
    void OfflineMessagesProbed(const QString &address) override;
    bool OfflineMessagesConfirmed(const QString &address) override;
    bool ReturnOfflineMessages(const QString &address) override;
    bool ConfirmReturnedOfflineMessages(const QString &address) override;
    bool ResendOfflineMessages(const QString &address) override;
    void ReadIncomingMessageFiles() override;

    QString LocalIP() const override;
    bool AddDelayedWinsockMsg(const QString &destination, const QString &datagram, SendReport report) override;
    // The contact's reachability decides (neither, before it exists).
    bool contactThere(const QString &address) const override;
    bool messageGoesNow(const QString &address) const override;
    void OfflineMessageLeft(const QString &address, bool moreQueued) override;

private:
    PeerNetwork &m_network;
    MessageStores *m_stores = nullptr;
    ContactReachability *m_reachability = nullptr;
};
