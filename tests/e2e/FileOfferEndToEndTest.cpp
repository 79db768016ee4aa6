#include "FileTransfers.h"
#include "ProgramFolders.h"
#include "WindowCopy.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

using e2etest::shownText;
using e2etest::WindowCopy;

namespace {

constexpr int kWaitMs = 10000;

// The end of a transfer in a window: 1 the success line, -1 the failure line, 0 none yet.
int endOf(const frmMessage &window, const char *success, const char *failure)
{
    const QString text = shownText(window);
    return text.contains(QLatin1String(success)) ? 1 : text.contains(QLatin1String(failure)) ? -1 : 0;
}
int senderEnd(const frmMessage &window)
{
    return endOf(window, "Successfully sent file: ", "Could not send file: ");
}
int recipientEnd(const frmMessage &window)
{
    return endOf(window, "Successfully received file: ", "Could not receive file: ");
}

// from offers the file at path in its window to the copy at toAddress, which accepts it
// under the name its window shows. The two windows; nulls when the offer did not arrive.
std::pair<frmMessage *, frmMessage *> offerAndAccept(WindowCopy &from, WindowCopy &to, const QString &path)
{
    const QString fromAddress = from.appSettings.LastKnownLocalIP;
    const QString toAddress = to.appSettings.LastKnownLocalIP;
    frmMessage *sending = from.windows.SendMessageToUser(toAddress, false, QString());
    if (!sending)
        return {};
    from.windowPrompts.fileToOpen = path;
    from.windowPrompts.answerYes = true;
    sending->cmdSendFile_Click();

    frmMessage *receiving = nullptr;
    networktest::waitUntil(
        [&] {
            receiving = to.windows.GetMessageWindowByTag(fromAddress, false);
            return receiving && shownText(*receiving).contains(QStringLiteral(" wants to send you: "));
        },
        kWaitMs);
    if (!receiving)
        return {};
    // The recipient accepts the file under the name its window shows.
    const QRegularExpressionMatch offer =
        QRegularExpression(QStringLiteral("file:!(.*)~!@~")).match(shownText(*receiving));
    if (!offer.hasMatch())
        return {};
    receiving->ExecuteSpecialHTMLCommand(QStringLiteral("varlo://accept/?") + offer.captured(1));
    return {sending, receiving};
}

// Drives the transfer timers of the copies while the datagrams travel for real, until
// every window has its end line or the ticks a transfer may take have passed.
void driveToTheEnd(const QList<WindowCopy *> &copies, const QList<const frmMessage *> &senders,
                   const QList<const frmMessage *> &recipients)
{
    const auto ended = [&] {
        return std::all_of(senders.cbegin(), senders.cend(), [](const frmMessage *w) { return senderEnd(*w) != 0; })
            && std::all_of(recipients.cbegin(), recipients.cend(),
                           [](const frmMessage *w) { return recipientEnd(*w) != 0; });
    };
    const int ticks = 2 + std::max(TransferRetry::kMaxRetries, FileTransfers::kServedQuietTicks);
    for (int tick = 0; tick < ticks && !ended(); ++tick) {
        networktest::waitUntil(ended, 300);
        for (WindowCopy *copy : copies) {
            copy->transfers.tmrServedFiles_Timer();
            copy->transfers.tmrTransferRetry_Timer();
        }
    }
    networktest::waitUntil(ended, 1000);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file offered in Alice's window and accepted in Bob's, each copy with its transfers
// on a real socket; Bob keeps what he receives in a folder of his own.
TEST(FileOfferEndToEnd, AnAcceptedOfferEndsOnBothSidesWithinAFewTicks)
{
    struct Case {
        const char *label;
        QString fileName;
        QString receivedName;
    };
    const Case cases[] = {
        {"a plain name", QStringLiteral("report.txt"), QStringLiteral("report.txt")},
        // Characters the wire cannot carry: once Alice agrees, the file is offered under
        // a name it can carry, and that is the name Bob accepts.
        {"a name the wire cannot carry whole", QStringLiteral("my file Привет ü.txt"),
         QStringLiteral("my file ______ ü.txt")},
    };
    for (const Case &c : cases) {
        e2etest::CopyPair pair(QStringLiteral("127.0.17.10"), QStringLiteral("127.0.17.11"));
        WindowCopy &a = pair.a;
        WindowCopy &b = pair.b;
        b.transfers.setDataFolder(b.dataFolder.path());
        b.appSettings.ShowMsgOnRecv = true;
        ASSERT_TRUE(pair.meet(kWaitMs)) << c.label;

        QTemporaryDir outside;
        const QString chosen = outside.filePath(c.fileName);
        ASSERT_TRUE(writeFile(chosen, "hello"));
        const auto [windowA, windowB] = offerAndAccept(a, b, chosen);
        ASSERT_NE(windowB, nullptr) << c.label;
        driveToTheEnd({&a, &b}, {windowA}, {windowB});
        EXPECT_NE(senderEnd(*windowA), 0) << c.label << ": Alice's window\n" << shownText(*windowA).toStdString();
        EXPECT_NE(recipientEnd(*windowB), 0) << c.label << ": Bob's window\n" << shownText(*windowB).toStdString();
        EXPECT_EQ(senderEnd(*windowA), recipientEnd(*windowB)) << c.label;
        EXPECT_EQ(recipientEnd(*windowB), 1) << c.label;
        EXPECT_EQ(readFile(b.dataFolder.filePath(QStringLiteral("Received files/")) + c.receivedName),
                  QByteArray("hello"))
            << c.label;
        EXPECT_EQ(b.transfers.pendingCount(), 0) << c.label;
        EXPECT_FALSE(a.transfers.servedFilesTimer().isActive()) << c.label;
    }
}

// On the real socket: Bob accepts one of Alice's offers and declines the next. Neither his
// clicks nor what his copy sends on its own (the answers, the notice that the file came)
// make Alice one of his own contacts, nor do her offers make Bob one of hers; the reply
// Bob types does.
TEST(FileOfferEndToEnd, NoAnswerToAnOfferButATypedReplyMakesTheOffererOwn)
{
    e2etest::CopyPair pair(QStringLiteral("127.0.17.20"), QStringLiteral("127.0.17.21"));
    WindowCopy &a = pair.a;
    WindowCopy &b = pair.b;
    b.transfers.setDataFolder(b.dataFolder.path());
    b.appSettings.ShowMsgOnRecv = true;
    ASSERT_TRUE(pair.meet(kWaitMs));

    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.filePath(QStringLiteral("report.txt")), "hello"));
    ASSERT_TRUE(writeFile(outside.filePath(QStringLiteral("other.txt")), "not wanted"));
    // Named apart from the pair, so the lambdas below can capture them.
    const auto windows = offerAndAccept(a, b, outside.filePath(QStringLiteral("report.txt")));
    frmMessage *const windowA = windows.first;
    frmMessage *const windowB = windows.second;
    ASSERT_NE(windowB, nullptr);
    driveToTheEnd({&a, &b}, {windowA}, {windowB});
    ASSERT_EQ(recipientEnd(*windowB), 1) << shownText(*windowB).toStdString();

