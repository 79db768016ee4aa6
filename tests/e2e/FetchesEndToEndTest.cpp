// What the pictures a peer's message names cost the real program: the copy asks the
// sender for a few of them, once each, and its own traffic never waits behind them.

#include "ContactPictureRoom.h"
#include "ConversationView.h"
#include "LoopbackCopy.h"
#include "MinimalFilePeer.h"
#include "ProgramHome.h"
#include "mdlCipher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

using namespace programrun;
using networktest::waitUntil;

namespace {

const QByteArray kSeparator("~!@~");

// Reads what socket has been sent until the deadline; on_datagram(bytes) -> true stops.
template <typename Handler>
bool readUntil(QUdpSocket &socket, QDeadlineTimer deadline, Handler onDatagram)
{
    while (!deadline.hasExpired()) {
        while (socket.hasPendingDatagrams()) {
            if (onDatagram(socket.receiveDatagram().data()))
                return true;
        }
        socket.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
    }
    return false;
}

} // namespace

// A contact sends one message naming a hundred emoticons this copy lacks, and then
// never answers a request for them. The copy shows the message and asks for a bounded
// number of the pictures; meanwhile another contact's probe gets the answer the copy
// queues for it (the request for the messages that contact holds) at once.
TEST(FetchesEndToEnd, AMessageOfManyMissingEmoticonsHoldsUpNoAnswer)
{
    const QString own = QStringLiteral("127.0.12.1");
    CopyWithPeer copy(own, QStringLiteral("127.0.12.2"), QStringLiteral("ShowMsgOnRecv=True\nMessageDesign=Default\n"));
    ASSERT_TRUE(copy.probedItsPeer()) << "the copy did not start";

    const QString senderAddress = QStringLiteral("127.0.12.3");
    const QString proberAddress = QStringLiteral("127.0.12.4");
    QUdpSocket sender;
    QUdpSocket prober;
    ASSERT_TRUE(sender.bind(QHostAddress(senderAddress), kDatagramPort));
    ASSERT_TRUE(prober.bind(QHostAddress(proberAddress), kDatagramPort));
    sender.writeDatagram(presenceDatagram("ALIVE?", senderAddress), QHostAddress(own), kDatagramPort);
    ASSERT_FALSE(awaitDatagram(sender, "OFFMG?").isEmpty()) << "the sender did not become a contact";

    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("{z%1} ").arg(i, 5, 10, QLatin1Char('0'));
    const QByteArray message = "MESSG!" + senderAddress.toLatin1() + kSeparator
        + mdlCipher::EncryptText(own, text).toLatin1() + kSeparator + "fetch-session" + kSeparator + own.toLatin1();
    sender.writeDatagram(message, QHostAddress(own), kDatagramPort);

    // The names the sender is asked for, as the requests carry them.
    QSet<QString> asked;
    int requests = 0;
    const auto noteRequest = [&](const QByteArray &datagram) {
        if (!datagram.startsWith("FILES?"))
            return false;
        ++requests;
        const QStringList fields = QString::fromLatin1(datagram.mid(6)).split(QString::fromLatin1(kSeparator));
        asked.insert(mdlCipher::DecryptText(senderAddress, fields.value(1)));
        return true;
    };
    ASSERT_TRUE(readUntil(sender, QDeadlineTimer(kTimeoutMs), noteRequest)) << "the message asked for no picture";

    // A probe now: its answer leaves at once, whatever the pictures asked for.
    QElapsedTimer waited;
    waited.start();
    prober.writeDatagram(presenceDatagram("ALIVE?", proberAddress), QHostAddress(own), kDatagramPort);
    ASSERT_FALSE(awaitDatagram(prober, "OFFMG?").isEmpty());
    EXPECT_LT(waited.elapsed(), 1500) << "the probe's answer waited behind the picture requests";

    // The message asks for no more pictures than one message may, each once.
    readUntil(sender, QDeadlineTimer(3000), [&](const QByteArray &datagram) {
        noteRequest(datagram);
        return false;
    });
    EXPECT_LE(asked.size(), ConversationView::kMaxPicturesAskedPerMessage);
    EXPECT_EQ(requests, asked.size());
    for (const QString &name : std::as_const(asked))
        EXPECT_TRUE(name.startsWith(QLatin1String("emotes\\z000"))) << name.toStdString();
}

