#include "AnnouncementWindows.h"
#include "HelperFiles.h"
#include "HostileDatagrams.h"
#include "PackedRecords.h"
#include "UserListFile.h"
#include "clsInTray.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace robustnesstest {
namespace {

// The names the start-up may add to the program folder: the helper files it unpacks
// (tests running at the same time unpack them too), and their temporary copies.
QStringList programFolderAdditions(const QSet<QString> &before)
{
    QStringList allowed;
    const QByteArray packed = HelperFiles::packedSystemFiles();
    PackedRecords::Reader reader(packed);
    PackedRecords::Record record;
    while (reader.next(record))
        allowed << Windows1252::toUnicode(record.name);
    QStringList added;
    for (const QString &name : entryNames(defaultAppPath()) - before) {
        if (!std::any_of(allowed.cbegin(), allowed.cend(), [&](const QString &a) { return name.startsWith(a); }))
            added << name;
    }
    return added;
}

// A picture of one pixel in the given format.
QByteArray onePixelPicture(const char *format)
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The head of a GIF that claims to be width x height pixels, and nothing after it.
QByteArray gifClaiming(quint16 width, quint16 height)
{
    QByteArray bytes("GIF89a");
    bytes.append(char(width & 0xff)).append(char(width >> 8)).append(char(height & 0xff)).append(char(height >> 8));
    return bytes.append("\xf7\x00\x00", 3);
}

class HostileDatagramsTest : public ::testing::Test
{
protected:
    HostileDatagramsTest()
    {
        m_programFolderBefore = entryNames(defaultAppPath());
        contacttest::writeSettingsFile(
            QStringLiteral("[Me]\nLastKnownLocalIP=%1\nMyName=Me\n[Connections]\nMAXBroadcastAddresses=0\n").arg(kOwn));
    }

    void start(ProgramRun &run)
    {
        ASSERT_TRUE(run.loaded);
        AppSettings &settings = run.main->mutableSettings();
        settings.MessageDesign = QStringLiteral("Default");
        settings.ShowMsgOnRecv = true;
        settings.ShowNotifierOnRecv = true;
        settings.PreviewMessageInNotifer = true;
        run.main->presence().tmrStartupComplete_Timer();
        run.arrive(kBob, QStringLiteral("ALIVE!%1~!@~Bob~!@~bobpic.gif~!@~1.0.1032~!@~0").arg(kBob));
        run.arrive(kCarol, QStringLiteral("ALIVE!%1~!@~Carol~!@~carolicon.ico~!@~1.0.1032~!@~0").arg(kCarol));
        run.settle();
    }

    // Offers a file of this copy to Bob and has Bob offer files that this copy accepts,
    // so that the transfer commands meet transfers under way.
    void setUpTransfers(ProgramRun &run, const QStringList &incomingNames)
    {
        const QString sentFolder = nativePathFromWire(PersonalPath(), QStringLiteral("Sent files\\"));
        ASSERT_TRUE(createPrivateFolder(sentFolder));
        QFile report(sentFolder + QStringLiteral("report.txt"));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write(QByteArray(3000, 'r'));
        report.close();
        run.main->messageWindows().SendFileToUser(kBob, report.fileName(), QString());
        run.settle();
        for (const QString &name : incomingNames)
            acceptOffer(run, name);
    }

    // Bob offers a file of 10 bytes and it is accepted: its request goes out.
    void acceptOffer(ProgramRun &run, const QString &name)
    {
        run.arrive(kBob, message(kBob, QStringLiteral("file:!") + name + kSeparator + QStringLiteral("10")));
        run.settle();
        run.click(kBob, QStringLiteral("accept"), name);
        run.settle();
    }

    static QString message(const QString &from, const QString &text, const QString &session = QStringLiteral("S1"))
    {
        return QLatin1String("MESSG!") + from + kSeparator + scrambled(text) + kSeparator + session + kSeparator + kOwn;
    }

    void feed(ProgramRun &run, const QString &sender, const QByteArray &bytes)
    {
        run.arriveBytes(sender, bytes);
        if (++m_fed % 150 == 0)
            run.settle();
        if (m_fed % 600 == 0)
            run.closeWindows();
    }

