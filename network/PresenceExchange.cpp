#include "PresenceExchange.h"

#include "AppSettings.h"
#include "LogCategories.h"
#include "MainWindowServices.h"
#include "MessageStoreServices.h"
#include "MessageWindowServices.h"
#include "MonotonicClock.h"
#include "MySettings.h"
#include "mdlGlobals.h"
#include "mdlWinsock.h"

#include <algorithm>
#include <utility>

using mdlWinsock::GetNextToken;

namespace {

const QString kSeparator = PeerProtocol::kFieldSeparator;
const QString kMessagePicture = QStringLiteral("message");
const QString kMessageFlashPicture = QStringLiteral("messageflash");

// The picture key of each own status, index = status code.
const char *const kStatusPictures[] = {"online", "offline", "away", "dnd", "invisible"};

// The largest presence datagram fits one datagram: the command and four separators,
// the longest address, own name and picture file name (a file of the "Images" folder),
// the program's version and a status.
constexpr qsizetype kLongestAddress = 15;
constexpr qsizetype kLongestFileName = 255;
constexpr qsizetype kLongestVersion = 16;
constexpr qsizetype kLongestStatus = 11;
static_assert(PeerProtocol::kCommandLength + 4 * PeerProtocol::kFieldSeparator.size() + kLongestAddress
                  + kMaxOwnTextLength + kLongestFileName + kLongestVersion + kLongestStatus
              <= PeerProtocol::kMaxDatagramSize);

bool isStatusCode(qint32 status)
{
    return status >= StatusCode::Online && status <= StatusCode::Invisible;
}

// A status field as a status code; nullopt for text that is not one of the five.
std::optional<qint32> readStatus(const QString &field)
{
    const std::optional<qint32> status = mdlWinsock::ReadWholeNumber(field);
    return status && isStatusCode(*status) ? status : std::nullopt;
}

// Contacts that count as present: every status but offline.
bool isPresent(const clsUser &user)
{
    return user.ActiveMode != StatusCode::Offline;
}

// Own statuses in which the contacts see this copy: neither offline nor invisible.
bool isSeen(qint32 status)
{
    return status == StatusCode::Online || status == StatusCode::Away || status == StatusCode::DoNotDisturb;
}

} // namespace

PresenceExchange::PresenceExchange(PeerNetwork &network, MessageWindowServices &messageWindows,
                                   MessageStoreServices &messageStore, QObject *parent)
    : QObject(parent),
      m_network(network),
      m_messageWindows(messageWindows),
      m_messageStore(messageStore),
      m_clock(monotonicMilliseconds),
      m_reachability(
          network, messageStore, messageWindows, [this](const QString &address) { ProtocolSendRequestAlive(address); },
          [this](const QString &address, bool wasInvisible) { showGone(address, wasInvisible); })
{
    tmrStartupComplete.setInterval(kStartupCompleteInterval);
    connect(&tmrStartupComplete, &QTimer::timeout, this, &PresenceExchange::tmrStartupComplete_Timer);
    connect(&m_network, &PeerNetwork::leavingLocalAddress, this, &PresenceExchange::leaveLocalAddress);

    using namespace PeerProtocol::Command;
    m_network.setCommandHandler(Alive, [this](const PeerDatagram &d, QString &f) { handleAlive(d, f, true); });
    m_network.setCommandHandler(AliveAnswer, [this](const PeerDatagram &d, QString &f) { handleAlive(d, f, false); });
    m_network.setCommandHandler(Status, [this](const PeerDatagram &d, QString &f) { handleStatus(d, f); });
    m_network.setCommandHandler(Dying, [this](const PeerDatagram &d, QString &) { handleDying(d); });
    m_network.setCommandHandler(OfflineMessages,
                                [this](const PeerDatagram &d, QString &) { handleOfflineMessages(d); });
}

PresenceExchange::~PresenceExchange()
{
    using namespace PeerProtocol::Command;
    for (QLatin1String command : {Alive, AliveAnswer, Status, Dying, OfflineMessages})
        m_network.setCommandHandler(command, {});
}

