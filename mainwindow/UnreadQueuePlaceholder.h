#pragma once

#include "IncomingMessaging.h"
#include "QueuedMessage.h"

#include <QList>

// Stands in for the unread-message queue and the announcement windows until they are
// wired in: nothing waits unread and no message can be taken in, so the unread
// messages kept at the last exit stay in their files.
class UnreadQueuePlaceholder : public IncomingMessaging
{
public:
    bool ReceiveIncomingMessage(const QString &HostName, const QString &messageData, const QString &UniqueSessionId,
                                const QString &MessageDate, const QString &MessageTime) override;
    QString FirstWaitingSenderName() const override;
    void ShowAnnouncementToUser(const QString &address, const QString &text, qint16 mode,
                                qint32 askerHandle) override;
    AnnouncementWindowHandle *GetAnnouncementWindowFromHwnd(qint32 handle) override;
    bool IsSessionWaitingFromOtherAddress(const QString &sessionId, const QString &ipList) const override;
    QList<QueuedMessage> TakeSessionMessages(const QString &sessionId) override;
    void FlashQueuedMessageIcons() override;

    // The unread queue: one free slot.
    QList<QueuedMessage> MessageQueue() const;
    bool AnyMessageWaiting() const;
    // Shows the next waiting message (of that sender, or of any for ""); false when
    // nothing was shown.
    bool ShowNextMessage(const QString &address, bool dontActivateMessageWindow);
};