    void expectHealthy(ProgramRun &run, const char *when)
    {
        SCOPED_TRACE(when);
        run.settle();
        EXPECT_TRUE(eventLoopRuns());
        EXPECT_TRUE(answersProbe(run, kProber)) << "a valid probe is answered";
        EXPECT_EQ(sandbox.strayEntries(), QStringList());
        EXPECT_EQ(Sandbox::executableDataFiles(), QStringList());
        EXPECT_EQ(programFolderAdditions(m_programFolderBefore), QStringList());
        EXPECT_EQ((run.unsafeMarkupSeen + run.unsafeMarkupShown()).join(u'\n').toStdString(), "")
            << "no page shows markup of a peer that runs script";
    }

    // A second run on what the first one left: the stored contacts, unread messages and
    // history load, and the program still works.
    void expectNextRunHealthy()
    {
        ProgramRun next;
        ASSERT_TRUE(next.loaded);
        next.main->mutableSettings().MessageDesign = QStringLiteral("Default");
        next.main->presence().tmrStartupComplete_Timer();
        next.main->ShowHistory(QStringList{kBob, kCarol, kStranger});
        next.main->Tray1_MouseUp(clsInTray::kLeftButton);
        expectHealthy(next, "next run");
        next.closeWindows();
    }

    Sandbox sandbox;
    QSet<QString> m_programFolderBefore;
    int m_fed = 0;
};

TEST_F(HostileDatagramsTest, HandMadeDatagramsOfEveryCommandLeaveTheProgramWorking)
{
    {
        ProgramRun run;
        start(run);
        QStringList sizeNames;
        const QList<QByteArray> hostile = hostileValues();
        for (qsizetype i = 0; i < hostile.size(); ++i)
            sizeNames << QStringLiteral("size%1.txt").arg(i);
        setUpTransfers(run, sizeNames + QStringList{QStringLiteral("incoming.txt")});

        // Each field of each command in turn takes each hostile value, as it is and,
        // where the field is scrambled, scrambled.
        for (const Template &t : templates()) {
            SCOPED_TRACE(t.command.data());
            const QList<QByteArray> valid = t.validValues();
            for (qsizetype field = 0; field < valid.size(); ++field) {
                for (const QByteArray &value : hostile) {
                    QList<QByteArray> values = valid;
                    values[field] = value;
                    feed(run, kBob, t.build(values));
                    if (t.scrambledFields.contains(int(field))) {
                        values[field] = mdlCipher::EncryptText(wire(kOwn), value);
                        feed(run, kBob, t.build(values));
                    }
                }
            }
            // Missing fields, a separator too many, fields too many, the bare command.
            for (qsizetype count = 0; count <= valid.size(); ++count) {
                feed(run, kBob, t.build(valid.mid(0, count)));
                feed(run, kBob, t.build(valid.mid(0, count)) + wire(kSeparator));
            }
            feed(run, kBob, t.build(valid + QList<QByteArray>{everyByte(), QByteArray(10000, 'A'), ""}));
            // Datagrams as large as the socket takes, of junk and of a valid head.
            QByteArray junk(65000, '\0');
            for (qsizetype i = 0; i < junk.size(); ++i)
                junk[i] = char((i * 131 + 7) & 0xff);
            feed(run, kBob, QByteArray(t.command.data(), t.command.size()) + junk);
            QList<QByteArray> padded = valid;
            padded.last().append(QByteArray(65000 - t.valid().size(), 'Z'));
            feed(run, kBob, t.build(padded));
            // From every kind of source: strangers, the own address, non-unicast ones.
            for (const QString &sender :
                 {kStranger, kOwn, QStringLiteral("0.0.0.0"), QStringLiteral("255.255.255.255")})
                feed(run, sender, t.valid());
        }
        run.settle();

        // Messages that try the rendering, the offers and their buttons, in the open
        // window of a contact and in new windows of a stranger.
        run.main->messageWindows().SendMessageToUser(kBob, false, QStringLiteral("S1"));
        run.settle();
        for (const QString &text : hostileMessageTexts()) {
            feed(run, kBob, wire(message(kBob, text)));
            feed(run, kOwn, wire(message(kOwn, text)));
            feed(run, kStranger, wire(message(kStranger, text, QString())));
            run.settle();
            QString name = text.section(QLatin1Char(':'), 1).mid(1);
            name = name.left(name.indexOf(kSeparator));
            for (const char *word : {"accept", "decline", "cancel", "yes", "no", "emote", "getfile"}) {
                run.click(kBob, QLatin1String(word), name);
                run.click(kStranger, QLatin1String(word), text);
            }
            run.settle();
        }

        // A message with the own address as its source cannot offer a file of the own
        // "Sent files" folder to the conversation.
        QFile secret(nativePathFromWire(PersonalPath(), QStringLiteral("Sent files\\secret.txt")));
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        run.main->messageWindows().SendMessageToUser(kBob + u',' + kCarol, true, QStringLiteral("S9"));
        run.settle();
        feed(run, kOwn, wire(message(kOwn, QStringLiteral("file:!secret.txt~!@~6"), QStringLiteral("S9"))));
        run.settle();
        run.transport->sent.clear();
        feed(run, kBob,
             wire(QLatin1String("FILES?") + kBob + kSeparator + scrambled(QStringLiteral("Sent files\\secret.txt"))));
        feed(run, kBob,
             wire(QLatin1String("FLCNK?") + kBob + kSeparator + scrambled(QStringLiteral("Sent files\\secret.txt"))
                  + kSeparator + QLatin1String("1") + kSeparator + QLatin1String("6")));
        EXPECT_TRUE(run.sentTo(kBob).isEmpty()) << "the file is not served";
        feed(run, kBob, templateOf(PeerProtocol::Command::FileChunk).valid());
        EXPECT_EQ(run.sentTo(kBob).filter(QStringLiteral("FLCNK!")).size(), 1) << "the own offer is still served";

        // Transfers under way meet hostile sizes, pieces and totals.
        for (qsizetype i = 0; i < hostile.size(); ++i) {
            const QString name = QStringLiteral("Sent files\\") + sizeNames.at(i);
            feed(run, kBob, wire(QLatin1String("FILES!") + scrambled(name) + kSeparator) + hostile.at(i));
            for (const QByteArray &value : {hostile.at(i), QByteArray("10"), QByteArray("-1")}) {
                feed(run, kBob,
                     wire(QLatin1String("FLCNK!") + scrambled(name) + kSeparator) + hostile.at(i) + wire(kSeparator)
                         + value);
                feed(run, kBob,
                     wire(QLatin1String("FLCNK!") + scrambled(name) + kSeparator
                          + QString::fromLatin1(mdlEnc64::MyEncode(QByteArray("0123456789"))) + kSeparator)
                         + value);
            }
        }
        // Accepted only now: a transfer that waits unanswered for several retry intervals
        // is given up, and this run may be slow.
        acceptOffer(run, QStringLiteral("whole.txt"));
        const QString whole = scrambled(QStringLiteral("Sent files\\whole.txt"));
        feed(run, kBob, wire(QLatin1String("FILES!") + whole + kSeparator + QLatin1String("10")));
        feed(run, kBob,
             wire(QLatin1String("FLCNK!") + whole + kSeparator
                  + QString::fromLatin1(mdlEnc64::MyEncode(QByteArray("0123456789"))) + kSeparator
                  + QLatin1String("10")));
        feed(run, kBob,
             wire(QLatin1String("FLCNK!") + whole + kSeparator + QLatin1String("EOF") + kSeparator
                  + QLatin1String("10")));
        const QString received = nativePathFromWire(PersonalPath(), QStringLiteral("Received files\\whole.txt"));
        QFile wholeFile(received);
        ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly)) << "a sound transfer still completes";
        EXPECT_EQ(wholeFile.readAll(), QByteArray("0123456789"));
        const QString incoming = scrambled(QStringLiteral("Sent files\\incoming.txt"));
        feed(run, kBob, wire(QLatin1String("FILES!") + incoming + kSeparator + QLatin1String("10")));
        for (const QByteArray &piece :
             {QByteArray("!!!!"), QByteArray("QUJD=x=="), mdlEnc64::MyEncode(QByteArray(11, 'x')),
              mdlEnc64::MyEncode(QByteArray(48000, 'x')), QByteArray("FNF"), mdlEnc64::MyEncode(QByteArray(4, 'x')),
              mdlEnc64::MyEncode(QByteArray(4, 'x')), mdlEnc64::MyEncode(QByteArray(4, 'x')), QByteArray("EOF")}) {
            feed(run, kBob,
                 wire(QLatin1String("FLCNK!") + incoming + kSeparator) + piece
                     + wire(kSeparator + QLatin1String("10")));
        }