// ---- sending --------------------------------------------------------------------------

QString PresenceExchange::presenceDatagram(QLatin1String command) const
{
    const AppSettings &settings = m_network.settings();
    return mdlWinsock::BuildDatagram(command,
                                     {m_network.LocalIP(), settings.MyName, settings.MyImage, GetMyVersion(),
                                      QString::number(m_network.MyStatus())});
}

void PresenceExchange::ProtocolSendRequestAlive(const QString &address)
{
    m_network.SendWinsockData(address, presenceDatagram(PeerProtocol::Command::Alive));
    // Every probe makes the contact ask for what this copy holds for it.
    m_reachability.probeSent(address);
}

void PresenceExchange::ProtocolSendAnswerAlive(const QString &address)
{
    m_network.SendWinsockData(address, presenceDatagram(PeerProtocol::Command::AliveAnswer));
}

void PresenceExchange::SendMyStatusToAll()
{
    const QString datagram = mdlWinsock::BuildDatagram(PeerProtocol::Command::Status,
                                                       {m_network.LocalIP(), QString::number(m_network.MyStatus())});
    for (const colUsers::Pointer &user : m_network.userCollection().NewEnum()) {
        if (isPresent(*user))
            m_network.SendWinsockData(user->ipAddress, datagram);
    }
}

void PresenceExchange::SendKillMessages()
{
    if (m_network.mainWindow().QuitWithoutSaving())
        return;
    const QString datagram =
        mdlWinsock::BuildDatagram(PeerProtocol::Command::Dying, {m_network.LocalIP(), m_network.LocalHostName()});
    for (const colUsers::Pointer &user : m_network.userCollection().NewEnum()) {
        if (isPresent(*user))
            m_network.SendWinsockData(user->ipAddress, datagram);
    }
}

void PresenceExchange::RefreshServers()
{
    UpdateOnlineCount();
    // The sweep shows this copy to everyone it reaches: offline nothing leaves, and
    // invisible only the contacts written to are probed (ContactReachability).
    if (!isSeen(m_network.MyStatus()))
        return;
    for (const QString &address : std::as_const(m_network.BroadcastAddresses())) {
        if (!address.isEmpty())
            ProtocolSendRequestAlive(address);
    }
    for (const colUsers::Pointer &user : m_network.userCollection().NewEnum()) {
        if (user->ActiveMode == StatusCode::Offline)
            ProtocolSendRequestAlive(user->ipAddress);
    }
}

void PresenceExchange::ResetUsersToOffline()
{
    for (const colUsers::Pointer &user : m_network.userCollection()) {
        user->LastActiveMode = user->ActiveMode;
        user->ActiveMode = StatusCode::Offline;
    }
}

void PresenceExchange::RefreshListInOnlineMode()
{
    ResetUsersToOffline();
    RefreshServers();
}

QString PresenceExchange::GetMyVersion() const
{
    qCDebug(lcNetwork) << "GetMyVersion(): VERSIONING SYSTEM DISABLED, BETA MODE ACTIVE!";
    return QStringLiteral("0.0.0");
}

// ---- presence display -------------------------------------------------------------------

QString PresenceExchange::GetStatusText(qint32 status)
{
    switch (status) {
    case StatusCode::Online: return QStringLiteral("Online");
    case StatusCode::Offline: return QStringLiteral("Offline");
    case StatusCode::Away: return QStringLiteral("Away");
    case StatusCode::DoNotDisturb: return QStringLiteral("Do Not Disturb");
    case StatusCode::Invisible: return QStringLiteral("Invisible");
    default: return QString();
    }
}

void PresenceExchange::UpdateOnlineCount()
{
    // The own user counts, and so do invisible contacts.
    int count = 1;
    for (const colUsers::Pointer &user : m_network.userCollection()) {
        if (isPresent(*user))
            ++count;
    }
    QString text = QLatin1String("     ") + GetStatusText(m_network.MyStatus());
    if (m_network.MyStatus() != StatusCode::Offline) {
        text += QLatin1String("  (") + QString::number(count) + QLatin1String(" user")
            + (count > 1 ? QLatin1String("s") : QLatin1String()) + QLatin1String(" online)");
    }

    const AppSettings &settings = m_network.settings();
    clsUser me;
    me.Username = settings.MyName;
    me.FullName = settings.MyNameFull;
    me.Department = settings.MyDepartment;
    me.Location = settings.MyLocation;
    m_network.mainWindow().ShowPresence(text, me.GetUserName(false, settings.CustomContactLabel));
}

