// The emoticons a message window lacks are fetched from its recipients through the
// send queue's second lane: each once per peer while it is asked for or under way,
// again only after a failure and a back-off, a bounded number per peer at a time, and
// stored once however many peers were asked.

#include "TransferRig.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace networktest;

namespace {

const QString kPeer = TransferRig::kPeer;
const QString kOther = QStringLiteral("10.0.0.3");
const QString kOldPeer = QStringLiteral("10.0.0.4");
const QByteArray kPicture = "GIF89a" + QByteArray(30, 'p');

struct FetchRig : TransferRig {
    qint64 now = 100000;

    FetchRig()
    {
        transfers.setClock([this] { return now; });
        addContact(kPeer, StatusCode::Online, QStringLiteral("1.0.1032"));
        addContact(kOther, StatusCode::Online, QStringLiteral("1.0.1032"));
        addContact(kOldPeer, StatusCode::Online, QStringLiteral("1.0.500"));
    }

    // Ticks the send queue until both lanes are empty.
    void drainQueue()
    {
        for (int tick = 0; tick < 1000 && network.sendQueueTimer().isActive(); ++tick)
            network.tmrDelayedWinsockMsgSender_Timer();
    }

    // The names asked for in the file requests sent so far, "<host> <name>".
    QStringList requests() const
    {
        QStringList names;
        for (const SentDatagram &d : transport.sent) {
            if (d.text.startsWith(QLatin1String("FILES?")))
                names << d.host + u' ' + mdlCipher::DecryptText(d.host, d.text.section(QStringLiteral("~!@~"), 1));
        }
        return names;
    }

    // The queued fetches, "<host> <name>".
    QStringList queued() const
    {
        QStringList names;
        for (const auto &entry : network.fetchQueue())
            names << entry->DestinationIp + u' '
                    + mdlCipher::DecryptText(entry->DestinationIp, entry->Key.section(QStringLiteral("~!@~"), 1));
        return names;
    }

    // peer answers the request for name with content, piece by piece.
    void serve(const QString &name, const QByteArray &content, const QString &peer = kPeer)
    {
        const QString total = QString::number(content.size());
        arrive("FILES!" + toUs(name) + "~!@~" + total, peer);
        if (!content.isEmpty())
            arrive("FLCNK!" + toUs(name) + "~!@~" + chunk(content) + "~!@~" + total, peer);
        arrive("FLCNK!" + toUs(name) + "~!@~EOF~!@~" + total, peer);
    }

    // peer answers the request for name with content in pieces, as a peer serves a file
    // larger than one piece.
    void serveInPieces(const QString &name, const QByteArray &content, const QString &peer = kPeer)
    {
        const QString total = QString::number(content.size());
        arrive("FILES!" + toUs(name) + "~!@~" + total, peer);
        for (qsizetype at = 0; at < content.size(); at += FileTransfers::kChunkSize)
            arrive("FLCNK!" + toUs(name) + "~!@~" + chunk(content.mid(at, FileTransfers::kChunkSize)) + "~!@~" + total,
                   peer);
        arrive("FLCNK!" + toUs(name) + "~!@~EOF~!@~" + total, peer);
    }

    // The retry timer ticks until every transfer that hears nothing is given up.
    void letRequestsGoUnanswered()
    {
        for (int tick = 0; tick < TransferRetry::kMaxRetries + 2; ++tick)
            transfers.tmrTransferRetry_Timer();
    }

