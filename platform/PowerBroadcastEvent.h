#pragma once

#include <QEvent>

// Posted to a window registered for session notices when the machine is about to
// sleep and when it has woken up. The reasons carry the numbers the main window acts on.
class PowerBroadcastEvent : public QEvent
{
public:
    enum Reason {
        Suspend = 4,       // the machine goes to sleep
        ResumeSuspend = 7, // the machine is back from sleep
    };

    explicit PowerBroadcastEvent(Reason reason);

    Reason reason() const { return m_reason; }

    // The event type, registered once per run.
    static QEvent::Type eventType();

private:
    Reason m_reason;
};
