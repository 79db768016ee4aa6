#include "ContactListSync.h"

#include "AddressListChecksum.h"
#include "AppSettings.h"
#include "LogCategories.h"
#include "MonotonicClock.h"
#include "NetworkAddresses.h"
#include "PresenceExchange.h"
#include "mdlGlobals.h"
#include "mdlWinsock.h"

#include <QPointer>

#include <algorithm>

using mdlWinsock::GetNextToken;

namespace {

const QString kSeparator = PeerProtocol::kFieldSeparator;
const QString kFirstRequestFlag = QStringLiteral("1");
const QString kReversedStartFlag = QStringLiteral("0");
// The procedure name the walk's trace lines carry.
const QString kTraceProcedure = QStringLiteral("Broadband_DataArrival");

qint32 numberField(const QString &field)
{
    return mdlWinsock::ReadWholeNumber(field).value_or(0);
}

} // namespace

ContactListSync::ContactListSync(PeerNetwork &network, PresenceExchange &presence, QObject *parent)
    : QObject(parent),
      m_network(network),
      m_presence(presence),
      m_clock(monotonicMilliseconds)
{
    using namespace PeerProtocol::Command;
    m_network.setCommandHandler(NewUsers, [this](const PeerDatagram &d, QString &f) { handleListRequest(d, f); });
    m_network.setCommandHandler(NewUsersAnswer, [this](const PeerDatagram &d, QString &f) { handleListAnswer(d, f); });
    m_network.setCommandHandler(GetUser, [this](const PeerDatagram &d, QString &f) { handleUserRequest(d, f); });
    m_network.setCommandHandler(GetUserAnswer, [this](const PeerDatagram &d, QString &f) { handleUserAnswer(d, f); });
    connect(&m_presence, &PresenceExchange::contactListComparisonDue, this,
            &ContactListSync::SendContactListComparisons);
    m_walkQuietTimer.setSingleShot(true);
    connect(&m_walkQuietTimer, &QTimer::timeout, this, &ContactListSync::CheckQuietWalks);
}

ContactListSync::~ContactListSync()
{
    using namespace PeerProtocol::Command;
    for (QLatin1String command : {NewUsers, NewUsersAnswer, GetUser, GetUserAnswer})
        m_network.setCommandHandler(command, {});
}

qint32 ContactListSync::ContactListChecksum(const colUsers &users, const QString &theirIP, const QString &ourIP)
{
    return AddressListChecksum::of(users.GetSortedListOfIps(theirIP, ourIP));
}

bool ContactListSync::withinWindow(qint64 since) const
{
    return m_clock() - since <= kAnswerWindow;
}

bool ContactListSync::mayProbeUnknown() const
{
    return m_network.MyStatus() != StatusCode::Invisible;
}

void ContactListSync::SendContactListComparisons()
{
    m_reversedStartsTaken.clear();
    m_comparisonsRepeated.clear();
    for (const colUsers::Pointer &user : m_network.userCollection().NewEnum()) {
        if (user->ActiveMode != StatusCode::Offline)
            askForComparison(user->ipAddress);
    }
}

void ContactListSync::askForComparison(const QString &peer)
{
    const QString request =
        mdlWinsock::BuildDatagram(PeerProtocol::Command::NewUsers, {m_network.LocalIP(), QString()});
    if (m_network.AddDelayedWinsockMsg(peer, request))
        m_comparisonsAsked.insert(peer, m_clock());
}

bool ContactListSync::askForPosition(const QString &peer, qint32 total, qint32 index, const QString &flag,
                                     std::optional<qint32> theirChecksum, const QString &ownAddress)
{
    QStringList fields = {m_network.LocalIP(), QString::number(total), QString::number(index)};
    if (!flag.isEmpty())
        fields << flag;
    Walk walk{total, index, m_clock(), -1, theirChecksum, ownAddress, std::nullopt, {}};
    if (const auto previous = m_walks.constFind(peer); index > 0 && previous != m_walks.constEnd()) {
        walk.listLastCompared = previous->listLastCompared;
        walk.seen = previous->seen;
    }
    m_walks.insert(peer, walk);
    // The answer comes at once; its time is counted from when the request leaves the
    // send queue, which may hold other traffic for a while.
    const QPointer<ContactListSync> self(this);
    const bool queued =
        m_network.AddDelayedWinsockMsg(peer, mdlWinsock::BuildDatagram(PeerProtocol::Command::GetUser, fields),
                                       [self, peer, index](bool handedToSocket) {
                                           if (self)
                                               self->requestLeftQueue(peer, index, handedToSocket);
                                       });
    if (!queued)
        m_walks.remove(peer);
    return queued;
}

