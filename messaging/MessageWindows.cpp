/*
 * Keeps the program's message windows and decides which window a message, conversation notice or
 * file offer goes to. Lookups go through placeOfSession, which trims the session id to one the
 * list may use (sessionUsableBy, standingIn), finds its open window, and checks whether its
 * conversation is held in m_held or shared by other contacts' waiting messages; GetMessageWindow
 * then falls back to an exact tag match and, when asked, makes a window that takes over waiting
 * messages. Windows that peers cause are counted in m_peerWindows against a per-sender and a total
 * limit, and beyond them holdConversation keeps the conversation in m_held until a window is made
 * for it. Every window must report windowClosing so that lookups and counts forget it; the
 * announcement services pass through to the network, history and main window.
 */
#include "MessageWindows.h"

#include "AnnouncementWindows.h"
#include "AppSettings.h"
#include "ConversationView.h"
#include "HtmlViewEngine.h"
#include "IncomingMessaging.h"
#include "LogCategories.h"
#include "MainWindowServices.h"
#include "MessageWindowPrompts.h"
#include "MessagingMainWindow.h"
#include "MessageStores.h"
#include "MessageText.h"
#include "MessagingProtocol.h"
#include "NetworkAddresses.h"
#include "PeerNetwork.h"
#include "PeerProtocol.h"
#include "ProgramFolders.h"
#include "RecipientLists.h"
#include "RegionalTime.h"
#include "SentFiles.h"
#include "frmAnnouncement.h"
#include "mdlGlobals.h"
#include "mdlWindowFlash.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

using RecipientLists::entries;
using RecipientLists::RemoveDuplicateIpAddresses;
using RecipientLists::RemoveIpAddressFromIpAddressList;

namespace {
// The announcement windows' picture, as large as a contact's.
constexpr int kMessagePictureSize = 32;
} // namespace

// Starts with its own dialogs, views made by the browser engine on the personal folder, the real
// clock, and drafts kept in a file of the data folder; the setters below can replace the first
// three.
MessageWindows::MessageWindows(PeerNetwork &network, SettingsStore &store, HistoryFile &history, MessageStores &stores,
                               MessagingMainWindow &mainWindow, IncomingMessaging &incoming, QObject *parent)
    : QObject(parent),
      m_network(network),
      m_store(store),
      m_history(history),
      m_stores(stores),
      m_mainWindow(mainWindow),
      m_incoming(incoming),
      m_ownPrompts(std::make_unique<DialogMessageWindowPrompts>()),
      m_prompts(m_ownPrompts.get()),
      m_viewFactory([](QWidget *viewParent) { return HtmlViewEngine::createView(PersonalPath(), viewParent); }),
      m_clock([] { return QDateTime::currentDateTime(); }),
      m_drafts([] { return dataFolderPath(QLatin1String(MessageDrafts::kFileName)); })
{
    // The stores reach m_handOver from here on; the destructor takes it away again first, before
    // anything else of this object goes.
    m_stores.setSessionIntroducer(&m_handOver);
}

MessageWindows::~MessageWindows()
{
    m_stores.setSessionIntroducer(nullptr);
    // Windows still open go with the program, and so do closed ones still waiting to
    // be deleted, which would otherwise report their end to this object once it is
    // gone; they tell no peer.
    m_windows.clear();
    // The list is taken out before any deletion, so the loop walks a copy that deleting cannot
    // change; an entry whose window is already gone is null, and deleting null does nothing.
    const QList<QPointer<frmMessage>> windows = std::exchange(m_created, {});
    for (const QPointer<frmMessage> &window : windows)
        delete window.data();
}

void MessageWindows::setHtmlViewFactory(HtmlViewFactory factory)
{
    m_viewFactory = std::move(factory);
    // A factory set from outside counts as able to make views, so htmlViewsAvailable no longer
    // asks the engine.
    m_ownViewFactory = false;
}

bool MessageWindows::htmlViewsAvailable() const
{
    // The engine is asked, and so loaded, only while the own factory is in use.
    return !m_ownViewFactory || HtmlViewEngine::isAvailable();
}

void MessageWindows::setPrompts(MessageWindowPrompts *prompts)
{
    // Passing null brings back the own dialogs; prompts set from outside stay owned by the caller.
    m_prompts = prompts ? prompts : m_ownPrompts.get();
}