    a.windowPrompts.fileToOpen = outside.filePath(QStringLiteral("other.txt"));
    windowA->cmdSendFile_Click();
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return shownText(*windowB).contains(QStringLiteral("wants to send you: other.txt")); }, kWaitMs));
    windowB->ExecuteSpecialHTMLCommand(QStringLiteral("varlo://decline/?other.txt"));
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return shownText(*windowA).contains(QStringLiteral("Declined receiving of: other.txt")); }, kWaitMs));
    EXPECT_FALSE(b.known.alreadyHad(pair.addressA));
    EXPECT_FALSE(a.known.alreadyHad(pair.addressB));

    windowB->txtMessage_GotFocus();
    windowB->txtMessage->setPlainText(QStringLiteral("Thanks, the first one was enough"));
    windowB->cmdSend_Click();
    EXPECT_TRUE(b.known.alreadyHad(pair.addressA));
    EXPECT_FALSE(a.known.alreadyHad(pair.addressB));
}

// Two contacts each send "report.txt" and Bob accepts both at once: both files are kept
// whole, and the line in each sender's window names the file that sender sent.
TEST(FileOfferEndToEnd, FilesOfOneNameFromTwoContactsAreBothKept)
{
    testsupport::ScopedXdgHome home;
    const QString alice = QStringLiteral("127.0.23.10");
    const QString bob = QStringLiteral("127.0.23.11");
    const QString carol = QStringLiteral("127.0.23.12");
    WindowCopy a{alice, QStringList{bob, carol}, QStringLiteral("Alice")};
    WindowCopy b{bob, QStringList{alice, carol}, QStringLiteral("Bob")};
    WindowCopy c{carol, QStringList{alice, bob}, QStringLiteral("Carol")};
    b.transfers.setDataFolder(b.dataFolder.path());
    b.appSettings.ShowMsgOnRecv = true;
    for (WindowCopy *copy : {&b, &a, &c})
        copy->presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return b.statusOf(alice) == StatusCode::Online && b.statusOf(carol) == StatusCode::Online; }, kWaitMs));

    // An earlier "report.txt" of Bob's own stays as it is.
    const QString received = b.dataFolder.filePath(QStringLiteral("Received files/"));
    ASSERT_TRUE(QDir().mkpath(received));
    ASSERT_TRUE(writeFile(received + QStringLiteral("report.txt"), "Bob's own"));

    QTemporaryDir aliceFolder;
    QTemporaryDir carolFolder;
    const QByteArray fromAlice = QByteArray("Alice's report ").repeated(700); // several pieces
    const QByteArray fromCarol = QByteArray("Carol's report ").repeated(500);
    ASSERT_TRUE(writeFile(aliceFolder.filePath(QStringLiteral("report.txt")), fromAlice));
    ASSERT_TRUE(writeFile(carolFolder.filePath(QStringLiteral("report.txt")), fromCarol));
    // Alice and Carol share one home here, and so one "Sent files": Carol offers hers
    // once Alice's has arrived and its copy is gone, so that it goes under the same name,
    // as from a computer of its own. Files of one name fetched at once are kept apart
    // as well (FileTransfers.FilesOfOneNameAreKeptUnderFreeNames).
    const auto [aliceWindow, bobAliceWindow] = offerAndAccept(a, b, aliceFolder.filePath(QStringLiteral("report.txt")));
    ASSERT_NE(bobAliceWindow, nullptr);
    driveToTheEnd({&a, &b}, {aliceWindow}, {bobAliceWindow});
    ASSERT_TRUE(QFile::remove(dataFolderPath(QStringLiteral("Sent files\\report.txt"))));
    const auto [carolWindow, bobCarolWindow] = offerAndAccept(c, b, carolFolder.filePath(QStringLiteral("report.txt")));
    ASSERT_NE(bobCarolWindow, nullptr);
    ASSERT_NE(bobAliceWindow, bobCarolWindow);
    driveToTheEnd({&c, &b}, {carolWindow}, {bobCarolWindow});

    EXPECT_EQ(senderEnd(*aliceWindow), 1) << shownText(*aliceWindow).toStdString();
    EXPECT_EQ(senderEnd(*carolWindow), 1) << shownText(*carolWindow).toStdString();
    EXPECT_EQ(readFile(received + QStringLiteral("report.txt")), QByteArray("Bob's own"));
    // Each line names the file stored from its sender, and its link opens that file.
    const QRegularExpression stored(
        QStringLiteral("Successfully received file: <a href=\"([^\"]*)\">(report \\(\\d\\)\\.txt)</a>"));
    const QRegularExpressionMatch aliceLine = stored.match(shownText(*bobAliceWindow));
    const QRegularExpressionMatch carolLine = stored.match(shownText(*bobCarolWindow));
    ASSERT_TRUE(aliceLine.hasMatch()) << shownText(*bobAliceWindow).toStdString();
    ASSERT_TRUE(carolLine.hasMatch()) << shownText(*bobCarolWindow).toStdString();
    EXPECT_NE(aliceLine.captured(2), carolLine.captured(2));
    EXPECT_EQ(aliceLine.captured(1), received + aliceLine.captured(2));
    EXPECT_EQ(carolLine.captured(1), received + carolLine.captured(2));
    EXPECT_EQ(readFile(aliceLine.captured(1)), fromAlice);
    EXPECT_EQ(readFile(carolLine.captured(1)), fromCarol);
    EXPECT_EQ(QDir(received).entryList(QDir::Files | QDir::Hidden).size(), 3) << "nothing else is left";
}

} // namespace
