#pragma once

#include <QString>

class MessageWindowHandle;

// What the network layer needs of the message windows, the announcement windows and
// the unread-message queue. Window lookups return null when nothing matches; a
// returned handle is used at once and not kept.
class MessageWindowServices
{
public:
    virtual ~MessageWindowServices() = default;

    // When a one-to-one message window with exactly this address as its recipient list
    // is open: adds text as a system line from address/name, refreshes its line about
    // the other side's status, shows it without activating it and flashes it when it
    // is minimized. Otherwise nothing: no window is opened for a notice.
    virtual void ShowContactNotice(const QString &address, const QString &name, const QString &text) = 0;
    // Every open message window refreshes its line about the other side's status.
    virtual void UpdateInfoTextOfOpenWindows() = 0;
    // Whether messages held for the contact at address wait with nobody asking for
    // them; its one-to-one window says so as for an offline contact while they do.
    virtual void ShowHeldMessagesWaiting(const QString &address, bool waiting) = 0;
    // The sender name of the first message waiting unread; "" when none waits.
    virtual QString FirstWaitingSenderName() const = 0;

    // ---- messages and announcements ----
    // Delivers one incoming message (history, unread queue, window or notifier); empty
    // date and time texts stand for the current ones. False when it could not be taken
    // in (the network layer does not act on it; the stored unread messages stay kept).
    virtual bool ReceiveIncomingMessage(const QString &HostName, const QString &messageData,
                                        const QString &UniqueSessionId, const QString &MessageDate,
                                        const QString &MessageTime) = 0;
    // Opens a reply window for an announcement (mode 1) or a question (the other
    // modes) from address; askerHandle goes back with the answer.
    virtual void ShowAnnouncementToUser(const QString &address, const QString &text, qint16 mode,
                                        qint32 askerHandle) = 0;
    // An answer ("yes", "no", "closed", or whatever the peer sent) from source to the
    // question of the asking window with that handle. Counted there only when the
    // question went to source and source has not answered yet; an answer for no open
    // window is dropped.
    virtual void ReceiveAnnouncementAnswer(qint32 handle, const QString &source, const QString &answer) = 0;

    // ---- message windows ----
    // The window whose recipient list equals key exactly (never for an empty key); with
    // create, a new window for key when there is none.
    virtual MessageWindowHandle *GetMessageWindowByTag(const QString &key, bool create) = 0;
    // The window of the session; else, for a single address, the window whose list is
    // that address; with create, a new one. A single address finds no window by a
    // session of a conversation it is no member of.
    virtual MessageWindowHandle *GetMessageWindow(const QString &sessionId, const QString &addressList,
                                                  bool create) = 0;
    // Every open message window runs its emoticon substitution again.
    virtual void RefreshTextWithMissingEmotesInOpenWindows() = 0;

    // ---- conversations ----
    // Both come from peers, and change a conversation this copy knows only when they
    // come from one of its members (or from a copy invited into it from here). A window
    // they need is opened only while the windows that peers opened stay few, per sender
    // (the inviter, the member who joined) and in all; otherwise the conversation is
    // held, within bounds, for its first message to open.
    // An invitation: opens the conversation of sessionId with the members of the list
    // (the own address and repeats left out) and tells each member that this copy
    // joined, naming the inviter.
    virtual void SendMultiChatAnswers(const QString &sessionId, const QString &memberList, const QString &inviter) = 0;
    // A member joined the conversation of sessionId (adding the inviter too).
    virtual void AddUserToExistingMultiChatSession(const QString &address, const QString &sessionId,
                                                   const QString &inviter) = 0;
};
