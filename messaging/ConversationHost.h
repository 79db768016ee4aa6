#pragma once

#include <QString>
#include <QUrl>

struct AppSettings;

// What a conversation view needs of the message window that owns it (and, through
// the window, of the main window and the network). The message window implements
// it; tests put a recording fake in its place.
class ConversationHost
{
public:
    virtual ~ConversationHost() = default;

    // The program-wide settings (MessageFont, MessageSize, MessageColor, MyName,
    // LastKnownLocalIP, UserImageLimitIndex, TruncateURLs are read).
    virtual const AppSettings &Settings() const = 0;
    // The own address as the datagram socket has it: the first field of a request.
    virtual QString LocalIP() const = 0;
    // The window's recipient list: addresses joined by ",".
    virtual QString RecipientList() const = 0;
    // The picture name (IconName) of the contact at address; a null string when the
    // address is no contact.
    virtual QString ContactIconName(const QString &address) const = 0;
    // The own picture name without a status suffix.
    virtual QString OwnIconName() const = 0;
    // The current time and date as message texts carry them.
    virtual QString CurrentTimeText() const = 0;
    virtual QString CurrentDateText() const = 0;

    // An incoming message was shown: the typing line shows caption, which becomes the
    // window's LastMessageCaption, and the partner's typing notice ends.
    virtual void ShowLastMessageCaption(const QString &caption) = 0;
    // Plain mode: one more line for the history text box (the window puts a line
    // break before it unless the box is empty, and moves the caret to the end). The
    // number of the box's lines it takes (its own line breaks make more).
    virtual int AppendPlainHistoryLine(const QString &line) = 0;
    // Plain mode: the first lineCount lines of the history text box leave it.
    virtual void RemovePlainHistoryLines(int lineCount) = 0;

    // Sends a message to every recipient of the window, as its send path does.
    virtual void BeginSendMessage(const QString &theMessage, const QString &theName, const QString &theTime,
                                  const QString &theDate, bool removeHTMLcode, bool sendLocal, bool dontCloseOrHide,
                                  bool isASystemMsg) = 0;
    // Queues head + payload (scrambled per recipient) to every address of the list
    // that the version filter serves (0 all, 1 really old versions, 2 the others).
    virtual void SendWinsockMessageToMultiple(const QString &addressList, const QString &head, const QString &payload,
                                              int versionFilter) = 0;

    // A message lacks the emoticon name (a plain name, lower case, without ".gif"): it is
    // asked for from the window's recipients, as far as the fetching allows.
    virtual void FetchEmotePicture(const QString &name) = 0;
    // The view drew the picture of "Images" (a sender's) or the emoticon of "Emotes" of
    // that file name: one fetched from a peer counts as used now.
    virtual void ContactPictureShown(const QString &fileName) = 0;
    virtual void EmoticonShown(const QString &fileName) = 0;

    // The "emote" command: the code goes into the message box (replacing a blank
    // box's hint, else appended) and the emoticon picker is hidden.
    virtual void InsertEmoteCode(const QString &code) = 0;

    // The view shows the own offer of a file of "Sent files": the recipients may now
    // fetch it. Withdrawn when the user cancels the offer.
    virtual void RegisterFileOffer(const QString &fileName) = 0;
    virtual void WithdrawFileOffer(const QString &fileName) = 0;
    // A peer's notice that it accepted the offer of fileName (as it names the file) and
    // is fetching it arrived: the recipients' fetching is watched from now on.
    virtual void FileOfferAccepted(const QString &peer, const QString &fileName) = 0;

    // Opens a web or ftp address in the desktop's default program.
    virtual void OpenLink(const QUrl &url) = 0;
    // Asks the user whether to open a local file or folder and opens it in the
    // desktop's default program only when the user agrees (without waiting in a
    // nested loop).
    virtual void ConfirmOpenFileLink(const QUrl &url) = 0;
};