void ContactListSync::requestLeftQueue(const QString &peer, qint32 index, bool handedToSocket)
{
    const auto walk = m_walks.find(peer);
    if (walk == m_walks.end() || walk->nextIndex != index || walk->sentAt >= 0)
        return;
    if (!handedToSocket) {
        endWalk(peer);
        return;
    }
    walk->sentAt = m_clock();
    armQuietTimer();
}

void ContactListSync::armQuietTimer()
{
    qint64 earliest = -1;
    for (const Walk &walk : std::as_const(m_walks)) {
        if (walk.sentAt >= 0 && (earliest < 0 || walk.sentAt < earliest))
            earliest = walk.sentAt;
    }
    if (earliest < 0) {
        m_walkQuietTimer.stop();
        return;
    }
    m_walkQuietTimer.start(int(qBound<qint64>(0, earliest + kWalkQuiet - m_clock(), kWalkQuiet)));
}

void ContactListSync::CheckQuietWalks()
{
    startNextWalk();
    armQuietTimer();
}

void ContactListSync::endWalk(const QString &peer)
{
    m_walks.remove(peer);
    armQuietTimer();
    startNextWalk();
}

QStringList ContactListSync::waitingWalks() const
{
    QStringList peers;
    for (const WaitingWalk &waiting : m_waitingWalks)
        peers << waiting.peer;
    return peers;
}

void ContactListSync::startNextWalk()
{
    // Walks whose last request went unanswered are over.
    const qint64 now = m_clock();
    m_walks.removeIf([&](const auto &entry) {
        const Walk &walk = entry.value();
        return (walk.sentAt >= 0 && now - walk.sentAt >= kWalkQuiet) || !withinWindow(walk.askedAt);
    });
    // Invisible, none begins; the next comparison round compares them again.
    if (!mayProbeUnknown())
        m_waitingWalks.clear();
    while (m_walks.isEmpty() && !m_waitingWalks.isEmpty()) {
        const WaitingWalk next = m_waitingWalks.takeFirst();
        if (!withinWindow(next.answeredAt))
            continue;
        // Compared again: the walks before may have brought what this one would.
        if (!mayHoldUnknownAddresses(next.peer, next.ownAddress, next.checksum, next.count))
            continue;
        // Lists that were still growing when the answer came: the walk would follow the
        // list as it is now, where the answer no longer tells when it has all been seen.
        if (listFingerprint(next.peer, next.ownAddress) != next.listWhenAnswered
            && !m_comparisonsRepeated.contains(next.peer)) {
            m_comparisonsRepeated.insert(next.peer);
            askForComparison(next.peer);
            continue;
        }
        askForPosition(next.peer, qBound(0, next.count, kMaxWalkPositions), 0, kFirstRequestFlag, next.checksum,
                       next.ownAddress);
    }
}

quint64 ContactListSync::listFingerprint(const QString &peer, const QString &ownAddress) const
{
    const QStringList addresses = m_network.userCollection().ComparedIps(peer, ownAddress);
    quint64 sum = 0;
    for (const QString &ip : addresses)
        sum += qHash(ip);
    return sum ^ (quint64(addresses.size()) << 48);
}

bool ContactListSync::mayHoldUnknownAddresses(const QString &peer, const QString &ownAddress, qint32 theirChecksum,
                                              qint32 theirCount) const
{
    const colUsers &users = m_network.userCollection();
    if (ContactListChecksum(users, peer, ownAddress) == theirChecksum)
        return false;
    // A list without contacts is walked all the same: the end of that walk hands the
    // walk of this copy's list to the other side.
    if (theirCount <= 0)
        return true;
    // The checksum of an empty list: nobody but the two copies themselves.
    if (theirChecksum == 0)
        return false;

    // The addresses that enter the checksum, in the order this copy learned them. The
    // other side has not heard yet of the contacts this copy learned last: its list is
    // this copy's list as it was a while ago.
    AddressListChecksum list;
    for (const QString &ip : users.ComparedIps(peer, ownAddress)) {
        if (list.insert(ip) && list.checksum() == theirChecksum)
            return false;
    }
    // Or it lacks just one of them.
    return !list.checksumsLessOne().contains(theirChecksum);
}

