/*
 * Checks the self-update path: version comparisons, the %BEGIN%/%END% frame helpers, publisher
 * signatures and the signing script, and the UpdateChannel, which both serves its own program file
 * and downloads a newer one. The channel tests drive everything by hand. A recording socket
 * delivers connections, bytes, send completions and closes. The clock is a lambda over a member
 * the tests move forward, and timer handlers are called directly instead of waiting. Assertions
 * then read the recorded socket calls and sends, host captions, report events and the files left
 * in a temporary folder.
 */
#include "ClientVersion.h"
#include "SelfUpdateFakes.h"
#include "UpdateChannel.h"
#include "mdlWinsock.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace networktest;

namespace {

// ---- version tests ------------------------------------------------------------------------

TEST(VersionTests, NewerThanTheRunningVersionAndReallyOld)
{
    // Every row below is judged against this running version, so this assertion guards the table:
    // if the version changes, the expected newer flags stop meaning anything.
    ASSERT_EQ(RunningVersion(), (VersionNumbers{1, 0, 1032}));
    // Each row gives a version text and whether IsVersionNewer and IsReallyOldVersion should
    // accept it. Malformed texts (two parts, letters, empty, a leading minus) and a third part of
    // 40000 are expected to be neither. A fourth part is accepted, so 1.0.1033.7 counts as newer.
    // The really-old column pins neighbours such as 3.7.558 and 3.7.559, which differ only there.
    const struct {
        const char *version;
        bool newer;
        bool reallyOld;
    } cases[] = {
        {"0.0.0", false, false}, {"1.0.1032", false, false},  {"0.99.9999", false, false}, {"1.0.1033", true, false},
        {"1.1.0", true, false},  {"2.0.0", true, false},      {"1.0", false, false},       {"a.b.c", false, false},
        {"1.0.x", false, false}, {"", false, false},          {"1.0.40000", false, false}, {"1.0.1033.7", true, false},
        {"3.7.558", true, true}, {"1.0.1", false, true},      {"3.7.559", true, false},    {"3.7.0", true, false},
        {"9.9.100", true, true}, {"-1.0.2000", false, false},
    };
    for (const auto &c : cases) {
        const QString version = QString::fromLatin1(c.version);
        // The version text is streamed as the failure message, so a failing row names itself.
        EXPECT_EQ(IsVersionNewer(version), c.newer) << c.version;
        EXPECT_EQ(IsReallyOldVersion(version), c.reallyOld) << c.version;
    }
}

TEST(VersionTests, IsNewerVersionNeedsTwoReadableTexts)
{
    // IsNewerVersion compares two given texts instead of the running version. If either side is
    // unreadable (empty, "x" or a two-part "1.1"), the answer is false, and equal versions are not
    // newer.
    const struct {
        const char *current;
        const char *candidate;
        bool newer;
    } cases[] = {
        {"0.0.0", "1.0.1041", true},     {"1.0.1040", "1.0.1041", true}, {"1.0.1041", "1.0.1040", false},
        {"1.0.1041", "1.0.1041", false}, {"", "1.0.1041", false},        {"1.0.1040", "", false},
        {"x", "2.0.0", false},           {"1.9.0", "2.0.0", true},       {"1.0.1040", "1.1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.current), QString::fromLatin1(c.candidate)), c.newer)
            << c.current << " -> " << c.candidate;
}

// ---- frames -------------------------------------------------------------------------------

TEST(UpdateFrames, RecogniseReadAndCutTheFrame)
{
    // A frame is %BEGIN%, a tag, a value and %END%, followed here by program bytes; the \x01\x02
    // stay in the array because construction from a C string stops only at a zero byte.
    const QByteArray block("%BEGIN%FILELEN!5000%END%MZ\x01\x02");
    // IsFrameOfType matches the tag case-sensitively and only when the frame starts the block: a
    // single leading byte is enough to refuse it.
    EXPECT_TRUE(UpdateChannel::IsFrameOfType(block, "FILELEN!"));
    EXPECT_FALSE(UpdateChannel::IsFrameOfType(block, "filelen!"));
    EXPECT_FALSE(UpdateChannel::IsFrameOfType(QByteArray("x%BEGIN%FILELEN!5%END%"), "FILELEN!"));
    // GetFrameValue returns the text between the tag and %END%, and an empty array when %END% is
    // missing or the tag differs.
    EXPECT_EQ(mdlWinsock::GetFrameValue("FILELEN!", block), QByteArray("5000"));
    EXPECT_EQ(mdlWinsock::GetFrameValue("FILELEN!", QByteArray("%BEGIN%FILELEN!5000")), QByteArray());
    EXPECT_EQ(mdlWinsock::GetFrameValue("OTHER!", block), QByteArray());

    QByteArray cut = block;
    // RemoveFrame drops everything up to and including %END%, leaving only the payload; when no
    // frame is present the whole block is cleared rather than kept.
    UpdateChannel::RemoveFrame("FILELEN!", cut);
    EXPECT_EQ(cut, QByteArray("MZ\x01\x02"));
    QByteArray withoutTag("plain bytes");
    UpdateChannel::RemoveFrame("FILELEN!", withoutTag);
    EXPECT_TRUE(withoutTag.isEmpty());
}

// ---- publisher check ----------------------------------------------------------------------

TEST(PublisherCheck, OnlyTheConfiguredKeysSignaturePasses)
{
    // Two independent keys, so a file signed by one must be told apart from a file signed by the
    // other.
    const TestSigningKey publisher;
    const TestSigningKey other;
    const QByteArray content = programLikeBytes(10000);
    const QByteArray signedFile = publisher.sign(content);
    // Signing leaves the content unchanged and appends a trailer of fixed size after it.
    ASSERT_EQ(signedFile.size(), content.size() + PublisherSignature::kTrailerSize);
    QByteArray tampered = signedFile;
    // Flipping the low bit of byte 100 lands inside the 10000 content bytes, so only the signature
    // check can notice it.
    tampered[100] = char(tampered[100] ^ 1);
    // The layout without a version: magic, key id and a signature of the content alone.
    const QByteArray oldTrailer = content + QByteArray("VARLOSG1") + PublisherSignature::keyId(publisher.rawPublicKey())
        + signedFile.right(PublisherSignature::kSignatureSize);

    using V = PublisherSignature::Verdict;
    // Each row is one file, the key it is checked against and the expected verdict. A truncated or
    // tiny file reads as Unsigned rather than BadSignature. An empty key gives NoPublisherKey.
    // Replacing the embedded version text counts as tampering.
    const struct {
        const char *name;
        QByteArray file;
        QByteArray key;
        V verdict;
    } cases[] = {
        {"signed", signedFile, publisher.rawPublicKey(), V::Valid},
        {"unsigned", content, publisher.rawPublicKey(), V::Unsigned},
        {"other key", other.sign(content), publisher.rawPublicKey(), V::OtherPublisher},
        {"tampered", tampered, publisher.rawPublicKey(), V::BadSignature},
        {"cut", signedFile.left(signedFile.size() - 1), publisher.rawPublicKey(), V::Unsigned},
        {"no key", signedFile, QByteArray(), V::NoPublisherKey},
        {"tiny", QByteArray("MZ"), publisher.rawPublicKey(), V::Unsigned},
        // The version is signed with the file: changing it breaks the signature.
        {"version changed", QByteArray(signedFile).replace("1.0.1033", "1.0.1034"), publisher.rawPublicKey(),
         V::BadSignature},
        // A trailer without a version (80 bytes, "VARLOSG1") is not taken for one.
        {"unversioned trailer", oldTrailer, publisher.rawPublicKey(), V::Unsigned},
    };
    for (const auto &c : cases) {
        // The out-parameter starts non-empty, so the check below proves verifyBytes writes it on
        // every path: the signed version on Valid, an empty string otherwise.
        QString version = QStringLiteral("unset");
        EXPECT_EQ(PublisherSignature::verifyBytes(c.file, c.key, &version), c.verdict) << c.name;
        EXPECT_EQ(version, c.verdict == V::Valid ? TestSigningKey::kNewerVersion : QString()) << c.name;
    }

    // decodePublicKey returns empty for an empty text, for text that is not base64, and for base64
    // that decodes to too few bytes; the publisher's own encoded key round-trips to its raw bytes.
    EXPECT_TRUE(PublisherSignature::decodePublicKey(QString()).isEmpty());
    EXPECT_TRUE(PublisherSignature::decodePublicKey(QStringLiteral("not base64!")).isEmpty());
    EXPECT_TRUE(PublisherSignature::decodePublicKey(QStringLiteral("AAAA")).isEmpty());
    EXPECT_EQ(PublisherSignature::decodePublicKey(publisher.publisherKey()), publisher.rawPublicKey());
    // A version text of 33 characters is refused: the trailer head comes back empty instead of
    // being built.
    EXPECT_TRUE(PublisherSignature::signedTrailerHead(publisher.rawPublicKey(), QString(33, u'1')).isEmpty());
}

TEST(PublisherCheck, OnlyTheAnnouncedVersionNewerThanTheRunningOneIsWanted)
{
    // IsWantedVersion takes the version a file was signed for and the version that was announced.
    // The rows accept a match, and a signed version above the running one that does not exceed the
    // announcement. They refuse versions not above the running one, versions above the
    // announcement, and unreadable text.
    const struct {
        const char *signedFor;
        const char *announced;
        bool wanted;
    } cases[] = {
        {"1.0.1033", "1.0.1033", true},
        {"1.0.1033", "1.0.1033.7", true},
        {"1.0.1031", "1.0.1033", false},
        {"1.0.1032", "1.0.1032", false},
        {"1.0.1034", "1.0.1033", false},
        {"", "1.0.1033", false},
        {"x", "x", false},
        {"2.0.0", "2.0.0", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateChannel::IsWantedVersion(QString::fromLatin1(c.signedFor), QString::fromLatin1(c.announced)),
                  c.wanted)
            << c.signedFor << " for " << c.announced;
}

TEST(PublisherCheck, TheSigningScriptMakesFilesThatPass)
{
    // The key and the program live in this folder and vanish with the test.
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("test-key.pem"));
    const QString program = dir.filePath(QStringLiteral("varlo"));
    // Needs an openssl binary on the PATH. A fresh ed25519 key is generated each run, so the
    // publisher key the script prints differs every time.
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"),
                                {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                                 QStringLiteral("-out"), key}),
              0);
    const QByteArray content = programLikeBytes(50000);
    ASSERT_TRUE(writeFile(program, content));

    // Runs the script whose path comes from the VARLO_SIGN_SCRIPT build definition. A run not
    // finished within 30 seconds yields -1, which the callers treat like any failing exit code.
    // Standard output is collected only when a buffer is passed.
    const auto runScript = [&](const QStringList &arguments, QByteArray *output = nullptr) {
        QProcess sign;
        sign.start(QStringLiteral(VARLO_SIGN_SCRIPT), arguments);
        if (!sign.waitForFinished(30000))
            return -1;
        if (output)
            *output = sign.readAllStandardOutput();
        return sign.exitCode();
    };
    // Without a version, or with one the program cannot read, nothing is signed.
    for (const QStringList &arguments : {QStringList{key, program}, QStringList{key, program, QStringLiteral("1.0")},
                                         QStringList{key, program, QStringLiteral("1.0.40000")},
                                         QStringList{key, program, QStringLiteral("1.0.1033x")}}) {
        // Each bad argument list must fail and must leave the program bytes exactly as written, so
        // a refused run cannot half-sign the file.
        EXPECT_NE(runScript(arguments), 0) << qPrintable(arguments.join(u' '));
        EXPECT_EQ(readFile(program), content) << qPrintable(arguments.join(u' '));
    }

    QByteArray output;
    // A valid version makes the script succeed and print a single line holding the encoded
    // publisher key.
    ASSERT_EQ(runScript({key, program, QStringLiteral("1.0.1033")}, &output), 0);
    const QString line = QString::fromLatin1(output).trimmed();
    ASSERT_TRUE(line.startsWith(QLatin1String("PublisherKey="))) << qPrintable(line);
    // "PublisherKey=" is 13 characters, so mid(13) leaves only the encoded key.
    const QString publisherKey = line.mid(13);

    // The original bytes stay at the front and exactly one trailer is appended after them.
    EXPECT_EQ(readFile(program).left(content.size()), content);
    EXPECT_EQ(readFile(program).size(), content.size() + PublisherSignature::kTrailerSize);
    QString version;
    EXPECT_EQ(PublisherSignature::verifyFile(program, publisherKey, &version), PublisherSignature::Verdict::Valid);
    EXPECT_EQ(version, QStringLiteral("1.0.1033"));
    // A newly made key with no relation to the script's key must get OtherPublisher rather than
    // Unsigned: the trailer is found but belongs to another key.
    EXPECT_EQ(PublisherSignature::verifyFile(program, TestSigningKey().publisherKey()),
              PublisherSignature::Verdict::OtherPublisher);
    // Signing twice is refused: the trailer would be signed over.
    EXPECT_NE(runScript({key, program, QStringLiteral("1.0.1034")}), 0);
    // After the refused second signing, the file still verifies and still carries the first
    // version.
    EXPECT_EQ(PublisherSignature::verifyFile(program, publisherKey, &version), PublisherSignature::Verdict::Valid);
    EXPECT_EQ(version, QStringLiteral("1.0.1033"));
}

// ---- the channel ----------------------------------------------------------------------------

class UpdateChannelTest : public ::testing::Test
{
protected:
    // Members are built in declaration order. programPath is built from dir, and channel takes
    // socket, host and programPath, so those must stay declared above it.
    QTemporaryDir dir;
    RecordingUpdateSocket socket;
    RecordingChannelHost host;
    RecordingReports reports;
    QString programPath = dir.filePath(QStringLiteral("varlo"));
    QByteArray oldProgram = programLikeBytes(3000);
    UpdateChannel channel{socket, host, programPath};
    TestSigningKey publisher;
    // Only tests change this value, and only a test calling a handler fires a timer, so every
    // deadline below is reached by explicit steps.
    qint64 now = 1000; // the channel's clock, in ms

