/*
 * Finds the first open message window of the session and invites the address into it only when
 * that window is a conversation of more than one member that includes the address; the first match
 * ends the search either way.
 */
#include "ConversationHandOver.h"

#include "MessageWindows.h"
#include "RecipientLists.h"

ConversationHandOver::ConversationHandOver(MessageWindows &windows)
    : m_windows(windows)
{
}

void ConversationHandOver::introduceSession(const QString &address, const QString &sessionId)
{
    for (frmMessage *window : m_windows.openWindows()) {
        if (window->UniqueSessionId() != sessionId)
            continue;
        const QStringList members = RecipientLists::entries(window->Tag());
        if (window->IsConversationWindow() && members.size() > 1 && members.contains(address))
            window->NotifyAddUsersToMessageWindow(address);
        return;
    }
}