// "NWUS2?": the other copy compares its list with ours.
void ContactListSync::handleListRequest(const PeerDatagram &datagram, QString &fields)
{
    GetNextToken(fields, kSeparator);
    const colUsers &users = m_network.userCollection();
    const qint32 checksum = ContactListChecksum(users, datagram.sender, datagram.ownAddress);
    // The size of the whole collection, offline contacts included, as every copy
    // sends it; positions past the online ones go unanswered during the walk.
    m_network.SendWinsockData(
        datagram.sender,
        mdlWinsock::BuildDatagram(PeerProtocol::Command::NewUsersAnswer,
                                  {m_network.LocalIP(), QString::number(checksum), QString::number(users.Count())}));
}

// "NWUS2!": the answer to our comparison; a different checksum starts the walk.
void ContactListSync::handleListAnswer(const PeerDatagram &datagram, QString &fields)
{
    const QString &peer = datagram.sender;
    GetNextToken(fields, kSeparator);
    const qint32 theirChecksum = numberField(GetNextToken(fields, kSeparator));
    const qint32 theirCount = numberField(GetNextToken(fields, kSeparator));

    const auto asked = m_comparisonsAsked.constFind(peer);
    const bool expected = asked != m_comparisonsAsked.constEnd() && withinWindow(*asked);
    m_comparisonsAsked.remove(peer);
    if (!expected) {
        qCDebug(lcContacts).noquote().nospace()
            << kTraceProcedure << ": MSG_ANSWER_NEWUSERS: unasked answer from " << peer << " ignored";
        return;
    }
    if (!mayHoldUnknownAddresses(peer, datagram.ownAddress, theirChecksum, theirCount) || !mayProbeUnknown())
        return;
    // A walk of this peer's list under way already visits every position: a second
    // one would only ask for the same addresses again.
    const auto running = m_walks.constFind(peer);
    if (running != m_walks.constEnd() && withinWindow(running->askedAt))
        return;
    // One walk at a time: this one waits its turn, and is compared again then.
    m_waitingWalks.removeIf([&](const WaitingWalk &waiting) { return waiting.peer == peer; });
    m_waitingWalks.append(
        {peer, theirChecksum, theirCount, m_clock(), datagram.ownAddress, listFingerprint(peer, datagram.ownAddress)});
    startNextWalk();
}

// "GTUS2?": the other copy walks our online contacts.
void ContactListSync::handleUserRequest(const PeerDatagram &datagram, QString &fields)
{
    const QString &peer = datagram.sender;
    GetNextToken(fields, kSeparator);
    const qint32 total = numberField(GetNextToken(fields, kSeparator));
    const qint32 index = numberField(GetNextToken(fields, kSeparator));
    const QString flag = GetNextToken(fields, kSeparator);

    const colUsers &users = m_network.userCollection();
    if (index >= users.OnlineCount())
        return;
    const colUsers::Pointer user = users.GetItemFromOnlineIndex(index);
    if (!user)
        return;
    m_network.SendWinsockData(peer,
                              mdlWinsock::BuildDatagram(PeerProtocol::Command::GetUserAnswer,
                                                        {m_network.LocalIP(), QString::number(total),
                                                         QString::number(index), user->ipAddress, flag}));
    // The end of this walk may hand a walk of the peer's list back to us (the
    // reversed start); every request of the walk keeps that open.
    if ((flag == kFirstRequestFlag && !m_reversedStartsTaken.contains(peer)) || m_reversedStartsOpen.contains(peer)) {
        m_reversedStartsOpen.removeIf([this](const auto &entry) { return !withinWindow(entry.value()); });
        m_reversedStartsOpen.insert(peer, m_clock());
    }
}