void MessageWindows::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

AppSettings &MessageWindows::settings() const
{
    return m_network.settings();
}

HtmlView *MessageWindows::createHtmlView(QWidget *parent) const
{
    return m_viewFactory(parent);
}

QList<frmMessage *> MessageWindows::openWindows() const
{
    QList<frmMessage *> windows;
    // A window deleted without calling windowClosing leaves a null entry here, which is skipped;
    // the order is the order of creation.
    for (const QPointer<frmMessage> &window : m_windows) {
        if (window)
            windows.append(window.data());
    }
    return windows;
}

QSet<QString> MessageWindows::picturesShown() const
{
    QSet<QString> shown;
    // The union drops repeats, so a picture shown in several windows is named once.
    for (const frmMessage *window : openWindows())
        shown.unite(window->conversation().shownPictures());
    return shown;
}

QSet<QString> MessageWindows::emoticonsShown() const
{
    QSet<QString> shown;
    for (const frmMessage *window : openWindows())
        shown.unite(window->conversation().shownEmoticons());
    return shown;
}

frmMessage *MessageWindows::createWindow()
{
    auto *window = new frmMessage(*this);
    m_windows.append(window);
    // Dropping the null entries of deleted windows keeps m_created from growing by one with every
    // window ever made.
    m_created.removeAll(nullptr);
    m_created.append(window);
    return window;
}

void MessageWindows::windowClosing(frmMessage *window)
{
    m_windows.removeAll(window);
    // Also drops peer-window entries whose window is already gone, besides the closing one.
    m_peerWindows.removeIf([window](const PeerWindow &p) { return !p.window || p.window == window; });
}

// ---- lookups --------------------------------------------------------------------------------

MessageWindows::SessionPlace MessageWindows::placeOfSession(const QString &sessionId, const QString &ipList) const
{
    // Example: session "S" held back with nothing open gives window null and held true, and
    // sharers stay unsearched; a session this single address is an outsider of becomes "", which
    // returns at once with nothing shared.
    SessionPlace place;
    place.session = sessionUsableBy(sessionId, ipList);
    place.window = windowOfSession(place.session);
    if (place.window || place.session.isEmpty())
        return place;
    // A session that another sender's waiting message shares belongs to a conversation,
    // not to the one-to-one window of this sender; so does a conversation held back.
    place.held = m_held.find(place.session) != nullptr;
    // Sharers are sought only for a session that is not held, and only when the queue reports
    // other senders for it.
    if (!place.held && m_incoming.isSessionSharedWith(place.session, ipList))
        place.sharers = contactsSharingSession(place.session, ipList);
    return place;
}

frmMessage *MessageWindows::GetMessageWindow(const QString &sessionId, const QString &ipList, bool create)
{
    const SessionPlace place = placeOfSession(sessionId, ipList);
    const QString &session = place.session;
    frmMessage *found = place.window;
    // The tag fallback covers a single address only, and only when the session belongs to no
    // conversation, so a list with a comma is never matched by tag here.
    if (!found && !place.shared() && !ipList.isEmpty() && !ipList.contains(u',')) {
        const QList<frmMessage *> windows = openWindows();
        const auto it =
            std::find_if(windows.cbegin(), windows.cend(), [&](const frmMessage *w) { return w->Tag() == ipList; });
        found = it == windows.cend() ? nullptr : *it;
    }
    if (!found && create) {
        found = createWindow();
        found->setTag(ipList);
        found->UpdateInfoText();
        // A held conversation's invitation is taken out of m_held here; placeOfSession found it
        // and nothing between removes it, so the dereference holds.
        if (place.held) {
            // Its window now: every member the conversation was held with, those whose
            // messages wait included; it counts among its sender's windows.
            const HeldInvitations::Invitation invitation = *m_held.take(session);
            // Example: held with members A and B, a message from C makes the tag "A,B,C"; an
            // address that fails isMemberAddress is left out.
            QStringList members = invitation.members;
            for (const QString &address : entries(ipList)) {
                if (!members.contains(address) && isMemberAddress(address))
                    members.append(address);
            }
            found->setTag(members.join(u','));
            takeOverWaitingMessages(*found, session, members);
            found->SetupAsConversationWindow(true);
            found->setSentUserAddNotify(true);
            found->UpdateInfoText();
            // Counted as a peer window of the inviting sender, so what that sender kept held and
            // now open stays within the same limits.
            m_peerWindows.append({found, invitation.sender});
        } else if (place.shared()) {
            // The new window takes the session's waiting messages from this list and from the
            // contacts sharing it.
            takeOverWaitingMessages(*found, session, entries(ipList) + place.sharers);
        }
    }
    // Every window returned gets the usable session id, also one found by tag; with none, each
    // call gives it a fresh id.
    if (found)
        found->setUniqueSessionId(session.isEmpty() ? RecipientLists::NewSessionId() : session);
    return found;
}