        // Pictures asked for, answered with junk and with pictures that claim to be huge.
        const QList<QByteArray> pictures = {
            QByteArray(),
            QByteArray(65000, '\xff'),
            QByteArray("GIF89a") + QByteArray(60000, '\x2c'),
            gifClaiming(65535, 65535),
            onePixelPicture("PNG").left(40),
            onePixelPicture("BMP") + QByteArray(100, '\0'),
            QByteArray("\0\0\1\0\1\0\0\0\0\0\1\0\x20\0\xff\xff\xff\x7f\x16\0\0\0", 22),
        };
        // Each picture comes from a contact of its own: a contact asks once for its picture.
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            const QString icon = QStringLiteral("c%1.ico").arg(i);
            const QString iconOwner = QStringLiteral("10.0.1.%1").arg(i + 1);
            run.arrive(iconOwner, QStringLiteral("ALIVE!%1~!@~Pic~!@~%2~!@~1.0.1032~!@~0").arg(iconOwner, icon));
            run.settle();
            feed(run, iconOwner, wire(QLatin1String("IMAGE!") + scrambled(icon) + kSeparator) + pictures.at(i));
            const QString gif = QStringLiteral("g%1.gif").arg(i);
            const QString gifOwner = QStringLiteral("10.0.2.%1").arg(i + 1);
            run.arrive(gifOwner, QStringLiteral("ALIVE!%1~!@~Pic~!@~%2~!@~1.0.1032~!@~0").arg(gifOwner, gif));
            run.settle();
            const QString wireName = scrambled(QStringLiteral("images\\") + gif);
            const QString size = QString::number(qMin<qsizetype>(pictures.at(i).size(), 3000));
            feed(run, gifOwner, wire(QLatin1String("FILES!") + wireName + kSeparator + size));
            feed(run, gifOwner,
                 wire(QLatin1String("FLCNK!") + wireName + kSeparator) + mdlEnc64::MyEncode(pictures.at(i).left(3000))
                     + wire(kSeparator + size));
            feed(run, gifOwner,
                 wire(QLatin1String("FLCNK!") + wireName + kSeparator + QLatin1String("EOF") + kSeparator + size));
        }
        run.settle();

        // Answers to a real question of this copy, naming its handle.
        run.main->SendAnnouncementToUser(kBob + u',' + kCarol);
        const QList<frmAnnouncement *> askers = AnnouncementWindows::openWindows();
        ASSERT_FALSE(askers.isEmpty());
        frmAnnouncement *asker = askers.last();
        asker->optnQuestion_Click();
        asker->txtMessage->setPlainText(QStringLiteral("Lunch?"));
        asker->cmdSend_Click();
        const QByteArray handle = QByteArray::number(asker->hWnd());
        for (const QByteArray &value : hostile) {
            for (const QString &sender : {kBob, kCarol, kStranger})
                feed(run, sender, "ANNCR!" + wire(sender + kSeparator) + handle + wire(kSeparator) + value);
        }

        // Floods into an open window, and invitations naming very many members.
        run.main->messageWindows().SendMessageToUser(kBob, false, QStringLiteral("S1"));
        run.settle();
        for (int i = 0; i < 3000; ++i) {
            run.arrive(kBob, QLatin1String("TYPNG!") + kBob);
            run.arrive(kBob, QLatin1String("STPTP!") + kBob + kSeparator + QString::number(i % 2));
        }
        QStringList members;
        for (int i = 0; i < 10000; ++i)
            members << QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
        feed(run, kBob, wire(QLatin1String("MLTCT?S10") + kSeparator + members.join(u',')));
        feed(run, kBob, wire(QLatin1String("MLTCT?S11") + kSeparator + members.mid(0, 30).join(u',')));
        feed(run, kBob, wire(QLatin1String("MLTCT?S12") + kSeparator + QString(10000, u',')));
        feed(run, kBob,
             wire(QLatin1String("MLTCT?S13") + kSeparator + QStringList(QList<QString>(5000, kOwn)).join(u',')));
        for (const QString &member : members.mid(0, 40))
            feed(run, member, wire(QLatin1String("MLTCT!S11") + kSeparator + member));
        feed(run, kCarol, wire(QLatin1String("CLSCH!S11") + kSeparator + members.first()));

        expectHealthy(run, "after the hand-made datagrams");
        run.closeWindows();
    }
    expectNextRunHealthy();
}

