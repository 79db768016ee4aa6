#pragma once

#include "IdleDetection.h"
#include "SessionPowerEvents.h"

class PresenceExchange;
class WholeFileTransfers;

// What the automatic away and the session and power notices act on: the own status,
// the sockets, the probe sweep, the contact list and the request of helper files.
class ProgramStatusLink : public IdleDetection::Host, public SessionPowerEvents::Host
{
public:
    ProgramStatusLink(PeerNetwork &network, PresenceExchange &presence, WholeFileTransfers &wholeFiles);

    const AppSettings &settings() const override;
    AppSettings &settings() override;
    qint32 MyStatus() const override;
    void SetMyStatus(qint32 status, bool messageWaiting) override;
    void RequestSystemDLL(const QString &fileName) override;
    void StopWinsockControls() override;
    PeerNetwork::Reopened ReopenWinsockControls() override;
    bool OfferToClearChosenAddress() override;
    void RefreshUsersList() override;

private:
    PeerNetwork &m_network;
    PresenceExchange &m_presence;
    WholeFileTransfers &m_wholeFiles;
};
