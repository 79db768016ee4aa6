/*
 * Tests how the network layer builds its broadcast list from the "Connections" settings, how
 * failures to open its datagram socket and update listener are reported and either end the program
 * or continue, and what a silent reopen reports. Pure address rules are checked on literals and
 * interface entries: unicast literals, broadcast listen addresses, and the own address of a
 * received datagram. Rig-based cases record the sockets opened, the prompts shown and the calls
 * that end the program. The real-socket cases bind UdpPeerTransport to separate loopback addresses
 * so that they do not collide with each other.
 */
#include "MySettings.h"
#include "NetworkAddresses.h"
#include "NetworkFakes.h"
#include "UdpPeerTransport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace networktest;

namespace {

// Prompt texts break their lines with CR LF.
const QString kCrLf = QStringLiteral("\r\n");

TEST(BroadcastAddresses, BuiltFromConnectionsOrTheFirstStartList)
{
    struct Case {
        const char *name;
        QString localIP;
        QList<std::pair<QString, QString>> stored; // "Connections" keys and values
        QStringList expected;
    };
    const Case cases[] = {
        {"first start", "10.1.2.3", {}, {"255.255.255.255", "10.255.255.255", "10.1.255.255", "10.1.2.255"}},
        {"first start, other address",
         "192.168.1.20",
         {},
         {"255.255.255.255", "192.255.255.255", "192.168.255.255", "192.168.1.255"}},
        {"first start without local address", "", {}, {"255.255.255.255", "255.255.255", "255.255", "255"}},
        {"one stored address",
         "10.1.2.3",
         {{"MAXBroadcastAddresses", "0"}, {"Address0", "10.1.2.255"}},
         {"10.1.2.255"}},
        {"entry without key reads the default",
         "10.1.2.3",
         {{"MAXBroadcastAddresses", "2"}, {"Address0", "10.9.9.255"}, {"Address2", "10.8.8.8"}},
         {"10.9.9.255", "10.1.2.255", "10.8.8.8"}},
        {"default without local address",
         "",
         {{"MAXBroadcastAddresses", "1"}, {"Address0", "10.9.9.255"}},
         {"10.9.9.255", "255.255.255.255"}},
        {"highest index stored, no Address0",
         "10.1.2.3",
         {{"MAXBroadcastAddresses", "1"}},
         {"10.1.2.255", "10.1.2.255"}},
    };
    for (const Case &c : cases) {
        // A fresh settings file for each case, so stored keys do not carry over to the next case.
        TempSettings file;
        for (const auto &[key, value] : c.stored)
            file.store.setValue(SettingsSection::Connections, key, value);
        EXPECT_EQ(NetworkAddresses::buildBroadcastAddresses(file.store, c.localIP), c.expected) << c.name;
    }
    // The default is the local address's last-octet broadcast, or the limited broadcast when there
    // is no local address.
    EXPECT_EQ(NetworkAddresses::defaultBroadcastAddress(QStringLiteral("192.168.1.20")),
              QStringLiteral("192.168.1.255"));
    EXPECT_EQ(NetworkAddresses::defaultBroadcastAddress(QString()), QStringLiteral("255.255.255.255"));
}

TEST(BroadcastAddresses, StartingTheSocketsRebuildsTheListFromTheSettings)
{
    NetworkRig rig;
    rig.transport.address = QStringLiteral("10.1.2.3");
    // Starting the sockets builds the list as on a first start and sets the default to the local
    // address's last-octet broadcast.
    EXPECT_TRUE(rig.network.StartWinsockControls());
    EXPECT_EQ(rig.network.BroadcastAddresses(),
              (QStringList{"255.255.255.255", "10.255.255.255", "10.1.255.255", "10.1.2.255"}));
    EXPECT_EQ(rig.network.DefaultBroadcastAddress(), QStringLiteral("10.1.2.255"));

    writeBroadcastAddresses(rig.settingsFile.store, {QStringLiteral("10.1.2.255"), QStringLiteral("10.7.0.1")});
    rig.network.setMyStatusValue(StatusCode::Online); // offline, a restart opens nothing
    // The restart rereads the list just written to the settings instead of keeping the old one.
    rig.network.RestartWinsockControls();
    EXPECT_EQ(rig.network.BroadcastAddresses(), (QStringList{"10.1.2.255", "10.7.0.1"}));
}

TEST(BroadcastAddresses, AChosenAddressIsUsedBeforeTheSocketIsBound)
{
    NetworkRig rig;
    rig.settings.LastKnownLocalIP = QStringLiteral("172.16.4.9");
    EXPECT_TRUE(rig.network.StartWinsockControls());
    // The chosen address is used to bind both sockets; each open is recorded as "udp <bind>" or
    // "tcp <bind>".
    EXPECT_EQ(rig.transport.opens, (QStringList{"udp 172.16.4.9", "tcp 172.16.4.9"}));
    EXPECT_EQ(rig.network.BroadcastAddresses().last(), QStringLiteral("172.16.4.255"));
    EXPECT_EQ(rig.network.LocalIP(), QStringLiteral("172.16.4.9"));
}

// Used for every case, including Kind None. An error of kind None counts as a successful open even
// though it carries code 99 and a description.
SocketOpenError failure(SocketOpenError::Kind kind)
{
    return {kind, 99, QStringLiteral("The socket layer's description")};
}

TEST(OpeningSockets, FailuresShowTheirBoxAndEndOrContinue)
{
    const QString portText = QStringLiteral("Varlo's communication port is already in use.") + kCrLf
        + QStringLiteral("Please ensure that there are no other copies of Varlo running");
    // The error box shows the code and the description joined by ": ", then asks whether to
    // continue.
    const QString errorText = QStringLiteral("Error Occured!") + kCrLf
        + QStringLiteral("99: The socket layer's description") + kCrLf + kCrLf
        + QStringLiteral("Do you want to continue?");
    struct Case {
        const char *name;
        SocketOpenError::Kind udp;
        SocketOpenError::Kind tcp;
        bool answer;
        bool started;
        QList<Prompt> prompts;
        QStringList opens;
    };
    // A port in use on either socket, or an unavailable address, shows an information box, closes
    // and ends the program. An other error shows an error box, and answering no closes and ends. A
    // failed datagram open means the update listener is never tried.
    const Case cases[] = {
        {"datagram port in use",
         SocketOpenError::AddressInUse,
         SocketOpenError::None,
         true,
         false,
         {{"information", "Varlo port error", portText}},
         {"udp ", "close"}},
        {"update port in use",
         SocketOpenError::None,
         SocketOpenError::AddressInUse,
         true,
         false,
         {{"information", "Varlo port error", portText}},
         {"udp ", "tcp ", "close"}},
        {"address not available",
         SocketOpenError::AddressNotAvailable,
         SocketOpenError::None,
         true,
         false,
         {{"information", "Varlo address error",
           "Cannot reach broadcast address of 10.0.0.255" + kCrLf
               + "from the current machine.  The address may be invalid."}},
         {"udp ", "close"}},
        {"other error, continue",
         SocketOpenError::Other,
         SocketOpenError::None,
         true,
         true,
         {{"error", "Error occured", errorText}},
         {"udp ", "tcp "}},
        {"other error, stop",
         SocketOpenError::None,
         SocketOpenError::Other,
         false,
         false,
         {{"error", "Error occured", errorText}},
         {"udp ", "tcp ", "close"}},
    };
    // A fresh rig for each case, so prompts, opens and end calls from earlier cases are not
    // counted.
    for (const Case &c : cases) {
        NetworkRig rig;
        rig.transport.datagramOpenError = [&](const QString &) { return failure(c.udp); };
        rig.transport.listenerOpenError = [&](const QString &) { return failure(c.tcp); };
        rig.prompts.answer = c.answer;
        EXPECT_EQ(rig.network.StartWinsockControls(), c.started) << c.name;
        EXPECT_EQ(rig.prompts.shown, c.prompts) << c.name;
        EXPECT_EQ(rig.transport.opens, c.opens) << c.name;
        // A failed start ends the program without saving exactly once; a successful one never
        // does.
        EXPECT_EQ(rig.mainWindow.endWithoutSavingCalls, c.started ? 0 : 1) << c.name;
    }
}

TEST(OpeningSockets, AVanishedChosenAddressCanBeClearedInsteadOfEndingTheProgram)
{
    const QString question = QStringLiteral("The chosen local address 10.5.5.5 is not an address of this computer.")
        + kCrLf + QStringLiteral("Do you want to clear the choice and use any local address?");
    for (const bool clear : {true, false}) {
        NetworkRig rig;
        rig.settings.LastKnownLocalIP = QStringLiteral("10.5.5.5");
        // Binding fails only for a non-empty address, so the retry on any local address (empty
        // bind) succeeds.
        rig.transport.datagramOpenError = [](const QString &bind) {
            return bind.isEmpty() ? SocketOpenError{} : failure(SocketOpenError::AddressNotAvailable);
        };
        rig.prompts.answer = clear;
        EXPECT_EQ(rig.network.StartWinsockControls(), clear);
        EXPECT_EQ(rig.prompts.shown, (QList<Prompt>{{"question", "Varlo address error", question}}));
        if (clear) {
            EXPECT_EQ(rig.settings.LastKnownLocalIP, QString());
            // The chosen address is tried, the socket closed, then both sockets are opened on any
            // address.
            EXPECT_EQ(rig.transport.opens, (QStringList{"udp 10.5.5.5", "close", "udp ", "tcp "}));
            EXPECT_EQ(rig.mainWindow.endWithoutSavingCalls, 0);
            // Reads the file back from disk. The "unset" default tells a missing key apart from
            // the stored empty value.
            SettingsStore stored(rig.settingsFile.store.filePath());
            ASSERT_TRUE(stored.load());
            EXPECT_EQ(stored.value(QStringLiteral("Me"), QStringLiteral("LastKnownLocalIP"), QStringLiteral("unset")),
                      QString())
                << "the cleared choice is stored at once";
        } else {
            // Keeping the choice leaves it in place and ends the program.
            EXPECT_EQ(rig.settings.LastKnownLocalIP, QStringLiteral("10.5.5.5"));
            EXPECT_EQ(rig.mainWindow.endWithoutSavingCalls, 1);
        }
    }
}

// After a wake-up the sockets are opened again without a box: what went wrong decides
// whether they are tried again later (the network is not back) or the user is asked
// about a chosen address that is gone. Nothing stays open after a failure.
TEST(OpeningSockets, ReopeningTellsAGoneChosenAddressFromANetworkNotBackYet)
{
    struct Case {
        const char *name;
        const char *chosen;
        SocketOpenError::Kind udp;
        SocketOpenError::Kind tcp;
        PeerNetwork::Reopened outcome;
    };
    // ChosenAddressGone is reported only when an address is not available while a chosen address
    // is set, for either socket. With no chosen address, a port in use or any other error, the
    // outcome is NotYet, meaning try again later.
    const Case cases[] = {
        {"open", "10.5.5.5", SocketOpenError::None, SocketOpenError::None, PeerNetwork::Reopened::Open},
        {"chosen address gone", "10.5.5.5", SocketOpenError::AddressNotAvailable, SocketOpenError::None,
         PeerNetwork::Reopened::ChosenAddressGone},
        {"chosen address gone for the update port", "10.5.5.5", SocketOpenError::None,
         SocketOpenError::AddressNotAvailable, PeerNetwork::Reopened::ChosenAddressGone},
        {"any address not available", "", SocketOpenError::AddressNotAvailable, SocketOpenError::None,
         PeerNetwork::Reopened::NotYet},
        {"port in use", "10.5.5.5", SocketOpenError::AddressInUse, SocketOpenError::None,
         PeerNetwork::Reopened::NotYet},
        {"another error", "10.5.5.5", SocketOpenError::Other, SocketOpenError::None, PeerNetwork::Reopened::NotYet},
    };
    for (const Case &c : cases) {
        NetworkRig rig;
        rig.settings.LastKnownLocalIP = QString::fromLatin1(c.chosen);
        rig.transport.datagramOpenError = [&](const QString &) { return failure(c.udp); };
        rig.transport.listenerOpenError = [&](const QString &) { return failure(c.tcp); };
        EXPECT_EQ(rig.network.ReopenWinsockControls(), c.outcome) << c.name;
        EXPECT_EQ(rig.transport.isDatagramSocketOpen(), c.outcome == PeerNetwork::Reopened::Open) << c.name;
        EXPECT_TRUE(rig.prompts.shown.isEmpty()) << c.name;
        // A reopen neither prompts nor changes the chosen address, whatever the outcome.
        EXPECT_EQ(rig.settings.LastKnownLocalIP, QString::fromLatin1(c.chosen)) << c.name;
    }
}

TEST(NetworkAddressRules, UnicastIpv4Literals)
{
    const struct {
        const char *text;
        bool unicast;
    } cases[] = {
        {"10.0.0.1", true},   {"127.0.0.2", true},  {"192.168.1.255", true},    {"0.0.0.0", false},
        {"0.1.2.3", false},   {"224.0.0.1", false}, {"239.255.255.250", false}, {"255.255.255.255", false},
        {"240.0.0.1", false}, {"010.0.0.1", false}, {"10.0.0", false},          {"host.example", false},
        {"", false},          {" 10.0.0.1", false}, {"10.0.0.256", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NetworkAddresses::isUnicastIpv4(QString::fromLatin1(c.text)), c.unicast) << c.text;
}

// Builds an interface entry; a null broadcast leaves the broadcast unset, as for the loopback
// entry.
QNetworkAddressEntry entry(const char *ip, int prefix, const char *broadcast)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(QString::fromLatin1(ip)));
    e.setPrefixLength(prefix);
    if (broadcast)
        e.setBroadcast(QHostAddress(QString::fromLatin1(broadcast)));
    return e;
}