    bool stored(const QString &relative) const { return QFileInfo::exists(dataPath(relative)); }
};

TEST(PictureFetches, AnEmoticonIsAskedForOncePerPeerAndStoredOnce)
{
    FetchRig rig;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rig.transfers.FetchEmote(kPeer, QStringLiteral("party")));
        EXPECT_TRUE(rig.transfers.FetchEmote(kOther, QStringLiteral("party")));
        // The oldest copies know an emoticon by its bare name.
        EXPECT_TRUE(rig.transfers.FetchEmote(kOldPeer, QStringLiteral("party")));
    }
    EXPECT_EQ(rig.queued(),
              (QStringList{"10.0.0.2 emotes\\party.gif", "10.0.0.3 emotes\\party.gif", "10.0.0.4 party"}));
    EXPECT_EQ(rig.network.sendQueue().Count(), 0) << "fetches wait in the second lane";

    rig.network.tmrDelayedWinsockMsgSender_Timer();
    EXPECT_EQ(rig.requests(), QStringList{"10.0.0.2 emotes\\party.gif"});
    // Under way: asking again sends nothing more.
    EXPECT_TRUE(rig.transfers.FetchEmote(kPeer, QStringLiteral("party")));
    EXPECT_EQ(rig.network.fetchQueue().Count(), 2);

    // It arrives: the requests still queued for it are dropped unsent, a late answer
    // of another peer asked before is not fetched, and it is asked for no more.
    rig.serve(QStringLiteral("emotes\\party.gif"), kPicture);
    EXPECT_TRUE(rig.stored(QStringLiteral("emotes/party.gif")));
    rig.drainQueue();
    EXPECT_EQ(rig.requests(), QStringList{"10.0.0.2 emotes\\party.gif"});
    rig.request(QStringLiteral("emotes\\party.gif"), kOther);
    rig.arrive("FILES!" + TransferRig::toUs(QStringLiteral("emotes\\party.gif")) + "~!@~37", kOther);
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "a picture already here is fetched again";
    EXPECT_FALSE(rig.transfers.FetchEmote(kPeer, QStringLiteral("party")));
    EXPECT_FALSE(rig.transfers.FetchEmote(kOther, QStringLiteral("party")));
    EXPECT_TRUE(rig.queued().isEmpty());

    // Only plain names are fetched, from an address.
    for (const char *name : {"", "..", "a\\b", "a/b", "c:d"})
        EXPECT_FALSE(rig.transfers.FetchEmote(kPeer, QLatin1String(name))) << name;
    EXPECT_FALSE(rig.transfers.FetchEmote(QString(), QStringLiteral("x")));
    EXPECT_FALSE(rig.transfers.FetchEmote(QStringLiteral("unknown"), QStringLiteral("x")));
    EXPECT_TRUE(rig.queued().isEmpty());
}

// A fetch that fails (unanswered, refused, a picture that is no picture) is not asked
// for again before its back-off has passed, and each further failure doubles it.
TEST(PictureFetches, AFailedFetchIsAskedForAgainOnlyAfterABackOff)
{
    const struct {
        const char *label;
        std::function<void(FetchRig &)> fail;
    } failures[] = {
        {"unanswered", [](FetchRig &rig) { rig.letRequestsGoUnanswered(); }},
        {"empty", [](FetchRig &rig) { rig.serve(QStringLiteral("emotes\\party.gif"), {}); }},
        {"no picture", [](FetchRig &rig) { rig.serve(QStringLiteral("emotes\\party.gif"), "<html>"); }},
        {"too large",
         [](FetchRig &rig) {
             rig.arrive("FILES!" + TransferRig::toUs(QStringLiteral("emotes\\party.gif")) + "~!@~"
                        + QString::number(FileTransfers::kMaxEmoticonSize + 1));
         }},
    };
    for (const auto &f : failures) {
        FetchRig rig;
        qint64 backOff = FileTransfers::kFirstFetchBackOff;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            ASSERT_TRUE(rig.transfers.FetchEmote(kPeer, QStringLiteral("party"))) << f.label << attempt;
            rig.drainQueue();
            f.fail(rig);
            EXPECT_EQ(rig.transfers.pendingCount(), 0) << f.label;
            EXPECT_FALSE(rig.stored(QStringLiteral("emotes/party.gif"))) << f.label;
            rig.transport.sent.clear();
            EXPECT_FALSE(rig.transfers.FetchEmote(kPeer, QStringLiteral("party"))) << f.label << attempt;
            rig.now += backOff - 1;
            EXPECT_FALSE(rig.transfers.FetchEmote(kPeer, QStringLiteral("party"))) << f.label << attempt;
            EXPECT_TRUE(rig.queued().isEmpty()) << f.label;
            rig.now += 1;
            backOff *= 2;
        }
        // Another peer is asked all the same, and the back-off ends at its longest.
        EXPECT_TRUE(rig.transfers.FetchEmote(kOther, QStringLiteral("party"))) << f.label;
    }

    FetchRig rig;
    for (int failure = 0; failure < 20; ++failure) {
        ASSERT_TRUE(rig.transfers.FetchEmote(kPeer, QStringLiteral("party")));
        rig.drainQueue();
        rig.letRequestsGoUnanswered();
        rig.now += FileTransfers::kLongestFetchBackOff;
    }
    EXPECT_TRUE(rig.transfers.FetchEmote(kPeer, QStringLiteral("party")));
}