frmMessage *MessageWindows::GetMessageWindowByTag(const QString &tag, bool create)
{
    // An empty tag never matches and never makes a window, even with create.
    if (tag.isEmpty())
        return nullptr;
    for (frmMessage *window : openWindows()) {
        if (window->Tag() == tag)
            return window;
    }
    if (!create)
        return nullptr;
    frmMessage *window = createWindow();
    window->setTag(tag);
    return window;
}

bool MessageWindows::FindMessageWindowByIpList(const QString &sessionId, const QString &ipList) const
{
    // A window without a session id is not the window of a message without one.
    if (windowOfSession(sessionUsableBy(sessionId, ipList)))
        return true;
    // Also true when an announcement window carries the list as its tag, since GetFormByTag looks
    // at both kinds.
    return !ipList.isEmpty() && GetFormByTag(ipList);
}

bool MessageWindows::sessionHasWindowOfItsOwn(const QString &sessionId, const QString &ipList) const
{
    const SessionPlace place = placeOfSession(sessionId, ipList);
    return place.window || place.shared();
}

bool MessageWindows::GetFormByTag(const QString &tag) const
{
    const QList<frmMessage *> windows = openWindows();
    if (std::any_of(windows.cbegin(), windows.cend(), [&](const frmMessage *w) { return w->Tag() == tag; }))
        return true;
    const QList<frmAnnouncement *> announcements = AnnouncementWindows::openWindows();
    return std::any_of(announcements.cbegin(), announcements.cend(),
                       [&](const frmAnnouncement *w) { return w->Tag() == tag; });
}

// ---- entry points ---------------------------------------------------------------------------

frmMessage *MessageWindows::SendMessageToUser(const QString &UserIpAddress, bool asConversation,
                                              const QString &SessionID)
{
    // The list loses repeated addresses before lookup, so "A,A" and "A" reach the same window.
    const QString list = RemoveDuplicateIpAddresses(UserIpAddress);
    frmMessage *window = showWindowFor(list, asConversation, SessionID);
    if (window)
        window->chooseRecipients(list);
    return window;
}

frmMessage *MessageWindows::showWindowFor(const QString &list, bool asConversation, const QString &SessionID)
{
    if (list.isEmpty())
        return nullptr;
    // With create set, a window is always returned here, so the calls below need no null check.
    frmMessage *window = GetMessageWindow(SessionID, list, true);
    // A single address is never set up as a conversation, whatever asConversation says.
    window->SetupAsConversationWindow(list.contains(u',') && asConversation);
    window->UpdateCaption();
    window->showNormal();
    window->raise();
    window->activateWindow();
    return window;
}

frmMessage *MessageWindows::offerWindow(const QString &UserIpAddress, const QString &SessionID, bool recipientsChosen)
{
    // An offer made in a conversation leaves it a conversation.
    bool conversation = false;
    // Once any open window with this session id is a conversation, the loop keeps the flag true.
    if (!SessionID.isEmpty()) {
        for (const frmMessage *window : openWindows())
            conversation = conversation || (window->UniqueSessionId() == SessionID && window->IsConversationWindow());
    }
    // The offer of a window open already chooses no one: it goes to whoever is in it.
    return recipientsChosen ? SendMessageToUser(UserIpAddress, conversation, SessionID)
                            : showWindowFor(RemoveDuplicateIpAddresses(UserIpAddress), conversation, SessionID);
}

