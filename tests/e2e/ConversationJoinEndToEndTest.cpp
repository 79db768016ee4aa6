// Who takes part in a conversation, tried on the real socket: a copy's message windows
// and unread queue on 127.0.10.1, other copies played by sockets of their own on
// 127.0.10.x, some of them contacts, some strangers that never announced themselves.

#include "LoopbackCopy.h"
#include "NewcomerJoins.h"
#include "ProgramHome.h"
#include "WindowCopy.h"
#include "mdlCipher.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using e2etest::sortedEntries;
using e2etest::typeAndSend;
using e2etest::WindowCopy;
using e2etest::windowOfSession;
using networktest::RawDatagramSender;
using networktest::waitUntil;

namespace {

constexpr int kWaitMs = 20000;
const QString kOwn = QStringLiteral("127.0.10.1");

// Another copy, played by a socket on its own address: what it sends, and the message
// texts that reach it.
struct Peer {
    explicit Peer(const QString &own, const QString &copy = kOwn)
        : address(own),
          to(copy)
    {
        bound = socket.bind(QHostAddress(address), PeerProtocol::kDatagramPort);
    }

    void send(const QByteArray &datagram)
    {
        socket.writeDatagram(datagram, QHostAddress(to), PeerProtocol::kDatagramPort);
    }
    void send(const QString &datagram) { send(datagram.toLatin1()); }

    // Tells the copy that it is present and online: from now on it is a contact.
    void announce(const QString &name) { send(programrun::presenceDatagram("ALIVE!", address, name)); }

    // A message of the session to the copy, scrambled for it.
    void sendMessage(const QString &sessionId, const QString &text)
    {
        send(
            QStringLiteral("MESSG!%1~!@~%2~!@~%3~!@~%4").arg(address, mdlCipher::EncryptText(to, text), sessionId, to));
    }

    // The texts of the messages that reached this copy so far, unscrambled.
    QStringList messages()
    {
        while (socket.hasPendingDatagrams()) {
            const QString datagram = QString::fromLatin1(socket.receiveDatagram().data());
            if (!datagram.startsWith(QLatin1String("MESSG!")))
                continue;
            const QStringList fields = datagram.mid(6).split(QStringLiteral("~!@~"));
            received << mdlCipher::DecryptText(fields.value(3), fields.value(1));
        }
        return received;
    }

    QString address;
    QString to; // the copy's address
    QUdpSocket socket;
    bool bound = false;
    QStringList received;
};

// The copy on own, online, showing each message on arrival, and the socket that probes
// it; cases that run at the same time take addresses of their own.
struct OwnCopy {
    explicit OwnCopy(const QString &own = kOwn, const QString &proberAddress = QStringLiteral("127.0.10.249"),
                     const QString &broadcast = QStringLiteral("127.0.10.250"))
        : address(own),
          copy(own, broadcast, QStringLiteral("Own")),
          prober(proberAddress, own)
    {
        copy.appSettings.ShowMsgOnRecv = true;
        copy.presence.SetMyStatus(StatusCode::Online, false);
    }

    // Everything sent to the copy before is handled once a probe is answered. A probe
    // is sent again each second, in case a full socket buffer lost it.
    bool handled()
    {
        QElapsedTimer sinceProbe;
        return waitUntil(
            [&] {
                while (prober.socket.hasPendingDatagrams()) {
                    if (prober.socket.receiveDatagram().data().startsWith("ALIVE!"))
                        return true;
                }
                if (!sinceProbe.isValid() || sinceProbe.elapsed() > 1000) {
                    prober.send(programrun::presenceDatagram("ALIVE?", prober.address, QStringLiteral("Prober")));
                    sinceProbe.start();
                }
                return false;
            },
            kWaitMs);
    }

    frmMessage *windowOfSession(const QString &sessionId) const { return e2etest::windowOfSession(copy, sessionId); }

