#pragma once

#include "AnnouncementServices.h"
#include "ConversationHandOver.h"
#include "HeldInvitations.h"
#include "MessageDrafts.h"
#include "NewcomerJoins.h"
#include "HistoryViewer.h"
#include "MessageWindowServices.h"
#include "frmMessage.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

struct AppSettings;
class AnnouncementPrompts;
class frmAnnouncement;
class FileTransfers;
class HistoryFile;
class HtmlView;
class IncomingMessaging;
class MessageStores;
class MessageWindowPrompts;
class MessagingMainWindow;
class PeerNetwork;
class SettingsStore;

// The open message windows and everything that finds, opens or extends them: the
// lookups by recipient list, session id and tag, the entry points that open a window to
// write to contacts or to offer them a file, and the two answers to a conversation
// invitation; and the announcement windows' entry points. It is what the network layer
// reaches as its MessageWindowServices; incoming messages go on to the unread-message
// queue (IncomingMessaging).
//
// The message windows reach the network, the message stores, the history, the
// settings and the main window through it; the announcement windows reach them through
// its AnnouncementServices.
class MessageWindows : public QObject, public MessageWindowServices, public AnnouncementServices
{
    Q_OBJECT
public:
    using HtmlViewFactory = std::function<HtmlView *(QWidget *parent)>;
    using Clock = std::function<QDateTime()>;

    // A conversation window keeps at most this many members, as invitations carry.
    static constexpr int kMaxConversationMembers = 64;
    static constexpr qint16 kFlashCount = 5;
    // Windows that peers open (conversation invitations and joins, and the messages of
    // senders the user has not acted on, shown as they arrive) stay few: at most
    // this many open for one sender and this many in all; beyond them a notice that
    // would need a new window opens none, and its conversation is held (HeldInvitations)
    // until its first message opens its window. Windows the user opens do not count;
    // those that held conversations open do, so that what a sender keeps held and open
    // stays within both limits together. Each new window's page view holds the event
    // loop for a while (some 70 ms on a busy machine), so the total is kept to what a
    // flood may open at once while a probe still gets its answer within a second.
    static constexpr int kMaxPeerWindowsPerSender = 5;
    static constexpr int kMaxPeerWindows = 10;

    MessageWindows(PeerNetwork &network, SettingsStore &store, HistoryFile &history, MessageStores &stores,
                   MessagingMainWindow &mainWindow, IncomingMessaging &incoming, QObject *parent = nullptr);
    ~MessageWindows() override;

    // The transfers that serve offered files (set once they exist; offers are not
    // registered before).
    void setFileTransfers(FileTransfers *transfers) { m_fileTransfers = transfers; }
    // The browser views of new windows; views on the browser engine unless set.
    void setHtmlViewFactory(HtmlViewFactory factory);
    // New windows can show design pages: a view factory was set, or the browser
    // engine loads (it is loaded here the first time). Otherwise they show plain text.
    bool htmlViewsAvailable() const;
    // The dialogs of the windows; the real ones unless set (not taken over).
    void setPrompts(MessageWindowPrompts *prompts);
    // The notices of new announcement windows; message boxes unless set (not taken
    // over).
    void setAnnouncementPrompts(AnnouncementPrompts *prompts) { m_announcementPrompts = prompts; }
    // The current local time (tests drive it).
    void setClock(Clock clock);

    PeerNetwork &network() const { return m_network; }
    AppSettings &settings() const override;
    SettingsStore &store() const { return m_store; }
    HistoryFile &history() const { return m_history; }
    MessageStores &stores() const { return m_stores; }
    MessagingMainWindow &mainWindow() const { return m_mainWindow; }
    FileTransfers *fileTransfers() const { return m_fileTransfers; }
    MessageWindowPrompts &prompts() const { return *m_prompts; }
    QDateTime now() const { return m_clock(); }
    HtmlView *createHtmlView(QWidget *parent) const;

    // The open windows, oldest first.
    QList<frmMessage *> openWindows() const;
    // The files of "Images" (senders' pictures) and of "Emotes" the open windows show.
    QSet<QString> picturesShown() const;
    QSet<QString> emoticonsShown() const;
    // A new hidden window, open from now on (in no lookup's way until it has a list or
    // a session id).
    frmMessage *createWindow();
    // Called by a window when it closes or goes.
    void windowClosing(frmMessage *window);
    // A number no other window of this run has.
    qint32 newHandle() { return m_nextHandle++; }

