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
constexpr int kPolls = 200; // 10 s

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

// The window manager has taken the screen: it owns the selection WM_S0.
bool managerRunning(const QByteArray &display)
{
    Display *connection = XOpenDisplay(display.constData());
    if (!connection)
        return false;
    const Atom selection = XInternAtom(connection, "WM_S0", False);
    const bool owned = XGetSelectionOwner(connection, selection) != None;
    XCloseDisplay(connection);
    return owned;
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
        bool up = false;
        for (int i = 0; i < kPolls && !(up = serverRunning(display)); ++i) {
            if (exited(m_server))
                break;
            std::this_thread::sleep_for(kPoll);
        }
        if (!up) {
            stop();
            continue;
        }
        m_manager = spawn("openbox", {}, display);
        bool managed = false;
        for (int i = 0; i < kPolls && !(managed = managerRunning(display)); ++i)
            std::this_thread::sleep_for(kPoll);
        if (!managed) {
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
