#pragma once

#include "SessionChangeEvent.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <QDBusUnixFileDescriptor>

class QDBusPendingCallWatcher;

// Watches the user's own login session on the system bus (the login manager's
// session object) and posts a SessionChangeEvent to one window when the session is
// locked, unlocked, or stops or starts being the active session on its seat; and the
// login manager itself, posting a PowerBroadcastEvent when the machine is about to
// sleep and when it is back. While the window's owner asks for it, a "delay" sleep
// lock is held, so that the machine waits for the program to tell its peers it goes
// before it sleeps. Without a system bus or a login manager it stays silent.
class SessionNotifier : public QObject
{
    Q_OBJECT
public:
    explicit SessionNotifier(QObject *parent = nullptr);
    ~SessionNotifier() override;

    // Sends the notices to this window from now on and looks the session up on the
    // bus; a later call replaces the window.
    void start(QWidget *window);
    // Ends the notices and lets go of the session.
    void stop();

    QWidget *window() const { return m_window; }
    QString sessionPath() const { return m_sessionPath; }

    // Takes (true) or lets go of (false) the delay lock on sleep. Taking it again while
    // it is held, or letting go of it while it is not, changes nothing.
    void holdSleepDelay(bool hold);
    bool sleepDelayWanted() const { return m_sleepDelayWanted; }
    bool holdsSleepDelay() const { return m_sleepLock.isValid(); }

public Q_SLOTS:
    // The session's signals; public so that tests can play them.
    void handleLock();
    void handleUnlock();
    void handlePropertiesChanged(const QString &interfaceName, const QVariantMap &changed,
                                 const QStringList &invalidated);
    // The login manager's notice before (true) and after (false) sleep.
    void handlePrepareForSleep(bool start);

private:
    void sessionFound(QDBusPendingCallWatcher *call);
    void watchSession(const QString &path);
    void unwatchSession();
    void post(QEvent *event);
    void watchManager();
    void unwatchManager();
    void requestSleepLock();
    void sleepLockTaken(QDBusPendingCallWatcher *call);

    QPointer<QWidget> m_window;
    QPointer<QDBusPendingCallWatcher> m_lookup;
    QString m_sessionPath;
    // Whether the session holds its seat; a program starts in an active session.
    bool m_active = true;
    bool m_watchingManager = false;
    bool m_sleepDelayWanted = false;
    QPointer<QDBusPendingCallWatcher> m_lockRequest;
    QDBusUnixFileDescriptor m_sleepLock;
};
