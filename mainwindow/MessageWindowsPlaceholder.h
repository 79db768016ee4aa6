#pragma once

#include "IncomingMessageSink.h"
#include "MessageWindowServices.h"
#include "QueuedMessage.h"

#include <QList>

// Stands in for the message windows and their unread-message queue until they exist:
// no window is open, nothing waits unread, and no message can be taken in, so the
// unread messages kept at the last exit stay in their files.
class MessageWindowsPlaceholder : public MessageWindowServices, public IncomingMessageSink
{
public:
    void ShowContactNotice(const QString &address, const QString &name, const QString &text) override;
    void UpdateInfoTextOfOpenWindows() override;
    QString FirstWaitingSenderName() const override;

    bool ReceiveIncomingMessage(const QString &HostName, const QString &messageData, const QString &UniqueSessionId,
                                const QString &MessageDate, const QString &MessageTime) override;
    void ShowAnnouncementToUser(const QString &address, const QString &text, qint16 mode,
                                qint32 askerHandle) override;
    AnnouncementWindowHandle *GetAnnouncementWindowFromHwnd(qint32 handle) override;
    MessageWindowHandle *GetMessageWindowByTag(const QString &key, bool create) override;
    MessageWindowHandle *GetMessageWindow(const QString &sessionId, const QString &addressList, bool create) override;
    void RefreshTextWithMissingEmotesInOpenWindows() override;
    void SendMultiChatAnswers(const QString &sessionId, const QString &memberList, const QString &inviter) override;
    void AddUserToExistingMultiChatSession(const QString &address, const QString &sessionId,
                                           const QString &inviter) override;

    // The unread queue: one free slot.
    QList<QueuedMessage> MessageQueue() const;
    bool AnyMessageWaiting() const;
    // Shows the next waiting message (of that sender, or of any for ""); false when
    // nothing was shown.
    bool ShowNextMessage(const QString &address, bool dontActivateMessageWindow);
};
