#pragma once

#include "MessageStoreServices.h"
#include "OutgoingQueue.h"

class MessageStores;
class PeerNetwork;

// Joins the message stores and the peer network both ways: the network asks the
// stores for stored messages, and the stores hand them to the network's send queue.
class MessageStoreLink : public MessageStoreServices, public OutgoingQueue
{
public:
    explicit MessageStoreLink(PeerNetwork &network);

    // The stores, once they exist (they need this link as their queue).
    void setStores(MessageStores *stores) { m_stores = stores; }

    void SendUserTheirOfflineMessages(const QString &address) override;
    bool HoldsOfflineMessages(const QString &address) const override;
    QStringList HeldMessageAddresses() const override;
    void ReadIncomingMessageFiles() override;

    QString LocalIP() const override;
    bool AddDelayedWinsockMsg(const QString &destination, const QString &datagram) override;

private:
    PeerNetwork &m_network;
    MessageStores *m_stores = nullptr;
};