    QString address;
    testsupport::ScopedXdgHome home;
    WindowCopy copy;
    Peer prober;
};

// A stranger that never announced itself sweeps session ids with join notices, the id
// of the window of a contact's message among them, then tries that id with every
// conversation notice that names no member and with a message: the window keeps its one
// recipient and its session and shows nothing of the stranger, and the user's reply
// reaches the contact only. The copy answers probes all along.
TEST(ConversationJoinEndToEnd, SweepOfSessionIdsLeavesTheWindowOfAContactsMessageAsItWas)
{
    OwnCopy own;
    ASSERT_TRUE(own.copy.transport.isDatagramSocketOpen());
    Peer bob(QStringLiteral("127.0.10.2"));
    Peer stranger(QStringLiteral("127.0.10.3"));
    Peer accomplice(QStringLiteral("127.0.10.4"));
    ASSERT_TRUE(bob.bound && stranger.bound && accomplice.bound && own.prober.bound);
    bob.announce(QStringLiteral("bob"));
    ASSERT_TRUE(waitUntil([&] { return own.copy.statusOf(bob.address) == StatusCode::Online; }, kWaitMs));

    const QString session = QStringLiteral("1A2B3C");
    bob.sendMessage(session, QStringLiteral("hello from bob"));
    frmMessage *window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (window = own.windowOfSession(session)) != nullptr; }, kWaitMs));
    ASSERT_EQ(window->Tag(), bob.address);

    RawDatagramSender sweep(stranger.address.toLatin1(), kOwn.toLatin1());
    const auto join = [&](int id, const QString &inviter) {
        sweep.send(QStringLiteral("MLTCT!%1~!@~%2").arg(id, 0, 16).arg(inviter).toUpper().toLatin1());
    };
    const int first = 0x1A2B3C - 3000;
    for (int id = first; id < first + 6000; ++id) {
        join(id, accomplice.address);
        if (id % 1000 == 0) {
            ASSERT_TRUE(own.handled()) << "a probe is not answered while sweeping";
        }
    }
    for (const QString &inviter : {accomplice.address, stranger.address, kOwn})
        join(0x1A2B3C, inviter);
    stranger.send(QStringLiteral("MLTCT?%1~!@~%2,%3").arg(session, kOwn, accomplice.address));
    stranger.send(QStringLiteral("CLSCH!%1~!@~%2").arg(session, bob.address));
    stranger.send(QStringLiteral("CLSCH!F00~!@~%1").arg(bob.address));
    stranger.sendMessage(session, QStringLiteral("stranger was here"));
    ASSERT_TRUE(own.handled());

    EXPECT_EQ(window->Tag(), bob.address);
    EXPECT_EQ(window->UniqueSessionId(), session);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("bob - Message"));
    EXPECT_FALSE(window->txtHistory->toPlainText().contains(QStringLiteral("stranger was here")));

    typeAndSend(*window, QStringLiteral("for bob only"));
    ASSERT_TRUE(waitUntil([&] { return bob.messages().contains(QStringLiteral("for bob only")); }, kWaitMs));
    ASSERT_TRUE(own.handled());
    EXPECT_TRUE(stranger.messages().isEmpty());
    EXPECT_TRUE(accomplice.messages().isEmpty());
}

