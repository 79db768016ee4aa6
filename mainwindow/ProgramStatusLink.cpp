/*
 * Lets the automatic away and the session and power handlers reach the program through one object:
 * each call is passed on to the peer network, the presence exchange or the whole-file transfers.
 * The three are held by reference, so they must outlive the link.
 */
#include "ProgramStatusLink.h"

#include "MainWindowServices.h"
#include "PeerNetwork.h"
#include "PresenceExchange.h"
#include "WholeFileTransfers.h"

ProgramStatusLink::ProgramStatusLink(PeerNetwork &network, PresenceExchange &presence, WholeFileTransfers &wholeFiles)
    : m_network(network),
      m_presence(presence),
      m_wholeFiles(wholeFiles)
{
}

const AppSettings &ProgramStatusLink::settings() const
{
    return m_network.settings();
}

AppSettings &ProgramStatusLink::settings()
{
    return m_network.settings();
}

qint32 ProgramStatusLink::MyStatus() const
{
    return m_network.MyStatus();
}

void ProgramStatusLink::SetMyStatus(qint32 status, bool messageWaiting)
{
    // A status change goes through the presence exchange, while reading the status goes to the
    // network.
    m_presence.SetMyStatus(status, messageWaiting);
}

void ProgramStatusLink::RequestSystemDLL(const QString &fileName)
{
    m_wholeFiles.RequestSystemDLL(fileName);
}

void ProgramStatusLink::StopWinsockControls()
{
    m_network.StopWinsockControls();
}

PeerNetwork::Reopened ProgramStatusLink::ReopenWinsockControls()
{
    return m_network.ReopenWinsockControls();
}

bool ProgramStatusLink::OfferToClearChosenAddress()
{
    return m_network.OfferToClearChosenAddress();
}

void ProgramStatusLink::RefreshUsersList()
{
    // The contact list is refreshed through the network's main window.
    m_network.mainWindow().RefreshUsersList();
}