TEST(NetworkAddressRules, ABoundCopyListensOnItsSubnetBroadcasts)
{
    const QList<QNetworkAddressEntry> entries = {entry("127.0.0.1", 8, nullptr),
                                                 entry("192.168.1.20", 24, "192.168.1.255"),
                                                 entry("10.4.0.7", 16, "10.4.255.255")};
    using Addresses = QList<QHostAddress>;
    EXPECT_EQ(
        NetworkAddresses::broadcastListenAddresses(QHostAddress(QStringLiteral("10.4.0.7")), entries),
        (Addresses{QHostAddress(QStringLiteral("10.4.255.255")), QHostAddress(QStringLiteral("255.255.255.255"))}));
    EXPECT_TRUE(
        NetworkAddresses::broadcastListenAddresses(QHostAddress(QStringLiteral("127.0.0.3")), entries).isEmpty());
    EXPECT_TRUE(
        NetworkAddresses::broadcastListenAddresses(QHostAddress(QStringLiteral("10.9.9.9")), entries).isEmpty());
    EXPECT_TRUE(NetworkAddresses::broadcastListenAddresses(QHostAddress(QHostAddress::AnyIPv4), entries).isEmpty());
}

TEST(NetworkAddressRules, TheOwnAddressOfADatagramIsItsUnicastDestination)
{
    const QList<QHostAddress> broadcasts = {QHostAddress(QStringLiteral("192.168.1.255")),
                                            QHostAddress(QStringLiteral("10.4.255.255"))};
    const QList<QNetworkAddressEntry> eth = {entry("10.4.0.7", 16, "10.4.255.255"),
                                             entry("192.168.1.20", 24, "192.168.1.255")};
    const QHostAddress fromLan(QStringLiteral("192.168.1.33"));
    // Returned only when the receiving interface has no entries.
    const QString fallback = QStringLiteral("10.99.0.1");
    const struct {
        const char *destination;
        QList<QNetworkAddressEntry> receiving;
        const char *own;
    } cases[] = {
        {"192.168.1.20", eth, "192.168.1.20"},
        {"127.0.0.3", {}, "127.0.0.3"},
        {"192.168.1.255", eth, "192.168.1.20"},   // subnet broadcast: the address on the sender's subnet
        {"255.255.255.255", eth, "192.168.1.20"}, // limited broadcast, likewise
        {"239.1.2.3", eth, "192.168.1.20"},
        {"10.4.255.255", {entry("10.4.0.7", 16, "10.4.255.255")}, "10.4.0.7"}, // no interface address on that subnet
        {"255.255.255.255", {}, "10.99.0.1"},                                  // receiving interface unknown
        {"", eth, "192.168.1.20"},                                             // destination not reported
    };
    // A unicast destination is returned as it is. A broadcast, a multicast or a missing
    // destination yields the receiving interface's address on the sender's subnet, or the
    // interface's address when none is on that subnet.
    for (const auto &c : cases) {
        EXPECT_EQ(NetworkAddresses::ownAddressForDatagram(QHostAddress(QString::fromLatin1(c.destination)), broadcasts,
                                                          c.receiving, fromLan, fallback),
                  QString::fromLatin1(c.own))
            << c.destination;
    }
}

