#include "DesktopSession.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Display numbers of this suite, tried in order; a number whose lock file exists is in
// use by someone else.
constexpr int kDisplays[] = {178, 179, 278, 279};
constexpr auto kPoll = std::chrono::milliseconds(50);
// A loaded machine (the whole test suite runs beside this one) can take long to start
// a server and a window manager.
constexpr auto kStartTime = std::chrono::seconds(30);

template <typename Condition>
bool waitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kStartTime;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

pid_t spawn(const QByteArray &program, const QList<QByteArray> &arguments, const QByteArray &display)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (!display.isEmpty())
        ::setenv("DISPLAY", display.constData(), 1);
    // The programs' chatter is not the test's output.
    if (FILE *null = std::freopen("/dev/null", "w", stdout))
        (void)null;
    if (FILE *null = std::freopen("/dev/null", "w", stderr))
        (void)null;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.constData()));
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    ::execvp(program.constData(), argv.data());
    ::_exit(127);
}

bool exited(pid_t child)
{
    int status = 0;
    return ::waitpid(child, &status, WNOHANG) == child;
}

// The window manager is at work: a window mapped now is framed (its parent is no longer
// the root). Owning the WM_S0 selection is not enough; openbox takes it early in its
// start-up and a window mapped before it enters its event loop can stay unmanaged.
bool managerRunning(const QByteArray &display)
{
    Display *connection = XOpenDisplay(display.constData());
    if (!connection)
        return false;
    bool framed = false;
    const Atom selection = XInternAtom(connection, "WM_S0", False);
    if (XGetSelectionOwner(connection, selection) != None) {
        const Window root = DefaultRootWindow(connection);
        const Window probe = XCreateSimpleWindow(connection, root, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(connection, probe);
        XSync(connection, False);
        for (int i = 0; i < 40 && !framed; ++i) {
            Window rootReturn = None;
            Window parent = None;
            Window *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(connection, probe, &rootReturn, &parent, &children, &count)) {
                framed = parent != root;
                if (children)
                    XFree(children);
            }
            if (!framed)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        XDestroyWindow(connection, probe);
        XSync(connection, False);
    }
    XCloseDisplay(connection);
    return framed;
}

bool serverRunning(const QByteArray &display)
{
    Display *connection = XOpenDisplay(display.constData());
    if (!connection)
        return false;
    XCloseDisplay(connection);
    return true;
}

} // namespace

DesktopSession::DesktopSession() = default;

DesktopSession::~DesktopSession()
{
    stop();
}

bool DesktopSession::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        m_why = QStringLiteral("Xvfb is not installed");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        m_why = QStringLiteral("openbox is not installed");
        return false;
    }
    for (const int number : kDisplays) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        const QByteArray display = ':' + QByteArray::number(number);
        m_server = spawn("Xvfb", {display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {});
        bool gone = false;
        const bool up = waitFor([&] { return serverRunning(display) || (gone = exited(m_server)); }) && !gone;
        if (gone)
            m_server = -1; // already reaped
        if (!up) {
            stop();
            continue;
        }
        m_manager = spawn("openbox", {}, display);
        if (!waitFor([&] { return managerRunning(display); })) {
            m_why = QStringLiteral("openbox did not take the screen");
            stop();
            return false;
        }
        m_display = QString::fromLatin1(display);
        m_running = true;
        return true;
    }
    m_why = QStringLiteral("no free display among this suite's numbers");
    return false;
}

void DesktopSession::stop()
{
    for (pid_t *child : {&m_manager, &m_server}) {
        if (*child <= 0)
            continue;
        ::kill(*child, SIGTERM);
        int status = 0;
        ::waitpid(*child, &status, 0);
        *child = -1;
    }
    m_running = false;
}
