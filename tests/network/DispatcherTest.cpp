/*
 * Tests how the peer network layer splits and builds its "~!@~"-separated datagram text, and how
 * it hands each received datagram to the handler registered for its leading command, such as
 * "STTUS!". The fixture puts a NetworkRig online and registers a recorder for every command in
 * PeerProtocol::kCommands, so each test only compares the recorded lines with what should have
 * reached a handler. Datagrams come in three ways: through transport.arrive, by appending to
 * transport.pending and calling Broadcast_DataArrival, or by emitting datagramsPending. The last
 * test swaps in a transport whose reads can fail, to check how many reads one event-loop turn
 * makes.
 */
#include "NetworkFakes.h"
#include "PeerProtocol.h"
#include "mdlWinsock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace networktest;

namespace {

// Each call returns the text before the first separator and removes that text and the separator
// from source. Once source is empty, calls keep returning "". For "a~!@~b" the calls give "a",
// then "b", then "" twice, leaving "". For "abc", with no separator, the first call gives the
// whole text and empties source.
TEST(GetNextToken, ReadsFieldsFromTheFront)
{
    // The size of tokens decides how many calls are made, so a case can stop early and check the
    // rest that is left over.
    struct Case {
        const char *source;
        const char *separator;
        QStringList tokens; // successive results
        const char *rest;   // the source afterwards
    };
    const Case cases[] = {
        {"a~!@~b", "~!@~", {"a", "b", "", ""}, ""},
        {"a~!@~", "~!@~", {"a", ""}, ""},
        {"~!@~b", "~!@~", {"", "b"}, ""},
        {"", "~!@~", {"", ""}, ""},
        {"abc", "~!@~", {"abc", ""}, ""},
        {"a~!@~~!@~c", "~!@~", {"a", "", "c"}, ""},
        {"10.0.0.1,,unknown", ",", {"10.0.0.1", "", "unknown", ""}, ""},
        {"1.0.1032", ".", {"1", "0", "1032"}, ""},
        // Letter case counts: "~!@~" is not found in "~!@" + "A".
        {"x~!@A~y", "~!@~", {"x~!@A~y"}, ""},
        {"a~!@~b~!@~c", "~!@~", {"a"}, "b~!@~c"},
    };
    for (const Case &c : cases) {
        QString source = QString::fromLatin1(c.source);
        QStringList got;
        // The last case makes one call, so it checks that "b~!@~c" stays in source untouched.
        for (qsizetype i = 0; i < c.tokens.size(); ++i)
            got << mdlWinsock::GetNextToken(source, QString::fromLatin1(c.separator));
        EXPECT_EQ(got, c.tokens) << c.source;
        EXPECT_EQ(source, QString::fromLatin1(c.rest)) << c.source;
    }
}

TEST(BuildDatagram, JoinsFieldsAndKeepsAnEmptyLastField)
{
    EXPECT_EQ(
        mdlWinsock::BuildDatagram(PeerProtocol::Command::OfflineMessages, {QStringLiteral("10.0.0.1"), QString()}),
        QStringLiteral("OFFMG?10.0.0.1~!@~"));
    EXPECT_EQ(
        mdlWinsock::BuildDatagram(PeerProtocol::Command::Status, {QStringLiteral("10.0.0.1"), QStringLiteral("2")}),
        QStringLiteral("STTUS!10.0.0.1~!@~2"));
}

// A network layer on a recording transport whose every command handler records what
// it was given: "<command> <sender> [<fields>] own=<ownAddress>".
class DispatcherTest : public ::testing::Test
{
protected:
    // goOnline runs before the handlers are registered, so every recorder replaces whatever
    // handler the rig had set up for that command.
    void SetUp() override
    {
        rig.goOnline();
        for (const PeerProtocol::CommandInfo &info : PeerProtocol::kCommands) {
            const QString name = info.command;
            // name is captured by value because info only lives for one loop pass. fields is the
            // whole text after the command, so "STTUS!" alone records "[]".
            rig.network.setCommandHandler(info.command, [this, name](const PeerDatagram &d, QString &fields) {
                handled << name + QLatin1Char(' ') + d.sender + QLatin1String(" [") + fields + QLatin1String("] own=")
                        + d.ownAddress;
            });
        }
    }