// A stranger that never announced itself learns the session id of a contact's message
// that waits unread and sends a message of its own with that id: the user opens the
// contact's message, its window is the contact's alone, without the stranger's text,
// and the reply reaches the contact, is neither sent nor held for the stranger.
TEST(ConversationJoinEndToEnd, AStrangerSharingTheSessionOfAnUnreadMessageGetsNoReply)
{
    // Runs beside the others: a copy address of its own.
    OwnCopy own(QStringLiteral("127.0.10.120"), QStringLiteral("127.0.10.121"));
    own.copy.appSettings.ShowMsgOnRecv = false;
    ASSERT_TRUE(own.copy.transport.isDatagramSocketOpen());
    Peer bob(QStringLiteral("127.0.10.122"), own.address);
    Peer stranger(QStringLiteral("127.0.10.123"), own.address);
    ASSERT_TRUE(bob.bound && stranger.bound && own.prober.bound);
    bob.announce(QStringLiteral("bob"));
    ASSERT_TRUE(waitUntil([&] { return own.copy.statusOf(bob.address) == StatusCode::Online; }, kWaitMs));

    const QString session = QStringLiteral("5E55");
    bob.sendMessage(session, QStringLiteral("for your eyes only"));
    ASSERT_TRUE(own.handled());
    stranger.sendMessage(session, QStringLiteral("me too"));
    ASSERT_TRUE(own.handled());
    EXPECT_EQ(own.copy.windows.openWindows().size(), 0) << "both wait unread";

    // As a double click on Bob's blinking row does.
    own.copy.incoming.ShowNextMessage(bob.address, false);
    frmMessage *window = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (window = own.copy.windows.GetMessageWindowByTag(bob.address, false)); }, kWaitMs));
    EXPECT_EQ(window->Tag(), bob.address);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("bob - Message"));
    EXPECT_FALSE(window->txtHistory->toPlainText().contains(QStringLiteral("me too")));

    typeAndSend(*window, QStringLiteral("reply for bob"));
    ASSERT_TRUE(waitUntil([&] { return bob.messages().contains(QStringLiteral("reply for bob")); }, kWaitMs));
    ASSERT_TRUE(own.handled());
    EXPECT_TRUE(stranger.messages().isEmpty());
    EXPECT_FALSE(own.copy.stores.HoldsOfflineMessages(stranger.address));
}

// Eleven contacts invite the copy into a conversation each, with a member of their own
// each: the eleventh is beyond the windows that peers may open and shows none, yet its
// first message opens its window with both members, and the user's reply reaches both.
TEST(ConversationJoinEndToEnd, EleventhConversationReachesEveryMember)
{
    // Runs beside the sweep: a copy address of its own.
    OwnCopy own(QStringLiteral("127.0.10.100"), QStringLiteral("127.0.10.101"));
    ASSERT_TRUE(own.copy.transport.isDatagramSocketOpen());
    std::vector<std::unique_ptr<Peer>> inviters;
    std::vector<std::unique_ptr<Peer>> members;
    const int conversations = MessageWindows::kMaxPeerWindows + 1;
    for (int i = 0; i < conversations; ++i) {
        inviters.push_back(std::make_unique<Peer>(QStringLiteral("127.0.10.%1").arg(11 + i), own.address));
        members.push_back(std::make_unique<Peer>(QStringLiteral("127.0.10.%1").arg(31 + i), own.address));
        ASSERT_TRUE(inviters.back()->bound && members.back()->bound);
        inviters.back()->announce(QStringLiteral("I%1").arg(i + 1));
        members.back()->announce(QStringLiteral("M%1").arg(i + 1));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int i = 0; i < conversations; ++i) {
                if (own.copy.statusOf(inviters.at(i)->address) != StatusCode::Online
                    || own.copy.statusOf(members.at(i)->address) != StatusCode::Online)
                    return false;
            }
            return true;
        },
        kWaitMs));

    for (int i = 0; i < conversations; ++i)
        inviters.at(i)->send(QStringLiteral("MLTCT?C%1~!@~%2,%3").arg(i).arg(own.address, members.at(i)->address));
    ASSERT_TRUE(own.handled());
    EXPECT_EQ(own.copy.windows.openWindows().size(), MessageWindows::kMaxPeerWindows);
    const QString session = QStringLiteral("C%1").arg(conversations - 1);
    EXPECT_EQ(own.windowOfSession(session), nullptr);

    Peer &inviter = *inviters.back();
    Peer &member = *members.back();
    inviter.sendMessage(session, QStringLiteral("hello both"));
    frmMessage *window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (window = own.windowOfSession(session)) != nullptr; }, kWaitMs));
    EXPECT_EQ(sortedEntries(window->Tag()), (QStringList{inviter.address, member.address}));
    EXPECT_TRUE(window->IsConversationWindow());
    ASSERT_TRUE(
        waitUntil([&] { return window->txtHistory->toPlainText().contains(QStringLiteral("hello both")); }, kWaitMs));

    typeAndSend(*window, QStringLiteral("reply to both"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return inviter.messages().contains(QStringLiteral("reply to both"))
                && member.messages().contains(QStringLiteral("reply to both"));
        },
        kWaitMs));
}