// However many names a peer's messages hold, only a bounded number of fetches from it
// are queued or under way at a time; others go on for the other peers, and a fetch
// that ends makes room.
TEST(PictureFetches, APeerHasABoundedNumberOfFetchesAtATime)
{
    FetchRig rig;
    for (int i = 0; i < FileTransfers::kMaxFetchesPerPeer + 10; ++i)
        rig.transfers.FetchEmote(kPeer, QStringLiteral("e%1").arg(i));
    EXPECT_EQ(rig.network.fetchQueue().Count(), FileTransfers::kMaxFetchesPerPeer);
    EXPECT_TRUE(rig.transfers.FetchEmote(kOther, QStringLiteral("e0")));
    rig.drainQueue();
    EXPECT_EQ(rig.transfers.pendingCount(), FileTransfers::kMaxFetchesPerPeer + 1);
    EXPECT_FALSE(rig.transfers.FetchEmote(kPeer, QStringLiteral("more")));

    rig.serve(QStringLiteral("emotes\\e0.gif"), kPicture);
    EXPECT_TRUE(rig.transfers.FetchEmote(kPeer, QStringLiteral("more")));
    EXPECT_FALSE(rig.transfers.FetchEmote(kPeer, QStringLiteral("more still")));
    // Those that failed make room too, and stay backed off.
    rig.drainQueue();
    rig.letRequestsGoUnanswered();
    EXPECT_EQ(rig.transfers.pendingCount(), 0);
    EXPECT_TRUE(rig.transfers.FetchEmote(kPeer, QStringLiteral("more still")));
    EXPECT_FALSE(rig.transfers.FetchEmote(kPeer, QStringLiteral("e1")));
}

