#pragma once

#include "MessageWindowHandle.h"
#include "MessageWindowServices.h"

#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace networktest {

// A message window as a recording: every call becomes one line of calls.
class RecordingMessageWindow : public MessageWindowHandle
{
public:
    // The key that GetMessageWindowByTag compares, and, for a list without commas,
    // GetMessageWindow as well.
    QString tag;
    // GetMessageWindow matches this before any tag, but only when it is asked with a non-empty id.
    QString sessionId;
    // One line per call on this window, in call order.
    QStringList calls;

    QString Tag() const override { return tag; }
    QString UniqueSessionId() const override { return sessionId; }
    void HostIsTyping(const QString &address) override;
    void HostStoppedTyping(const QString &address, const QString &flag) override;
    void HostClosedTheirWindow(const QString &address) override;
    void AddMessage(const QString &theMessage, const QString &FromIP, const QString &FromName, const QString &,
                    const QString &, bool removeHTMLcode, bool isSystemMessage, bool isActionMessage) override;
    void BeginSendMessage(const QString &theMessage, const QString &theName, const QString &, const QString &,
                          bool removeHTMLcode, bool sendLocal, bool dontCloseOrHide, bool isASystemMsg) override;
    void UpdateFileTransferPercentage(const QString &fileName, int percentage) override;
    void StopFileTransferProgress(const QString &fileName) override;
    void RefreshTextWithMissingEmotes() override;
};

// The message windows as a recording: the windows the test opens, and one line per
// call that is not made on a window.
class RecordingMessageWindows : public MessageWindowServices
{
public:
    QStringList notices; // "<address>|<name>|<text>"
    // Counts UpdateInfoTextOfOpenWindows calls.
    int infoTextUpdates = 0;
    QStringList heldWaiting; // "<address> waiting" or "<address> not waiting"
    // Set by the test and returned unchanged by FirstWaitingSenderName.
    QString firstWaitingSender;
    // Lines for calls not made on a window, including the "created <key>" line each lookup adds
    // when it opens a window.
    QStringList calls;
    // Owns the windows. Pointers from the lookups stay valid while this object lives and the
    // vector is not cleared.
    std::vector<std::unique_ptr<RecordingMessageWindow>> windows;

    // Appends a window with these fields and returns it. With the default empty sessionId, the
    // window can only be found by its tag.
    RecordingMessageWindow &openWindow(const QString &tag, const QString &sessionId = {});
    // Every call made on any window, as "<tag>: <call>".
    QStringList windowCalls() const;

    void ShowContactNotice(const QString &address, const QString &name, const QString &text) override;
    void UpdateInfoTextOfOpenWindows() override { ++infoTextUpdates; }
    void ShowHeldMessagesWaiting(const QString &address, bool waiting) override;
    QString FirstWaitingSenderName() const override { return firstWaitingSender; }

    bool ReceiveIncomingMessage(const QString &HostName, const QString &messageData, const QString &UniqueSessionId,
                                const QString &MessageDate, const QString &MessageTime) override;
    void ShowAnnouncementToUser(const QString &address, const QString &text, qint16 mode, qint32 askerHandle) override;
    void ReceiveAnnouncementAnswer(qint32 handle, const QString &source, const QString &answer) override;
    MessageWindowHandle *GetMessageWindowByTag(const QString &key, bool create) override;
    MessageWindowHandle *GetMessageWindow(const QString &sessionId, const QString &addressList, bool create) override;
    void RefreshTextWithMissingEmotesInOpenWindows() override;
    void SendMultiChatAnswers(const QString &sessionId, const QString &memberList, const QString &inviter) override;
    void AddUserToExistingMultiChatSession(const QString &address, const QString &sessionId,
                                           const QString &inviter) override;
};

} // namespace networktest
