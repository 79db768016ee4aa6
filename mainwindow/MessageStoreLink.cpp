#include "MessageStoreLink.h"

#include "MessageStores.h"
#include "PeerNetwork.h"

MessageStoreLink::MessageStoreLink(PeerNetwork &network)
    : m_network(network)
{
}

void MessageStoreLink::SendUserTheirOfflineMessages(const QString &address)
{
    if (m_stores)
        m_stores->SendUserTheirOfflineMessages(address);
}

bool MessageStoreLink::HoldsOfflineMessages(const QString &address) const
{
    return m_stores && m_stores->HoldsOfflineMessages(address);
}

QStringList MessageStoreLink::HeldMessageAddresses() const
{
    return m_stores ? m_stores->HeldMessageAddresses() : QStringList();
}

void MessageStoreLink::ReadIncomingMessageFiles()
{
    if (m_stores)
        m_stores->ReadIncomingMessageFiles();
}

QString MessageStoreLink::LocalIP() const
{
    return m_network.LocalIP();
}

bool MessageStoreLink::AddDelayedWinsockMsg(const QString &destination, const QString &datagram)
{
    return m_network.AddDelayedWinsockMsg(destination, datagram);
}
