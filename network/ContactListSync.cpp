#include "ContactListSync.h"

#include "AppSettings.h"
#include "LogCategories.h"
#include "NetworkAddresses.h"
#include "PresenceExchange.h"
#include "clsCRC32.h"
#include "mdlGlobals.h"
#include "mdlWinsock.h"

#include <QElapsedTimer>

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

qint64 monotonicMilliseconds()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

ContactListSync::ContactListSync(PeerNetwork &network, PresenceExchange &presence, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_presence(presence)
    , m_clock(monotonicMilliseconds)
{
    using namespace PeerProtocol::Command;
    m_network.setCommandHandler(NewUsers, [this](const PeerDatagram &d, QString &f) { handleListRequest(d, f); });
    m_network.setCommandHandler(NewUsersAnswer, [this](const PeerDatagram &d, QString &f) { handleListAnswer(d, f); });
    m_network.setCommandHandler(GetUser, [this](const PeerDatagram &d, QString &f) { handleUserRequest(d, f); });
    m_network.setCommandHandler(GetUserAnswer, [this](const PeerDatagram &d, QString &f) { handleUserAnswer(d, f); });
    connect(&m_presence, &PresenceExchange::contactListComparisonDue, this,
            &ContactListSync::SendContactListComparisons);
}

ContactListSync::~ContactListSync()
{
    using namespace PeerProtocol::Command;
    for (QLatin1String command : {NewUsers, NewUsersAnswer, GetUser, GetUserAnswer})
        m_network.setCommandHandler(command, {});
}

qint32 ContactListSync::ContactListChecksum(const colUsers &users, const QString &theirIP, const QString &ourIP)
{
    const QString list = users.GetSortedListOfIps(theirIP, ourIP);
    QByteArray bytes;
    bytes.reserve(list.size() * 2);
    for (const QChar ch : list) {
        bytes.append(char(ch.unicode() & 0xff));
        bytes.append(char(ch.unicode() >> 8));
    }
    return clsCRC32().GetByteArrayCrc32(bytes);
}

bool ContactListSync::withinWindow(qint64 since) const
{
    return m_clock() - since <= kAnswerWindow;
}

void ContactListSync::SendContactListComparisons()
{
    m_reversedStartsTaken.clear();
    const QString request =
        mdlWinsock::BuildDatagram(PeerProtocol::Command::NewUsers, {m_network.LocalIP(), QString()});
    for (const colUsers::Pointer &user : m_network.userCollection().NewEnum()) {
        if (user->ActiveMode == StatusCode::Offline)
            continue;
        if (m_network.AddDelayedWinsockMsg(user->ipAddress, request))
            m_comparisonsAsked.insert(user->ipAddress, m_clock());
    }
}

void ContactListSync::askForPosition(const QString &peer, qint32 total, qint32 index, const QString &flag)
{
    QStringList fields = {m_network.LocalIP(), QString::number(total), QString::number(index)};
    if (!flag.isEmpty())
        fields << flag;
    m_network.AddDelayedWinsockMsg(peer, mdlWinsock::BuildDatagram(PeerProtocol::Command::GetUser, fields));
    m_walks.insert(peer, {total, index, m_clock()});
}

// "NWUS2?": the other copy compares its list with ours.
void ContactListSync::handleListRequest(const PeerDatagram &datagram, QString &fields)
{
    GetNextToken(fields, kSeparator);
    const colUsers &users = m_network.userCollection();
    const qint32 checksum = ContactListChecksum(users, datagram.sender, datagram.ownAddress);
    // The size of the whole collection, offline contacts included, as every copy
    // sends it; positions past the online ones go unanswered during the walk.
    m_network.SendWinsockData(datagram.sender,
                              mdlWinsock::BuildDatagram(PeerProtocol::Command::NewUsersAnswer,
                                                        {m_network.LocalIP(), QString::number(checksum),
                                                         QString::number(users.Count())}));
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
        qCDebug(lcContacts).noquote().nospace() << kTraceProcedure
                                                << ": MSG_ANSWER_NEWUSERS: unasked answer from " << peer << " ignored";
        return;
    }
    if (ContactListChecksum(m_network.userCollection(), peer, datagram.ownAddress) == theirChecksum)
        return;
    // A walk of this peer's list under way already visits every position: a second
    // one would only ask for the same addresses again.
    const auto running = m_walks.constFind(peer);
    if (running != m_walks.constEnd() && withinWindow(running->askedAt))
        return;
    askForPosition(peer, qBound(0, theirCount, kMaxWalkPositions), 0, kFirstRequestFlag);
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
    m_network.SendWinsockData(peer, mdlWinsock::BuildDatagram(PeerProtocol::Command::GetUserAnswer,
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
    bool accepted = walk != m_walks.constEnd() && withinWindow(walk->askedAt) && index == walk->nextIndex
        && total == walk->total;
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
        qCDebug(lcContacts).noquote().nospace() << kTraceProcedure << ": MSG_ANSWER_GETUSER: unasked answer from "
                                                << peer << " ignored";
        return;
    }

    const QString chosenAddress = m_network.settings().LastKnownLocalIP;
    if (address != datagram.ownAddress && address != m_network.LocalIP() && address != chosenAddress) {
        if (!NetworkAddresses::isUnicastIpv4(address)) {
            qCDebug(lcContacts).noquote().nospace() << kTraceProcedure << ": MSG_ANSWER_GETUSER: " << address
                                                    << " is no address";
        } else if (!m_network.userCollection().Item(address)) {
            qCDebug(lcContacts).noquote().nospace() << kTraceProcedure << ": MSG_ANSWER_GETUSER: " << address
                                                    << " is unknown to us, sending alive";
            m_presence.ProtocolSendRequestAlive(address);
        } else {
            qCDebug(lcContacts).noquote().nospace() << kTraceProcedure << ": MSG_ANSWER_GETUSER: " << address
                                                    << " already exists in our list";
        }
    }

    if (index < total) {
        askForPosition(peer, total, index + 1, QString());
        return;
    }
    m_walks.remove(peer);
    if (flag != kFirstRequestFlag)
        return;
    // The reversed start: an answer-shaped message that lets the other copy walk our
    // list in turn; its flag keeps that walk from turning back again.
    const colUsers &users = m_network.userCollection();
    if (const colUsers::Pointer first = users.GetItemFromOnlineIndex(0)) {
        m_network.AddDelayedWinsockMsg(
            peer, mdlWinsock::BuildDatagram(PeerProtocol::Command::GetUserAnswer,
                                            {m_network.LocalIP(), QString::number(users.OnlineCount()),
                                             QStringLiteral("0"), first->ipAddress, kReversedStartFlag}));
    }
}
