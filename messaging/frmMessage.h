#pragma once

#include "ConversationHost.h"
#include "UnreadMessageWindow.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class ConversationView;
class EmotePicker;
class HtmlView;
class MessageWindows;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class ctlSplitterEx;

// The window in which the user writes to one contact (a message session) or to several
// at once (a conversation, in which every participant sees every reply). The
// conversation history above is a ConversationView in the design chosen when the
// window opened (an HTML view, or a plain text box for ":Standard Text:"); the message
// box below, the button row, the status notice of a single recipient, the typing line
// and, in a conversation, the participants list complete it.
//
// Windows are made, found and shown by MessageWindows, which also gives them the
// network, the message stores and the settings. A window sends every message to each
// address of its recipient list: stored first (it stays stored until the contact shows
// that it is there after the message left), then live through the send queue to
// contacts that are not offline and have no messages held, held for later delivery
// otherwise, and logged in the history either way; each message held is reported
// (messageHeld), so that its contact is asked for. It deletes itself when closed.
//
// A message the user typed and sent (the Send button, Return) makes its recipients the
// user's own contacts: the recipient of a window that has only ever been for that one
// contact; in a conversation or a window for several (also one that fewer members are
// left in), only the members the user chose for the window (chooseRecipients) or invited
// from it, never one that a peer's notice brought in or whose waiting messages opened the
// window. Nothing else the window sends does: the answers to a click
// on an offer or a question, file offers and their notices.
class frmMessage : public QWidget, public UnreadMessageWindow, public ConversationHost
{
    Q_OBJECT

public:
    static constexpr QLatin1String kHint{"(Type your message here)"};
    static constexpr QLatin1String kConversationLine{"Conversation - Participants can see all responses."};
    static constexpr QLatin1String kMessageSessionLine{
        "Message Session - Participants cannot see each others responses."};
    static constexpr int kTypingNoticeInterval = 3000; // tmrStoppedTyping and tmrNotTyping, ms
    static constexpr int kCheckFocusInterval = 500;    // tmrCheckFocus, ms
    // Design client size, twips.
    static constexpr int kDesignWidth = 5655;
    static constexpr int kDesignHeight = 6375;

    explicit frmMessage(MessageWindows &windows, QWidget *parent = nullptr);
    ~frmMessage() override;

    // The number that tells this window's files from the other windows' files.
    qint32 hWnd() const { return m_handle; }

    // The recipient list: addresses joined by ",".
    QString Tag() const override { return m_tag; }
    void setTag(const QString &tag)
    {
        m_tag = tag;
        m_hadSeveral = m_hadSeveral || tag.contains(u',');
    }
    QString UniqueSessionId() const override { return m_sessionId; }
    void setUniqueSessionId(const QString &sessionId) { m_sessionId = sessionId; }
    // The conversation invitation has gone out (or another member made this window a
    // conversation), so the send command does not invite again.
    bool SentUserAddNotify() const { return m_sentUserAddNotify; }
    void setSentUserAddNotify(bool sent) { m_sentUserAddNotify = sent; }
    // Set by whoever showed a stored or waiting message here; nothing depends on it.
    bool UnloadWhenDone() const { return m_unloadWhenDone; }
    void setUnloadWhenDone(bool unload) override { m_unloadWhenDone = unload; }
    bool IsConversationWindow() const { return m_isConversationWindow; }
    QString CurrentDesign() const;
    // The typing line's text while nobody types.
    QString LastMessageCaption() const { return m_lastMessageCaption; }
    // The closing steps have run; the window no longer takes part in lookups.
    bool isClosing() const { return m_closing; }

