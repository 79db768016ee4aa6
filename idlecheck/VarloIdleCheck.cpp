// The idle-time helper: how long the desktop session has had no keyboard or mouse
// input, in whole seconds. Three C functions without arguments:
//
//   Init         picks the first source that answers; 1 when one does, 0 when none
//   GetIdleTime  the seconds since the last input (0 when nothing is known)
//   Terminate    lets go of what Init took
//
// Sources, in order: the X screen-saver extension on the X display of $DISPLAY; the
// GNOME compositor's idle monitor; the freedesktop screen-saver service
// (GetSessionIdleTime); the login manager's idle hint on the system bus. In a Wayland
// session ($WAYLAND_DISPLAY set) the X display is the compositor's X server for X
// programs, which sees only the input that goes to X windows: there the two idle
// monitors of the desktop come first and the X display after them.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QVariant>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

enum class Source { Nothing, ScreenSaverExtension, MutterIdleMonitor, FreedesktopScreenSaver, LoginManager };

Source g_source = Source::Nothing;
Display *g_display = nullptr;
XScreenSaverInfo *g_info = nullptr;

// A D-Bus call answers within this time or counts as no answer.
constexpr int kCallTimeoutMs = 1000;

std::optional<qint64> extensionIdleSeconds()
{
    if (!g_display || !g_info)
        return std::nullopt;
    if (!XScreenSaverQueryInfo(g_display, DefaultRootWindow(g_display), g_info))
        return std::nullopt;
    return qint64(g_info->idle / 1000);
}

QDBusMessage callMethod(const QDBusConnection &bus, const char *service, const char *path, const char *interface,
                        const char *method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                       QLatin1String(interface), QLatin1String(method));
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

std::optional<qint64> firstNumber(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<qint64> mutterIdleSeconds()
{
    const auto ms =
        firstNumber(callMethod(QDBusConnection::sessionBus(), "org.gnome.Mutter.IdleMonitor",
                               "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor", "GetIdletime"));
    return ms ? std::optional<qint64>(*ms / 1000) : std::nullopt;
}

std::optional<qint64> freedesktopIdleSeconds()
{
    return firstNumber(callMethod(QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver",
                                  "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "GetSessionIdleTime"));
}

std::optional<qint64> loginManagerProperty(const char *name)
{
    return firstNumber(callMethod(QDBusConnection::systemBus(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                  "org.freedesktop.DBus.Properties", "Get",
                                  {QStringLiteral("org.freedesktop.login1.Manager"), QLatin1String(name)}));
}

std::optional<qint64> loginManagerIdleSeconds()
{
    const auto idle = loginManagerProperty("IdleHint");
    if (!idle)
        return std::nullopt;
    if (*idle == 0)
        return qint64(0);
    // Microseconds of the wall clock at which the sessions became idle.
    const auto since = loginManagerProperty("IdleSinceHint");
    if (!since)
        return std::nullopt;
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    return *since > 0 && now > *since ? (now - *since) / 1000000 : 0;
}

std::optional<qint64> idleSeconds(Source source)
{
    switch (source) {
    case Source::ScreenSaverExtension: return extensionIdleSeconds();
    case Source::MutterIdleMonitor: return mutterIdleSeconds();
    case Source::FreedesktopScreenSaver: return freedesktopIdleSeconds();
    case Source::LoginManager: return loginManagerIdleSeconds();
    case Source::Nothing: break;
    }
    return std::nullopt;
}

bool openScreenSaverExtension()
{
    g_display = XOpenDisplay(nullptr);
    if (!g_display)
        return false;
    int eventBase = 0;
    int errorBase = 0;
    if (XScreenSaverQueryExtension(g_display, &eventBase, &errorBase))
        g_info = XScreenSaverAllocInfo();
    if (g_info && extensionIdleSeconds())
        return true;
    if (g_info)
        XFree(g_info);
    g_info = nullptr;
    XCloseDisplay(g_display);
    g_display = nullptr;
    return false;
}

void terminate()
{
    if (g_info)
        XFree(g_info);
    g_info = nullptr;
    if (g_display)
        XCloseDisplay(g_display);
    g_display = nullptr;
    g_source = Source::Nothing;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t Init()
{
    terminate();
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const Source x11Order[] = {Source::ScreenSaverExtension, Source::MutterIdleMonitor, Source::FreedesktopScreenSaver,
                               Source::LoginManager};
    const Source waylandOrder[] = {Source::MutterIdleMonitor, Source::FreedesktopScreenSaver,
                                   Source::ScreenSaverExtension, Source::LoginManager};
    for (Source source : wayland ? waylandOrder : x11Order) {
        const bool answers =
            source == Source::ScreenSaverExtension ? openScreenSaverExtension() : idleSeconds(source).has_value();
        if (answers) {
            g_source = source;
            return 1;
        }
    }
    return 0;
}

__attribute__((visibility("default"))) std::uint32_t GetIdleTime()
{
    const std::optional<qint64> seconds = idleSeconds(g_source);
    if (!seconds || *seconds < 0)
        return 0;
    return std::uint32_t(std::min<qint64>(*seconds, UINT32_MAX));
}

__attribute__((visibility("default"))) std::int32_t Terminate()
{
    terminate();
    return 1;
}

} // extern "C"