void MessageWindows::SendFileToUser(const QString &UserIpAddress, const QString &Filename, const QString &SessionID,
                                    bool recipientsChosen)
{
    frmMessage *window = offerWindow(UserIpAddress, SessionID, recipientsChosen);
    if (!window)
        return;
    const QFileInfo file(Filename);
    const QDateTime now = m_clock();
    // The offer text is the offer marker, the bare file name, the field separator and the size in
    // bytes, e.g. "report.pdf" of 2048 bytes ends in "report.pdf", separator, "2048"; time and
    // date come from m_clock.
    window->BeginSendMessage(
        MessagingProtocol::kFileOffer + file.fileName() + PeerProtocol::kFieldSeparator + QString::number(file.size()),
        settings().MyName, RegionalTime::timeText(now.time()), RegionalTime::dateText(now.date()), true, true, true);
}

void MessageWindows::OfferFile(const QString &UserIpAddress, const QString &chosenFile, const QString &SessionID,
                               bool recipientsChosen)
{
    const QString name = QFileInfo(chosenFile).fileName();
    const QString wireName = SentFiles::wireFileName(name);
    // The offer may run after the user answers, so it checks through a guarded pointer that this
    // object still exists.
    const QPointer<MessageWindows> self(this);
    const auto offer = [self, UserIpAddress, chosenFile, wireName, SessionID, recipientsChosen] {
        if (!self)
            return;
        const QString copy = SentFiles::CopyToSentFiles(chosenFile, wireName);
        // A failed copy into "Sent files" is only logged; nothing is offered and no window is
        // told.
        if (copy.isEmpty()) {
            qCDebug(lcUi).noquote().nospace() << "OfferFile: not offered: " << chosenFile;
            return;
        }
        self->SendFileToUser(UserIpAddress, copy, SessionID, recipientsChosen);
    };
    // A name the wire carries unchanged is offered at once, without asking.
    if (wireName == name) {
        offer();
        return;
    }
    // The peers would ask for a name with "?" in place of those characters, which
    // names no file here: the offer goes out under a name the wire carries.
    frmMessage *window = offerWindow(UserIpAddress, SessionID, recipientsChosen);
    if (!window)
        return;
    // The offer runs only as the callback of this question.
    prompts().AskYesNo(window,
                       QLatin1String("These characters of the file name \"") + name
                           + QLatin1String("\" cannot reach other computers: ")
                           + MessageText::missingCharactersText(name) + QLatin1String("\n\nOffer the file as \"")
                           + wireName + QLatin1String("\"?"),
                       offer);
}

QString MessageWindows::GetUserNamesFromIpList(QString &UserIpAddress) const
{
    if (UserIpAddress.isEmpty())
        return QString();
    // The caller's list is rewritten without repeats.
    UserIpAddress = RemoveDuplicateIpAddresses(UserIpAddress);
    QString names;
    for (const QString &address : entries(UserIpAddress)) {
        // Names that are empty leave no trace until the first real one.
        const QString name = m_network.GetNameFromIP(address);
        // Example: the names "", "Bob", "" give "", then "Bob", then "Bob,": only leading empty
        // names vanish.
        names = names.isEmpty() ? name : names + u',' + name;
    }
    return names;
}

frmMessage *MessageWindows::OpenStoredMessage(const HistoryViewer::OpenRequest &request)
{
    // The window has no session id, so windowOfSession never finds it; it unloads once done.
    frmMessage *window = createWindow();
    window->ShowAsStoredMessage();
    window->setUnloadWhenDone(true);
    window->setTag(QStringLiteral("unknown"));
    window->AddStoredMessage(request.text, request.hostName, request.fromName, request.time, request.date, request.own);
    window->setWindowTitle(request.caption);
    window->show();
    return window;
}

void MessageWindows::UpdateMessageFontDataOfOpenWindows()
{
    for (frmMessage *window : openWindows())
        window->UpdateMessageFontData();
}

void MessageWindows::UpdateCaptionsOfOpenWindows()
{
    for (frmMessage *window : openWindows())
        window->UpdateCaption();
}

// ---- conversations --------------------------------------------------------------------------

bool MessageWindows::isMemberAddress(const QString &address) const
{
    // Own address excluded: a list naming this copy would make it write to itself.
    return NetworkAddresses::isUnicastIpv4(address) && address != m_network.LocalIP();
}

void MessageWindows::showInBackground(frmMessage *window)
{
    // The attribute is set before showing, so the minimized show takes no focus; flashing follows
    // only when the window really is minimized.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->showMinimized();
    if (window->isMinimized())
        mdlWindowFlash::FlashWindowStart(window, kFlashCount);
}

