#pragma once

#include "PeerNetwork.h"

#include <QObject>
#include <QTimer>

struct AppSettings;

// What the main window does when the desktop session or the machine's power state
// changes: another user's session takes the seat (Offline, and back to the status of
// before when the seat returns), the machine goes to sleep (Offline, sockets closed)
// and wakes (five seconds later the status of before is restored, unless the user chose
// another one in the meantime, and the list redrawn). Locking and unlocking the session
// change nothing.
//
// Nothing is sent before the status is back, and only what that status sends: Offline,
// the sockets stay closed; Invisible, nobody is probed. While the sockets cannot be
// opened (the network is not back), they are tried again every five seconds. When the
// local address the user chose is still gone at the second try (undocked, another
// network), the user is asked, as at start, whether to clear the choice: Yes opens them
// on any address and restores the status; No keeps the choice, and they are tried again
// every five seconds, until the address is back.
class SessionPowerEvents : public QObject
{
    Q_OBJECT
public:
    // The session notices, by number.
    enum SessionCode {
        ConsoleConnect = 1,
        ConsoleDisconnect = 2,
        RemoteConnect = 3,
        RemoteDisconnect = 4,
        SessionLock = 7,
        SessionUnlock = 8,
    };
    // The power notices, by number.
    enum PowerCode {
        Suspend = 4,
        Standby = 5,
        ResumeCritical = 6,
        ResumeSuspend = 7,
        ResumeStandby = 8,
    };

    // What the notices act on.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual AppSettings &settings() = 0; // SessionSavedStatus, StandbySavedStatus
        virtual qint32 MyStatus() const = 0;
        virtual void SetMyStatus(qint32 status, bool messageWaiting) = 0;
        virtual void StopWinsockControls() = 0;
        // Opens both sockets again without asking the user anything.
        virtual PeerNetwork::Reopened ReopenWinsockControls() = 0;
        // Asks whether to clear the chosen local address that is gone; true when cleared.
        virtual bool OfferToClearChosenAddress() = 0;
        virtual void RefreshUsersList() = 0;
    };

    static constexpr int kDelayedRestartInterval = 5000; // milliseconds
    // The tries that find the chosen local address gone before the user is asked.
    static constexpr int kAddressGoneTries = 2;

    explicit SessionPowerEvents(Host &host, QObject *parent = nullptr);

    void sessionChanged(int code);
    void powerBroadcast(int code);
    // The user chose a status. While a wake-up waits to restore the status of before
    // the sleep, the choice is what it restores instead.
    void statusChosen(qint32 status);
    // Five seconds after a wake-up notice, and again every five seconds while the
    // sockets cannot be opened.
    void tmrDelayedRestart_Timer();
    const QTimer &delayedRestartTimer() const { return tmrDelayedRestart; }

private:
    // Whether the sockets are open for the status to restore; false: tried again later.
    bool socketsReopened();

    Host &m_host;
    QTimer tmrDelayedRestart;
    // From a sleep or wake-up notice until the status of before the sleep is restored.
    bool m_restoreDue = false;
    int m_addressGoneTries = 0;
    // The user was asked about the chosen address since the last wake-up notice (and
    // is not asked again until the next one), or is being asked now.
    bool m_askedAboutAddress = false;
    bool m_asking = false;
};
