#include "ContactListNetworkLink.h"

#include "PeerNetwork.h"
#include "PresenceExchange.h"
#include "mdlWinsock.h"

ContactListNetworkLink::ContactListNetworkLink(PeerNetwork &network, PresenceExchange &presence)
    : m_network(network)
    , m_presence(presence)
{
}

QString ContactListNetworkLink::LocalIP() const
{
    return m_network.LocalIP();
}

void ContactListNetworkLink::AddDelayedWinsockMsg(const QString &address, const QString &datagram)
{
    m_network.AddDelayedWinsockMsg(address, datagram);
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
    m_network.SendWinsockData(address, mdlWinsock::BuildDatagram(PeerProtocol::Command::Dying,
                                                                 {m_network.LocalIP(), m_network.LocalHostName()}));
}

void ContactListNetworkLink::SetMyStatus(qint32 status, bool messageWaiting)
{
    m_presence.SetMyStatus(status, messageWaiting);
}

bool ContactListNetworkLink::StartupCompletePending() const
{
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