TEST_F(HostileDatagramsTest, MutatedDatagramsFromAFixedSeedLeaveTheProgramWorking)
{
    {
        ProgramRun run;
        start(run);
        setUpTransfers(run, {QStringLiteral("incoming.txt"), QStringLiteral("second.txt")});
        run.main->messageWindows().SendMessageToUser(kBob + u',' + kCarol, true, QStringLiteral("S9"));
        run.settle();

        for (const quint32 seed : {20260101u, 7u, 99991u}) {
            DatagramMutator mutator(seed);
            for (int i = 0; i < 1500; ++i) {
                const QString sender = mutator.sender();
                feed(run, sender, mutator.next());
                // The settings that decide where a message goes change now and then.
                if (i % 500 == 499) {
                    AppSettings &settings = run.main->mutableSettings();
                    settings.ShowMsgOnRecv = !settings.ShowMsgOnRecv;
                    settings.PreviewMessageInNotifer = mutator.below(2) == 0;
                    settings.MessageDesign =
                        mutator.below(3) == 0 ? QStringLiteral(":Standard Text:") : QStringLiteral("Default");
                }
            }
            expectHealthy(run, qPrintable(QStringLiteral("seed %1").arg(seed)));
        }
        run.closeWindows();
    }
    expectNextRunHealthy();
}