// ---- real sockets on loopback addresses (127.0.0.2 - 127.0.0.19 for this suite) ----

TEST(RealSockets, ASecondCopyOnTheSameAddressFindsThePortInUse)
{
    UdpPeerTransport first;
    ASSERT_FALSE(first.openDatagramSocket(QStringLiteral("127.0.0.4")).failed());
    ASSERT_FALSE(first.openUpdateListener(QStringLiteral("127.0.0.4")).failed());

    NetworkRig rig; // its settings and neighbours, with a real transport of its own
    UdpPeerTransport second;
    PeerNetwork network(second, rig.settings, rig.settingsFile.store, rig.mainWindow, rig.prompts);
    rig.settings.LastKnownLocalIP = QStringLiteral("127.0.0.4");
    // The second copy's start fails with the port error box, ends the program once and leaves its
    // datagram socket closed.
    EXPECT_FALSE(network.StartWinsockControls());
    ASSERT_EQ(rig.prompts.shown.size(), 1);
    EXPECT_EQ(rig.prompts.shown.first().title, QStringLiteral("Varlo port error"));
    EXPECT_EQ(rig.mainWindow.endWithoutSavingCalls, 1);
    EXPECT_FALSE(second.isDatagramSocketOpen());

    // Closed, the port is free again at once.
    first.close();
    // Reopening on the address the first transport used succeeds right after it closes.
    EXPECT_FALSE(second.openDatagramSocket(QStringLiteral("127.0.0.4")).failed());
    EXPECT_FALSE(second.openUpdateListener(QStringLiteral("127.0.0.4")).failed());
}

