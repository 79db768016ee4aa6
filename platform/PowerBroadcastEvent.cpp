/*
 * Carries a sleep or wake reason under one event type number, registered on first use.
 */
#include "PowerBroadcastEvent.h"

PowerBroadcastEvent::PowerBroadcastEvent(Reason reason)
    : QEvent(eventType()),
      m_reason(reason)
{
}

QEvent::Type PowerBroadcastEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}