// A socket that a peer floods: the next datagram is always waiting until the flood is
// over.
class FloodedTransport : public networktest::RecordingTransport
{
public:
    int floodLeft = 0;

    bool hasPendingDatagrams() const override { return floodLeft > 0 || RecordingTransport::hasPendingDatagrams(); }
    std::optional<ReceivedDatagram> receiveDatagram() override
    {
        if (floodLeft <= 0)
            return RecordingTransport::receiveDatagram();
        --floodLeft;
        const QString from = floodLeft % 2 ? kBob : kStranger;
        return ReceivedDatagram{wire(QLatin1String("TYPNG!") + from), from, address};
    }
};

// Hundreds of announcements and questions from a stranger and from contacts open only
// a few reply windows, none of them loads a browser view, and the copy goes on
// answering probes.
TEST_F(HostileDatagramsTest, AnAnnouncementFloodOpensFewWindowsAndNoBrowser)
{
    ProgramRun run;
    start(run);
    const qsizetype viewsBefore = run.views.size();
    for (int i = 0; i < 400; ++i) {
        run.arriveBytes(kStranger,
                        wire(i % 2 ? QStringLiteral("ANNCE!%1~!@~Brew %2").arg(kStranger).arg(i)
                                   : QStringLiteral("ANNCR?%1~!@~%2~!@~Pizza?~!@~0").arg(kStranger).arg(i)));
    }
    for (int sender = 1; sender <= 40; ++sender) {
        const QString address = QStringLiteral("10.0.1.%1").arg(sender);
        for (int i = 0; i < 3; ++i)
            run.arriveBytes(address, wire(QStringLiteral("ANNCE!%1~!@~Hello").arg(address)));
    }
    run.settle();
    const QList<frmAnnouncementReply *> open = AnnouncementWindows::openReplyWindows();
    EXPECT_EQ(open.size(), AnnouncementWindows::kMaxReplyWindows);
    EXPECT_EQ(
        std::count_if(open.cbegin(), open.cend(), [](const frmAnnouncementReply *w) { return w->Tag() == kStranger; }),
        AnnouncementWindows::kMaxReplyWindowsPerSender);
    EXPECT_EQ(run.views.size(), viewsBefore) << "reply windows show plain text without a browser view";
    EXPECT_TRUE(answersProbe(run, kProber));
    run.closeWindows();
    EXPECT_TRUE(AnnouncementWindows::openReplyWindows().isEmpty());
}