// The update port stops listening while the channel is busy. When it cannot listen
// again (another program took the port meanwhile), it tries again every few seconds, as
// the sockets' own restart does, until it listens, is held again or the sockets close.
TEST(RealSockets, TheUpdatePortTriesAgainUntilItListens)
{
    const QString address = QStringLiteral("127.0.13.10");
    UdpPeerTransport transport;
    ASSERT_FALSE(transport.openUpdateListener(address).failed());
    // The relisten timer's period is 5000 ms.
    EXPECT_EQ(transport.tmrUpdateRelisten.interval(), 5000);
    // Holding the listener closes it, so updateListener() is null while held.
    transport.holdUpdateListener(true);
    ASSERT_EQ(transport.updateListener(), nullptr);

    // The other server takes the update port while it is held, so the release cannot listen.
    auto squatter = std::make_unique<QTcpServer>();
    ASSERT_TRUE(squatter->listen(QHostAddress(address), PeerProtocol::kUpdatePort));
    transport.holdUpdateListener(false);
    EXPECT_EQ(transport.updateListener(), nullptr);
    // The failed release starts the relisten timer, and a tick while the port is still taken keeps
    // it running.
    EXPECT_TRUE(transport.tmrUpdateRelisten.isActive());
    transport.tmrUpdateRelisten_Timer();
    EXPECT_EQ(transport.updateListener(), nullptr);
    EXPECT_TRUE(transport.tmrUpdateRelisten.isActive());

    squatter.reset();
    // With the port free again, one tick listens and stops the timer.
    transport.tmrUpdateRelisten_Timer();
    ASSERT_NE(transport.updateListener(), nullptr);
    EXPECT_FALSE(transport.tmrUpdateRelisten.isActive());
    // The restored listener takes connections: a connection attempt raises updateConnectionPending
    // within 5 seconds.
    QSignalSpy pending(&transport, &PeerTransport::updateConnectionPending);
    QTcpSocket peer;
    peer.connectToHost(QHostAddress(address), PeerProtocol::kUpdatePort);
    EXPECT_TRUE(pending.wait(5000));

    // Held again, or the sockets closed, while it waits to try: it tries no more.
    for (const bool closeSockets : {false, true}) {
        transport.holdUpdateListener(true);
        squatter = std::make_unique<QTcpServer>();
        ASSERT_TRUE(squatter->listen(QHostAddress(address), PeerProtocol::kUpdatePort));
        transport.holdUpdateListener(false);
        ASSERT_TRUE(transport.tmrUpdateRelisten.isActive());
        if (closeSockets)
            transport.close();
        else
            transport.holdUpdateListener(true);
        // Holding again and closing the sockets both stop the pending retries.
        EXPECT_FALSE(transport.tmrUpdateRelisten.isActive()) << closeSockets;
        squatter.reset();
        if (!closeSockets) {
            transport.holdUpdateListener(false);
            // Released after the other server is gone, the listener comes back at once.
            EXPECT_NE(transport.updateListener(), nullptr);
        }
    }
    // The last loop pass closed the transport, so no listener remains.
    EXPECT_EQ(transport.updateListener(), nullptr);
}

