#pragma once

#include "QueuedMessage.h"

#include <QList>
#include <QString>

// The unread-message queue of the message windows, as the unread message store
// replays into it.
class IncomingMessageSink
{
public:
    virtual ~IncomingMessageSink() = default;

    // One message kept unread at the last exit, taken in again as if it had just
    // arrived from HostName, except that it is already in the history. False when it
    // could not be taken; the caller then keeps it for the next replay.
    virtual bool ReplayIncomingMessage(const QString &HostName, const QString &messageData,
                                       const QString &UniqueSessionId, const QString &MessageDate,
                                       const QString &MessageTime) = 0;

    // The messages of HostName still waiting in the queue, oldest first.
    virtual QList<QueuedMessage> waitingMessagesFrom(const QString &HostName) const = 0;
};