// The peers below speak only the datagrams every copy speaks: a contact that invites a
// newcomer forwards nothing, and the newcomer tells every member itself that it joined,
// naming its inviter. Addresses 127.0.20.x.

// Each peer announces itself under its name; true once the copy has every one as a contact
// online.
bool meetAll(OwnCopy &own, const std::vector<std::pair<Peer *, QString>> &peers)
{
    for (const auto &[peer, name] : peers)
        peer->announce(name);
    return waitUntil(
        [&] {
            return std::all_of(peers.cbegin(), peers.cend(), [&](const auto &peer) {
                return own.copy.statusOf(peer.first->address) == StatusCode::Online;
            });
        },
        kWaitMs);
}

// Ines writes to the user, then invites Nils; Nils's own join notice, naming Ines, is
// all the copy hears of it. The window of Ines's message becomes the conversation of the
// three, Nils's message is shown there, and the user's reply reaches Ines and Nils. A
// stranger that names a copy that is no member, and one that names Ines but a session it
// guessed wrong, change nothing of it and get no reply.
TEST(ConversationJoinEndToEnd, ANewcomersOwnJoinNamingItsInviterIsHeardAndTheReplyReachesIt)
{
    OwnCopy own(QStringLiteral("127.0.20.1"), QStringLiteral("127.0.20.249"), QStringLiteral("127.0.20.250"));
    ASSERT_TRUE(own.copy.transport.isDatagramSocketOpen());
    Peer ines(QStringLiteral("127.0.20.2"), own.address);
    Peer nils(QStringLiteral("127.0.20.3"), own.address);
    Peer stranger(QStringLiteral("127.0.20.4"), own.address);
    Peer accomplice(QStringLiteral("127.0.20.5"), own.address);
    ASSERT_TRUE(ines.bound && nils.bound && stranger.bound && accomplice.bound && own.prober.bound);
    ASSERT_TRUE(meetAll(own, {{&ines, QStringLiteral("Ines")}, {&nils, QStringLiteral("Nils")}}));

    const QString session = QStringLiteral("2C4F1");
    ines.sendMessage(session, QStringLiteral("hello from Ines"));
    frmMessage *window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (window = own.windowOfSession(session)) != nullptr; }, kWaitMs));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ines - Message"));

    stranger.send(QStringLiteral("MLTCT!%1~!@~%2").arg(session, accomplice.address));
    stranger.send(QStringLiteral("MLTCT!2C4F2~!@~%1").arg(ines.address));
    nils.send(QStringLiteral("MLTCT!%1~!@~%2").arg(session, ines.address));
    ASSERT_TRUE(own.handled());
    EXPECT_EQ(sortedEntries(window->Tag()), (QStringList{ines.address, nils.address}));
    EXPECT_EQ(window->UniqueSessionId(), session);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ines,Nils - Conversation"));

    nils.sendMessage(session, QStringLiteral("Nils here"));
    ASSERT_TRUE(
        waitUntil([&] { return window->txtHistory->toPlainText().contains(QStringLiteral("Nils here")); }, kWaitMs));
    EXPECT_EQ(own.copy.windows.GetMessageWindowByTag(nils.address, false), nullptr)
        << "Nils's message opened no window of its own";

    typeAndSend(*window, QStringLiteral("welcome, Nils"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return ines.messages().contains(QStringLiteral("welcome, Nils"))
                && nils.messages().contains(QStringLiteral("welcome, Nils"));
        },
        kWaitMs));
    ASSERT_TRUE(own.handled());
    EXPECT_TRUE(stranger.messages().isEmpty());
    EXPECT_TRUE(accomplice.messages().isEmpty());
    EXPECT_FALSE(own.copy.stores.HoldsOfflineMessages(stranger.address));
    EXPECT_EQ(sortedEntries(window->Tag()), (QStringList{ines.address, nils.address}));
}