void PresenceExchange::PlayOnlineSound()
{
    if (m_network.settings().MyPlayOnline && !m_startupInProgress)
        m_network.mainWindow().PlaySoundFile(QStringLiteral("online.wav"));
}

void PresenceExchange::ShowUserOnlineChange(bool online, const QString &address)
{
    const colUsers::Pointer user = m_network.userCollection().Item(address);
    const QString name = user ? user->GetUserName(false, m_network.settings().CustomContactLabel) : QString();
    const QString text = name + (online ? QLatin1String(" is back online") : QLatin1String(" has gone offline"));
    m_messageWindows.ShowContactNotice(address, name, text);
}

// ---- handlers -----------------------------------------------------------------------------

void PresenceExchange::handleAlive(const PeerDatagram &datagram, QString &fields, bool isRequest)
{
    const QString &sender = datagram.sender;
    GetNextToken(fields, kSeparator); // the sender's own address: the source address counts
    const QString name = GetNextToken(fields, kSeparator);
    QString picture;
    QString version;
    if (fields.contains(kSeparator)) {
        picture = GetNextToken(fields, kSeparator);
        version = GetNextToken(fields, kSeparator);
    }
    // Only a probe that announces a version gets an answer, and never while invisible.
    if (isRequest && !version.isEmpty() && m_network.MyStatus() != StatusCode::Invisible)
        ProtocolSendAnswerAlive(sender);
    QString status = QStringLiteral("0");
    if (!fields.isEmpty())
        status = GetNextToken(fields, kSeparator);
    if (picture.isEmpty())
        picture = fields;

    colUsers::Pointer user = m_network.userCollection().Item(sender);
    if (!user) {
        user = std::make_shared<clsUser>();
        // A probe's sender counts as coming from offline, so its arrival is announced.
        if (isRequest)
            user->ActiveMode = StatusCode::Offline;
    }
    user->ipAddress = sender;
    user->Username = name;
    user->IconName = picture;
    user->ClientVersion = version;
    // Kept as long as a row of the contact list shows, whatever length the peer sent.
    user->cutToShownTexts();
    user->LastActiveMode = user->ActiveMode;
    if (const std::optional<qint32> mode = readStatus(status))
        user->ActiveMode = *mode;

    // The start-up waits a moment for more presence messages, up to its deadline.
    if (tmrStartupComplete.isActive()) {
        m_startupInterval = kStartupSettleInterval;
        const qint64 left = m_startupDeadline - m_clock();
        tmrStartupComplete.start(int(std::clamp<qint64>(left, 0, kStartupSettleInterval)));
    }
    m_network.mainWindow().AddUserToList(user, true, true);
    // An answer confirms what this copy's probe followed; a probe of its own may come
    // from a new run (and it is probed back when messages are held for it).
    m_reachability.heard(sender, isRequest ? ContactReachability::Heard::Probe : ContactReachability::Heard::Answer);
    emit updateCheckDue(sender, shownText(name), shownText(version));
    emit presenceHeard();

    // A probe is always followed by a request for the messages the prober keeps for
    // this copy, also while invisible. It is work the prober caused: it waits behind
    // the user's own datagrams, however many addresses probe.
    if (isRequest) {
        m_network.AddUniqueDelayedRequest(
            sender,
            mdlWinsock::BuildDatagram(PeerProtocol::Command::OfflineMessages, {m_network.LocalIP(), QString()}));
    }
}