    NetworkRig rig;
    QStringList handled;
};

// Only an exact, case-sensitive match of a table command reaches a handler. Offline status drops
// probes and messages, while Invisible still answers probes. Echoes from the own address are
// dropped for ALIVE?, ALIVE!, STTUS!, DYING! and OFFMG?, yet MESSG! and NWUS2? from it still reach
// their handlers.
TEST_F(DispatcherTest, RecognisesCommandsExactlyAndDropsEchoesOfPresenceOnly)
{
    const QString own = rig.transport.address;
    const QString peer = QStringLiteral("10.0.0.2");
    struct Case {
        const char *name;
        qint32 status;
        QString sender;
        const char *text;
        QStringList expected;
    };
    const Case cases[] = {
        {"status with fields",
         StatusCode::Online,
         peer,
         "STTUS!10.0.0.2~!@~3",
         {"STTUS! 10.0.0.2 [10.0.0.2~!@~3] own=10.0.0.1"}},
        {"status without fields", StatusCode::Away, peer, "STTUS!", {"STTUS! 10.0.0.2 [] own=10.0.0.1"}},
        {"lower-case command", StatusCode::Online, peer, "sttus!10.0.0.2~!@~3", {}},
        {"five characters", StatusCode::Online, peer, "STTUS", {}},
        {"empty datagram", StatusCode::Online, peer, "", {}},
        {"unknown command", StatusCode::Online, peer, "HELLO!x", {}},
        {"probe while offline", StatusCode::Offline, peer, "ALIVE?10.0.0.2~!@~Bob", {}},
        {"message while offline", StatusCode::Offline, peer, "MESSG!10.0.0.2~!@~x", {}},
        {"probe from the own address", StatusCode::Online, own, "ALIVE?10.0.0.1~!@~Me", {}},
        {"answer from the own address", StatusCode::Online, own, "ALIVE!10.0.0.1~!@~Me", {}},
        {"status from the own address", StatusCode::Online, own, "STTUS!10.0.0.1~!@~0", {}},
        {"going-away from the own address", StatusCode::Online, own, "DYING!10.0.0.1~!@~host", {}},
        {"stored-messages request from the own address", StatusCode::Online, own, "OFFMG?10.0.0.1~!@~", {}},
        {"message from the own address",
         StatusCode::Online,
         own,
         "MESSG!10.0.0.1~!@~hi",
         {"MESSG! 10.0.0.1 [10.0.0.1~!@~hi] own=10.0.0.1"}},
        {"list request from the own address",
         StatusCode::Online,
         own,
         "NWUS2?10.0.0.1~!@~",
         {"NWUS2? 10.0.0.1 [10.0.0.1~!@~] own=10.0.0.1"}},
        {"probe while invisible",
         StatusCode::Invisible,
         peer,
         "ALIVE?10.0.0.2~!@~Bob",
         {"ALIVE? 10.0.0.2 [10.0.0.2~!@~Bob] own=10.0.0.1"}},
        {"last command of the table",
         StatusCode::DoNotDisturb,
         peer,
         "CLSCH!s1~!@~10.0.0.2",
         {"CLSCH! 10.0.0.2 [s1~!@~10.0.0.2] own=10.0.0.1"}},
    };
    for (const Case &c : cases) {
        handled.clear();
        // Each case sets its own status first, because the dispatcher reads the current status
        // when it decides whether to drop a datagram.
        rig.network.setMyStatusValue(c.status);
        rig.transport.arrive(c.sender, QString::fromLatin1(c.text));
        EXPECT_EQ(handled, c.expected) << c.name;
        // Rejected datagrams must be read off as well; otherwise they would stay queued and be
        // seen again by the next case.
        EXPECT_TRUE(rig.transport.pending.isEmpty()) << c.name << ": the datagram is consumed";
        EXPECT_TRUE(rig.transport.sent.isEmpty()) << c.name << ": the frame level answers nothing";
    }
}

// Each pending entry holds data, sender and the address it reached. The first entry, from .7 to
// .7, is dropped as an echo. The second, from .8, is recorded with own=.7, not with the
// transport's own address.
TEST_F(DispatcherTest, EchoTestUsesTheAddressTheDatagramReached)
{
    // A copy bound to every address hears its own broadcast from the address of the
    // interface that sent it, which need not be its first address.
    rig.transport.pending.append(
        {QByteArray("ALIVE?192.168.5.7~!@~Me"), QStringLiteral("192.168.5.7"), QStringLiteral("192.168.5.7")});
    rig.transport.pending.append(
        {QByteArray("ALIVE?192.168.5.8~!@~Bob"), QStringLiteral("192.168.5.8"), QStringLiteral("192.168.5.7")});
    rig.network.Broadcast_DataArrival();
    EXPECT_EQ(handled, QStringList{"ALIVE? 192.168.5.8 [192.168.5.8~!@~Bob] own=192.168.5.7"});
}

// All three queued datagrams are handled, in queue order, from a single signal.
TEST_F(DispatcherTest, HandlesEveryPendingDatagramOnOneSignal)
{
    for (const char *text : {"TYPNG!10.0.0.2", "STPTP!10.0.0.2~!@~1", "TYPNG!10.0.0.3"})
        rig.transport.pending.append({QByteArray(text), QStringLiteral("10.0.0.2"), rig.transport.address});
    emit rig.transport.datagramsPending();
    EXPECT_EQ(handled,
              (QStringList{"TYPNG! 10.0.0.2 [10.0.0.2] own=10.0.0.1", "STPTP! 10.0.0.2 [10.0.0.2~!@~1] own=10.0.0.1",
                           "TYPNG! 10.0.0.2 [10.0.0.3] own=10.0.0.1"}));
}

// text decodes the bytes one character per byte as Windows-1252: 0x80 becomes U+20AC and 0xFF
// becomes U+00FF. The 0x00 byte is kept rather than ending the string.
TEST_F(DispatcherTest, HandsTheBytesAndTheirWindows1252Text)
{
    PeerDatagram seen;
    rig.network.setCommandHandler(PeerProtocol::Command::ImageAnswer,
                                  [&](const PeerDatagram &d, QString &) { seen = d; });
    const QByteArray bytes = QByteArray("IMAGE!pic.ico~!@~") + QByteArray("\x00\x80\xff", 3);
    rig.transport.pending.append({bytes, QStringLiteral("10.0.0.2"), rig.transport.address});
    rig.network.Broadcast_DataArrival();
    EXPECT_EQ(seen.bytes, bytes);
    EXPECT_EQ(seen.text.size(), bytes.size()) << "one character per byte";
    EXPECT_EQ(seen.text.right(2), QString::fromUtf8("\u20ac\u00ff"));
}

TEST_F(DispatcherTest, RefusesHandlersForCommandsOutsideTheTable)
{
    // A command missing from the table is refused and returns false.
    EXPECT_FALSE(rig.network.setCommandHandler(QLatin1String("HELLO!"), [](const PeerDatagram &, QString &) {}));
    // An empty handler for a table command is accepted. It replaces the fixture's recorder, so
    // STTUS! now reaches nothing.
    EXPECT_TRUE(rig.network.setCommandHandler(PeerProtocol::Command::Status, {}));
    rig.transport.arrive(QStringLiteral("10.0.0.2"), QStringLiteral("STTUS!10.0.0.2~!@~0"));
    EXPECT_TRUE(handled.isEmpty()) << "a command without handler is ignored";
}

// A socket layer on which some waiting datagrams cannot be read: reading one consumes
// it and gives nothing, as a read that fails does.
class PartlyUnreadableTransport : public RecordingTransport
{
public:
    static inline const QByteArray kUnreadable = QByteArrayLiteral("<unreadable>");

