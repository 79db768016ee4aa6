/*
 * Runs two copies of the program in one process on separate loopback addresses and drives them
 * through their windows and network. Alice's side is checked as it queues, announces and then
 * shows Bob's messages, and as it counts the answer to her question. Bob's reply window is found
 * among the process's visible windows, since both copies share them. A raw duplicate answer is
 * followed by an ordinary message, whose arrival proves the duplicate has been handled before the
 * tally is checked.
 */
#include "AnnouncementWindows.h"
#include "TestSupport.h"
#include "WindowCopy.h"
#include "frmAnnouncement.h"
#include "frmAnnouncementReply.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using e2etest::typeAndSend;
using e2etest::WindowCopy;

namespace {

// Bounds every wait for the other copy, so a lost packet fails the test instead of hanging it.
constexpr int kWaitMs = 10000;

// Two copies on loopback. Bob writes to Alice, who has no window open: the messages
// wait unread until she asks for them. Then Alice asks Bob a question; he answers Yes
// and the answer is counted once.
TEST(AnnouncementEndToEnd, UnreadMessagesAreShownInOrderAndAnAnswerIsCountedOnce)
{
    // The copies need distinct addresses, since each message and history entry is keyed by the
    // sender's address.
    e2etest::CopyPair pair(QStringLiteral("127.0.0.60"), QStringLiteral("127.0.0.61"));
    ASSERT_TRUE(pair.meet(kWaitMs));
    WindowCopy &a = pair.a;
    WindowCopy &b = pair.b;
    const QString &addressA = pair.addressA;
    const QString &addressB = pair.addressB;

    // Unread messages.
    frmMessage *windowB = b.windows.SendMessageToUser(addressA, false, QString());
    ASSERT_NE(windowB, nullptr);
    typeAndSend(*windowB, QStringLiteral("first"));
    typeAndSend(*windowB, QStringLiteral("second"));
    // Both texts must be queued before any window opens; the order check below relies on this
    // wait.
    ASSERT_TRUE(networktest::waitUntil([&] { return a.waitingTexts().size() == 2; }, kWaitMs));
    EXPECT_EQ(a.waitingTexts(), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_TRUE(a.windows.openWindows().isEmpty());
    // Arrived together, they are announced at once and when the announcing interval ends.
    ASSERT_TRUE(networktest::waitUntil([&] { return a.toasts.size() == 2; }, kWaitMs));
    EXPECT_EQ(a.toasts.last().senderAddress, addressB);
    EXPECT_EQ(a.toasts.last().queueCountText, QStringLiteral("You have a total of 2 messages"));
    EXPECT_EQ(a.incoming.FirstWaitingSenderName(), QStringLiteral("Bob"));
    EXPECT_TRUE(a.incoming.tmrMessageQueue.isActive());

    // Asking with no sender opens the window of the first waiting sender, which takes both queued
    // texts at once.
    ASSERT_TRUE(a.incoming.ShowNextMessage(QString(), false));
    ASSERT_EQ(a.windows.openWindows().size(), 1);
    frmMessage *windowA = a.windows.openWindows().first();
    EXPECT_EQ(windowA->Tag(), addressB);
    EXPECT_EQ(windowA->UniqueSessionId(), windowB->UniqueSessionId());
    EXPECT_TRUE(windowA->isVisible());
    EXPECT_TRUE(testsupport::appearsInOrder(windowA->txtHistory->toPlainText(),
                                            {QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_TRUE(a.waitingTexts().isEmpty());
    // Once the queue is empty, there is nothing to show and the queue's timer stops.
    EXPECT_FALSE(a.incoming.ShowNextMessage(QString(), false)) << "each message is shown once";
    EXPECT_FALSE(a.incoming.tmrMessageQueue.isActive());
    EXPECT_FALSE(a.toastVisible);
    EXPECT_EQ(a.historyOf(addressB), (QStringList{QStringLiteral("in|first"), QStringLiteral("in|second")}));

    // The question.
    QPointer<frmAnnouncement> asker = a.windows.SendAnnouncementToUser(addressB);
    ASSERT_NE(asker, nullptr);
    EXPECT_EQ(asker->windowTitle(), QStringLiteral("Send Announcement to Bob"));
    asker->txtMessage->setPlainText(QStringLiteral("Lunch at noon?"));
    asker->cmdSend->click();
    EXPECT_FALSE(asker->cmdSend->isEnabled());
    ASSERT_TRUE(
        networktest::waitUntil([] { return !testsupport::visibleWindows<frmAnnouncementReply>().isEmpty(); }, kWaitMs));
    ASSERT_EQ(testsupport::visibleWindows<frmAnnouncementReply>().size(), 1);
    frmAnnouncementReply *reply = testsupport::visibleWindows<frmAnnouncementReply>().first();
    EXPECT_EQ(reply->windowTitle(), QStringLiteral("Received Question from Alice"));
    EXPECT_EQ(reply->txtMessage->toPlainText(), QStringLiteral("Lunch at noon?"));
    // The reply holds the asking window's handle, the same value the raw answer below carries
    // back.
    EXPECT_EQ(reply->windowHandle(), asker->hWnd());
    EXPECT_EQ(a.historyOf(addressB).last(), QStringLiteral("out|Lunch at noon?"));

    reply->cmdYes->click();
    ASSERT_TRUE(networktest::waitUntil([&] { return asker->txtYes->text() == QLatin1String("1"); }, kWaitMs));
    EXPECT_EQ(asker->txtNo->text(), QStringLiteral("0"));
    EXPECT_EQ(asker->txtResults->toPlainText(), QStringLiteral("Bob: yes"));
    EXPECT_TRUE(testsupport::visibleWindows<frmAnnouncementReply>().isEmpty());

    // The same answer once more does not count again; Bob's next message shows when it
    // has been handled.
    ASSERT_TRUE(
        b.network.SendWinsockData(addressA, QStringLiteral("ANNCR!%1~!@~%2~!@~yes").arg(addressB).arg(asker->hWnd())));
    // Sent after the duplicate, this message arrives after it; seeing it proves the duplicate was
    // already processed.
    typeAndSend(*windowB, QStringLiteral("third"));
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return windowA->txtHistory->toPlainText().contains(QStringLiteral("third")); }, kWaitMs));
    EXPECT_EQ(asker->txtYes->text(), QStringLiteral("1"));
    EXPECT_EQ(asker->txtResults->toPlainText(), QStringLiteral("Bob: yes"));
    EXPECT_TRUE(a.boxes.isEmpty());

    asker->close();
    // Closing the asker leads to a deferred deletion; flushing those events lets the registry drop
    // the window before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(AnnouncementWindows::openWindows().isEmpty());
}

} // namespace