void PresenceExchange::handleStatus(const PeerDatagram &datagram, QString &fields)
{
    GetNextToken(fields, kSeparator);
    const std::optional<qint32> status = readStatus(GetNextToken(fields, kSeparator));
    if (const colUsers::Pointer user = m_network.userCollection().Item(datagram.sender)) {
        const qint32 previous = user->ActiveMode;
        user->LastActiveMode = user->ActiveMode;
        if (status)
            user->ActiveMode = *status;
        if (user->ActiveMode != StatusCode::Invisible)
            m_rowsDue.insert(datagram.sender);
        // Coming out of invisible moves the row out of the offline part of the list.
        if (status && *status != StatusCode::Offline && previous == StatusCode::Invisible
            && *status != StatusCode::Invisible)
            m_listDue = m_resortDue = true;
        m_reachability.heardStatus(datagram.sender, previous);
    }
    m_infoTextsDue = true;
    m_presenceDisplay.request();
}

void PresenceExchange::handleDying(const PeerDatagram &datagram)
{
    // The contact is shown gone there, and what was on its way to it may go again.
    m_reachability.heard(datagram.sender, ContactReachability::Heard::Goodbye);
}

void PresenceExchange::showGone(const QString &address, bool wasInvisible)
{
    m_listDue = m_countDue = true;
    if (m_network.settings().MyPlayOffline)
        m_offlineSoundDue = true;
    m_presenceDisplay.request();
    // A contact that went invisible was shown gone then (its "DYING!" comes before its
    // status): going offline from there is no news for its window.
    if (!wasInvisible)
        ShowUserOnlineChange(false, address);
}

void PresenceExchange::showPresenceChanges()
{
    QStringList rows = std::exchange(m_rowsDue, {}).values();
    rows.sort(); // one order, whatever the set's
    const bool list = std::exchange(m_listDue, false);
    const bool resort = std::exchange(m_resortDue, false);
    const bool count = std::exchange(m_countDue, false);
    const bool infoTexts = std::exchange(m_infoTextsDue, false);
    const bool offlineSound = std::exchange(m_offlineSoundDue, false);
    MainWindowServices &mainWindow = m_network.mainWindow();
    for (const QString &address : rows) {
        // A contact that went invisible meanwhile keeps the row it had.
        const colUsers::Pointer user = m_network.userCollection().Item(address);
        if (user && user->ActiveMode != StatusCode::Invisible)
            mainWindow.RefreshUserStatus(address);
    }
    if (list)
        mainWindow.RefreshUsersList();
    if (offlineSound)
        mainWindow.PlaySoundFile(QStringLiteral("offline.wav"));
    if (resort)
        mainWindow.UserListResetSorting();
    if (count)
        UpdateOnlineCount();
    if (infoTexts)
        m_messageWindows.UpdateInfoTextOfOpenWindows();
}

void PresenceExchange::handleOfflineMessages(const PeerDatagram &datagram)
{
    // The request may answer a probe of this copy, or come from a new run; what is held
    // for the contact is handed over when this copy answers it.
    m_reachability.heard(datagram.sender, ContactReachability::Heard::Request);
}

// ---- start-up complete --------------------------------------------------------------------

void PresenceExchange::EnableStartupCompleteTimer()
{
    if (tmrStartupComplete.isActive())
        return;
    tmrStartupComplete.start(m_startupInterval);
    m_startupDeadline = m_clock() + m_startupInterval + kStartupSettleInterval;
}

void PresenceExchange::tmrStartupComplete_Timer()
{
    tmrStartupComplete.stop();
    m_startupInProgress = false;
    m_network.mainWindow().RefreshUsersList();
    UpdateOnlineCount();
    m_messageStore.ReadIncomingMessageFiles();
    const QString request =
        mdlWinsock::BuildDatagram(PeerProtocol::Command::OfflineMessages, {m_network.LocalIP(), QString()});
    // A contact whose probe this copy answered a moment ago has the same request still
    // waiting in the queue: once is enough.
    for (const colUsers::Pointer &user : m_network.userCollection().NewEnum()) {
        if (isPresent(*user))
            m_network.AddUniqueDelayedWinsockMsg(user->ipAddress, request);
    }
    emit contactListComparisonDue();
}

// ---- own status ---------------------------------------------------------------------------

