#pragma once

#include "ContactListNetwork.h"

class PeerNetwork;
class PresenceExchange;

// The contact list's view of the peer network: forwards to the network's queues and
// sockets and to the presence exchange.
class ContactListNetworkLink : public ContactListNetwork
{
public:
    ContactListNetworkLink(PeerNetwork &network, PresenceExchange &presence);

    QString LocalIP() const override;
    void AddDelayedFetchRequest(const QString &address, const QString &datagram) override;
    void AddDelayedImageRequest(const QString &address, const QString &datagram) override;
    void ProtocolSendRequestAlive(const QString &address) override;
    void SendDyingNotice(const QString &address) override;
    void SetMyStatus(qint32 status, bool messageWaiting) override;
    void ChooseMyStatus(qint32 status) override;
    bool StartupCompletePending() const override;
    void PlayOnlineSound() override;
    void ShowUserOnlineChange(bool online, const QString &address) override;
    void UpdateOnlineCount() override;

private:
    PeerNetwork &m_network;
    PresenceExchange &m_presence;
};