frmMessage *MessageWindows::windowOfSession(const QString &sessionId) const
{
    if (sessionId.isEmpty())
        return nullptr;
    // The first match in creation order wins; an empty id matches nothing, so windows without one
    // are never found here.
    for (const QPointer<frmMessage> &window : m_windows) {
        if (window && window->UniqueSessionId() == sessionId)
            return window.data();
    }
    return nullptr;
}

bool MessageWindows::belongsTo(const frmMessage &window, const QString &address) const
{
    // A member is on the window's list or was invited from it.
    return entries(window.Tag()).contains(address) || window.wasInvited(address);
}

MessageWindows::Standing MessageWindows::standingIn(const QString &sessionId, const QString &address,
                                                    bool byWaitingMessages) const
{
    // Checked in order: open window, then held conversation, then, only when asked, the senders of
    // waiting messages. Example: held with members A and B, address C is an Outsider; a session
    // none of them knows is Unknown.
    if (sessionId.isEmpty())
        return Standing::Unknown;
    const auto standing = [](bool member) { return member ? Standing::Member : Standing::Outsider; };
    if (const frmMessage *window = windowOfSession(sessionId))
        return standing(belongsTo(*window, address));
    if (const HeldInvitations::Invitation *held = m_held.find(sessionId))
        return standing(held->members.contains(address));
    if (byWaitingMessages) {
        const QStringList senders = m_incoming.waitingSendersOfSession(sessionId);
        if (!senders.isEmpty())
            return standing(senders.contains(address));
    }
    return Standing::Unknown;
}

QStringList MessageWindows::contactsSharingSession(const QString &sessionId, const QString &ipList) const
{
    // Nothing but the session id ties waiting messages together, and anyone who saw one
    // datagram of a session can name it: a sender without a contact entry (so without a
    // name the window could show) neither joins another sender's session this way nor
    // takes another sender's messages into its own window.
    const auto isContact = [this](const QString &address) {
        return m_network.userCollection().Item(address) != nullptr;
    };
    const QStringList own = entries(ipList);
    // Example: own list "A" with A a contact and waiting senders A, B (contact) and X (not) gives
    // ["B"]; a non-contact in the own list gives none.
    if (own.isEmpty() || !std::all_of(own.cbegin(), own.cend(), isContact))
        return {};
    QStringList sharers;
    for (const QString &sender : m_incoming.waitingSendersOfSession(sessionId)) {
        if (!own.contains(sender) && isContact(sender))
            sharers.append(sender);
    }
    return sharers;
}

QString MessageWindows::sessionUsableBy(const QString &sessionId, const QString &ipList) const
{
    const bool single = !ipList.isEmpty() && !ipList.contains(u',');
    // Lists with a comma and Unknown standings keep the id; only a single outsider loses it.
    return single && standingIn(sessionId, ipList, false) == Standing::Outsider ? QString() : sessionId;
}

void MessageWindows::takeOverWaitingMessages(frmMessage &window, const QString &sessionId, const QStringList &senders)
{
    QString list = window.Tag();
    const QList<QueuedMessage> waiting = m_incoming.takeMessagesOfSession(sessionId, senders);
    for (const QueuedMessage &message : waiting) {
        // An empty message is skipped and its sender does not join the list.
        if (message.messageData.isEmpty())
            continue;
        // A cancelled file offer is passed false in the sixth argument, any other message true.
        window.AddMessage(message.messageData, message.HostName, message.FromName, message.MessageTime,
                          message.MessageDate, !message.messageData.startsWith(MessagingProtocol::kCancelFileOffer),
                          false, false);
        m_network.mainWindow().RefreshUserIcons(message.HostName, QString());
        // The list grows by each sender and loses repeats at the end.
        list += u',' + message.HostName;
    }
    // The queue's icons flash anew after the messages left it.
    m_incoming.FlashQueuedMessageIcons();
    window.setTag(RemoveDuplicateIpAddresses(list));
}

int MessageWindows::peerWindowCount(const QString &sender)
{
    // Entries of closed or deleted windows are dropped before counting, so a closed window frees
    // its room at once.
    m_peerWindows.removeIf([this](const PeerWindow &p) { return !p.window || !m_windows.contains(p.window); });
    if (sender.isEmpty())
        return int(m_peerWindows.size());
    return int(std::count_if(m_peerWindows.cbegin(), m_peerWindows.cend(),
                             [&](const PeerWindow &p) { return p.sender == sender; }));
}

