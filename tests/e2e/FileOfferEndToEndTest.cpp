#include "FileTransfers.h"
#include "WindowCopy.h"

#include <QPlainTextEdit>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

using e2etest::shownText;
using e2etest::WindowCopy;

namespace {

constexpr int kWaitMs = 10000;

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
        FileTransfers &transfersA = a.transfers;
        FileTransfers &transfersB = b.transfers;
        transfersB.setDataFolder(b.dataFolder.path());
        b.appSettings.ShowMsgOnRecv = true;
        ASSERT_TRUE(pair.meet(kWaitMs)) << c.label;

        QTemporaryDir outside;
        const QString chosen = outside.filePath(c.fileName);
        {
            QFile file(chosen);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("hello");
        }
        frmMessage *windowA = a.windows.SendMessageToUser(pair.addressB, false, QString());
        ASSERT_NE(windowA, nullptr);
        a.windowPrompts.fileToOpen = chosen;
        a.windowPrompts.answerYes = true;
        windowA->cmdSendFile_Click();

        ASSERT_TRUE(networktest::waitUntil([&] { return !b.windows.openWindows().isEmpty(); }, kWaitMs)) << c.label;
        frmMessage *windowB = b.windows.openWindows().first();
        ASSERT_TRUE(networktest::waitUntil(
            [&] { return shownText(*windowB).contains(QStringLiteral(" wants to send you: ")); }, kWaitMs));
        // Bob accepts the file under the name his window shows.
        const QRegularExpressionMatch offer =
            QRegularExpression(QStringLiteral("file:!(.*)~!@~")).match(shownText(*windowB));
        ASSERT_TRUE(offer.hasMatch()) << c.label;
        windowB->ExecuteSpecialHTMLCommand(QStringLiteral("varlo://accept/?") + offer.captured(1));

        const auto endOf = [](const frmMessage &window, const char *success, const char *failure) {
            const QString text = shownText(window);
            return text.contains(QLatin1String(success)) ? 1 : text.contains(QLatin1String(failure)) ? -1 : 0;
        };
        const auto aliceEnd = [&] { return endOf(*windowA, "Successfully sent file: ", "Could not send file: "); };
        const auto bobEnd = [&] { return endOf(*windowB, "Successfully received file: ", "Could not receive file: "); };
        // The timers' ticks are driven while the datagrams travel for real.
        const int ticks = 2 + std::max(TransferRetry::kMaxRetries, FileTransfers::kServedQuietTicks);
        for (int tick = 0; tick < ticks && (aliceEnd() == 0 || bobEnd() == 0); ++tick) {
            networktest::waitUntil([&] { return aliceEnd() != 0 && bobEnd() != 0; }, 300);
            transfersA.tmrServedFiles_Timer();
            transfersB.tmrTransferRetry_Timer();
        }
        networktest::waitUntil([&] { return aliceEnd() != 0 && bobEnd() != 0; }, 1000);
        EXPECT_NE(aliceEnd(), 0) << c.label << ": Alice's window\n" << shownText(*windowA).toStdString();
        EXPECT_NE(bobEnd(), 0) << c.label << ": Bob's window\n" << shownText(*windowB).toStdString();
        EXPECT_EQ(aliceEnd(), bobEnd()) << c.label;
        EXPECT_EQ(bobEnd(), 1) << c.label;
        QFile received(b.dataFolder.filePath(QStringLiteral("Received files/")) + c.receivedName);
        ASSERT_TRUE(received.open(QIODevice::ReadOnly)) << c.label;
        EXPECT_EQ(received.readAll(), QByteArray("hello"));
        EXPECT_EQ(transfersB.pendingCount(), 0) << c.label;
        EXPECT_FALSE(transfersA.servedFilesTimer().isActive()) << c.label;
    }
}

} // namespace