// Emoticons fetched from peers stay within their room: a sender that used up its own is
// no longer asked, others still are; the emoticons of earlier runs count against the
// total, the shipped ones and those of the user's own list do not. An emoticon beyond
// the room is not asked for, so its code stays as written.
TEST(PictureFetches, FetchedEmoticonsStayWithinTheirRoom)
{
    {
        // One sender's bytes: as many of the largest emoticons as fill its room.
        FetchRig rig;
        const QByteArray largest = "GIF89a" + QByteArray(FileTransfers::kMaxEmoticonSize - 6, 'x');
        const qint64 fit = FileTransfers::kEmoticonBytesPerSender / FileTransfers::kMaxEmoticonSize;
        for (qint64 i = 0; i < fit; ++i) {
            const QString name = QStringLiteral("big%1").arg(i);
            ASSERT_TRUE(rig.transfers.FetchEmote(kPeer, name)) << i;
            rig.drainQueue();
            rig.serveInPieces(QStringLiteral("emotes\\") + name + QStringLiteral(".gif"), largest);
            ASSERT_TRUE(rig.stored(QStringLiteral("emotes/") + name + QStringLiteral(".gif"))) << i;
        }
        rig.transport.sent.clear();
        EXPECT_FALSE(rig.transfers.FetchEmote(kPeer, QStringLiteral("onemore")));
        EXPECT_TRUE(rig.queued().isEmpty());
        EXPECT_TRUE(rig.transfers.FetchEmote(kOther, QStringLiteral("onemore")));
        EXPECT_EQ(rig.transfers.emoticonRoom().totalBytes(), FileTransfers::kEmoticonBytesPerSender);
    }
    {
        // One sender's count: many small ones.
        FetchRig rig;
        for (int i = 0; i < FileTransfers::kEmoticonsPerSender; ++i) {
            const QString name = QStringLiteral("e%1").arg(i);
            ASSERT_TRUE(rig.transfers.FetchEmote(kPeer, name)) << i;
            rig.drainQueue();
            rig.serve(QStringLiteral("emotes\\") + name + QStringLiteral(".gif"), kPicture);
        }
        EXPECT_FALSE(rig.transfers.FetchEmote(kPeer, QStringLiteral("onemore")));
        EXPECT_TRUE(rig.transfers.FetchEmote(kOther, QStringLiteral("onemore")));
    }
    {
        // The room of senders new to the user, with what earlier runs fetched (the
        // folder's record names it); shipped and own emoticons and those the user placed,
        // each as large as the whole room, count for nothing, even where the record names
        // them. While an open window shows what fills the share, a new sender's emoticon
        // is asked for but not fetched; a sender the user already had still has room of
        // its own.
        FetchRig rig;
        rig.writeFile(QStringLiteral("data/Emotes/emotes.ini"), "mine.gif=:mine:\r\n");
        const QString emotes = rig.dataPath(QStringLiteral("Emotes"));
        const struct {
            const char *name;
            qint64 size;
        } there[] = {{"mine.gif", FileTransfers::kEmoticonBytes},
                     {"regular_smile.gif", FileTransfers::kEmoticonBytes},
                     {"placed.gif", FileTransfers::kEmoticonBytes},
                     {"earlier.gif", FileTransfers::kEmoticonBytesOfNewSenders - kPicture.size()}};
        for (const auto &file : there) {
            QFile emoticon(emotes + u'/' + QLatin1String(file.name));
            ASSERT_TRUE(emoticon.open(QIODevice::ReadWrite) && emoticon.resize(file.size));
        }
        for (const char *name : {"mine.gif", "regular_smile.gif", "earlier.gif"})
            ASSERT_TRUE(recordAsFetched(emotes, QLatin1String(name), QStringLiteral("10.9.9.9")));
        rig.transfers.setEmoticonsInUse([] {
            return QSet<QString>{QStringLiteral("earlier.gif"), QStringLiteral("party.gif")};
        });
        ASSERT_TRUE(rig.transfers.FetchEmote(kPeer, QStringLiteral("party")));
        rig.drainQueue();
        rig.serve(QStringLiteral("emotes\\party.gif"), kPicture);
        EXPECT_TRUE(rig.stored(QStringLiteral("Emotes/party.gif")));
        EXPECT_EQ(rig.transfers.emoticonRoom().totalBytes(), FileTransfers::kEmoticonBytesOfNewSenders);

        ASSERT_TRUE(rig.transfers.FetchEmote(kOther, QStringLiteral("wave")));
        rig.drainQueue();
        rig.transport.sent.clear();
        rig.serve(QStringLiteral("emotes\\wave.gif"), kPicture, kOther);
        EXPECT_TRUE(rig.transport.sent.isEmpty()) << "a piece was asked for";
        EXPECT_FALSE(rig.stored(QStringLiteral("Emotes/wave.gif")));
        rig.transfers.setSendersAlreadyHad([](const QString &peer) { return peer == kOther; });
        ASSERT_TRUE(rig.transfers.FetchEmote(kOther, QStringLiteral("hello")));
        rig.drainQueue();
        rig.serve(QStringLiteral("emotes\\hello.gif"), kPicture, kOther);
        EXPECT_TRUE(rig.stored(QStringLiteral("Emotes/hello.gif")));
    }
    {
        // Fetches under way hold their room: a second answer beyond it is not fetched.
        FetchRig rig;
        rig.writeFile(QStringLiteral("data/Emotes/earlier.gif"), QByteArray());
        QFile earlier(rig.dataPath(QStringLiteral("Emotes/earlier.gif")));
        ASSERT_TRUE(earlier.open(QIODevice::ReadWrite)
                    && earlier.resize(FileTransfers::kEmoticonBytesOfNewSenders - 50));
        earlier.close();
        ASSERT_TRUE(recordAsFetched(rig.dataPath(QStringLiteral("Emotes")), QStringLiteral("earlier.gif"),
                                    QStringLiteral("10.9.9.9")));
        rig.transfers.setEmoticonsInUse([] { return QSet<QString>{QStringLiteral("earlier.gif")}; });
        ASSERT_TRUE(rig.transfers.FetchEmote(kPeer, QStringLiteral("one")));
        ASSERT_TRUE(rig.transfers.FetchEmote(kOther, QStringLiteral("two")));
        rig.drainQueue();
        rig.transport.sent.clear();
        rig.arrive("FILES!" + TransferRig::toUs(QStringLiteral("emotes\\one.gif")) + "~!@~30");
        rig.arrive("FILES!" + TransferRig::toUs(QStringLiteral("emotes\\two.gif")) + "~!@~30", kOther);
        EXPECT_EQ(rig.transport.sent.size(), 1) << "one piece asked for";
        EXPECT_EQ(rig.transfers.pendingCount(), 1);
    }
}

