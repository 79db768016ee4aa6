#pragma once

#include <QString>

#include <sys/types.h>

// An X server (Xvfb) with a window manager (openbox) of the suite's own, on the first
// free display of a few fixed numbers. Both processes end with the session.
class DesktopSession
{
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    // Starts both and waits until the window manager frames a window mapped; false (with
    // why() telling) when a program is missing or does not come up.
    bool start();
    bool isRunning() const { return m_running; }
    QString why() const { return m_why; }
    // ":N"
    QString display() const { return m_display; }

private:
    void stop();

    pid_t m_server = -1;
    pid_t m_manager = -1;
    bool m_running = false;
    QString m_why;
    QString m_display;
};

// The session the suite's main started; tests skip when it is not running.
const DesktopSession &desktopSession();
