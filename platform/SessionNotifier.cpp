#include "SessionNotifier.h"

#include "SessionChangeEvent.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The caller's own session, or the user's graphical one when the caller runs outside
// any session.
const QString kOwnSession = QStringLiteral("auto");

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
    m_window = window;
    if (!m_sessionPath.isEmpty() || m_lookup)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                       QStringLiteral("GetSession"));
    call << kOwnSession;
    m_lookup = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(m_lookup, &QDBusPendingCallWatcher::finished, this, &SessionNotifier::sessionFound);
}

void SessionNotifier::stop()
{
    delete m_lookup;
    unwatchSession();
    m_window = nullptr;
    m_active = true;
}

void SessionNotifier::sessionFound(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isError() || !m_window)
        return;
    watchSession(reply.value().path());
}

void SessionNotifier::watchSession(const QString &path)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    const bool watching =
        bus.connect(kService, path, kSessionInterface, QStringLiteral("Lock"), this,
                    SLOT(handleLock()))
        && bus.connect(kService, path, kSessionInterface, QStringLiteral("Unlock"), this,
                       SLOT(handleUnlock()))
        && bus.connect(kService, path, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                       this, SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList)));
    m_sessionPath = path;
    if (!watching)
        unwatchSession();
}

void SessionNotifier::unwatchSession()
{
    if (m_sessionPath.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    bus.disconnect(kService, m_sessionPath, kSessionInterface, QStringLiteral("Lock"), this,
                   SLOT(handleLock()));
    bus.disconnect(kService, m_sessionPath, kSessionInterface, QStringLiteral("Unlock"), this,
                   SLOT(handleUnlock()));
    bus.disconnect(kService, m_sessionPath, kPropertiesInterface,
                   QStringLiteral("PropertiesChanged"), this,
                   SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList)));
    m_sessionPath.clear();
}

void SessionNotifier::handleLock()
{
    post(SessionChangeEvent::SessionLock);
}

void SessionNotifier::handleUnlock()
{
    post(SessionChangeEvent::SessionUnlock);
}

void SessionNotifier::handlePropertiesChanged(const QString &interfaceName,
                                              const QVariantMap &changed, const QStringList &)
{
    if (interfaceName != kSessionInterface)
        return;
    const auto it = changed.constFind(QStringLiteral("Active"));
    if (it == changed.constEnd())
        return;
    const bool active = it->toBool();
    if (active == m_active)
        return;
    m_active = active;
    post(active ? SessionChangeEvent::ConsoleConnect : SessionChangeEvent::ConsoleDisconnect);
}

void SessionNotifier::post(SessionChangeEvent::Reason reason)
{
    if (m_window)
        QCoreApplication::postEvent(m_window, new SessionChangeEvent(reason));
}
