#pragma once

#include <QObject>
#include <QTimer>

struct AppSettings;

// What the main window does when the desktop session or the machine's power state
// changes: another user's session takes the seat (Offline, and back to the status of
// before when the seat returns), the machine goes to sleep (Offline, sockets closed)
// and wakes (five seconds later the sockets are opened again, the contacts probed, the
// list redrawn and the status of before restored, unless the user chose another one in
// the meantime). Locking and unlocking the session change nothing.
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
        // Opens both sockets again without asking the user anything; false when they
        // could not be opened (the network is not back yet).
        virtual bool ReopenWinsockControls() = 0;
        virtual void RefreshServers() = 0;
        virtual void RefreshUsersList() = 0;
    };

    static constexpr int kDelayedRestartInterval = 5000; // milliseconds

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
    Host &m_host;
    QTimer tmrDelayedRestart;
};