    // ---- lookups ----
    // The window of the session; else, when the list is a single address, no message of
    // the session waits from another address and the session is no conversation held
    // back, the window whose list is exactly ipList; else with create a new one (taking
    // over the waiting messages of the session; for a held conversation, a conversation
    // window of its members). A found window gets sessionId, or a new session id for "".
    // A single address that is no member of the conversation the session id names (its
    // window's list and those invited from it, or a held conversation's members) is
    // looked up as if it had named no session.
    frmMessage *GetMessageWindow(const QString &sessionId, const QString &ipList, bool create) override;
    // The window whose list is exactly tag (never for ""); with create a new one.
    frmMessage *GetMessageWindowByTag(const QString &tag, bool create) override;
    // Whether a window has the session id (one that ipList may use, as above), or else
    // (for a non-empty list) whether any window has ipList as its tag.
    bool FindMessageWindowByIpList(const QString &sessionId, const QString &ipList) const;
    // Whether GetMessageWindow finds a message of the session from ipList a window by the
    // session alone, or makes one for its conversation: the open window of the session
    // (one ipList may use), a conversation held back, or one that other contacts' waiting
    // messages share. Never the one-to-one window of ipList.
    bool sessionHasWindowOfItsOwn(const QString &sessionId, const QString &ipList) const;
    // Whether a message or announcement window has this tag.
    bool GetFormByTag(const QString &tag) const;
    // The window a message of sender goes to when it is shown as it arrives: the one
    // GetMessageWindow finds or makes for a sender the user acted on (actedOn), or for a
    // conversation held back (counted against the limits while held); for any other
    // sender a new window only within the limits of the windows peers open, counted
    // against it. Null beyond them.
    frmMessage *windowOnArrival(const QString &sessionId, const QString &sender, bool actedOn);

    // ---- entry points ----
    // Opens (or brings back) the window for the list the user chose (in the contact
    // list, the quick-send picker, a group), a conversation when asked and the list holds
    // several addresses, shown normally; null for an empty list. The window takes the
    // list as the user's choice (frmMessage::chooseRecipients).
    frmMessage *SendMessageToUser(const QString &UserIpAddress, bool asConversation, const QString &SessionID);
    // Offers a file of "Sent files" through the window for the list; recipientsChosen:
    // the user chose the list for it (as SendMessageToUser takes it), rather than
    // offering the file in a window open already.
    void SendFileToUser(const QString &UserIpAddress, const QString &Filename, const QString &SessionID,
                        bool recipientsChosen = false);
    // Offers a file the user chose: copied into "Sent files", then offered as
    // SendFileToUser does. A name with characters the wire cannot carry is offered
    // under the name it can carry (SentFiles::wireFileName) once the user, asked in the
    // window of the offer, agrees.
    void OfferFile(const QString &UserIpAddress, const QString &chosenFile, const QString &SessionID,
                   bool recipientsChosen = false);
    // The recipients' names joined by ","; the list becomes its form without repeats.
    QString GetUserNamesFromIpList(QString &UserIpAddress) const;
    // A new window showing one message of the history, read-only.
    frmMessage *OpenStoredMessage(const HistoryViewer::OpenRequest &request);
    // Every open window applies the message font settings.
    void UpdateMessageFontDataOfOpenWindows();
    // Every open window names its recipients anew (after a rename, a new nickname).
    void UpdateCaptionsOfOpenWindows();
    // Opens (or brings back) the announcement window for the list; null for an empty
    // list.
    frmAnnouncement *SendAnnouncementToUser(const QString &list);

    // ---- MessageWindowServices ----
    void ShowContactNotice(const QString &address, const QString &name, const QString &text) override;
    void UpdateInfoTextOfOpenWindows() override;
    void ShowHeldMessagesWaiting(const QString &address, bool waiting) override;
    QString FirstWaitingSenderName() const override;
    bool ReceiveIncomingMessage(const QString &HostName, const QString &messageData, const QString &UniqueSessionId,
                                const QString &MessageDate, const QString &MessageTime) override;
    void ShowAnnouncementToUser(const QString &address, const QString &text, qint16 mode, qint32 askerHandle) override;
    void ReceiveAnnouncementAnswer(qint32 handle, const QString &source, const QString &answer) override;
    void RefreshTextWithMissingEmotesInOpenWindows() override;
    void SendMultiChatAnswers(const QString &sessionId, const QString &memberList, const QString &inviter) override;
    void AddUserToExistingMultiChatSession(const QString &address, const QString &sessionId,
                                           const QString &inviter) override;

    // A message to address was held (messageHeld).
    void reportMessageHeld(const QString &address) { emit messageHeld(address); }
    // Whether messages held for address wait with nobody asking for them.
    bool heldMessagesWait(const QString &address) const { return m_heldWaiting.contains(address); }

    // An address that may join a recipient list from a peer's notice: a single host
    // other than this copy itself.
    bool isMemberAddress(const QString &address) const;

    // The conversations held back because the windows peers may open were taken.
    const HeldInvitations &heldInvitations() const { return m_held; }
    // The budget of joins from copies that are no members yet (tests set its clock).
    NewcomerJoins &newcomerJoins() { return m_newcomerJoins; }