frmMessage *MessageWindows::peerMessageWindow(const QString &sessionId, const QString &ipList, const QString &sender)
{
    // A window found already is returned uncounted and without any limit check.
    if (frmMessage *found = GetMessageWindow(sessionId, ipList, false))
        return found;
    // Example: a sender with 5 windows open gets null even when only 7 of the 10 are taken.
    if (peerWindowCount(QString()) >= kMaxPeerWindows || peerWindowCount(sender) >= kMaxPeerWindowsPerSender)
        return nullptr;
    frmMessage *window = GetMessageWindow(sessionId, ipList, true);
    m_peerWindows.append({window, sender});
    return window;
}

frmMessage *MessageWindows::windowOnArrival(const QString &sessionId, const QString &sender, bool actedOn)
{
    // A held conversation was counted while held, so its window opens without the limit check;
    // GetMessageWindow counts it then.
    if (actedOn || placeOfSession(sessionId, sender).held)
        return GetMessageWindow(sessionId, sender, true);
    return peerMessageWindow(sessionId, sender, sender);
}

void MessageWindows::holdConversation(const QString &sessionId, const QString &sender, QStringList members)
{
    // Empty entries are dropped so that no blank member is held.
    members.removeAll(QString());
    HeldInvitations::Invitation invitation;
    invitation.sessionId = sessionId;
    invitation.sender = sender;
    invitation.members = members;
    invitation.fromContact = m_network.userCollection().Item(sender) != nullptr;
    // Held and open share one budget: open peer windows reduce the room left for held
    // conversations, per sender and in all.
    const int senderRoom = kMaxPeerWindowsPerSender + HeldInvitations::kMaxPerSender - peerWindowCount(sender);
    const int room = kMaxPeerWindows + HeldInvitations::kMax - peerWindowCount(QString());
    m_held.hold(std::move(invitation), senderRoom, room);
}

bool MessageWindows::addMember(frmMessage &window, const QString &address, const QString &inviter)
{
    QString list = window.Tag();
    // The inviter joins the list too, and this copy's own address is taken out of it.
    if (!inviter.isEmpty())
        list = RemoveIpAddressFromIpAddressList(list + u',' + inviter, m_network.LocalIP());
    list = RemoveDuplicateIpAddresses(list + u',' + address);
    // Example: a list of 64 gaining a new address reaches 65 and fails; the window's tag stays as
    // it was.
    if (entries(list).size() > kMaxConversationMembers)
        return false;
    window.setTag(list);
    window.SetupAsConversationWindow(true);
    window.setSentUserAddNotify(true);
    window.UpdateCaption();
    // A window already visible stays where the user has it.
    if (!window.isVisible())
        showInBackground(&window);
    return true;
}

void MessageWindows::showNewMembers(frmMessage &window, const QStringList &before, const QString &joiner,
                                    const QString &inviter)
{
    // Example: before [A], now [A,J,K], joiner J, inviter I: J shows as invited by I, K as invited
    // by J.
    for (const QString &member : entries(window.Tag())) {
        // Another member brought in on the joiner's word (a member of this program's
        // telling the others whom it invited) was invited by the joiner.
        if (!before.contains(member))
            window.HostJoined(member, joiner.isEmpty() || member == joiner ? inviter : joiner);
    }
}