// Emoticon names that differ only in letter case are separate files on disk, so
// each must take its own room; one sender may not store more than its count of them.
TEST(PictureFetches, EmoticonsOfNamesInOtherCasesEachTakeRoom)
{
    FetchRig rig;
    const QString base = QStringLiteral("abcdefghi"); // 512 spellings
    int stored = 0;
    for (int variant = 0; variant < FileTransfers::kEmoticonsPerSender + 20; ++variant) {
        QString name = base;
        for (int bit = 0; bit < base.size(); ++bit) {
            if (variant & (1 << bit))
                name[bit] = name.at(bit).toUpper();
        }
        if (!rig.transfers.FetchEmote(kPeer, name))
            continue;
        rig.drainQueue();
        rig.serve(QStringLiteral("emotes\\") + name + QStringLiteral(".gif"), kPicture);
        if (rig.stored(QStringLiteral("emotes/") + name + QStringLiteral(".gif")))
            ++stored;
    }
    const int onDisk = int(QDir(rig.dataPath(QStringLiteral("emotes"))).entryList(QDir::Files).size());
    EXPECT_LE(stored, FileTransfers::kEmoticonsPerSender);
    EXPECT_LE(onDisk, FileTransfers::kEmoticonsPerSender);
    EXPECT_EQ(rig.transfers.emoticonRoom().totalFiles(), onDisk);
}

constexpr qint64 kMiB = 1024 * 1024;

// Emoticons of the sizes users pick are fetched whole, up to 1 MiB; a larger one is not
// asked for piece by piece.
TEST(PictureFetches, EmoticonsOfTheSizesUsersPickAreFetched)
{
    const struct {
        const char *name;
        qint64 size;
        bool fetched;
    } cases[] = {{"drawn", 200 * 1024, true}, {"largest", kMiB, true}, {"beyond", kMiB + 1, false}};
    for (const auto &c : cases) {
        FetchRig rig;
        const QString name = QLatin1String(c.name);
        const QByteArray emoticon = "GIF89a" + QByteArray(c.size - 6, 'e');
        ASSERT_TRUE(rig.transfers.FetchEmote(kPeer, name)) << c.name;
        rig.drainQueue();
        rig.serveInPieces(QStringLiteral("emotes\\") + name + QStringLiteral(".gif"), emoticon);
        QFile stored(rig.dataPath(QStringLiteral("emotes/") + name + QStringLiteral(".gif")));
        EXPECT_EQ(stored.open(QIODevice::ReadOnly) && stored.readAll() == emoticon, c.fetched) << c.name;
    }
}

