#pragma once

#include "IncomingMessageSink.h"
#include "QueuedMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

// The unread-message queue as the message windows reach it: delivering an incoming
// message (history, unread queue, window or toast), the tray tip's sender, and what
// the window lookup asks of the queue when a new window belongs to a conversation.
// IncomingMessages implements it; window tests put a recording fake in its place.
class IncomingMessaging : public IncomingMessageSink
{
public:
    // One message that has just arrived: written to the history, then queued and shown
    // or announced. Empty date and time texts stand for the current ones.
    virtual bool ReceiveIncomingMessage(const QString &HostName, const QString &messageData,
                                        const QString &UniqueSessionId, const QString &MessageDate,
                                        const QString &MessageTime) = 0;

    // The sender name of the first message waiting unread; "" when none waits.
    virtual QString FirstWaitingSenderName() const = 0;

    // Whether a message of the session waits unread from an address other than ipList.
    virtual bool isSessionSharedWith(const QString &sessionId, const QString &ipList) const = 0;
    // The senders of the messages of the session that wait unread, each once.
    virtual QStringList waitingSendersOfSession(const QString &sessionId) const = 0;
    // Takes the waiting messages of the session out of the queue, oldest first: those of
    // the given senders only, or of every sender when none is given.
    virtual QList<QueuedMessage> takeMessagesOfSession(const QString &sessionId, const QStringList &senders) = 0;
    // One blink step of the waiting senders' icons, after messages left the queue.
    virtual void FlashQueuedMessageIcons() = 0;
};