void MessageWindows::SendMultiChatAnswers(const QString &sessionId, const QString &memberList, const QString &inviter)
{
    // Without a session id no member could find the conversation again.
    if (sessionId.isEmpty())
        return;
    // The members are single hosts other than this copy; the list the inviter sent
    // names this copy too, which no window of it sends to.
    QStringList members;
    // Members beyond 64 are dropped in list order.
    for (const QString &address : entries(RemoveDuplicateIpAddresses(memberList))) {
        if (isMemberAddress(address) && members.size() < kMaxConversationMembers)
            members.append(address);
    }
    if (members.isEmpty())
        return;
    // Into a conversation this copy knows, only one of its members invites.
    if (standingIn(sessionId, inviter, true) == Standing::Outsider)
        return;
    // A held conversation only gains the members, without this copy's own address; no window opens
    // and no one is told.
    if (m_held.find(sessionId)) {
        m_held.addMembers(sessionId, members, m_network.LocalIP());
        return;
    }
    // Looked up before the call below, so that a window made by it is told apart from one open
    // already.
    const frmMessage *open = windowOfSession(sessionId);
    frmMessage *window = peerMessageWindow(sessionId, members.join(u','), inviter);
    // Beyond the peer-window limits the conversation is held instead.
    if (!window) {
        holdConversation(sessionId, inviter, members);
        return;
    }
    // A conversation window on the screen that holds every member already gains nothing
    // from it (a member hands held messages over behind such an invitation, also after a
    // stop of a few seconds): it stays where the user has it. The members still hear
    // that this copy is in it.
    const QStringList known = entries(window->Tag());
    // Computed from the list before any member is added.
    const bool news = !window->isVisible() || !window->IsConversationWindow()
        || !std::all_of(members.cbegin(), members.cend(), [&](const QString &m) { return known.contains(m); });
    for (const QString &member : std::as_const(members)) {
        if (news) {
            window->UpdateCaption();
            showInBackground(window);
        }
        addMember(*window, member, QString());
        // Each member hears this copy's join with the session id and the inviter.
        m_network.SendWinsockData(
            member, PeerProtocol::Command::ConversationJoined + sessionId + PeerProtocol::kFieldSeparator + inviter);
    }
    if (news)
        mdlWindowFlash::FlashWindowStart(window, kFlashCount);
    // Only a window open before reports the newcomers, measured against the list it had.
    if (window == open)
        showNewMembers(*window, known, QString(), inviter);
}

void MessageWindows::AddUserToExistingMultiChatSession(const QString &address, const QString &sessionId,
                                                       const QString &inviter)
{
    if (sessionId.isEmpty() || !isMemberAddress(address))
        return;
    // The inviter counts as named only when it is a member address other than the joiner.
    const QString named = isMemberAddress(inviter) && inviter != address ? inviter : QString();
    const Standing standing = standingIn(sessionId, address, true);
    // A copy that is no member yet draws on the budget of such joins, charged per session
    // id whether known here or not, before anything depends on whether the session is
    // known here; unless this copy knows it under an id that no sweep finds.
    const bool freeJoin = standing == Standing::Member
        || (standing == Standing::Outsider && RecipientLists::isRandomSessionId(sessionId));
    // Each join that is not free costs one from the session's budget; once it is spent, the join
    // is dropped.
    if (!freeJoin && !m_newcomerJoins.take(sessionId))
        return;
    // A conversation this copy knows is joined by one of its members, by a copy this
    // copy invited into it, or by a newcomer that names a member as the one who invited
    // it: a newcomer tells every member itself, and no member need forward its word.
    if (standing == Standing::Outsider && (named.isEmpty() || standingIn(sessionId, named, true) != Standing::Member))
        return;
    // A held conversation gains the joiner and the named inviter, without this copy's own address.
    if (m_held.find(sessionId)) {
        m_held.addMembers(sessionId, {address, named}, m_network.LocalIP());
        return;
    }
    frmMessage *window = windowOfSession(sessionId);
    const bool existed = window != nullptr;
    if (!window)
        window = peerMessageWindow(sessionId, address, address);
    if (!window) {
        holdConversation(sessionId, address, {address, named});
        return;
    }
    const QStringList before = entries(window->Tag());
    const bool wasMember = before.contains(address);
    // The inviter it names joins on a member's word, as the members an invitation lists
    // do; a copy invited from here names no one new before it is a member.
    const bool takeInviter = !named.isEmpty() && (wasMember || belongsTo(*window, named));
    // A full conversation takes no one, and nothing is shown or sent.
    if (!addMember(*window, address, takeInviter ? named : QString()))
        return;
    // When this copy is the inviter it is named as such; otherwise the named inviter is.
    if (existed)
        showNewMembers(*window, before, address, inviter == m_network.LocalIP() ? inviter : named);
    // The other members take a newcomer from a member only: the copy the user invited
    // is made known to them from here.
    if (!wasMember && window->wasInvited(address)) {
        for (const QString &member : entries(window->Tag())) {
            if (member != address) {
                m_network.SendWinsockData(member,
                                          PeerProtocol::Command::ConversationJoined + sessionId
                                              + PeerProtocol::kFieldSeparator + address);
            }
        }
    }
}

