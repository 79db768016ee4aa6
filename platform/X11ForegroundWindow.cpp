#include "X11ForegroundWindow.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QList>
#include <QRect>
#include <QScreen>

// Xlib's macros (None, Bool, Status, ...) clash with Qt names: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace X11ForegroundWindow {

namespace {

// Xlib's error handler is process-wide and its default ends the program; while we ask
// about windows that may vanish at any moment, errors are only noted.
bool g_requestFailed = false;

int noteError(Display *, XErrorEvent *)
{
    g_requestFailed = true;
    return 0;
}

struct DisplayConnection {
    Display *display = nullptr;
    bool tried = false;
    ~DisplayConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

Display *display()
{
    static DisplayConnection connection;
    if (!connection.tried) {
        connection.tried = true;
        connection.display = XOpenDisplay(nullptr);
    }
    return connection.display;
}

QList<unsigned long> readListProperty(Display *d, Window w, const char *name, Atom type, long maxItems = 64)
{
    const Atom property = XInternAtom(d, name, False);
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    QList<unsigned long> values;
    if (XGetWindowProperty(d, w, property, 0, maxItems, False, type, &actualType, &format, &count, &remaining, &data)
            == Success
        && data && actualType == type && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            values.append(items[i]);
    }
    if (data)
        XFree(data);
    return values;
}

bool hasAtom(Display *d, const QList<unsigned long> &atoms, const char *name)
{
    return atoms.contains(XInternAtom(d, name, False));
}

// The desktop background and panels (taskbars, docks) are never full-screen programs.
bool IsDesktopOrTaskbarWindow(Display *d, Window w)
{
    const QList<unsigned long> types = readListProperty(d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    return hasAtom(d, types, "_NET_WM_WINDOW_TYPE_DESKTOP") || hasAtom(d, types, "_NET_WM_WINDOW_TYPE_DOCK");
}

// Screens in X pixels: Qt keeps a screen's native origin and scales only its size.
QRect nativeScreenRect(const QScreen *screen)
{
    const QRect g = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(g.topLeft(), QSize(qRound(g.width() * ratio), qRound(g.height() * ratio)));
}

std::optional<QSize> monitorSizeAt(const QPoint &nativePoint)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect r = nativeScreenRect(screen);
        if (r.contains(nativePoint))
            return r.size();
    }
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        return nativeScreenRect(primary).size();
    return std::nullopt;
}

} // namespace

bool isAvailable()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && display();
}

std::optional<mdlScreenDetection::ForegroundWindowSample> sample()
{
    Display *d = display();
    if (!d)
        return std::nullopt;

    g_requestFailed = false;
    XErrorHandler previous = XSetErrorHandler(noteError);

    std::optional<mdlScreenDetection::ForegroundWindowSample> result;
    const Window root = DefaultRootWindow(d);
    const QList<unsigned long> active = readListProperty(d, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active.isEmpty() && active.first() != 0) {
        const Window w = active.first();
        XWindowAttributes attributes;
        int x = 0;
        int y = 0;
        Window child = 0;
        if (XGetWindowAttributes(d, w, &attributes) && XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child)) {
            mdlScreenDetection::ForegroundWindowSample s;
            s.windowSize = QSize(attributes.width, attributes.height);
            s.monitorSize = monitorSizeAt(QRect(QPoint(x, y), s.windowSize).center());
            s.fullScreenState =
                hasAtom(d, readListProperty(d, w, "_NET_WM_STATE", XA_ATOM), "_NET_WM_STATE_FULLSCREEN");
            s.desktopOrTaskbar = IsDesktopOrTaskbarWindow(d, w);
            result = s;
        }
    }

    XSync(d, False);
    XSetErrorHandler(previous);
    if (g_requestFailed)
        return std::nullopt;
    return result;
}

std::optional<bool> isStackedAbove(unsigned long upper, unsigned long lower)
{
    // Asked on Qt's own connection: the windows are Qt's, and no second connection is
    // kept open for a question asked whenever the list shows more of itself.
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *d = x11 ? x11->display() : nullptr;
    if (!d)
        return std::nullopt;
    // The managed windows from the bottom to the top.
    const QList<unsigned long> order =
        readListProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW, 4096);
    const qsizetype upperAt = order.indexOf(upper);
    const qsizetype lowerAt = order.indexOf(lower);
    if (upperAt < 0 || lowerAt < 0)
        return std::nullopt;
    return upperAt > lowerAt;
}

} // namespace X11ForegroundWindow
