#pragma once

#include "IncomingMessageSink.h"
#include "QueuedMessage.h"

#include <QList>
#include <QString>

class AnnouncementWindowHandle;

// What the message windows leave to the unread-message queue and to the announcement
// windows: delivering incoming messages and announcements, and what the window lookup
// asks of the queue.
// Its ReceiveIncomingMessage delivers one incoming message (history, unread queue,
// window or notifier).
class IncomingMessaging : public IncomingMessageSink
{
public:
    // The sender name of the first message waiting unread; "" when none waits.
    virtual QString FirstWaitingSenderName() const = 0;
    virtual void ShowAnnouncementToUser(const QString &address, const QString &text, qint16 mode,
                                        qint32 askerHandle) = 0;
    virtual AnnouncementWindowHandle *GetAnnouncementWindowFromHwnd(qint32 handle) = 0;

    // Whether a message of the session waits unread from an address other than ipList.
    virtual bool IsSessionWaitingFromOtherAddress(const QString &sessionId, const QString &ipList) const = 0;
    // Takes the waiting messages of the session out of the queue, in queue order.
    virtual QList<QueuedMessage> TakeSessionMessages(const QString &sessionId) = 0;
    // One blink step of the waiting senders' icons, after messages left the queue.
    virtual void FlashQueuedMessageIcons() = 0;
};