void PresenceExchange::SetMyStatus(qint32 status, bool messageWaiting)
{
    const qint32 old = m_network.MyStatus();
    m_network.setMyStatusValue(status);
    QString statusPicture; // "" leaves the window's status picture as it is

    if (messageWaiting) {
        m_trayPicture = m_trayPicture == kMessagePicture ? kMessageFlashPicture : kMessagePicture;
        m_trayTip = QLatin1String("Message from ") + m_messageWindows.FirstWaitingSenderName();
    } else {
        if (isStatusCode(status)) {
            m_trayPicture = statusPicture = QLatin1String(kStatusPictures[status]);
            m_trayTip = GetStatusText(status);
            // First, so that the probes of a sweep count for the messages held.
            if (old != status)
                m_reachability.ownStatusChanged(old, status);
            changeSocketsAndTellPeers(old, status);
        }
        // Back in sight from invisible, every contact is probed as from offline: the
        // ones that never heard from this copy see it, and it sees them. Away and do not
        // disturb probe once more when they come from offline, so the contacts learn the
        // new status from the probe. Either way the contacts are asked again for what
        // they hold for this copy, as after the start.
        if (isSeen(status) && (old == StatusCode::Offline || old == StatusCode::Invisible)) {
            if (old == StatusCode::Invisible || status != StatusCode::Online)
                RefreshListInOnlineMode();
            EnableStartupCompleteTimer();
        }
        if (old != m_network.MyStatus()) {
            SendMyStatusToAll();
            // The windows' lines say when messages go (the own status offline holds them all).
            m_messageWindows.UpdateInfoTextOfOpenWindows();
        }
    }
    UpdateOnlineCount();
    m_network.mainWindow().ShowOwnStatus(m_trayPicture, m_trayTip, statusPicture);
}

void PresenceExchange::changeSocketsAndTellPeers(qint32 old, qint32 status)
{
    if (status == StatusCode::Offline) {
        if (old != status) {
            // What waits in the send queue leaves before the sockets close, except the
            // user's messages: nothing could confirm them now, so sent they would go
            // again when the contact next asks. They stay held until then and go once.
            m_network.SendQueuedDatagramsNow(PeerNetwork::StoredMessages::Keep);
            SendKillMessages();
            ResetUsersToOffline();
            m_network.mainWindow().RefreshUsersList();
        }
        m_network.StopWinsockControls();
        return;
    }
    if (old == status)
        return;
    if (old == StatusCode::Offline)
        m_network.StartWinsockControls();
    if (status == StatusCode::Invisible)
        SendKillMessages();
    else if (old == StatusCode::Offline)
        RefreshListInOnlineMode();
}

void PresenceExchange::leaveLocalAddress()
{
    // What waits in the send queue leaves from the address it was written for, which
    // its contacts know.
    m_network.SendQueuedDatagramsNow();
    if (!isSeen(m_network.MyStatus()))
        return;
    // The contacts see this copy go from the old address, and the sweep that follows
    // the move asks every one of them again from the new one.
    SendKillMessages();
    ResetUsersToOffline();
}

void PresenceExchange::setMenuStatus(qint32 status, bool manuallyAway)
{
    m_network.settings().ManuallySetAway = manuallyAway;
    SetMyStatus(status, false);
    emit statusChosen(status);
}

void PresenceExchange::cmdStatusOnline_Click()
{
    m_network.settings().ManuallySetAway = false;
    EnableStartupCompleteTimer();
    SetMyStatus(StatusCode::Online, false);
    emit statusChosen(StatusCode::Online);
}

void PresenceExchange::cmdStatusAway_Click()
{
    setMenuStatus(StatusCode::Away, true);
}

void PresenceExchange::cmdStatusDND_Click()
{
    setMenuStatus(StatusCode::DoNotDisturb, false);
}

void PresenceExchange::cmdStatusInvisible_Click()
{
    setMenuStatus(StatusCode::Invisible, false);
}

void PresenceExchange::cmdStatusOffline_Click()
{
    setMenuStatus(StatusCode::Offline, false);
}
