#pragma once

#include "SessionChangeEvent.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QDBusPendingCallWatcher;

// Watches the user's own login session on the system bus (the login manager's
// session object) and posts a SessionChangeEvent to one window when the session is
// locked, unlocked, or stops or starts being the active session on its seat. Without
// a system bus or a login manager it stays silent.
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

public Q_SLOTS:
    // The session's signals; public so that tests can play them.
    void handleLock();
    void handleUnlock();
    void handlePropertiesChanged(const QString &interfaceName, const QVariantMap &changed,
                                 const QStringList &invalidated);

private:
    void sessionFound(QDBusPendingCallWatcher *call);
    void watchSession(const QString &path);
    void unwatchSession();
    void post(SessionChangeEvent::Reason reason);

    QPointer<QWidget> m_window;
    QPointer<QDBusPendingCallWatcher> m_lookup;
    QString m_sessionPath;
    // Whether the session holds its seat; a program starts in an active session.
    bool m_active = true;
};