    // The base class removes the entry from pending first, so an unreadable datagram is used up
    // just as a failed read would be.
    std::optional<ReceivedDatagram> receiveDatagram() override
    {
        std::optional<ReceivedDatagram> received = RecordingTransport::receiveDatagram();
        if (received && received->data == kUnreadable)
            return std::nullopt;
        return received;
    }
};

TEST(DispatcherUnreadable, AnUnreadableDatagramIsSkippedAndTheNextOnesHandled)
{
    TempSettings settingsFile;
    AppSettings settings;
    PartlyUnreadableTransport transport;
    RecordingMainWindow mainWindow;
    RecordingPrompts prompts;
    // The network is built by hand here because the fixture's rig would not use this transport.
    PeerNetwork network{transport, settings, settingsFile.store, mainWindow, prompts};
    // The window's user list points into the network, so it can only be set after the network is
    // constructed.
    mainWindow.users = &network.userCollection();
    network.StartWinsockControls();
    network.setMyStatusValue(StatusCode::Online);
    QStringList handled;
    for (QLatin1String command : {PeerProtocol::Command::Typing, PeerProtocol::Command::StoppedTyping}) {
        network.setCommandHandler(command, [&handled](const PeerDatagram &d, QString &fields) {
            // Records the command prefix from the raw bytes plus the fields, so "TYPNG!a" gives
            // back its exact text.
            handled << QString::fromLatin1(d.bytes.first(PeerProtocol::kCommandLength)) + fields;
        });
    }
    const auto put = [&](const QByteArray &bytes) {
        transport.pending.append({bytes, QStringLiteral("10.0.0.2"), transport.address});
    };

    // Between readable ones, on one signal.
    put("TYPNG!a");
    put(PartlyUnreadableTransport::kUnreadable);
    put(PartlyUnreadableTransport::kUnreadable);
    put("STPTP!b");
    emit transport.datagramsPending();
    EXPECT_EQ(handled, (QStringList{"TYPNG!a", "STPTP!b"}));
    EXPECT_TRUE(transport.pending.isEmpty());

    // A whole turn of unreadable ones: the datagram after them is handled on the next
    // turn of the event loop, without another signal.
    handled.clear();
    // Failed reads count against the per-turn limit too, so kDatagramsPerTurn of them use up the
    // turn before "TYPNG!c" is read.
    for (int i = 0; i < PeerNetwork::kDatagramsPerTurn; ++i)
        put(PartlyUnreadableTransport::kUnreadable);
    put("TYPNG!c");
    emit transport.datagramsPending();
    EXPECT_TRUE(handled.isEmpty());
    // Runs the drain that the dispatcher left queued on the event loop for the rest of pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, QStringList{"TYPNG!c"});
    EXPECT_TRUE(transport.pending.isEmpty());
}

} // namespace