    // The message font settings applied to the text boxes and the conversation view.
    void UpdateMessageFontData();
    // Shows the emoticon picker over the history, or hides it (releasing its button
    // unless dontSetValue).
    void ShowEmotesWindow(bool show, bool dontSetValue);
    // Sends theMessage to every recipient; see the class comment. A text of blanks only
    // is refused with a notice, and so is a text too long to reach every recipient
    // whole. A character without a Windows-1252 form travels as its character
    // reference. sendLocal shows the own copy; unless dontCloseOrHide the window closes
    // or minimizes afterwards as the settings ask.
    void BeginSendMessage(const QString &theMessage, const QString &theName, const QString &theTime,
                          const QString &theDate, bool removeHTMLcode, bool sendLocal, bool dontCloseOrHide = false,
                          bool isASystemMsg = false) override;
    void AddMessage(const QString &theMessage, const QString &FromIP, const QString &FromName, const QString &theTime,
                    const QString &theDate, bool removeHTMLcode = false, bool isSystemMessage = false,
                    bool isActionMessage = false) override;
    // A message of the history shown again, as text: the user's own (own) or the
    // contact's.
    void AddStoredMessage(const QString &theMessage, const QString &FromIP, const QString &FromName,
                          const QString &theTime, const QString &theDate, bool own);
    void RefreshTextWithMissingEmotes() override;
    void UpdateFileTransferPercentage(const QString &fileName, int percentage) override;
    void StopFileTransferProgress(const QString &fileName) override;
    void ExecuteSpecialHTMLCommand(const QString &command);
    // A conversation shows the participants list; a message session hides and empties it.
    void SetupAsConversationWindow(bool asConversationWindow);
    // The message box is empty or shows the grey hint.
    bool IsMessageTextBlank() const;
    // The recipients' names (the address of one without a name) joined by ",", then
    // " - Conversation" or " - Message".
    void UpdateCaption() override;
    // The status notice of a single recipient who is offline, invisible, away or busy,
    // or whose held messages wait with nobody asking for them.
    void UpdateInfoText();

    // Typing notices and conversation membership.
    void HostIsTyping(const QString &hostIP) override;
    void HostStoppedTyping(const QString &hostIP, const QString &textThere) override;
    void HostClosedTheirWindow(const QString &hostIP) override;
    // Says that hostIP joined the conversation and whom it named as its inviter (this
    // copy, another member, or "" for no one).
    void HostJoined(const QString &hostIP, const QString &inviter);
    // Queues the invitation "MLTCT?" with this window's session and recipient list to
    // every address of ipList. The addresses not in the list yet are kept as invited:
    // their notices are taken as a member's.
    void NotifyAddUsersToMessageWindow(const QString &ipList);
    // The user invited address into this conversation from this window.
    bool wasInvited(const QString &address) const { return m_invited.contains(address); }
    // The user chose these addresses to write to in this window: picked them in the
    // contact list, the quick-send picker or a group to open it.
    void chooseRecipients(const QString &ipList);
    // Whom a message the user types here makes the user's own (see the class comment).
    QStringList recipientsWrittenTo() const;
    void AddUniqueConvoUser(const QString &ip);
    void RemoveConvoUser(const QString &ip);

    // How the unread-message queue brings the window to the user.
    bool isShownOnScreen() const override;
    bool isInFront() const override;
    void bringToFront() override;
    void showWithoutActivating() override;
    void requestAttention() override;

    // Turns the window into a read-only view of one stored message: no message box, no
    // sending, the history fills the window.
    void ShowAsStoredMessage();

    // Event handlers.
    void cmdSend_Click();
    void cmdSendFile_Click();
    void cmdHistory_Click();
    void cmdEmotes_Click();
    void cmdChangeFont_Click();
    void cmdAddUser_Click();
    void cmdCancel_Click();
    void cmdCopy_Click();
    void cmdSelectAll_Click();
    void txtMessage_GotFocus();
    void txtMessage_LostFocus();
    // A key pressed in the message box; true when it was handled here and must not be
    // typed.
    bool txtMessage_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void tmrStoppedTyping_Timer();
    void tmrNotTyping_Timer();
    void tmrCheckFocus_Timer();
    void Form_Resize();

    // Where Ctrl+Backspace starts deleting before the caret (caret = characters before
    // it): the blanks (spaces, tabs) right before the caret and the word before them
    // go, back to the blank or line break that ends the word before it; right after a
    // line break, only that line break goes. The deletion never reaches into the line
    // above.
    static int PreviousWordStart(const QString &text, int caret);

    const ConversationView &conversation() const { return *m_conversation; }
    EmotePicker *emotePicker() const { return m_emotePicker; }

    // Controls, by their design names. WBHistory exists in HTML mode only.
    HtmlView *WBHistory = nullptr;
    QPlainTextEdit *txtHistory = nullptr;
    QPlainTextEdit *txtMessage = nullptr;
    ctlSplitterEx *splitter = nullptr;
    ctlSplitterEx *splitterMain = nullptr;
    QTreeWidget *LVConvoUsers = nullptr;
    QLabel *txtInfo = nullptr;
    QLabel *lblTyping = nullptr;
    QPushButton *cmdSend = nullptr;
    QPushButton *cmdHistory = nullptr;
    QToolButton *cmdEmotes = nullptr;
    QToolButton *cmdSendFile = nullptr;
    QToolButton *cmdChangeFont = nullptr;
    QToolButton *cmdAddUser = nullptr;
    QPushButton *cmdCancel = nullptr;
    QMenu *mnuEdit = nullptr;
    QAction *cmdCopy = nullptr;
    QAction *cmdSelectAll = nullptr;
    QTimer tmrCheckFocus;
    QTimer tmrStoppedTyping;
    QTimer tmrNotTyping;

