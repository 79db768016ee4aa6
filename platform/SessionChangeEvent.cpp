/*
 * Carries a session-change reason under one event type number, registered on first use.
 */
#include "SessionChangeEvent.h"

SessionChangeEvent::SessionChangeEvent(Reason reason)
    : QEvent(eventType()),
      m_reason(reason)
{
}

QEvent::Type SessionChangeEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}