// An invitation opens its conversation window minimized; the window is laid out all
// the same, so that no scroll area keeps the tiny size in which its bars show and hide
// without end, and the copy goes on answering probes.
TEST_F(HostileDatagramsTest, AnInvitationOpensALaidOutWindowAndTheCopyStillAnswers)
{
    ProgramRun run;
    start(run);
    run.arrive(kBob, QStringLiteral("MLTCT?S77~!@~%1,%2").arg(kOwn, kCarol));
    run.settle();
    const QList<frmMessage *> windows = run.main->messageWindows().openWindows();
    ASSERT_EQ(windows.size(), 1);
    frmMessage *window = windows.first();
    EXPECT_TRUE(window->isMinimized());
    // Laid out to the window's size, not left at a new child's 100 x 30 pixels.
    EXPECT_GT(window->txtMessage->width(), window->width() / 2);
    EXPECT_GT(window->LVConvoUsers->height(), 30);
    EXPECT_TRUE(eventLoopRuns());
    EXPECT_TRUE(answersProbe(run, kProber));
}

TEST_F(HostileDatagramsTest, AFloodThatDoesNotStopLeavesTheEventLoopTurning)
{
    auto owned = std::make_unique<FloodedTransport>();
    FloodedTransport *transport = owned.get();
    ProgramRun run(std::move(owned));
    start(run);
    run.main->messageWindows().SendMessageToUser(kBob, false, QString());
    run.settle();

    constexpr int kFlood = 20000;
    transport->floodLeft = kFlood;
    int leftWhenTimerFired = -1;
    QTimer::singleShot(0, qApp, [&] { leftWhenTimerFired = transport->floodLeft; });
    emit transport->datagramsPending();
    for (int i = 0; i < kFlood && (transport->floodLeft > 0 || leftWhenTimerFired < 0); ++i)
        QCoreApplication::processEvents();
    EXPECT_GT(leftWhenTimerFired, 0) << "the event loop has its turn while the flood goes on";
    EXPECT_EQ(transport->floodLeft, 0) << "every datagram is still handled, in later turns";
    expectHealthy(run, "after the flood");
}

// More addresses announce themselves than the contact list file can count. The contacts
// the user renamed, before them (Carol) and after them (Dora, a newcomer renamed as she
// appears), are in the file with their names at the next start; of the others the most
// recently seen stay, so the first strangers and Bob, heard before them all and never
// acted on, give way.
TEST_F(HostileDatagramsTest, ProbesFromVeryManyAddressesDoNotCostTheContactList)
{
    const QString dora = QStringLiteral("10.4.0.1");
    const auto rename = [](ProgramRun &run, const QString &address, const QString &name) {
        ContactList &list = run.main->contactList();
        list.RefreshUsersList();
        run.main->contactCommands().LVUsers_AfterLabelEdit(list.GetListIndexFromIP(address), name);
    };
    const auto stranger = [](int i) { return QStringLiteral("10.3.%1.%2").arg(i / 250).arg(i % 250 + 1); };
    {
        ProgramRun run;
        start(run);
        rename(run, kCarol, QStringLiteral("Caz"));
        for (int i = 0; i < 33000; ++i)
            feed(run, stranger(i), wire(QStringLiteral("ALIVE?%1~!@~x~!@~people~!@~1.0.1032~!@~0").arg(stranger(i))));
        run.arrive(dora, QStringLiteral("ALIVE?%1~!@~dora~!@~people~!@~1.0.1032~!@~0").arg(dora));
        rename(run, dora, QStringLiteral("Dee"));
        expectHealthy(run, "after the probes");
    }
    ProgramRun next;
    ASSERT_TRUE(next.loaded);
    const colUsers &users = next.main->network().userCollection();
    EXPECT_EQ(users.Count(), UserListFile::kMaxContacts);
    ASSERT_TRUE(users.Item(kCarol));
    EXPECT_EQ(users.Item(kCarol)->LocalUserName, QStringLiteral("Caz"));
    ASSERT_TRUE(users.Item(dora));
    EXPECT_EQ(users.Item(dora)->LocalUserName, QStringLiteral("Dee"));
    EXPECT_TRUE(users.Item(stranger(32999)));
    EXPECT_FALSE(users.Item(stranger(0)));
    EXPECT_FALSE(users.Item(kBob));
}

} // namespace
} // namespace robustnesstest