    void SetUp() override
    {
        // SetUp writes the old program before each test, so later readFile(programPath) checks
        // prove that downloads never overwrite it.
        ASSERT_TRUE(writeFile(programPath, oldProgram));
        // The reports sink and the clock are attached before any connection arrives, because the
        // channel stamps deadlines and reports from the first event.
        channel.setReports(&reports);
        // The lambda captures this, so each call reads the member's current value, and advancing
        // now moves the channel's clock.
        channel.setClock([this] { return now; });
        // The host hands out this fixture's key, so files signed by publisher are accepted and
        // files from any other TestSigningKey are not.
        host.publisherKey = publisher.publisherKey();
    }

    // A request on a fresh connection from a peer at from; the connection.
    RecordingUpdateConnection *serveRequest(const QByteArray &request = "UPDATE!",
                                            const QString &from = QStringLiteral("10.0.0.7"))
    {
        // requestConnection can return null, so arrive is called only when a connection was made;
        // callers assert on the result.
        RecordingUpdateConnection *connection = socket.requestConnection(from);
        if (connection)
            connection->arrive(request);
        return connection;
    }

    // This copy in download mode, connected to its current host.
    void connectForDownload()
    {
        // Download mode is set before connecting. The version passed to connectTo is the one
        // TestSigningKey signs by default, so a plain publisher.sign file carries the wanted
        // version.
        channel.setDownloadingUpdate();
        channel.connectTo(QStringLiteral("10.0.0.9"), TestSigningKey::kNewerVersion);
        // Completes the outgoing connection; the channel then sends its request, as the
        // completed-download test checks.
        socket.connectionMade();
    }

