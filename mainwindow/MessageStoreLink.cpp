/*
 * Forwards each store call to m_stores, each send-queue call to the network, and each reachability
 * call to m_reachability. setStores and setReachability fill the two pointers after construction;
 * until then a store or reachability query answers false or an empty list and an action does
 * nothing. The network is a reference and is always there.
 */
#include "MessageStoreLink.h"

#include "ContactReachability.h"
#include "MessageStores.h"
#include "PeerNetwork.h"

MessageStoreLink::MessageStoreLink(PeerNetwork &network)
    : m_network(network)
{
}

void MessageStoreLink::SendUserTheirOfflineMessages(const QString &address, bool introduce)
{
    // Before the stores exist, nothing is sent and the caller is not told so.
    if (m_stores)
        m_stores->SendUserTheirOfflineMessages(address, introduce);
}

bool MessageStoreLink::HoldsOfflineMessages(const QString &address) const
{
    // False before the stores exist, so no address is taken to hold stored messages.
    return m_stores && m_stores->HoldsOfflineMessages(address);
}

QStringList MessageStoreLink::HeldMessageAddresses() const
{
    return m_stores ? m_stores->HeldMessageAddresses() : QStringList();
}

bool MessageStoreLink::OfflineMessagesQueued(const QString &address) const
{
    return m_stores && m_stores->OfflineMessagesQueued(address);
}

bool MessageStoreLink::OfflineMessagesAwaitSign(const QString &address) const
{
    return m_stores && m_stores->OfflineMessagesAwaitSign(address);
}

void MessageStoreLink::OfflineMessagesProbed(const QString &address)
{
    if (m_stores)
        m_stores->OfflineMessagesProbed(address);
}

// False before the stores exist: nothing counts as confirmed.
bool MessageStoreLink::OfflineMessagesConfirmed(const QString &address)
{
    return m_stores && m_stores->OfflineMessagesConfirmed(address);
}

bool MessageStoreLink::ReturnOfflineMessages(const QString &address)
{
    return m_stores && m_stores->ReturnOfflineMessages(address);
}

bool MessageStoreLink::ConfirmReturnedOfflineMessages(const QString &address)
{
    return m_stores && m_stores->ConfirmReturnedOfflineMessages(address);
}

bool MessageStoreLink::ResendOfflineMessages(const QString &address)
{
    return m_stores && m_stores->ResendOfflineMessages(address);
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

bool MessageStoreLink::AddDelayedWinsockMsg(const QString &destination, const QString &datagram, SendReport report)
{
    // The report is moved on to the network, which decides whether the datagram is accepted.
    return m_network.AddDelayedWinsockMsg(destination, datagram, std::move(report));
}

bool MessageStoreLink::contactThere(const QString &address) const
{
    // Without reachability every contact counts as absent and no message goes at once, so stored
    // messages stay queued.
    return m_reachability && m_reachability->isThere(address);
}

bool MessageStoreLink::messageGoesNow(const QString &address) const
{
    return m_reachability && m_reachability->messageGoesNow(address);
}

void MessageStoreLink::OfflineMessageLeft(const QString &address, bool moreQueued)
{
    // The queue's notice is dropped while reachability does not exist yet.
    if (m_reachability)
        m_reachability->messageLeft(address, moreQueued);
}
