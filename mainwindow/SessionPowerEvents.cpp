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
        if (tmrDelayedRestart.isActive())
            tmrDelayedRestart.stop();
        else
            m_host.settings().StandbySavedStatus = m_host.MyStatus();
        m_host.SetMyStatus(StatusCode::Offline, false);
        m_host.StopWinsockControls();
        break;
    case ResumeCritical:
    case ResumeSuspend:
    case ResumeStandby:
        // Several notices for one wake-up start the same timer: one restoration.
        tmrDelayedRestart.start();
        break;
    default: break;
    }
}

void SessionPowerEvents::statusChosen(qint32 status)
{
    if (tmrDelayedRestart.isActive())
        m_host.settings().StandbySavedStatus = status;
}

void SessionPowerEvents::tmrDelayedRestart_Timer()
{
    if (!m_host.ReopenWinsockControls()) {
        // The network is not back yet: the timer runs on and tries again.
        qCDebug(lcNetwork) << "tmrDelayedRestart_Timer: sockets not open yet";
        return;
    }
    m_host.RefreshServers();
    m_host.RefreshUsersList();
    m_host.SetMyStatus(m_host.settings().StandbySavedStatus, false);
    tmrDelayedRestart.stop();
}