TEST(RealSockets, AnAddressTheMachineLacksIsNotAvailable)
{
    UdpPeerTransport transport;
    // 192.0.2.0/24 is reserved for documentation: no machine has it. Binding sends nothing.
    EXPECT_EQ(transport.openDatagramSocket(QStringLiteral("192.0.2.1")).kind, SocketOpenError::AddressNotAvailable);
    // Text that is no address at all is reported the same way as an address the machine lacks.
    EXPECT_EQ(transport.openDatagramSocket(QStringLiteral("no address")).kind, SocketOpenError::AddressNotAvailable);
    EXPECT_FALSE(transport.isDatagramSocketOpen());
    EXPECT_FALSE(transport.sendDatagram(QStringLiteral("127.0.0.5"), "x")) << "nothing is sent while closed";
}

TEST(RealSockets, ABurstThatArrivesWhileTheProgramIsBusyIsKeptWhole)
{
    // A start's presence probe brings back one answer from every copy at once, while
    // the program is still busy starting and reads nothing. The system's default
    // buffer holds about 250 such datagrams.
    UdpPeerTransport transport;
    ASSERT_FALSE(transport.openDatagramSocket(QStringLiteral("127.0.0.6")).failed());
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress(QStringLiteral("127.0.0.7")), 0));
    const QByteArray answer = "ALIVE!127.0.0.7~!@~someone~!@~people~!@~3.1.0~!@~0";
    // 400 is well above the roughly 250 datagrams the comment gives for the default buffer, so
    // every datagram arriving means the socket holds more than that default.
    constexpr int kBurst = 400;
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(peer.writeDatagram(answer, QHostAddress(QStringLiteral("127.0.0.6")), PeerProtocol::kDatagramPort),
                  answer.size());

    int received = 0;
    const bool all = QTest::qWaitFor(
        [&] {
            // Each poll drains everything pending; receiveDatagram() tests false once nothing is
            // left.
            while (transport.receiveDatagram())
                ++received;
            return received == kBurst;
        },
        2000);
    EXPECT_TRUE(all) << received << " of " << kBurst << " datagrams arrived";
}