// Bob, a copy that makes session ids as the common form has them (a few hexadecimal
// digits), writes to the user. Strangers sweep the ids around that of his message with
// joins naming Bob as their inviter, from several addresses, the right id among them:
// the window stays Bob's alone. Once the sweep has stopped a few seconds, Nils, whom Bob
// invited, says that he joined: the window shows him and whom he named, and the user's
// reply reaches Bob and Nils and no stranger. Addresses 127.0.59.x.
TEST(ConversationJoinEndToEnd, ASweepNamingAMemberFindsNoConversationAndANewcomerJoinsAfterIt)
{
    OwnCopy own(QStringLiteral("127.0.59.1"), QStringLiteral("127.0.59.249"), QStringLiteral("127.0.59.250"));
    ASSERT_TRUE(own.copy.transport.isDatagramSocketOpen());
    Peer bob(QStringLiteral("127.0.59.2"), own.address);
    Peer nils(QStringLiteral("127.0.59.3"), own.address);
    std::vector<std::unique_ptr<Peer>> strangers;
    for (int i = 0; i < 4; ++i) {
        strangers.push_back(std::make_unique<Peer>(QStringLiteral("127.0.59.%1").arg(10 + i), own.address));
        ASSERT_TRUE(strangers.back()->bound);
    }
    ASSERT_TRUE(bob.bound && nils.bound && own.prober.bound);
    ASSERT_TRUE(meetAll(own, {{&bob, QStringLiteral("Bob")}, {&nils, QStringLiteral("Nils")}}));

    const int session = 0x2C4F1;
    bob.sendMessage(QString::number(session, 16).toUpper(), QStringLiteral("hello from Bob"));
    frmMessage *window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (window = own.windowOfSession(QStringLiteral("2C4F1"))) != nullptr; }, kWaitMs));

    for (int id = session - 2000; id < session + 2000; ++id) {
        strangers.at(id % strangers.size())
            ->send(QStringLiteral("MLTCT!%1~!@~%2").arg(QString::number(id, 16).toUpper(), bob.address));
        if (id % 1000 == 0) {
            ASSERT_TRUE(own.handled()) << "a probe is not answered while sweeping";
        }
    }
    // The right id once more from each, now that every earlier join has been read.
    ASSERT_TRUE(own.handled());
    for (const auto &stranger : strangers)
        stranger->send(QStringLiteral("MLTCT!2C4F1~!@~%1").arg(bob.address));
    ASSERT_TRUE(own.handled());
    EXPECT_EQ(window->Tag(), bob.address);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Bob - Message"));

    waitUntil([] { return false; }, int(NewcomerJoins::kIntervalMs) + 500);
    nils.send(QStringLiteral("MLTCT!2C4F1~!@~%1").arg(bob.address));
    ASSERT_TRUE(own.handled());
    EXPECT_EQ(sortedEntries(window->Tag()), sortedEntries(bob.address + u',' + nils.address));
    EXPECT_TRUE(window->windowTitle() == QStringLiteral("Bob,Nils - Conversation")
                || window->windowTitle() == QStringLiteral("Nils,Bob - Conversation"))
        << qPrintable(window->windowTitle());
    EXPECT_TRUE(
        e2etest::shownText(*window).contains(QStringLiteral("Nils has joined the Conversation, invited by Bob")))
        << qPrintable(e2etest::shownText(*window));
    typeAndSend(*window, QStringLiteral("welcome, Nils"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return bob.messages().contains(QStringLiteral("welcome, Nils"))
                && nils.messages().contains(QStringLiteral("welcome, Nils"));
        },
        kWaitMs));
    ASSERT_TRUE(own.handled());
    for (const auto &stranger : strangers)
        EXPECT_TRUE(stranger->messages().isEmpty());
}

