#include "SessionPowerEvents.h"

#include "AppSettings.h"
#include "LogCategories.h"
#include "clsUser.h"
#include "mdlGlobals.h"

SessionPowerEvents::SessionPowerEvents(Host &host, QObject *parent)
    : QObject(parent),
      m_host(host)
{
    tmrDelayedRestart.setInterval(kDelayedRestartInterval);
    connect(&tmrDelayedRestart, &QTimer::timeout, this, &SessionPowerEvents::tmrDelayedRestart_Timer);
}

void SessionPowerEvents::sessionChanged(int code)
{
    switch (code) {
    case ConsoleDisconnect:
    case RemoteDisconnect:
        m_host.settings().SessionSavedStatus = m_host.MyStatus();
        m_host.SetMyStatus(StatusCode::Offline, false);
        break;
    case ConsoleConnect:
    case RemoteConnect: m_host.SetMyStatus(m_host.settings().SessionSavedStatus, false); break;
    default: break;
    }
}

void SessionPowerEvents::powerBroadcast(int code)
{
    switch (code) {
    case Suspend:
    case Standby:
        // Asleep again before the last wake-up was finished: the status of before that
        // sleep is still the one to restore, not the Offline of the meantime.
        tmrDelayedRestart.stop();
        if (!m_restoreDue)
            m_host.settings().StandbySavedStatus = m_host.MyStatus();
        m_restoreDue = true;
        m_host.SetMyStatus(StatusCode::Offline, false);
        m_host.StopWinsockControls();
        break;
    case ResumeCritical:
    case ResumeSuspend:
    case ResumeStandby:
        // Several notices for one wake-up start the same timer: one restoration.
        m_restoreDue = true;
        m_addressGoneTries = 0;
        m_askedAboutAddress = m_asking;
        tmrDelayedRestart.start();
        break;
    default: break;
    }
}

void SessionPowerEvents::statusChosen(qint32 status)
{
    if (m_restoreDue)
        m_host.settings().StandbySavedStatus = status;
}

void SessionPowerEvents::tmrDelayedRestart_Timer()
{
    // Offline before the sleep, it stays so: nothing is opened, nothing sent.
    const qint32 status = m_host.settings().StandbySavedStatus;
    if (status != StatusCode::Offline && !socketsReopened())
        return;
    tmrDelayedRestart.stop();
    m_restoreDue = false;
    // The status itself sends what it sends: a sweep when it is seen, nothing invisible.
    m_host.SetMyStatus(status, false);
    m_host.RefreshUsersList();
}

bool SessionPowerEvents::socketsReopened()
{
    // The question below waits for the user while timers run: one at a time.
    if (m_asking)
        return false;
    switch (m_host.ReopenWinsockControls()) {
    case PeerNetwork::Reopened::Open: return true;
    case PeerNetwork::Reopened::NotYet:
        qCDebug(lcNetwork) << "tmrDelayedRestart_Timer: sockets not open yet";
        return false;
    case PeerNetwork::Reopened::ChosenAddressGone: break;
    }
    // The address may come back in a moment (a lease renewed): the user is asked only
    // when it is still gone at the next try, and once a wake-up.
    if (++m_addressGoneTries < kAddressGoneTries || m_askedAboutAddress)
        return false;
    m_askedAboutAddress = m_asking = true;
    const bool cleared = m_host.OfferToClearChosenAddress();
    m_asking = false;
    // Asleep again while the user was asked: the next wake-up goes on from there.
    if (!m_restoreDue || !tmrDelayedRestart.isActive())
        return false;
    return cleared && m_host.ReopenWinsockControls() == PeerNetwork::Reopened::Open;
}