// ---- what the network asks ------------------------------------------------------------------

void MessageWindows::ShowContactNotice(const QString &address, const QString &name, const QString &text)
{
    // Only an existing window whose tag is exactly the address gets the notice; none is made.
    frmMessage *window = GetMessageWindowByTag(address, false);
    if (!window)
        return;
    const QDateTime now = m_clock();
    window->AddMessage(text, address, name, RegionalTime::timeText(now.time()), RegionalTime::dateText(now.date()),
                       true, true, false);
    window->UpdateInfoText();
    // Shown without taking the focus; a minimized window flashes instead.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setVisible(true);
    if (window->isMinimized())
        mdlWindowFlash::FlashWindowStart(window, kFlashCount);
}

void MessageWindows::UpdateInfoTextOfOpenWindows()
{
    for (frmMessage *window : openWindows())
        window->UpdateInfoText();
}

void MessageWindows::ShowHeldMessagesWaiting(const QString &address, bool waiting)
{
    // Nothing changes when the set already agrees, so the window is not refreshed twice.
    if (waiting == m_heldWaiting.contains(address))
        return;
    if (waiting)
        m_heldWaiting.insert(address);
    else
        m_heldWaiting.remove(address);
    if (frmMessage *window = GetMessageWindowByTag(address, false))
        window->UpdateInfoText();
}

void MessageWindows::RefreshTextWithMissingEmotesInOpenWindows()
{
    for (frmMessage *window : openWindows())
        window->RefreshTextWithMissingEmotes();
}

QString MessageWindows::FirstWaitingSenderName() const
{
    return m_incoming.FirstWaitingSenderName();
}

bool MessageWindows::ReceiveIncomingMessage(const QString &HostName, const QString &messageData,
                                            const QString &UniqueSessionId, const QString &MessageDate,
                                            const QString &MessageTime)
{
    // The unread-message queue decides whether and where the message goes.
    return m_incoming.ReceiveIncomingMessage(HostName, messageData, UniqueSessionId, MessageDate, MessageTime);
}

void MessageWindows::ShowAnnouncementToUser(const QString &address, const QString &text, qint16 mode,
                                            qint32 askerHandle)
{
    // The announcement windows reach this object back through its AnnouncementServices.
    AnnouncementWindows::ShowAnnouncementToUser(*this, address, text, mode, askerHandle);
}

void MessageWindows::ReceiveAnnouncementAnswer(qint32 handle, const QString &source, const QString &answer)
{
    AnnouncementWindows::ReceiveAnnouncementAnswer(handle, source, answer);
}

// ---- announcements --------------------------------------------------------------------------

frmAnnouncement *MessageWindows::SendAnnouncementToUser(const QString &list)
{
    // With no announcement prompts set, null is passed on.
    return AnnouncementWindows::SendAnnouncementToUser(*this, list, m_announcementPrompts);
}

bool MessageWindows::SendWinsockData(const QString &address, const QString &datagram)
{
    return m_network.SendWinsockData(address, datagram);
}

QString MessageWindows::LocalIP() const
{
    return m_network.LocalIP();
}

qint32 MessageWindows::MyStatus() const
{
    return m_network.MyStatus();
}

bool MessageWindows::IsShuttingDown() const
{
    // Shutting down means the main window must quit.
    return m_mainWindow.MustQuit();
}

QString MessageWindows::GetNameFromIP(const QString &address) const
{
    return m_network.GetNameFromIP(address);
}

void MessageWindows::actedOn(const QString &address)
{
    m_mainWindow.actedOn(address);
}

void MessageWindows::AddHistoryEvent(bool incoming, const QString &address, const QString &text)
{
    // A history entry that fails to be written is only logged; the caller hears nothing.
    if (!m_history.AddHistoryEvent(incoming, address, text))
        qCDebug(lcHistory) << "AddHistoryEvent: history not written";
}

QPixmap MessageWindows::MessagePicture() const
{
    const QIcon icon = m_mainWindow.PictureIcon(QStringLiteral("message"));
    // A missing picture gives an empty pixmap; otherwise one of 32 pixels.
    return icon.isNull() ? QPixmap() : icon.pixmap(kMessagePictureSize);
}

QWidget *MessageWindows::ContactListWindow() const
{
    return m_mainWindow.ContactListWindow();
}