// One copy of the network layer on real sockets, bound to its loopback address.
struct RealCopy {
    NetworkRig rig;
    UdpPeerTransport transport;
    // Declared after rig and transport because it is constructed from references to both, and
    // members are initialised in declaration order.
    PeerNetwork network{transport, rig.settings, rig.settingsFile.store, rig.mainWindow, rig.prompts};

    explicit RealCopy(const QString &address)
    {
        rig.settings.LastKnownLocalIP = address;
        // The rig's main window reads contacts from this copy's own user collection.
        rig.mainWindow.users = &network.userCollection();
    }
};

TEST(RealSockets, ADatagramFromOneCopyIsDispatchedByTheOtherWithItsSource)
{
    RealCopy a(QStringLiteral("127.0.0.2"));
    RealCopy b(QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(a.network.StartWinsockControls());
    ASSERT_TRUE(b.network.StartWinsockControls());
    a.network.setMyStatusValue(StatusCode::Online);
    b.network.setMyStatusValue(StatusCode::Online);
    EXPECT_EQ(a.network.LocalIP(), QStringLiteral("127.0.0.2"));

    QList<PeerDatagram> received;
    // Collects every Message datagram that b dispatches, with its addresses.
    b.network.setCommandHandler(PeerProtocol::Command::Message,
                                [&](const PeerDatagram &d, QString &) { received.append(d); });

    ASSERT_TRUE(a.network.SendWinsockData(QStringLiteral("127.0.0.3"), QStringLiteral("MESSG!127.0.0.2~!@~at once")));
    // The queued message leaves only on a timer tick; QTest::qWaitFor runs the event loop that
    // delivers those ticks and the incoming datagrams.
    ASSERT_TRUE(
        a.network.AddDelayedWinsockMsg(QStringLiteral("127.0.0.3"), QStringLiteral("MESSG!127.0.0.2~!@~queued")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 10000));

    // The sender comes from the datagram's source address, and ownAddress is the address it was
    // sent to.
    EXPECT_EQ(received.at(0).sender, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(received.at(0).ownAddress, QStringLiteral("127.0.0.3"));
    EXPECT_EQ(received.at(0).text, QStringLiteral("MESSG!127.0.0.2~!@~at once"));
    EXPECT_EQ(received.at(1).text, QStringLiteral("MESSG!127.0.0.2~!@~queued"));
    // The queued entry left the send queue once it had been sent.
    EXPECT_EQ(a.network.sendQueue().Count(), 0);
}

} // namespace