// A copy that follows the common form, played by a socket: it answers an invitation
// ("MLTCT?") at once with a join ("MLTCT!") naming the inviter to every other member of
// the list it got, the copy among them, and it tells nobody anything else. As an
// inviter it sends its invitations 50 ms apart, as its queue does.
struct CommonFormPeer : Peer {
    CommonFormPeer(const QString &own, const QString &copy)
        : Peer(own, copy)
    {
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] { read(); });
    }

    void read()
    {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            const QString text = QString::fromLatin1(datagram.data());
            const QStringList fields = text.mid(6).split(QStringLiteral("~!@~"));
            if (text.startsWith(QLatin1String("MESSG!"))) {
                received << mdlCipher::DecryptText(fields.value(3), fields.value(1));
            } else if (text.startsWith(QLatin1String("MLTCT?"))) {
                const QString inviter = datagram.senderAddress().toString();
                QStringList members = fields.value(1).split(u',', Qt::SkipEmptyParts) + QStringList{inviter};
                members.removeDuplicates();
                members.removeAll(address);
                for (const QString &member : std::as_const(members))
                    sendTo(member, QStringLiteral("MLTCT!%1~!@~%2").arg(fields.value(0), inviter));
            }
        }
    }

    void sendTo(const QString &host, const QString &datagram)
    {
        socket.writeDatagram(datagram.toLatin1(), QHostAddress(host), PeerProtocol::kDatagramPort);
    }

    // Invites each of invited in turn, 50 ms apart, with its list as it is.
    void invite(const QString &sessionId, const QStringList &list, const QStringList &invited)
    {
        for (const QString &host : invited) {
            sendTo(host, QStringLiteral("MLTCT?%1~!@~%2").arg(sessionId, list.join(u',')));
            waitUntil([] { return false; }, 50);
        }
    }

    // Its own messages are read by read(); messages() reads the same socket.
    QStringList texts() { return received; }
};

