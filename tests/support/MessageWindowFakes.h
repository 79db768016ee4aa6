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
    QString tag;
    QString sessionId;
    QStringList calls;

    QString Tag() const override { return tag; }
    QString UniqueSessionId() const override { return sessionId; }
    void HostIsTyping(const QString &address) override { calls << QStringLiteral("HostIsTyping ") + address; }
    void HostStoppedTyping(const QString &address, const QString &flag) override
    {
        calls << QStringLiteral("HostStoppedTyping ") + address + u' ' + flag;
    }
    void HostClosedTheirWindow(const QString &address) override
    {
        calls << QStringLiteral("HostClosedTheirWindow ") + address;
    }
    void AddMessage(const QString &theMessage, const QString &FromIP, const QString &FromName, const QString &,
                    const QString &, bool removeHTMLcode, bool isSystemMessage, bool isActionMessage) override
    {
        calls << QStringLiteral("AddMessage %1|%2|%3|%4%5%6")
                     .arg(theMessage, FromIP, FromName)
                     .arg(int(removeHTMLcode))
                     .arg(int(isSystemMessage))
                     .arg(int(isActionMessage));
    }
    void BeginSendMessage(const QString &theMessage, const QString &theName, const QString &, const QString &,
                          bool removeHTMLcode, bool sendLocal, bool dontCloseOrHide, bool isASystemMsg) override
    {
        calls << QStringLiteral("BeginSendMessage %1|%2|%3%4%5%6")
                     .arg(theMessage, theName)
                     .arg(int(removeHTMLcode))
                     .arg(int(sendLocal))
                     .arg(int(dontCloseOrHide))
                     .arg(int(isASystemMsg));
    }
    void UpdateFileTransferPercentage(const QString &fileName, int percentage) override
    {
        calls << QStringLiteral("UpdateFileTransferPercentage %1 %2").arg(fileName).arg(percentage);
    }
    void RefreshTextWithMissingEmotes() override { calls << QStringLiteral("RefreshTextWithMissingEmotes"); }
};

// The message windows as a recording: the windows the test opens, and one line per
// call that is not made on a window.
class RecordingMessageWindows : public MessageWindowServices
{
public:
    QStringList notices; // "<address>|<name>|<text>"
    int infoTextUpdates = 0;
    QString firstWaitingSender;
    QStringList calls;
    std::vector<std::unique_ptr<RecordingMessageWindow>> windows;

    RecordingMessageWindow &openWindow(const QString &tag, const QString &sessionId = {})
    {
        windows.push_back(std::make_unique<RecordingMessageWindow>());
        windows.back()->tag = tag;
        windows.back()->sessionId = sessionId;
        return *windows.back();
    }
    // Every call made on any window, as "<tag>: <call>".
    QStringList windowCalls() const
    {
        QStringList all;
        for (const auto &window : windows) {
            for (const QString &call : window->calls)
                all << window->tag + QStringLiteral(": ") + call;
        }
        return all;
    }

    void ShowContactNotice(const QString &address, const QString &name, const QString &text) override
    {
        notices << address + QLatin1Char('|') + name + QLatin1Char('|') + text;
    }
    void UpdateInfoTextOfOpenWindows() override { ++infoTextUpdates; }
    QString FirstWaitingSenderName() const override { return firstWaitingSender; }

    bool ReceiveIncomingMessage(const QString &HostName, const QString &messageData, const QString &UniqueSessionId,
                                const QString &MessageDate, const QString &MessageTime) override
    {
        calls << QStringLiteral("ReceiveIncomingMessage %1|%2|%3|%4|%5")
                     .arg(HostName, messageData, UniqueSessionId, MessageDate, MessageTime);
        return true;
    }
    void ShowAnnouncementToUser(const QString &address, const QString &text, qint16 mode,
                                qint32 askerHandle) override
    {
        calls << QStringLiteral("ShowAnnouncementToUser %1|%2|%3|%4").arg(address, text).arg(mode).arg(askerHandle);
    }
    void ReceiveAnnouncementAnswer(qint32 handle, const QString &source, const QString &answer) override
    {
        calls << QStringLiteral("ReceiveAnnouncementAnswer %1|%2|%3").arg(handle).arg(source, answer);
    }
    MessageWindowHandle *GetMessageWindowByTag(const QString &key, bool create) override
    {
        if (key.isEmpty())
            return nullptr;
        for (const auto &window : windows) {
            if (window->tag == key)
                return window.get();
        }
        if (!create)
            return nullptr;
        calls << QStringLiteral("created ") + key;
        return &openWindow(key);
    }
    MessageWindowHandle *GetMessageWindow(const QString &sessionId, const QString &addressList, bool create) override
    {
        for (const auto &window : windows) {
            if (!sessionId.isEmpty() && window->sessionId == sessionId)
                return window.get();
        }
        if (!addressList.contains(u',')) {
            for (const auto &window : windows) {
                if (window->tag == addressList)
                    return window.get();
            }
        }
        if (!create)
            return nullptr;
        calls << QStringLiteral("created ") + addressList;
        return &openWindow(addressList, sessionId);
    }
    void RefreshTextWithMissingEmotesInOpenWindows() override
    {
        for (const auto &window : windows)
            window->RefreshTextWithMissingEmotes();
    }
    void SendMultiChatAnswers(const QString &sessionId, const QString &memberList, const QString &inviter) override
    {
        calls << QStringLiteral("SendMultiChatAnswers %1|%2|%3").arg(sessionId, memberList, inviter);
    }
    void AddUserToExistingMultiChatSession(const QString &address, const QString &sessionId,
                                           const QString &inviter) override
    {
        calls << QStringLiteral("AddUserToExistingMultiChatSession %1|%2|%3").arg(address, sessionId, inviter);
    }
};

} // namespace networktest
