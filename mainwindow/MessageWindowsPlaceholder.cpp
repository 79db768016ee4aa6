/*
 * Every window call does nothing and every query answers nothing: no handle, no sender name, no
 * waiting message. ReceiveIncomingMessage refuses each message, whatever its sender, session, date
 * or time.
 */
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
    // One default-constructed entry, never an empty list.
    return {QueuedMessage()};
}

bool MessageWindowsPlaceholder::AnyMessageWaiting() const
{
    return false;
}

bool MessageWindowsPlaceholder::ShowNextMessage(const QString &, bool)
{
    // Nothing is shown for any sender, also for "".
    return false;
}

void MessageWindowsPlaceholder::ShowAnnouncementToUser(const QString &, const QString &, qint16, qint32)
{
}

AnnouncementWindowHandle *MessageWindowsPlaceholder::GetAnnouncementWindowFromHwnd(qint32)
{
    // Null for every handle.
    return nullptr;
}

MessageWindowHandle *MessageWindowsPlaceholder::GetMessageWindowByTag(const QString &, bool)
{
    // Null also when create is true: no window is ever made here.
    return nullptr;
}

MessageWindowHandle *MessageWindowsPlaceholder::GetMessageWindow(const QString &, const QString &, bool)
{
    return nullptr;
}

void MessageWindowsPlaceholder::RefreshTextWithMissingEmotesInOpenWindows()
{
}

void MessageWindowsPlaceholder::SendMultiChatAnswers(const QString &, const QString &, const QString &)
{
}

void MessageWindowsPlaceholder::AddUserToExistingMultiChatSession(const QString &, const QString &, const QString &)
{
}
