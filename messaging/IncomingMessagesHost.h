#pragma once

#include "HistoryRoom.h"

#include <QDateTime>
#include <QString>

struct AppSettings;
class UnreadMessageWindow;

// What the toast shows for a waiting message. Every text is plain text.
struct NotifierContents {
    QString senderName;     // name line; also the picture's tool tip
    QString pictureKey;     // the sender's picture key in the contact pictures ("" for none)
    QString messageText;    // preview of the text, or how many messages the sender left
    QString queueCountText; // how many messages wait in all
    QString senderAddress;  // whose messages a click on the toast opens

    bool operator==(const NotifierContents &) const = default;
};

// What the unread-message queue needs of the program around it: the settings and the
// own status, the history, the contacts and their rows, the message windows, the toast,
// sounds and the clock. The main window implements it; tests record the calls.
class IncomingMessagesHost
{
public:
    virtual ~IncomingMessagesHost() = default;

    // The settings, read each time they are needed so a change applies at once.
    virtual const AppSettings &settings() const = 0;
    // The own status code, and the status routine: with messageWaiting the tray icon
    // blinks and names the first waiting sender, without it shows the status again.
    virtual qint32 MyStatus() const = 0;
    virtual void SetMyStatus(qint32 status, bool messageWaiting) = 0;
    // The current local date and time.
    virtual QDateTime currentDateTime() const = 0;

    // Logs a received text in the sender's history (the history decides whether).
    virtual void AddHistoryEvent(bool incoming, const QString &address, const QString &text) = 0;
    // Before a received text is taken in: room for it in the history, which bounds what
    // the senders the user has not acted on keep there (see HistoryRoom).
    virtual HistoryRoom::Made makeHistoryRoom(const QString &address, const QString &text) = 0;

    // The contact's display name; "" for an address that is no contact.
    virtual QString GetNameFromIP(const QString &address) const = 0;
    // The contact's picture key as its row shows it; "" for an address that is no
    // contact.
    virtual QString GetImageNameFromIP(const QString &address) const = 0;
    // A picture key without its status suffix.
    virtual QString GetCleanImageName(const QString &key) const = 0;

    // The small icon of the contact's row; nothing when the contact has no row.
    virtual void setContactRowIcon(const QString &address, const QString &iconKey) = 0;
    // Deselects every row and selects the contact's row.
    virtual void selectOnlyContactRow(const QString &address) = 0;
    // The contact's row gets its normal icons back (an empty picture name keeps the
    // contact's picture).
    virtual void RefreshUserIcons(const QString &address, const QString &pictureName) = 0;

    // True when a message window carries the session id, or a window's recipient list
    // is exactly ipList.
    virtual bool FindMessageWindowByIpList(const QString &sessionId, const QString &ipList) = 0;
    // The message window of the session, else of the single address ipList; with create
    // a new hidden one when none matches. Null when none results.
    virtual UnreadMessageWindow *GetMessageWindow(const QString &sessionId, const QString &ipList, bool create) = 0;
    // The message window a message of address goes to when it is shown as it arrives:
    // the one GetMessageWindow finds, else a new one, but for a sender the user has not
    // acted on only while the windows that peers open leave room, as for their
    // invitations. Null when none results: the message then waits, as it does when
    // messages are not shown on arrival.
    virtual UnreadMessageWindow *messageWindowOnArrival(const QString &sessionId, const QString &address) = 0;
    // Whether a message of the session from address has a window of its own to go to,
    // apart from the one-to-one window of its sender: the open window of the session
    // (when address is a member of it), or the window of a conversation that its first
    // message opens (held back, or shared with other senders' waiting messages).
    virtual bool sessionHasWindowOfItsOwn(const QString &sessionId, const QString &address) = 0;
    // A message box with the critical icon.
    virtual void showCriticalMessage(const QString &text) = 0;
    // The notice that messages of some senders are refused: shown, or when it is still
    // on the screen, given the new text. One such notice is open at a time; it blocks no
    // window and takes no focus.
    virtual void showRefusedMessagesNotice(const QString &text) = 0;
    // The notice that waiting messages could not be read back: shown, or when it is
    // still on the screen, given the new text. One such notice is open at a time, as
    // the one above.
    virtual void showUnreadableMessagesNotice(const QString &text) = 0;

    // A full-screen program is in front of the user.
    virtual bool IsFullScreenAppRunning() const = 0;
    // The toast: whether it is on the screen, showing it (with keepPosition it stays
    // where it is and only takes the new contents) and sliding it back.
    virtual bool isNotifierVisible() const = 0;
    virtual void ShowNotifier(const NotifierContents &contents, bool keepPosition) = 0;
    virtual void HideNotifier() = 0;

    // Plays a sound of the data folder's sound folder.
    virtual void PlaySoundFile(const QString &fileName) = 0;
    // Sounds the speaker tone.
    virtual void SpeakerBeep(qint16 frequency, float lengthMs) = 0;
};