// Copies that follow the common form, in ordinary use, on the real socket (addresses
// 127.0.58.x): Quentin starts a conversation of eight with the copy's invitation queued
// last, so the other members' joins for a session the copy does not know yet come first;
// 3 s later he adds Newt, and then six more contacts at once. Every join is taken: the
// copy's window lists all fourteen others and the user's reply reaches each of them.
TEST(ConversationJoinEndToEnd, EveryJoinOfACommonFormConversationIsTaken)
{
    OwnCopy own(QStringLiteral("127.0.58.1"), QStringLiteral("127.0.58.249"), QStringLiteral("127.0.58.250"));
    ASSERT_TRUE(own.copy.transport.isDatagramSocketOpen());
    qint64 now = 1000000;
    own.copy.windows.newcomerJoins().setClock([&] { return now; });
    std::vector<std::unique_ptr<CommonFormPeer>> peers;
    std::vector<std::pair<Peer *, QString>> names;
    const auto peer = [&](int host, const QString &name) {
        peers.push_back(std::make_unique<CommonFormPeer>(QStringLiteral("127.0.58.%1").arg(host), own.address));
        names.emplace_back(peers.back().get(), name);
        return peers.back()->address;
    };
    const QString quentin = peer(2, QStringLiteral("Quentin"));
    QStringList list;
    for (int i = 0; i < 6; ++i)
        list << peer(10 + i, QStringLiteral("Mem%1").arg(i + 1));
    const QString newt = peer(20, QStringLiteral("Newt"));
    QStringList six;
    for (int i = 0; i < 6; ++i)
        six << peer(30 + i, QStringLiteral("Six%1").arg(i + 1));
    for (const auto &each : peers)
        ASSERT_TRUE(each->bound);
    ASSERT_TRUE(own.prober.bound);
    ASSERT_TRUE(meetAll(own, names));

    CommonFormPeer &inviter = *peers.front();
    const QString session = QStringLiteral("4B8D3");
    list << own.address;
    inviter.invite(session, list, list);
    ASSERT_TRUE(own.handled());
    now += 3000;
    inviter.invite(session, list, {newt});
    ASSERT_TRUE(own.handled());
    now += 2000;
    inviter.invite(session, list, six);
    ASSERT_TRUE(own.handled());

    frmMessage *window = own.windowOfSession(session);
    ASSERT_NE(window, nullptr);
    QStringList members = list + QStringList{quentin, newt} + six;
    members.removeAll(own.address);
    members.sort();
    EXPECT_EQ(sortedEntries(window->Tag()).join(u',').toStdString(), members.join(u',').toStdString());
    EXPECT_TRUE(window->IsConversationWindow());

    typeAndSend(*window, QStringLiteral("reply to all"));
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(peers.cbegin(), peers.cend(),
                               [](const auto &each) { return each->texts().contains(QStringLiteral("reply to all")); });
        },
        kWaitMs));
    for (const auto &each : peers)
        EXPECT_TRUE(each->texts().contains(QStringLiteral("reply to all"))) << qPrintable(each->address);
}

// Ines invites the copy into more conversations than the windows a peer may open; the
// last is held. Nils, whom Ines invited into it, tells the copy himself that he joined:
// when Ines's first message of it opens its window, Nils is a member, and the user's
// reply reaches Ines, her other guest and Nils.
TEST(ConversationJoinEndToEnd, ANewcomerJoinsAConversationHeldBeyondTheWindowsPeersOpen)
{
    OwnCopy own(QStringLiteral("127.0.20.100"), QStringLiteral("127.0.20.101"), QStringLiteral("127.0.20.250"));
    ASSERT_TRUE(own.copy.transport.isDatagramSocketOpen());
    Peer ines(QStringLiteral("127.0.20.102"), own.address);
    Peer guest(QStringLiteral("127.0.20.103"), own.address);
    Peer nils(QStringLiteral("127.0.20.104"), own.address);
    ASSERT_TRUE(ines.bound && guest.bound && nils.bound && own.prober.bound);
    ASSERT_TRUE(meetAll(
        own, {{&ines, QStringLiteral("Ines")}, {&guest, QStringLiteral("Gus")}, {&nils, QStringLiteral("Nils")}}));

    const QString held = QStringLiteral("7D3B9");
    for (int i = 0; i < MessageWindows::kMaxPeerWindowsPerSender; ++i)
        ines.send(QStringLiteral("MLTCT?H%1~!@~%2,%3").arg(i).arg(own.address, guest.address));
    ines.send(QStringLiteral("MLTCT?%1~!@~%2,%3").arg(held, own.address, guest.address));
    ASSERT_TRUE(own.handled());
    EXPECT_EQ(own.windowOfSession(held), nullptr);
    ASSERT_NE(own.copy.windows.heldInvitations().find(held), nullptr);

    nils.send(QStringLiteral("MLTCT!%1~!@~%2").arg(held, ines.address));
    ASSERT_TRUE(own.handled());
    ines.sendMessage(held, QStringLiteral("first of the held one"));
    frmMessage *window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (window = own.windowOfSession(held)) != nullptr; }, kWaitMs));
    EXPECT_EQ(sortedEntries(window->Tag()), (QStringList{ines.address, guest.address, nils.address}));
    ASSERT_TRUE(waitUntil(
        [&] { return window->txtHistory->toPlainText().contains(QStringLiteral("first of the held one")); }, kWaitMs));

    typeAndSend(*window, QStringLiteral("reply to the three"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return ines.messages().contains(QStringLiteral("reply to the three"))
                && guest.messages().contains(QStringLiteral("reply to the three"))
                && nils.messages().contains(QStringLiteral("reply to the three"));
        },
        kWaitMs));
}

