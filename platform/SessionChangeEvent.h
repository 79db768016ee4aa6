#pragma once

#include <QEvent>

// Posted to a window registered for session notices when the user's desktop session
// changes. The reasons carry the numbers the main window acts on.
class SessionChangeEvent : public QEvent
{
public:
    enum Reason {
        ConsoleConnect = 1,    // the session became the active one again
        ConsoleDisconnect = 2, // another session took the seat (user switch)
        SessionLock = 7,
        SessionUnlock = 8,
    };

    explicit SessionChangeEvent(Reason reason);

    Reason reason() const { return m_reason; }

    // The event type, registered once per run.
    static QEvent::Type eventType();

private:
    Reason m_reason;
};