// "GTUS2!": one contact of the other copy's list.
void ContactListSync::handleUserAnswer(const PeerDatagram &datagram, QString &fields)
{
    const QString &peer = datagram.sender;
    GetNextToken(fields, kSeparator);
    qint32 total = numberField(GetNextToken(fields, kSeparator));
    const qint32 index = numberField(GetNextToken(fields, kSeparator));
    const QString address = GetNextToken(fields, kSeparator);
    const QString flag = GetNextToken(fields, kSeparator);

    const auto walk = m_walks.constFind(peer);
    bool accepted =
        walk != m_walks.constEnd() && withinWindow(walk->askedAt) && index == walk->nextIndex && total == walk->total;
    if (!accepted && flag == kReversedStartFlag && index == 0) {
        const auto open = m_reversedStartsOpen.constFind(peer);
        if (open != m_reversedStartsOpen.constEnd() && withinWindow(*open) && !m_reversedStartsTaken.contains(peer)) {
            accepted = true;
            m_reversedStartsOpen.remove(peer);
            m_reversedStartsTaken.insert(peer);
            total = qBound(0, total, kMaxWalkPositions);
        }
    }
    if (!accepted) {
        qCDebug(lcContacts).noquote().nospace()
            << kTraceProcedure << ": MSG_ANSWER_GETUSER: unasked answer from " << peer << " ignored";
        return;
    }
    if (!mayProbeUnknown()) {
        qCDebug(lcContacts).noquote().nospace()
            << kTraceProcedure << ": MSG_ANSWER_GETUSER: invisible, the walk of " << peer << " ends";
        endWalk(peer);
        return;
    }

    const QString chosenAddress = m_network.settings().LastKnownLocalIP;
    const bool ownAddress =
        address == datagram.ownAddress || address == m_network.LocalIP() || address == chosenAddress;
    if (!ownAddress) {
        if (!NetworkAddresses::isUnicastIpv4(address)) {
            qCDebug(lcContacts).noquote().nospace()
                << kTraceProcedure << ": MSG_ANSWER_GETUSER: " << address << " is no address";
        } else if (!m_network.userCollection().Item(address)) {
            qCDebug(lcContacts).noquote().nospace()
                << kTraceProcedure << ": MSG_ANSWER_GETUSER: " << address << " is unknown to us, sending alive";
            m_presence.ProtocolSendRequestAlive(address);
        } else {
            qCDebug(lcContacts).noquote().nospace()
                << kTraceProcedure << ": MSG_ANSWER_GETUSER: " << address << " already exists in our list";
        }
    }

    // Once the other side's list holds nothing unknown here, the rest of the walk
    // could only report known addresses (checked again only when the own list has
    // changed since). And once the addresses reported give the checksum they answered,
    // the walk has seen their whole list.
    const auto walking = m_walks.find(peer);
    bool nothingLeft = false;
    std::optional<quint64> ownList;
    if (walking != m_walks.end() && walking->theirChecksum) {
        if (!ownAddress && address != peer)
            walking->seen.insert(address);
        nothingLeft = walking->seen.checksum() == *walking->theirChecksum;
        if (!nothingLeft) {
            ownList = listFingerprint(peer, walking->ownAddress);
            nothingLeft = ownList != walking->listLastCompared
                && !mayHoldUnknownAddresses(peer, walking->ownAddress, *walking->theirChecksum, total);
        }
    }
    const Walk current = walking != m_walks.end() ? *walking : Walk();
    if (index < total && !nothingLeft) {
        if (askForPosition(peer, total, index + 1, QString(), current.theirChecksum, current.ownAddress))
            m_walks[peer].listLastCompared = ownList;
        else
            startNextWalk();
        return;
    }
    if (index < total || flag != kFirstRequestFlag) {
        endWalk(peer);
        return;
    }
    m_walks.remove(peer);
    // The reversed start: an answer-shaped message that lets the other copy walk our
    // list in turn; its flag keeps that walk from turning back again.
    const colUsers &users = m_network.userCollection();
    if (const colUsers::Pointer first = users.GetItemFromOnlineIndex(0)) {
        m_network.AddDelayedWinsockMsg(
            peer,
            mdlWinsock::BuildDatagram(PeerProtocol::Command::GetUserAnswer,
                                      {m_network.LocalIP(), QString::number(users.OnlineCount()), QStringLiteral("0"),
                                       first->ipAddress, kReversedStartFlag}));
    }
    armQuietTimer();
    startNextWalk();
}
