/*
 * Implements the contact list's network interface by forwarding each call. The own address, the
 * two delayed queues and the going-offline notice go to PeerNetwork. Presence requests, status
 * changes, the start-up timer, sounds and the online count go to PresenceExchange. Both are held
 * by reference, so they must outlive the link.
 */
#include "ContactListNetworkLink.h"

#include "PeerNetwork.h"
#include "PresenceExchange.h"
#include "mdlWinsock.h"

ContactListNetworkLink::ContactListNetworkLink(PeerNetwork &network, PresenceExchange &presence)
    : m_network(network),
      m_presence(presence)
{
}

QString ContactListNetworkLink::LocalIP() const
{
    return m_network.LocalIP();
}

void ContactListNetworkLink::AddDelayedFetchRequest(const QString &address, const QString &datagram)
{
    m_network.AddDelayedFetchRequest(address, datagram);
}

void ContactListNetworkLink::AddDelayedImageRequest(const QString &address, const QString &datagram)
{
    m_network.AddDelayedImageRequest(address, datagram);
}

void ContactListNetworkLink::ProtocolSendRequestAlive(const QString &address)
{
    m_presence.ProtocolSendRequestAlive(address);
}

void ContactListNetworkLink::SendDyingNotice(const QString &address)
{
    // The Dying datagram carries the local address and host name as its fields. It goes out
    // through SendWinsockData directly, not through either delayed queue.
    m_network.SendWinsockData(
        address,
        mdlWinsock::BuildDatagram(PeerProtocol::Command::Dying, {m_network.LocalIP(), m_network.LocalHostName()}));
}

void ContactListNetworkLink::SetMyStatus(qint32 status, bool messageWaiting)
{
    m_presence.SetMyStatus(status, messageWaiting);
}

void ContactListNetworkLink::ChooseMyStatus(qint32 status)
{
    // Each status code maps to the presence exchange's handler for that status command. A status
    // code not listed here does nothing.
    switch (status) {
    case StatusCode::Online: return m_presence.cmdStatusOnline_Click();
    case StatusCode::Away: return m_presence.cmdStatusAway_Click();
    case StatusCode::DoNotDisturb: return m_presence.cmdStatusDND_Click();
    case StatusCode::Invisible: return m_presence.cmdStatusInvisible_Click();
    case StatusCode::Offline: return m_presence.cmdStatusOffline_Click();
    }
}

bool ContactListNetworkLink::StartupCompletePending() const
{
    // Pending means the presence exchange's start-up-complete timer is still active.
    return m_presence.startupCompleteTimer().isActive();
}

void ContactListNetworkLink::PlayOnlineSound()
{
    m_presence.PlayOnlineSound();
}

void ContactListNetworkLink::ShowUserOnlineChange(bool online, const QString &address)
{
    m_presence.ShowUserOnlineChange(online, address);
}

void ContactListNetworkLink::UpdateOnlineCount()
{
    m_presence.UpdateOnlineCount();
}
