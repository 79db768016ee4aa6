// What the pictures a peer's message names cost the real program: the copy asks the
// sender for a few of them, once each, and its own traffic never waits behind them.

#include "ConversationView.h"
#include "LoopbackCopy.h"
#include "MinimalFilePeer.h"
#include "ProgramHome.h"
#include "mdlCipher.h"

#include <QElapsedTimer>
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