    // Hidden files are listed too, so no download file can escape the folder checks.
    QStringList folderEntries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

TEST_F(UpdateChannelTest, ServesTheProgramInPiecesOf4096)
{
    // Each piece carries at most 4096 program bytes: 10000 bytes go out as 4096, 4096 and 10000 -
    // 8192 = 1808.
    const struct {
        int size;
        QList<int> pieces; // bytes of the program in each send
    } cases[] = {
        {1, {1}},
        {4096, {4096}},
        {4097, {4096, 1}},
        {10000, {4096, 4096, 1808}},
    };
    for (const auto &c : cases) {
        const QByteArray program = programLikeBytes(c.size);
        ASSERT_TRUE(writeFile(programPath, program));
        // The fixture is shared by all rows, so recorded sends, calls and captions are reset for
        // each row.
        socket.sends.clear();
        socket.calls.clear();
        host.captions.clear();

        serveRequest();
        QByteArray received;
        for (int i = 0; i < c.pieces.size(); ++i) {
            // The channel sends the next piece only after a send completion, so the send count
            // grows by exactly one each round.
            ASSERT_EQ(socket.sends.size(), i + 1) << c.size;
            QByteArray piece = socket.sends[i];
            if (i == 0) {
                // Only the first send carries the length header, holding the whole program size,
                // and it comes before the first piece.
                ASSERT_TRUE(piece.startsWith(lengthHeader(c.size))) << c.size;
                piece.remove(0, lengthHeader(c.size).size());
            }
            EXPECT_EQ(piece.size(), c.pieces[i]) << c.size << " piece " << i;
            received += piece;
            // While pieces go out, the only socket call is the accept; close comes only with the
            // completion that follows the last piece.
            EXPECT_EQ(socket.calls, QStringList{QStringLiteral("accept")}) << c.size;
            socket.sendComplete();
        }
        // The send completion after the last piece ends the transfer.
        EXPECT_EQ(socket.sends.size(), c.pieces.size());
        EXPECT_EQ(socket.calls, (QStringList{QStringLiteral("accept"), QStringLiteral("close")})) << c.size;
        EXPECT_EQ(received, program) << c.size;
        // The caption names the peer while sending and returns to the plain title when the
        // transfer ends.
        EXPECT_EQ(host.captions,
                  (QStringList{QStringLiteral("Varlo - Sending Update to Alice"), QStringLiteral("Varlo")}));
    }
}

TEST_F(UpdateChannelTest, OnlyTheExactRequestStartsATransfer)
{
    // The request may arrive split, or with bytes after it, and still count; a different case or a
    // missing "!" gets nothing.
    const struct {
        QList<QByteArray> blocks;
        bool serves;
    } cases[] = {
        {{"UPDATE!"}, true},  {{"UPDATE!and more"}, true}, {{"UPD", "ATE!"}, true},
        {{"update!"}, false}, {{"HELLO, WORLD"}, false},   {{"UPDATE"}, false},
    };
    for (const auto &c : cases) {
        socket.sends.clear();
        socket.calls.clear();
        socket.requestConnection();
        for (const QByteArray &block : c.blocks)
            socket.arrive(block);
        // Serving is judged by whether anything was sent. The peer then closes, after which
        // nothing may stay served or waiting, which leaves the fixture clean for the next row.
        EXPECT_EQ(!socket.sends.isEmpty(), c.serves) << c.blocks.first().constData();
        EXPECT_EQ(channel.isServing(), c.serves) << c.blocks.first().constData();
        socket.peerCloses();
        EXPECT_FALSE(channel.isServing());
        EXPECT_EQ(channel.waitingConnections(), 0);
    }
}

TEST_F(UpdateChannelTest, PeersThatHaveNotAskedHoldNoSlotAndGoAfterTheirDeadline)
{
    // A connected peer gets 3000 ms to send its request.
    EXPECT_EQ(channel.tmrRequestTimeout.interval(), 3000);
    // A peer that connects and says nothing leaves the port listening, and the next peer
    // that asks is served at once.
    RecordingUpdateConnection *silent = socket.requestConnection(QStringLiteral("10.0.0.7"));
    ASSERT_NE(silent, nullptr);
    // A connection that has not asked leaves the listener open and starts the request timer for
    // it.
    EXPECT_TRUE(socket.listening);
    EXPECT_TRUE(channel.tmrRequestTimeout.isActive());
    now += 1000;
    // This peer connects one second after the silent one and is served at once.
    RecordingUpdateConnection *asking = serveRequest("UPDATE!", QStringLiteral("10.0.0.8"));
    ASSERT_NE(asking, nullptr);
    EXPECT_EQ(asking->sends.size(), 1);
    EXPECT_TRUE(asking->sends.value(0).startsWith(lengthHeader(oldProgram.size())));
    EXPECT_TRUE(channel.isServing());
    EXPECT_FALSE(silent->ended);

    // The silent one goes at its deadline, not before; the transfer goes on.
    now += 1999;
    // The silent peer connected at now 1000, so its deadline is 4000. After 1000 and 1999 ms the
    // clock reads 3999: the handler keeps the peer and rearms for the 1 ms left. One more ms
    // reaches 4000 and the peer is ended.
    channel.tmrRequestTimeout_Timer();
    EXPECT_FALSE(silent->ended);
    EXPECT_EQ(channel.tmrRequestTimeout.interval(), 1);
    now += 1;
    channel.tmrRequestTimeout_Timer();
    EXPECT_TRUE(silent->ended);
    EXPECT_TRUE(silent->sends.isEmpty());
    EXPECT_EQ(channel.waitingConnections(), 0);
    // With nothing left waiting, the timer stops, and the running transfer is untouched.
    EXPECT_FALSE(channel.tmrRequestTimeout.isActive());
    EXPECT_TRUE(channel.isServing());
    EXPECT_FALSE(asking->ended);
}

TEST_F(UpdateChannelTest, OneWaitingConnectionPerPeerAndAFewInAll)
{
    // A peer that connects again replaces its earlier connection.
    RecordingUpdateConnection *first = socket.requestConnection(QStringLiteral("10.0.0.7"));
    // The second connection comes from the same peer address, so the first is ended: one address
    // holds at most one waiting slot.
    RecordingUpdateConnection *again = socket.requestConnection(QStringLiteral("10.0.0.7"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(first->ended);
    EXPECT_FALSE(again->ended);
    EXPECT_EQ(channel.waitingConnections(), 1);

    // Past the cap, the connection that waited longest makes room for the newest.
    QList<RecordingUpdateConnection *> others;
    // Adds kMaxWaiting further peers, one more than fits beside again. Each is 10 ms younger than
    // the last, so again is the oldest and is the one ended.
    for (int i = 1; i < UpdateChannel::kMaxWaiting + 1; ++i) {
        now += 10;
        others << socket.requestConnection(QStringLiteral("10.0.1.%1").arg(i));
    }
    EXPECT_EQ(channel.waitingConnections(), UpdateChannel::kMaxWaiting);
    EXPECT_TRUE(again->ended);
    for (RecordingUpdateConnection *other : std::as_const(others))
        EXPECT_FALSE(other->ended);
    // The newest may still ask.
    others.last()->arrive("UPDATE!");
    // Only the first send (header and first piece) has gone out, because no send completion has
    // been delivered.
    EXPECT_EQ(others.last()->sends.size(), 1);

    // Something other than the request gets no answer, and the deadline ends it.
    others.first()->arrive("GET / HTTP/1.0");
    // Other traffic is neither answered nor ends the connection at once.
    EXPECT_TRUE(others.first()->sends.isEmpty());
    EXPECT_FALSE(others.first()->ended);
    // Advancing a full request timeout puts the first of these peers past its deadline.
    now += UpdateChannel::kRequestTimeout;
    channel.tmrRequestTimeout_Timer();
    EXPECT_TRUE(others.first()->ended);
}

TEST_F(UpdateChannelTest, ATransferThatStandsStillGoesToTheNextPeerThatAsks)
{
    // 20000 bytes need several pieces, so the transfer is still running when the stall timer
    // fires.
    ASSERT_TRUE(writeFile(programPath, programLikeBytes(20000)));
    // The stall check looks at the transfer every 2000 ms.
    EXPECT_EQ(channel.tmrSendStall.interval(), 2000);
    RecordingUpdateConnection *stalled = serveRequest("UPDATE!", QStringLiteral("10.0.0.7"));
    ASSERT_NE(stalled, nullptr);
    EXPECT_TRUE(channel.tmrSendStall.isActive());
    socket.sendComplete();
    // One completion sends the second piece.
    EXPECT_EQ(stalled->sends.size(), 2);

    // While it moves, the port does not listen: another peer's attempt is refused.
    EXPECT_FALSE(socket.listening);
    // It stands still: the port listens again, and it keeps going until someone asks.
    channel.tmrSendStall_Timer();
    // After a stall tick with nothing sent, the listener reopens while the transfer itself keeps
    // its slot.
    EXPECT_TRUE(socket.listening);
    EXPECT_TRUE(channel.isServing());
    EXPECT_FALSE(stalled->ended);
    // It moves again: the port is held again.
    stalled->someGoesOut();
    // Bytes moving again close the listener, and the next stall tick without movement reopens it.
    EXPECT_FALSE(socket.listening);
    channel.tmrSendStall_Timer();
    EXPECT_TRUE(socket.listening);

    // A peer that only connects takes nothing from it.
    RecordingUpdateConnection *next = socket.requestConnection(QStringLiteral("10.0.0.8"));
    ASSERT_NE(next, nullptr);
    // Connecting alone takes nothing from the stalled transfer.
    EXPECT_FALSE(stalled->ended);
    // Asking, it takes the slot: the stalled transfer is dropped, the new one starts.
    host.captions.clear();
    next->arrive("UPDATE!");
    // Only a request takes the slot: the stalled transfer is aborted, exactly once, and the new
    // one begins.
    EXPECT_TRUE(stalled->ended);
    EXPECT_EQ(socket.calls.filter(QStringLiteral("abort")).size(), 1);
    ASSERT_EQ(next->sends.size(), 1);
    EXPECT_TRUE(next->sends.first().startsWith(lengthHeader(20000)));
    // The captions show the old transfer ending before the new one starts; no peer name follows
    // the new caption here.
    EXPECT_EQ(host.captions, (QStringList{QStringLiteral("Varlo"), QStringLiteral("Varlo - Sending Update to ")}));
    EXPECT_FALSE(socket.listening);
    EXPECT_TRUE(channel.tmrSendStall.isActive());
    // The offset counts program bytes handed out, so after the first piece it is 4096.
    EXPECT_EQ(channel.UpdateSendOffset(), 4096);
    // The dropped one's late events change nothing.
    stalled->sendsGoOut();
    stalled->peerCloses();
    EXPECT_EQ(next->sends.size(), 1);
    EXPECT_TRUE(channel.isServing());
}

TEST_F(UpdateChannelTest, APeerThatAsksWhileATransferMovesIsTurnedAwayBeforeAByte)
{
    ASSERT_TRUE(writeFile(programPath, programLikeBytes(20000)));
    // It connected while the port was free and asks once the transfer is under way.
    RecordingUpdateConnection *late = socket.requestConnection(QStringLiteral("10.0.0.8"));
    RecordingUpdateConnection *served = serveRequest("UPDATE!", QStringLiteral("10.0.0.7"));
    ASSERT_NE(late, nullptr);
    ASSERT_NE(served, nullptr);
    served->someGoesOut();
    // The served transfer has just moved, so this request is refused by ending the connection
    // before the header goes out.
    late->arrive("UPDATE!");
    EXPECT_TRUE(late->ended);
    EXPECT_TRUE(late->sends.isEmpty());
    EXPECT_FALSE(served->ended);
    // Once its sends go out, the served transfer continues with its second piece.
    served->sendsGoOut();
    EXPECT_EQ(served->sends.size(), 2);
    // What a peer sends while it is served is read and dropped.
    served->arrive(QByteArray(10000, 'x'));
    EXPECT_TRUE(served->incoming.isEmpty());
}

TEST_F(UpdateChannelTest, ADownloadingCopyServesNobody)
{
    // Download mode ends what was being served, and what waited to ask.
    RecordingUpdateConnection *waiting = socket.requestConnection(QStringLiteral("10.0.0.8"));
    RecordingUpdateConnection *served = serveRequest("UPDATE!", QStringLiteral("10.0.0.7"));
    ASSERT_NE(waiting, nullptr);
    ASSERT_NE(served, nullptr);
    // Cleared so that the last call checked below comes only from the attempt made in download
    // mode.
    socket.calls.clear();
    // Entering download mode ends both the waiting and the served connection and closes the
    // listener.
    channel.setDownloadingUpdate();
    EXPECT_FALSE(socket.listening);
    EXPECT_TRUE(waiting->ended);
    EXPECT_TRUE(served->ended);
    EXPECT_FALSE(channel.isServing());
    socket.requestConnection();
    // Nothing listens now, so the next attempt is refused.
    EXPECT_EQ(socket.calls.last(), QStringLiteral("refuse"));
}

TEST_F(UpdateChannelTest, TheListenerIsHeldOnlyWhileATransferMoves)
{
    EXPECT_TRUE(socket.listening);
    // A connection that has not asked holds nothing.
    socket.requestConnection();
    EXPECT_TRUE(socket.listening);
    now += UpdateChannel::kRequestTimeout;
    channel.tmrRequestTimeout_Timer();
    EXPECT_TRUE(socket.listening);
    // A transfer holds it until it ends, however it ends.
    serveRequest();
    EXPECT_FALSE(socket.listening);
    socket.peerCloses();
    EXPECT_TRUE(socket.listening);
    serveRequest();
    socket.errorOccurred();
    EXPECT_TRUE(socket.listening);
    serveRequest();
    // The 3000-byte program fits in one piece, so a single completion finishes it.
    socket.sendComplete();
    EXPECT_TRUE(socket.listening);
    EXPECT_FALSE(channel.isServing());
}

TEST_F(UpdateChannelTest, ATransferThatMakesNoProgressIsEnded)
{
    ASSERT_TRUE(writeFile(programPath, programLikeBytes(20000)));
    // A transfer that shows no progress for 30000 ms is ended.
    EXPECT_EQ(channel.tmrNoProgress.interval(), 30000);
    EXPECT_FALSE(channel.tmrNoProgress.isActive());
    // Serving: the deadline runs from the request and each byte that goes out.
    serveRequest();
    EXPECT_TRUE(channel.tmrNoProgress.isActive());
    // Progress and completions keep the deadline running. Calling its handler aborts the transfer,
    // restores the caption and listener, and stops the timer.
    socket.progress();
    socket.sendComplete();
    EXPECT_TRUE(channel.tmrNoProgress.isActive());
    channel.tmrNoProgress_Timer();
    EXPECT_EQ(socket.calls, (QStringList{QStringLiteral("accept"), QStringLiteral("abort")}));
    EXPECT_EQ(host.captions.last(), QStringLiteral("Varlo"));
    EXPECT_TRUE(socket.listening);
    EXPECT_FALSE(channel.tmrNoProgress.isActive());

    // Downloading: from the request on, before and after the header.
    const QByteArray update = publisher.sign(programLikeBytes(5000));
    // The download deadline is checked with nothing received and with the header plus 10 bytes.
    // Either way it reports "Timed out", closes, and leaves only the program in the folder.
    for (const QByteArray &received : {QByteArray(), lengthHeader(update.size()) + update.left(10)}) {
        reports.events.clear();
        connectForDownload();
        if (!received.isEmpty())
            socket.arrive(received);
        EXPECT_TRUE(channel.tmrNoProgress.isActive());
        channel.tmrNoProgress_Timer();
        EXPECT_EQ(reports.events.last(), QStringLiteral("bad Timed out"));
        EXPECT_EQ(socket.calls.last(), QStringLiteral("close"));
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("varlo")});
    }
    // A download that ends stops the deadline.
    connectForDownload();
    // The whole signed stream followed by a peer close completes the download, which stops the
    // timer.
    socket.arrive(lengthHeader(update.size()) + update);
    socket.peerCloses();
    EXPECT_EQ(reports.events.last(), QStringLiteral("complete"));
    EXPECT_FALSE(channel.tmrNoProgress.isActive());
}

TEST_F(UpdateChannelTest, AHostThatClosesBeforeSendingAnythingCountsAsRefused)
{
    // The host closes without sending a byte. The only reports are the status and a start event,
    // with no reason given, and nothing is written beside the program.
    connectForDownload();
    socket.peerCloses();
    EXPECT_EQ(reports.events, (QStringList{QStringLiteral("status Updating..."), QStringLiteral("start")}));
    EXPECT_EQ(socket.calls.last(), QStringLiteral("close"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("varlo")});
}

TEST_F(UpdateChannelTest, ASignedDownloadOfTheAnnouncedLengthCompletes)
{
    const QByteArray update = publisher.sign(programLikeBytes(9000));
    connectForDownload();
    // After connecting, the download side sends exactly one request and nothing else.
    EXPECT_EQ(socket.sends, QList<QByteArray>{"UPDATE!"});

    // The header in two pieces, the file in three.
    const QByteArray stream = lengthHeader(update.size()) + update;
    // The header is split over the first two arrivals (9 bytes, then 30 more), so the channel must
    // buffer until %END% before it can read the length.
    socket.arrive(stream.left(9));
    socket.arrive(stream.mid(9, 30));
    // While bytes are still arriving they go to partialPath; downloadPath does not exist yet.
    EXPECT_FALSE(QFileInfo::exists(channel.downloadPath()));
    // Never executable while it grows.
    EXPECT_EQ(QFileInfo(channel.partialPath()).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    socket.arrive(stream.mid(39, 4000));
    socket.arrive(stream.mid(4039));
    socket.peerCloses();

    EXPECT_EQ(reports.events.first(), QStringLiteral("status Updating..."));
    EXPECT_TRUE(reports.events.contains(QStringLiteral("stop")));
    EXPECT_TRUE(reports.events.contains(QStringLiteral("status Received 100%")));
    EXPECT_EQ(reports.events.last(), QStringLiteral("complete"));
    // Only after the peer closes and the file passes the check does it appear at downloadPath,
    // executable. The partial file is then gone and the running program unchanged.
    EXPECT_EQ(readFile(channel.downloadPath()), update);
    EXPECT_TRUE(QFileInfo(channel.downloadPath()).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(channel.partialPath()));
    EXPECT_EQ(readFile(programPath), oldProgram);
}

TEST_F(UpdateChannelTest, RefusedDownloadsLeaveNothingAndNameTheReason)
{
    const QByteArray content = programLikeBytes(6000);
    const QByteArray good = publisher.sign(content);
    const QByteArray other = TestSigningKey().sign(content);
    QByteArray tampered = good;
    tampered[10] = char(tampered[10] ^ 0x40);

    // Each row streams one kind of bad download. In rows with closes false, the channel rejects
    // the download from the arrived bytes alone, so no peer close is sent. Each row ends in one
    // reason.
    const struct {
        const char *name;
        QByteArray stream;
        bool closes; // the peer closes (the channel ends the rest itself)
        QString reason;
        qint64 freeSpace;
    } cases[] = {
        {"unsigned", lengthHeader(content.size()) + content, true, QStringLiteral("Unsigned Update"), -1},
        {"other key", lengthHeader(other.size()) + other, true, QStringLiteral("Unknown Publisher"), -1},
        {"tampered", lengthHeader(tampered.size()) + tampered, true, QStringLiteral("Invalid Signature"), -1},
        {"cut short", lengthHeader(good.size()) + good.left(5000), true, QStringLiteral("Invalid Filesize"), -1},
        {"too long", lengthHeader(good.size()) + good + "X", false, QStringLiteral("Invalid Filesize"), -1},
        {"length 0", lengthHeader(0) + good, false, QStringLiteral("Invalid Filesize"), -1},
        {"over 256 MiB", lengthHeader(qint64(256) * 1024 * 1024 + 1) + good, false, QStringLiteral("Invalid Filesize"),
         -1},
        {"over free space", lengthHeader(good.size()) + good, false, QStringLiteral("Invalid Filesize"), 1000},
        {"no header", good, false, QStringLiteral("Invalid Filesize"), -1},
        {"other frame", QByteArray("%BEGIN%NAME!x%END%") + good, false, QStringLiteral("Invalid Filesize"), -1},
        {"header only", lengthHeader(good.size()), true, QStringLiteral("Invalid Filesize"), -1},
        {"older version", lengthHeader(good.size()) + publisher.sign(content, QStringLiteral("1.0.1031")), true,
         QStringLiteral("Wrong Version"), -1},
        {"other version", lengthHeader(good.size()) + publisher.sign(content, QStringLiteral("1.0.1040")), true,
         QStringLiteral("Wrong Version"), -1},
    };
    for (const auto &c : cases) {
        reports.events.clear();
        socket.calls.clear();
        // A download left from an earlier attempt goes with the next header.
        ASSERT_TRUE(writeFile(channel.downloadPath(), good));
        const qint64 space = c.freeSpace;
        // A negative freeSpace means plenty: the query then answers 2^40 bytes. The
        // over-free-space row answers 1000, fewer bytes than the signed file announced.
        channel.setFreeSpaceQuery([space](const QString &) { return space < 0 ? qint64(1) << 40 : space; });

        connectForDownload();
        socket.arrive(c.stream);
        if (c.closes)
            socket.peerCloses();

        // Exactly one event containing "bad " may appear per row, and it carries that row's
        // reason.
        EXPECT_EQ(reports.events.filter(QStringLiteral("bad ")), QStringList{QStringLiteral("bad ") + c.reason})
            << c.name;
        EXPECT_FALSE(reports.events.contains(QStringLiteral("complete"))) << c.name;
        // Every rejection ends with the channel closing the socket.
        EXPECT_EQ(socket.calls.last(), QStringLiteral("close")) << c.name;
        // Every download file is gone; only the program is left.
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("varlo")}) << c.name;
        EXPECT_FALSE(QFileInfo::exists(channel.partialPath())) << c.name;
        EXPECT_EQ(readFile(programPath), oldProgram) << c.name;
    }
}

TEST_F(UpdateChannelTest, AnErrorTurnsTheConnectionCheckOnAgainAndDropsThePart)
{
    const QByteArray update = publisher.sign(programLikeBytes(5000));
    connectForDownload();
    // Only 2000 of the signed file's bytes arrive, so a partial file exists when the error hits.
    socket.arrive(lengthHeader(update.size()) + update.left(2000));
    ASSERT_TRUE(QFileInfo::exists(channel.partialPath()));
    // The error reports a fresh start, leaves the channel closed and deletes the partial file.
    socket.errorOccurred();
    EXPECT_EQ(reports.events.last(), QStringLiteral("start"));
    EXPECT_TRUE(channel.isClosed());
    EXPECT_FALSE(QFileInfo::exists(channel.partialPath()));
}

TEST_F(UpdateChannelTest, BytesOfAConnectionThisCopyDidNotOpenNeverReachTheDownload)
{
    // A peer was being served when a newer version was announced.
    socket.requestConnection();
    // Download mode is entered while an incoming connection is open; its later bytes must not be
    // taken as a download, so no events follow and no files appear.
    channel.setDownloadingUpdate();
    socket.arrive(lengthHeader(100) + QByteArray(100, 'x'));
    socket.peerCloses();
    EXPECT_TRUE(reports.events.isEmpty());
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("varlo")});
}

TEST_F(UpdateChannelTest, NothingIsReportedOrDeletedWhileTheProgramEnds)
{
    const QByteArray update = publisher.sign(programLikeBytes(5000));
    connectForDownload();
    socket.arrive(lengthHeader(update.size()) + update.left(100));
    // With the host quitting, the close is neither judged nor reported, and the partial file stays
    // until endDownloadingUpdate removes it.
    host.mustQuit = true;
    socket.peerCloses();
    EXPECT_FALSE(reports.events.contains(QStringLiteral("bad Invalid Filesize")));
    EXPECT_FALSE(reports.events.contains(QStringLiteral("complete")));
    // The end of the run leaves download mode, and the unfinished file goes with it.
    EXPECT_TRUE(QFileInfo::exists(channel.partialPath()));
    channel.endDownloadingUpdate();
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("varlo")});
}

} // namespace
