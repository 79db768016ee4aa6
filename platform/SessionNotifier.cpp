/*
 * Turns login-manager signals on the system bus into events posted to one window. start() connects
 * to the manager's PrepareForSleep signal and asks asynchronously for the caller's session path.
 * sessionFound() then connects that session's Lock, Unlock and PropertiesChanged signals. The
 * slots map each signal to a SessionChangeEvent or PowerBroadcastEvent and hand it to post(). A
 * delay lock on sleep is requested only while the manager is watched and holdSleepDelay(true) is
 * in force; stop(), also run by the destructor, undoes all of it.
 */
#include "SessionNotifier.h"

#include "PowerBroadcastEvent.h"
#include "SessionChangeEvent.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The caller's own session, or the user's graphical one when the caller runs outside
// any session.
const QString kOwnSession = QStringLiteral("auto");

// The sleep lock: what it holds back, who holds it, why, and that it only delays.
const QString kLockWhat = QStringLiteral("sleep");
const QString kLockWho = QStringLiteral("Varlo");
const QString kLockWhy = QStringLiteral("Telling the contacts that this copy goes offline");
const QString kLockMode = QStringLiteral("delay");

} // namespace

SessionNotifier::SessionNotifier(QObject *parent)
    : QObject(parent)
{
}

SessionNotifier::~SessionNotifier()
{
    stop();
}

void SessionNotifier::start(QWidget *window)
{
    // The window is stored before the bus check, so a later start() replaces it either way.
    m_window = window;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    watchManager();
    // A known session or a lookup still in flight means the session is watched or soon will be; a
    // repeated start() only changes the window.
    if (!m_sessionPath.isEmpty() || m_lookup)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, QStringLiteral("GetSession"));
    call << kOwnSession;
    m_lookup = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(m_lookup, &QDBusPendingCallWatcher::finished, this, &SessionNotifier::sessionFound);
}

void SessionNotifier::stop()
{
    // Deleting a pending lookup drops its finished signal, so sessionFound() cannot attach to a
    // session after stop().
    delete m_lookup;
    unwatchSession();
    unwatchManager();
    holdSleepDelay(false);
    m_window = nullptr;
    // The next session starts from active again, as at construction.
    m_active = true;
}

void SessionNotifier::watchManager()
{
    if (m_watchingManager)
        return;
    m_watchingManager = QDBusConnection::systemBus().connect(kService, kManagerPath, kManagerInterface,
                                                             QStringLiteral("PrepareForSleep"), this,
                                                             SLOT(handlePrepareForSleep(bool)));
    // A lock wished for before the manager was watched is requested now, since
    // holdSleepDelay(true) asks only while watching.
    if (m_watchingManager && m_sleepDelayWanted)
        requestSleepLock();
}

void SessionNotifier::unwatchManager()
{
    if (!m_watchingManager)
        return;
    QDBusConnection::systemBus().disconnect(kService, kManagerPath, kManagerInterface,
                                            QStringLiteral("PrepareForSleep"), this, SLOT(handlePrepareForSleep(bool)));
    m_watchingManager = false;
}

void SessionNotifier::holdSleepDelay(bool hold)
{
    m_sleepDelayWanted = hold;
    if (!hold) {
        // Closing the descriptor lets the machine go to sleep.
        delete m_lockRequest;
        m_sleepLock = QDBusUnixFileDescriptor();
        return;
    }
    if (m_watchingManager)
        requestSleepLock();
}

void SessionNotifier::requestSleepLock()
{
    // At most one lock or one request exists at a time; a call while either is present does
    // nothing.
    if (m_sleepLock.isValid() || m_lockRequest)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, QStringLiteral("Inhibit"));
    call << kLockWhat << kLockWho << kLockWhy << kLockMode;
    m_lockRequest = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    connect(m_lockRequest, &QDBusPendingCallWatcher::finished, this, &SessionNotifier::sleepLockTaken);
}

void SessionNotifier::sleepLockTaken(QDBusPendingCallWatcher *call)
{
    // The watcher is the sender of the signal being handled, so it is only scheduled for deletion;
    // m_lockRequest is cleared now so that a new request can be made.
    call->deleteLater();
    m_lockRequest = nullptr;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    // A lock that arrives after it stopped being wanted is let go at once.
    if (reply.isError() || !m_sleepDelayWanted)
        return;
    m_sleepLock = reply.value();
}

void SessionNotifier::handlePrepareForSleep(bool start)
{
    if (start) {
        // A held lock stays held here; only holdSleepDelay(false) releases it, so sleep is put off
        // until then.
        post(new PowerBroadcastEvent(PowerBroadcastEvent::Suspend));
        return;
    }
    post(new PowerBroadcastEvent(PowerBroadcastEvent::ResumeSuspend));
    // The lock was used up by the sleep; the program takes a new one when it is online.
    if (m_sleepDelayWanted && !m_sleepLock.isValid())
        requestSleepLock();
}

void SessionNotifier::sessionFound(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    // After a lookup error, or when the window is gone meanwhile, the session stays unwatched.
    if (reply.isError() || !m_window)
        return;
    watchSession(reply.value().path());
}

void SessionNotifier::watchSession(const QString &path)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The three connections are made in order and stop at the first failure. The path is stored
    // anyway, so unwatchSession() can undo those that did succeed.
    const bool watching =
        bus.connect(kService, path, kSessionInterface, QStringLiteral("Lock"), this, SLOT(handleLock()))
        && bus.connect(kService, path, kSessionInterface, QStringLiteral("Unlock"), this, SLOT(handleUnlock()))
        && bus.connect(kService, path, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                       SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList)));
    m_sessionPath = path;
    if (!watching)
        unwatchSession();
}

void SessionNotifier::unwatchSession()
{
    if (m_sessionPath.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    bus.disconnect(kService, m_sessionPath, kSessionInterface, QStringLiteral("Lock"), this, SLOT(handleLock()));
    bus.disconnect(kService, m_sessionPath, kSessionInterface, QStringLiteral("Unlock"), this, SLOT(handleUnlock()));
    bus.disconnect(kService, m_sessionPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                   SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList)));
    m_sessionPath.clear();
}

void SessionNotifier::handleLock()
{
    post(new SessionChangeEvent(SessionChangeEvent::SessionLock));
}

void SessionNotifier::handleUnlock()
{
    post(new SessionChangeEvent(SessionChangeEvent::SessionUnlock));
}

void SessionNotifier::handlePropertiesChanged(const QString &interfaceName, const QVariantMap &changed,
                                              const QStringList &)
{
    if (interfaceName != kSessionInterface)
        return;
    // Only a change of Active counts; other session properties are ignored.
    const auto it = changed.constFind(QStringLiteral("Active"));
    if (it == changed.constEnd())
        return;
    const bool active = it->toBool();
    // Repeats post nothing. From the starting active state, Active false posts ConsoleDisconnect
    // once, a second false is dropped, and true then posts ConsoleConnect.
    if (active == m_active)
        return;
    m_active = active;
    post(new SessionChangeEvent(active ? SessionChangeEvent::ConsoleConnect : SessionChangeEvent::ConsoleDisconnect));
}

void SessionNotifier::post(QEvent *event)
{
    // postEvent takes ownership of a posted event; with no window to take it, it is deleted here.
    if (m_window)
        QCoreApplication::postEvent(m_window, event);
    else
        delete event;
}