    // ConversationHost
    const AppSettings &Settings() const override;
    QString LocalIP() const override;
    QString RecipientList() const override { return m_tag; }
    QString ContactIconName(const QString &address) const override;
    QString OwnIconName() const override;
    QString CurrentTimeText() const override;
    QString CurrentDateText() const override;
    void ShowLastMessageCaption(const QString &caption) override;
    int AppendPlainHistoryLine(const QString &line) override;
    void RemovePlainHistoryLines(int lineCount) override;
    void SendWinsockMessageToMultiple(const QString &addressList, const QString &head, const QString &payload,
                                      int versionFilter) override;
    void FetchEmotePicture(const QString &name) override;
    void ContactPictureShown(const QString &fileName) override;
    void EmoticonShown(const QString &fileName) override;
    void InsertEmoteCode(const QString &code) override;
    void RegisterFileOffer(const QString &fileName) override;
    void WithdrawFileOffer(const QString &fileName) override;
    void FileOfferAccepted(const QString &peer, const QString &fileName) override;
    void OpenLink(const QUrl &url) override;
    void ConfirmOpenFileLink(const QUrl &url) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A member's display name, or its address when it has none.
    QString memberName(const QString &address) const;
    void buildControls(bool htmlMode);
    void placeOnOpening();
    void Form_Load();
    void Form_Unload();
    // BeginSendMessage; false when nothing was sent: a blank text, or one too long to
    // reach every recipient (the user is told by how much).
    bool sendMessage(const QString &theMessage, const QString &theName, const QString &theTime, const QString &theDate,
                     bool removeHTMLcode, bool sendLocal, bool dontCloseOrHide, bool isASystemMsg);
    // How many characters to take off the end of theMessage so that text, its form on
    // the wire, reaches every recipient whole: it fits each one's datagram and the stored
    // field both sides' history (and the store, until later) keep it in. 0 when it fits.
    qsizetype charactersOverRoom(const QString &theMessage, const QString &text) const;
    // Whether sending the message would take it: not blank, and not too long.
    bool isSendable(const QString &theMessage) const;
    void SendTypingNotice();
    void SendStoppedTypingNotice();
    // A known contact shown present, while the user is not offline: the contact's
    // reachability decides.
    bool isReachable(const QString &address) const;
    // A message to address is held for it rather than sent: the contact is not
    // reachable, or messages are held for it already (a new one would overtake them).
    bool heldFor(const QString &address) const;
    void showTypingLine(const QString &text);
    void setHintState(bool hint);
    // The draft kept for the recipients goes into the message box of a window that
    // opens for them; what the box holds when the window closes is kept as theirs.
    void restoreDraft();
    void keepDraft(const QString &recipients);
    void reportSendFailure(int number, const QString &description);
    QWidget *historyWidget() const;
    // The key goes to the end of the message box, which takes the keyboard.
    void forwardKeyToMessageBox(QKeyEvent *event);
    void placeEmotePicker();
    // The least size in which every control of the present layout shows whole: the
    // button row side by side, the notice, a line or more of the conversation and of the
    // message box, the typing line. True when the window had to grow to it (and was laid
    // out again in doing so).
    bool keepMinimumSize();

    MessageWindows &m_windows;
    std::unique_ptr<HtmlView> m_plainModeView; // stands in for the browser in plain mode
    std::unique_ptr<ConversationView> m_conversation;
    EmotePicker *m_emotePicker = nullptr;
    qint32 m_handle = 0;
    QString m_tag;
    QStringList m_invited; // invited from here while not in the list
    QStringList m_chosen;  // chosen by the user to write to (chooseRecipients)
    QString m_sessionId;
    QString m_lastMessageCaption;
    bool m_sentUserAddNotify = false;
    bool m_unloadWhenDone = false;
    bool m_isConversationWindow = false;
    bool m_hadSeveral = false; // the list has held several addresses
    bool m_storedMessageView = false;
    bool m_hintState = false;
    bool m_closing = false;
    bool m_forwardingKey = false;
    bool m_draftRestored = false;
    bool m_sendingTypedText = false;   // the box's text is being sent: it is no draft
    QString m_draftRecipients;         // the list whose draft the box started with
    double m_lastTypingNoticeTime = 0; // seconds since midnight
};