// A contact that names one new picture after another keeps only its newest in
// "Images": each older one goes when the next has arrived, unless it is a shipped
// picture or one another contact shows.
TEST(FetchesEndToEnd, AContactKeepsOnlyItsNewestPicture)
{
    const QString own = QStringLiteral("127.0.12.10");
    CopyWithPeer copy(own, QStringLiteral("127.0.12.11"));
    ASSERT_TRUE(copy.probedItsPeer()) << "the copy did not start";
    const QString images = copy.home.programData(QStringLiteral("Images"));
    // A shipped picture the user removed comes back from the contact.
    ASSERT_TRUE(QFile::remove(images + QStringLiteral("/bear.gif")));
    QStringList shipped = QDir(images).entryList(QDir::Files);
    shipped << QStringLiteral("bear.gif");

    MinimalFilePeer contact(QStringLiteral("127.0.12.12"));
    MinimalFilePeer other(QStringLiteral("127.0.12.13"));
    ASSERT_TRUE(contact.isBound() && other.isBound());
    const auto announce = [&](MinimalFilePeer &peer, const char *command, const QString &name) {
        peer.send(QHostAddress(own), presenceDatagram(command, peer.address(), QStringLiteral("Peer"), name));
    };
    // The contact shows a picture of that name, which it serves; true once it is in.
    char fill = 'a';
    const auto show = [&](const QString &name) {
        const QByteArray content = "GIF89a" + QByteArray(20000, fill++);
        contact.serve(QStringLiteral("images\\") + name, content);
        announce(contact, "ALIVE!", name);
        return waitUntil([&] { return fileBytes(images + u'/' + name) == content; }, kTimeoutMs);
    };

    ASSERT_TRUE(show(QStringLiteral("one.gif")));
    // Another contact shows the same picture, from the file that is there.
    announce(other, "ALIVE?", QStringLiteral("one.gif"));
    ASSERT_TRUE(waitUntil([&] { return other.heard("OFFMG?") > 0; }, kTimeoutMs));
    for (const char *name : {"two.gif", "three.gif", "bear.gif", "four.gif"})
        ASSERT_TRUE(show(QLatin1String(name))) << name;

    QStringList extra = QDir(images).entryList(QDir::Files);
    for (const QString &name : std::as_const(shipped))
        EXPECT_TRUE(extra.removeOne(name)) << name.toStdString() << " is gone";
    extra.sort();
    EXPECT_EQ(extra.join(u' ').toStdString(), "four.gif one.gif");
}

namespace {

// The bytes of the files directly in folder (the program's hidden bookkeeping aside).
qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

// A ".gif" of size bytes, its bytes after the header made of fill.
QByteArray gifOf(qint64 size, char fill)
{
    return "GIF89a" + QByteArray(size - 6, fill);
}

} // namespace

// Transfers cut off by a kill leave their temporary files beside their targets; the next
// start removes them from "Received files", "Emotes" and "Images", and nothing else.
TEST(FetchesEndToEnd, PartialFilesLeftByAKillAreRemovedAtStart)
{
    const QString own = QStringLiteral("127.0.49.1");
    const QStringList leftovers{QStringLiteral("Received files/.partial-AbCdEf"),
                                QStringLiteral("Emotes/.partial-QwErTy"), QStringLiteral("Images/.partial-ZXCVBN")};
    const QStringList kept{QStringLiteral("Received files/.partial-notes.txt"),
                           QStringLiteral("Received files/report.partial-AbCdEf"),
                           QStringLiteral("Sent files/.partial-AbCdEf")};
    const auto plant = [&](const ProgramHome &home) {
        for (const QString &relative : leftovers + kept) {
            const QString path = home.programData(relative);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("half a picture");
        }
    };
    CopyWithPeer copy(own, QStringLiteral("127.0.49.2"), QString(), QProcess::ForwardedErrorChannel, plant);
    ASSERT_TRUE(copy.probedItsPeer()) << "the copy did not start";
    for (const QString &relative : leftovers)
        EXPECT_FALSE(QFileInfo::exists(copy.home.programData(relative))) << relative.toStdString();
    for (const QString &relative : kept)
        EXPECT_TRUE(QFileInfo::exists(copy.home.programData(relative))) << relative.toStdString();
}

