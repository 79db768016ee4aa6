#include "SystemTrayPort.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMetaObject>

#include <functional>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {

// The session-bus service of the D-Bus tray protocol's hosts.
const QString kNotifierWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

// Sees the "MANAGER" client message a new owner of the tray selection sends to the
// root window. Qt's own connection selects the root window's structure events, so the
// message passes through the application's native event filters.
class SystemTrayPort::X11TrayWatch : public QAbstractNativeEventFilter
{
public:
    explicit X11TrayWatch(std::function<void()> appeared)
        : m_appeared(std::move(appeared))
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        Display *display = x11 ? x11->display() : nullptr;
        if (!display)
            return;
        m_manager = XInternAtom(display, "MANAGER", False);
        const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
        m_traySelection = XInternAtom(display, selection.constData(), False);
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_installed = true;
    }

    ~X11TrayWatch() override
    {
        if (m_installed && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->format == 32 && client->type == m_manager && client->data.data32[1] == m_traySelection)
            m_appeared();
        // Qt goes on with the message as well.
        return false;
    }

private:
    std::function<void()> m_appeared;
    unsigned long m_manager = 0;
    unsigned long m_traySelection = 0;
    bool m_installed = false;
};

SystemTrayPort::SystemTrayPort(QObject *parent)
    : TrayPort(parent)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &TrayPort::activated);
    // Queued: Qt first takes in the new tray host itself, then the icon is added to it.
    const auto appeared = [this] {
        QMetaObject::invokeMethod(this, &TrayPort::trayHostAppeared, Qt::QueuedConnection);
    };
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_x11Watch = std::make_unique<X11TrayWatch>(appeared);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_notifierWatch =
            new QDBusServiceWatcher(kNotifierWatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(m_notifierWatch, &QDBusServiceWatcher::serviceRegistered, this, appeared);
    }
}

SystemTrayPort::~SystemTrayPort() = default;

void SystemTrayPort::add(const QIcon &icon, const QString &tip)
{
    m_icon.setIcon(icon);
    m_icon.setToolTip(tip);
    // Shown anew, so a tray host that started since takes the icon in.
    if (m_icon.isVisible())
        m_icon.hide();
    m_icon.show();
}

void SystemTrayPort::modify(const QIcon &icon, const QString &tip)
{
    m_icon.setIcon(icon);
    m_icon.setToolTip(tip);
}

void SystemTrayPort::remove()
{
    m_icon.hide();
}

QRect SystemTrayPort::geometry() const
{
    return m_icon.isVisible() ? m_icon.geometry() : QRect();
}