// The emoticon room gives way to new emoticons: once senders new to the user have filled
// their share, a new sender's emoticon still arrives and the ones used least recently
// go; one shown in an open window stays, and so does every emoticon the user placed in
// the folder, which takes no room. One that went is asked for again when a message
// names it.
TEST(PictureFetches, TheEmoticonRoomGivesWayToNewEmoticons)
{
    FetchRig rig;
    QDir(rig.dataPath(QString())).mkdir(QStringLiteral("Emotes"));
    QFile placed(rig.dataPath(QStringLiteral("Emotes/placed.gif")));
    ASSERT_TRUE(placed.open(QIODevice::WriteOnly) && placed.resize(FileTransfers::kEmoticonBytesOfNewSenders));
    placed.close();

    const QByteArray emoticon = "GIF89a" + QByteArray(kMiB - 6, 'e');
    const auto stranger = [](int i) { return QStringLiteral("10.1.0.%1").arg(i + 1); };
    const auto fetch = [&](int i) {
        const QString name = QStringLiteral("e%1").arg(i);
        if (!rig.transfers.FetchEmote(stranger(i), name))
            return false;
        rig.drainQueue();
        rig.serveInPieces(QStringLiteral("emotes\\") + name + QStringLiteral(".gif"), emoticon, stranger(i));
        return rig.stored(QStringLiteral("Emotes/") + name + QStringLiteral(".gif"));
    };
    const int fill = int(FileTransfers::kEmoticonBytesOfNewSenders / kMiB);
    for (int i = 0; i < fill; ++i)
        ASSERT_TRUE(fetch(i)) << i;

    // The first is drawn again; the second is shown in an open window.
    rig.transfers.EmoticonShown(QStringLiteral("e0.gif"));
    rig.transfers.setEmoticonsInUse([] { return QSet<QString>{QStringLiteral("e1.gif")}; });
    EXPECT_TRUE(fetch(fill));
    EXPECT_FALSE(rig.stored(QStringLiteral("Emotes/e2.gif"))) << "the one used least recently stays";
    for (const char *name : {"e0.gif", "e1.gif", "e3.gif", "placed.gif"})
        EXPECT_TRUE(rig.stored(QStringLiteral("Emotes/") + QLatin1String(name))) << name;
    EXPECT_EQ(rig.transfers.emoticonRoom().totalBytes(), fill * kMiB);
    EXPECT_TRUE(fetch(fill + 1));
    EXPECT_FALSE(rig.stored(QStringLiteral("Emotes/e3.gif")));
    EXPECT_EQ(rig.transfers.emoticonRoom().totalBytes(), fill * kMiB);

    // What went is asked for again when a message names it.
    EXPECT_TRUE(rig.transfers.FetchEmote(stranger(2), QStringLiteral("e2")));
    EXPECT_EQ(rig.queued(), QStringList{stranger(2) + QStringLiteral(" emotes\\e2.gif")});
}

// An emoticon is often fetched from a contact before the user first writes to it: once
// the user has, it counts as that contact's and never gives way to the emoticons of
// senders the user has not acted on, however many fill the room; theirs stay within
// their share.
TEST(PictureFetches, AContactsEmoticonFetchedBeforeTheUserWroteToItStays)
{
    FetchRig rig;
    QDir(rig.dataPath(QString())).mkdir(QStringLiteral("Emotes"));
    QSet<QString> had;
    rig.transfers.setSendersAlreadyHad([&had](const QString &peer) { return had.contains(peer); });
    const QByteArray bobs = "GIF89a" + QByteArray(300 * 1024 - 6, 'b');
    ASSERT_TRUE(rig.transfers.FetchEmote(kPeer, QStringLiteral("bobwave")));
    rig.drainQueue();
    rig.serveInPieces(QStringLiteral("emotes\\bobwave.gif"), bobs);
    ASSERT_TRUE(rig.stored(QStringLiteral("Emotes/bobwave.gif")));
    had.insert(kPeer);

    const QByteArray emoticon = "GIF89a" + QByteArray(kMiB - 6, 's');
    const int strangers = int(FileTransfers::kEmoticonBytesOfNewSenders / kMiB) + 8;
    QString last;
    for (int i = 0; i < strangers; ++i) {
        const QString stranger = QStringLiteral("10.1.0.%1").arg(i + 1);
        last = QStringLiteral("s%1").arg(i);
        ASSERT_TRUE(rig.transfers.FetchEmote(stranger, last)) << i;
        rig.drainQueue();
        rig.serveInPieces(QStringLiteral("emotes\\") + last + QStringLiteral(".gif"), emoticon, stranger);
    }
    QFile kept(rig.dataPath(QStringLiteral("Emotes/bobwave.gif")));
    EXPECT_TRUE(kept.open(QIODevice::ReadOnly) && kept.readAll() == bobs);
    EXPECT_TRUE(rig.stored(QStringLiteral("Emotes/") + last + QStringLiteral(".gif"))) << "the newest still arrives";
    EXPECT_EQ(rig.transfers.emoticonRoom().totalBytes(), bobs.size() + FileTransfers::kEmoticonBytesOfNewSenders);
}

} // namespace