// A contact served by a peer that speaks only the plain datagrams: its picture is a
// 200 KiB ".gif" and its message names an emoticon of 1 MiB. Both arrive whole and the
// contact shows its picture. Then strangers announce pictures of 1 MiB, more than their
// share holds: "Images" grows by no more than that share, and a newcomer that shows itself
// afterwards still gets its picture, the room giving way.
TEST(FetchesEndToEnd, PicturesAndEmoticonsOfTheSizesUsersPickAndARoomThatGivesWay)
{
    const QString own = QStringLiteral("127.0.49.10");
    CopyWithPeer copy(own, QStringLiteral("127.0.49.11"),
                      QStringLiteral("ShowMsgOnRecv=True\nMessageDesign=Default\n"));
    ASSERT_TRUE(copy.probedItsPeer()) << "the copy did not start";
    const QString images = copy.home.programData(QStringLiteral("Images"));
    const QString emotes = copy.home.programData(QStringLiteral("Emotes"));
    const qint64 shippedImages = folderBytes(images);

    // peer shows itself with a picture of that name, which it serves; true once the
    // picture is in "Images" whole.
    const auto showPicture = [&](MinimalFilePeer &peer, const QString &name, const QByteArray &picture) {
        peer.serve(QStringLiteral("images\\") + name, picture);
        peer.send(QHostAddress(own), presenceDatagram("ALIVE!", peer.address(), QStringLiteral("Peer"), name));
        return waitUntil([&] { return fileBytes(images + u'/' + name) == picture; }, kTimeoutMs);
    };

    MinimalFilePeer contact(QStringLiteral("127.0.49.12"));
    ASSERT_TRUE(contact.isBound());
    EXPECT_TRUE(showPicture(contact, QStringLiteral("portrait.gif"), gifOf(200 * 1024, 'p')))
        << "the contact's picture did not arrive whole";

    const QByteArray emoticon = gifOf(1024 * 1024, 'e');
    contact.serve(QStringLiteral("emotes\\bigwave.gif"), emoticon);
    contact.send(QHostAddress(own),
                 "MESSG!" + contact.address().toLatin1() + kSeparator
                     + mdlCipher::EncryptText(own, QStringLiteral("hello {bigwave}")).toLatin1() + kSeparator
                     + "sizes-session" + kSeparator + own.toLatin1());
    EXPECT_TRUE(waitUntil([&] { return fileBytes(emotes + QStringLiteral("/bigwave.gif")) == emoticon; }, kTimeoutMs))
        << "the emoticon did not arrive whole";

    // Strangers, each with a picture of 1 MiB: more than their share of the room.
    const int strangerCount = int(ContactPictureRoom::kNewSendersBytes / (1024 * 1024)) + 4;
    std::vector<std::unique_ptr<MinimalFilePeer>> strangers;
    for (int i = 0; i < strangerCount; ++i) {
        auto stranger = std::make_unique<MinimalFilePeer>(QStringLiteral("127.0.49.%1").arg(100 + i));
        ASSERT_TRUE(stranger->isBound()) << i;
        const QString name = QStringLiteral("stranger%1.gif").arg(i);
        stranger->serve(QStringLiteral("images\\") + name, gifOf(1024 * 1024, char('a' + i % 26)));
        stranger->send(QHostAddress(own),
                       presenceDatagram("ALIVE!", stranger->address(), QStringLiteral("Stranger"), name));
        strangers.push_back(std::move(stranger));
    }
    // Until every stranger was asked for its picture and no piece has been asked for
    // in two seconds.
    qint64 largestGrowth = 0;
    qint64 piecesBefore = -1;
    QElapsedTimer quiet;
    quiet.start();
    waitUntil(
        [&] {
            largestGrowth = qMax(largestGrowth, folderBytes(images) - shippedImages);
            qint64 pieces = 0;
            bool allAsked = true;
            for (const auto &stranger : strangers) {
                pieces += stranger->piecesServed();
                allAsked = allAsked && stranger->heard("FILES?") > 0;
            }
            if (pieces != piecesBefore) {
                piecesBefore = pieces;
                quiet.restart();
            }
            return allAsked && quiet.elapsed() > 2000;
        },
        kTimeoutMs);
    EXPECT_GT(piecesBefore, 0) << "no stranger's picture was fetched";
    EXPECT_LE(largestGrowth, ContactPictureRoom::kNewSendersBytes) << "the strangers took more than their share";

    // A newcomer's picture still arrives.
    MinimalFilePeer newcomer(QStringLiteral("127.0.49.13"));
    ASSERT_TRUE(newcomer.isBound());
    EXPECT_TRUE(showPicture(newcomer, QStringLiteral("newcomer.gif"), gifOf(300 * 1024, 'n')))
        << "the room gave no way to the newcomer's picture";
    EXPECT_LE(folderBytes(images) - shippedImages, ContactPictureRoom::kNewSendersBytes);

    // The list the copy keeps at its end shows each contact with its picture.
    copy.program.terminate();
    ASSERT_TRUE(copy.program.waitForFinished(kTimeoutMs));
    const QByteArray list = fileBytes(copy.home.programData(QStringLiteral("userlist.dat")));
    EXPECT_TRUE(list.contains(contact.address().toLatin1() + "\r\nportrait.gif\r\n")) << list.left(400).constData();
    EXPECT_TRUE(list.contains(newcomer.address().toLatin1() + "\r\nnewcomer.gif\r\n"));
    // The next start knows which of the files were fetched.
    EXPECT_TRUE(fileBytes(images + QStringLiteral("/.fetched")).contains("\nnewcomer.gif\t"));
    EXPECT_TRUE(fileBytes(emotes + QStringLiteral("/.fetched")).contains("\nbigwave.gif\t"));
}
