#include "MessageWindowsPlaceholder.h"

void MessageWindowsPlaceholder::ShowContactNotice(const QString &, const QString &, const QString &)
{
}

void MessageWindowsPlaceholder::UpdateInfoTextOfOpenWindows()
{
}

QString MessageWindowsPlaceholder::FirstWaitingSenderName() const
{
    return QString();
}

bool MessageWindowsPlaceholder::ReceiveIncomingMessage(const QString &, const QString &, const QString &,
                                                       const QString &, const QString &)
{
    return false;
}

QList<QueuedMessage> MessageWindowsPlaceholder::MessageQueue() const
{
    return {QueuedMessage()};
}

bool MessageWindowsPlaceholder::AnyMessageWaiting() const
{
    return false;
}

bool MessageWindowsPlaceholder::ShowNextMessage(const QString &, bool)
{
    return false;
}
