/*
 * Answers every IncomingMessaging call as if nothing waits and nothing can be taken in: incoming
 * messages are refused, lookups give empty or null results, and the show and flash calls do
 * nothing.
 */
#include "UnreadQueuePlaceholder.h"

bool UnreadQueuePlaceholder::ReceiveIncomingMessage(const QString &, const QString &, const QString &,
                                                    const QString &, const QString &)
{
    return false;
}

QString UnreadQueuePlaceholder::FirstWaitingSenderName() const
{
    return QString();
}

void UnreadQueuePlaceholder::ShowAnnouncementToUser(const QString &, const QString &, qint16, qint32)
{
}

AnnouncementWindowHandle *UnreadQueuePlaceholder::GetAnnouncementWindowFromHwnd(qint32)
{
    return nullptr;
}

bool UnreadQueuePlaceholder::IsSessionWaitingFromOtherAddress(const QString &, const QString &) const
{
    return false;
}

QList<QueuedMessage> UnreadQueuePlaceholder::TakeSessionMessages(const QString &)
{
    return {};
}

void UnreadQueuePlaceholder::FlashQueuedMessageIcons()
{
}

QList<QueuedMessage> UnreadQueuePlaceholder::MessageQueue() const
{
    // One default QueuedMessage stands for the queue's single free slot, not for a waiting
    // message; AnyMessageWaiting still answers false.
    return {QueuedMessage()};
}

bool UnreadQueuePlaceholder::AnyMessageWaiting() const
{
    return false;
}

bool UnreadQueuePlaceholder::ShowNextMessage(const QString &, bool)
{
    return false;
}