// Dave is added through the contact picker to a conversation of Alice, Bob and Carol
// under way: every copy ends with the four of them, Dave's reply reaches the three
// others and Bob's reaches Dave. The copies of Bob and Carol hear of Dave twice, from his
// own word and from Alice, who invited him, and keep one window each.
TEST(ConversationJoinEndToEnd, ContactAddedToAConversationUnderWayIsHeardByEveryMember)
{
    testsupport::ScopedXdgHome home;
    const QStringList addresses{QStringLiteral("127.0.10.60"), QStringLiteral("127.0.10.61"),
                                QStringLiteral("127.0.10.62"), QStringLiteral("127.0.10.63")};
    const QStringList names{QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("Carol"),
                            QStringLiteral("Dave")};
    std::vector<std::unique_ptr<WindowCopy>> copies;
    for (int i = 0; i < 4; ++i) {
        QStringList others = addresses;
        others.removeAt(i);
        copies.push_back(std::make_unique<WindowCopy>(addresses.at(i), others, names.at(i)));
    }
    for (const auto &copy : copies)
        copy->presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto &copy : copies) {
                for (const QString &address : addresses) {
                    if (address != copy->appSettings.LastKnownLocalIP && copy->statusOf(address) != StatusCode::Online)
                        return false;
                }
            }
            return true;
        },
        kWaitMs));
    WindowCopy &alice = *copies.at(0);
    const QString bobAndCarol = addresses.at(1) + u',' + addresses.at(2);
    frmMessage *aliceWindow = alice.windows.SendMessageToUser(bobAndCarol, true, QString());
    ASSERT_NE(aliceWindow, nullptr);
    const QString session = aliceWindow->UniqueSessionId();
    typeAndSend(*aliceWindow, QStringLiteral("three of us"));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int i = 1; i <= 2; ++i) {
                const frmMessage *window = windowOfSession(*copies.at(i), session);
                if (!window || !window->txtHistory->toPlainText().contains(QStringLiteral("three of us")))
                    return false;
            }
            return true;
        },
        kWaitMs));

    // As the contact picker of Alice's window does.
    aliceWindow->NotifyAddUsersToMessageWindow(addresses.at(3));
    std::vector<frmMessage *> windows(4, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int i = 0; i < 4; ++i) {
                windows[i] = windowOfSession(*copies.at(i), session);
                if (!windows[i] || windows[i]->Tag().split(u',').size() != 3)
                    return false;
            }
            return true;
        },
        kWaitMs));
    for (int i = 0; i < 4; ++i) {
        QStringList others = addresses;
        others.removeAt(i);
        EXPECT_EQ(sortedEntries(windows[i]->Tag()), others) << names.at(i).toStdString();
        EXPECT_TRUE(windows[i]->IsConversationWindow()) << names.at(i).toStdString();
    }

    typeAndSend(*windows[3], QStringLiteral("Dave here"));
    typeAndSend(*windows[1], QStringLiteral("Bob to all"));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int i = 0; i < 4; ++i) {
                const QString shown = windows[i]->txtHistory->toPlainText();
                if ((i != 3 && !shown.contains(QStringLiteral("Dave here")))
                    || (i != 1 && !shown.contains(QStringLiteral("Bob to all"))))
                    return false;
            }
            return true;
        },
        kWaitMs));
    for (const auto &copy : copies)
        EXPECT_EQ(copy->windows.openWindows().size(), 1) << "one window per copy";
}

} // namespace