    // ---- AnnouncementServices ----
    bool SendWinsockData(const QString &address, const QString &datagram) override;
    QString LocalIP() const override;
    qint32 MyStatus() const override;
    bool IsShuttingDown() const override;
    QString GetNameFromIP(const QString &address) const override;
    void AddHistoryEvent(bool incoming, const QString &address, const QString &text) override;
    // The user wrote to the address: it is one of the user's own (MessagingMainWindow).
    void actedOn(const QString &address) override;
    QPixmap MessagePicture() const override;
    QWidget *ContactListWindow() const override;
    // What the user typed and did not send, kept for the recipients of the windows.
    MessageDrafts *drafts() override { return &m_drafts; }

signals:
    // A message the user wrote to address was held for it: the contact was offline or
    // unknown, or messages were held for it already, which a new one must not overtake.
    void messageHeld(const QString &address);

private:
    // Where an address stands in the conversation of a session, as far as this copy
    // knows it: the open window of the session (its list, and those invited from it),
    // else a held conversation's members, else, when asked, the senders of the
    // session's messages that wait unread. Unknown when none of these has the session.
    enum class Standing { Unknown, Member, Outsider };
    Standing standingIn(const QString &sessionId, const QString &address, bool byWaitingMessages) const;
    bool belongsTo(const frmMessage &window, const QString &address) const;
    // The session id as ipList may use it: "" when ipList is a single address that is
    // no member of the conversation the id names.
    QString sessionUsableBy(const QString &sessionId, const QString &ipList) const;
    // The contacts other than those of ipList whose messages of the session wait unread;
    // none unless every address of ipList is a contact.
    QStringList contactsSharingSession(const QString &sessionId, const QString &ipList) const;
    // The first open window with the session id; null for "".
    frmMessage *windowOfSession(const QString &sessionId) const;
    // Where the session puts a message from ipList before any window is looked up by its
    // list: the session as ipList may use it, its open window, whether its conversation is
    // held back, and the contacts whose waiting messages of it a new window takes along.
    struct SessionPlace {
        QString session;
        frmMessage *window = nullptr;
        bool held = false;
        QStringList sharers;
        bool shared() const { return held || !sharers.isEmpty(); }
    };
    SessionPlace placeOfSession(const QString &sessionId, const QString &ipList) const;
    // Hands the waiting messages of the session (of those senders only, when given) to
    // a new window, whose list gains their senders.
    void takeOverWaitingMessages(frmMessage &window, const QString &sessionId, const QStringList &senders);
    // Makes address a member of the window's conversation, and inviter too when given;
    // false when the list would grow beyond kMaxConversationMembers.
    bool addMember(frmMessage &window, const QString &address, const QString &inviter);
    // Tells in the window who joined it since its list was before: the joiner, naming
    // the inviter it named, and any other newcomer as invited by the joiner (every new
    // member as invited by inviter, when joiner is "").
    void showNewMembers(frmMessage &window, const QStringList &before, const QString &joiner, const QString &inviter);
    // Holds a conversation a sender's notice would have opened a window for.
    void holdConversation(const QString &sessionId, const QString &sender, QStringList members);
    // The open windows that peers opened, counted against sender ("" for all of them).
    int peerWindowCount(const QString &sender);
    // Shows a window minimized without taking the focus and asks for attention.
    void showInBackground(frmMessage *window);
    // Opens (or brings back) the window for the list, as SendMessageToUser does, without
    // taking the list as the user's choice.
    frmMessage *showWindowFor(const QString &list, bool asConversation, const QString &SessionID);
    // The window a file is offered in, shown: the one of the session when given (a
    // conversation stays one), else the one for the list.
    frmMessage *offerWindow(const QString &UserIpAddress, const QString &SessionID, bool recipientsChosen);
    // GetMessageWindow for a peer's notice: a window found is returned; a new one is
    // made only within the limits of the windows peers open, and is counted against
    // sender; null beyond them.
    frmMessage *peerMessageWindow(const QString &sessionId, const QString &ipList, const QString &sender);

    PeerNetwork &m_network;
    SettingsStore &m_store;
    HistoryFile &m_history;
    MessageStores &m_stores;
    MessagingMainWindow &m_mainWindow;
    IncomingMessaging &m_incoming;
    FileTransfers *m_fileTransfers = nullptr;
    std::unique_ptr<MessageWindowPrompts> m_ownPrompts;
    MessageWindowPrompts *m_prompts;
    AnnouncementPrompts *m_announcementPrompts = nullptr;
    HtmlViewFactory m_viewFactory;
    bool m_ownViewFactory = true;
    Clock m_clock;
    QList<QPointer<frmMessage>> m_windows; // the open ones, for the lookups
    QList<QPointer<frmMessage>> m_created; // every window made, until it is deleted
    struct PeerWindow {
        QPointer<frmMessage> window;
        QString sender;
    };
    QList<PeerWindow> m_peerWindows; // the open windows peers opened, oldest first
    QSet<QString> m_heldWaiting;     // addresses whose held messages nobody asks for
    HeldInvitations m_held;
    NewcomerJoins m_newcomerJoins;
    // Introduces the conversations of held messages to the members they are handed to.
    ConversationHandOver m_handOver{*this};
    qint32 m_nextHandle = 1;
    MessageDrafts m_drafts;
};
