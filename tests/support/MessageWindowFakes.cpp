/*
 * Records each call the network layer makes on message windows as one text line, so tests can
 * compare exact call sequences. Windows are created by openWindow, or by the two lookup methods
 * when create is set. Each window keeps its own calls list, and windowCalls merges those lists
 * with their tags. Calls made on the services themselves go into the services' calls, notices and
 * heldWaiting lists.
 */
#include "MessageWindowFakes.h"

namespace networktest {

void RecordingMessageWindow::HostIsTyping(const QString &address)
{
    calls << QStringLiteral("HostIsTyping ") + address;
}

void RecordingMessageWindow::HostStoppedTyping(const QString &address, const QString &flag)
{
    calls << QStringLiteral("HostStoppedTyping ") + address + u' ' + flag;
}

void RecordingMessageWindow::HostClosedTheirWindow(const QString &address)
{
    calls << QStringLiteral("HostClosedTheirWindow ") + address;
}

void RecordingMessageWindow::AddMessage(const QString &theMessage, const QString &FromIP, const QString &FromName,
                                        const QString &, const QString &, bool removeHTMLcode, bool isSystemMessage,
                                        bool isActionMessage)
{
    calls << QStringLiteral("AddMessage %1|%2|%3|%4%5%6")
                 .arg(theMessage, FromIP, FromName)
                 .arg(int(removeHTMLcode))
                 .arg(int(isSystemMessage))
                 .arg(int(isActionMessage));
}

void RecordingMessageWindow::BeginSendMessage(const QString &theMessage, const QString &theName, const QString &,
                                              const QString &, bool removeHTMLcode, bool sendLocal,
                                              bool dontCloseOrHide, bool isASystemMsg)
{
    // Four flags become four digits after the name, in parameter order. For example,
    // removeHTMLcode false, sendLocal true, dontCloseOrHide false and isASystemMsg true give
    // "BeginSendMessage hi|Ann|0101".
    calls << QStringLiteral("BeginSendMessage %1|%2|%3%4%5%6")
                 .arg(theMessage, theName)
                 .arg(int(removeHTMLcode))
                 .arg(int(sendLocal))
                 .arg(int(dontCloseOrHide))
                 .arg(int(isASystemMsg));
}

void RecordingMessageWindow::UpdateFileTransferPercentage(const QString &fileName, int percentage)
{
    // The percentage is written in decimal after a space, e.g. "UpdateFileTransferPercentage a.txt
    // 50".
    calls << QStringLiteral("UpdateFileTransferPercentage %1 %2").arg(fileName).arg(percentage);
}

void RecordingMessageWindow::StopFileTransferProgress(const QString &fileName)
{
    calls << QStringLiteral("StopFileTransferProgress ") + fileName;
}

void RecordingMessageWindow::RefreshTextWithMissingEmotes()
{
    calls << QStringLiteral("RefreshTextWithMissingEmotes");
}

RecordingMessageWindow &RecordingMessageWindows::openWindow(const QString &tag, const QString &sessionId)
{
    // Each window lives in its own unique_ptr, so the reference returned here stays valid when
    // later pushes reallocate the vector.
    windows.push_back(std::make_unique<RecordingMessageWindow>());
    windows.back()->tag = tag;
    windows.back()->sessionId = sessionId;
    return *windows.back();
}

QStringList RecordingMessageWindows::windowCalls() const
{
    QStringList all;
    for (const auto &window : windows) {
        for (const QString &call : window->calls)
            all << window->tag + QStringLiteral(": ") + call;
    }
    return all;
}

void RecordingMessageWindows::ShowContactNotice(const QString &address, const QString &name, const QString &text)
{
    notices << address + QLatin1Char('|') + name + QLatin1Char('|') + text;
}

void RecordingMessageWindows::ShowHeldMessagesWaiting(const QString &address, bool waiting)
{
    heldWaiting << address + (waiting ? QLatin1String(" waiting") : QLatin1String(" not waiting"));
}

bool RecordingMessageWindows::ReceiveIncomingMessage(const QString &HostName, const QString &messageData,
                                                     const QString &UniqueSessionId, const QString &MessageDate,
                                                     const QString &MessageTime)
{
    calls << QStringLiteral("ReceiveIncomingMessage %1|%2|%3|%4|%5")
                 .arg(HostName, messageData, UniqueSessionId, MessageDate, MessageTime);
    // Always reports the message as taken.
    return true;
}

void RecordingMessageWindows::ShowAnnouncementToUser(const QString &address, const QString &text, qint16 mode,
                                                     qint32 askerHandle)
{
    calls << QStringLiteral("ShowAnnouncementToUser %1|%2|%3|%4").arg(address, text).arg(mode).arg(askerHandle);
}

void RecordingMessageWindows::ReceiveAnnouncementAnswer(qint32 handle, const QString &source, const QString &answer)
{
    calls << QStringLiteral("ReceiveAnnouncementAnswer %1|%2|%3").arg(handle).arg(source, answer);
}

MessageWindowHandle *RecordingMessageWindows::GetMessageWindowByTag(const QString &key, bool create)
{
    // An empty key never matches and never creates a window, even when create is set.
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

MessageWindowHandle *RecordingMessageWindows::GetMessageWindow(const QString &sessionId, const QString &addressList,
                                                               bool create)
{
    // A session-id match in any window wins over a tag match. An empty sessionId skips this pass,
    // because it would otherwise match every window opened without a session.
    for (const auto &window : windows) {
        if (!sessionId.isEmpty() && window->sessionId == sessionId)
            return window.get();
    }
    // An addressList containing a comma is never matched by tag. A window opened for such a list
    // is found only through its session id.
    if (!addressList.contains(u',')) {
        for (const auto &window : windows) {
            if (window->tag == addressList)
                return window.get();
        }
    }
    if (!create)
        return nullptr;
    // The new window is tagged with the whole addressList and carries the given sessionId.
    calls << QStringLiteral("created ") + addressList;
    return &openWindow(addressList, sessionId);
}

void RecordingMessageWindows::RefreshTextWithMissingEmotesInOpenWindows()
{
    // Fans out to every open window, so each window's own calls list gains one
    // "RefreshTextWithMissingEmotes" line.
    for (const auto &window : windows)
        window->RefreshTextWithMissingEmotes();
}

void RecordingMessageWindows::SendMultiChatAnswers(const QString &sessionId, const QString &memberList,
                                                   const QString &inviter)
{
    calls << QStringLiteral("SendMultiChatAnswers %1|%2|%3").arg(sessionId, memberList, inviter);
}

void RecordingMessageWindows::AddUserToExistingMultiChatSession(const QString &address, const QString &sessionId,
                                                                const QString &inviter)
{
    calls << QStringLiteral("AddUserToExistingMultiChatSession %1|%2|%3").arg(address, sessionId, inviter);
}

} // namespace networktest
