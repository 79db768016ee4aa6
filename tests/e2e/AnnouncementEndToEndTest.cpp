#include "AnnouncementWindows.h"
#include "WindowCopy.h"
#include "frmAnnouncement.h"
#include "frmAnnouncementReply.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using e2etest::typeAndSend;
using e2etest::WindowCopy;

namespace {

constexpr int kWaitMs = 10000;

// The reply windows on the screen (both copies run in this process).
QList<frmAnnouncementReply *> openReplies()
{
    QList<frmAnnouncementReply *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *reply = qobject_cast<frmAnnouncementReply *>(widget); reply && reply->isVisible())
            found.append(reply);
    }
    return found;
}

QStringList waitingTexts(const WindowCopy &copy)
{
    QStringList texts;
    for (const QueuedMessage &m : copy.incoming.waitingMessages())
        texts << m.messageData;
    return texts;
}

// Two copies on loopback. Bob writes to Alice, who has no window open: the messages
// wait unread until she asks for them. Then Alice asks Bob a question; he answers Yes
// and the answer is counted once.
TEST(AnnouncementEndToEnd, UnreadMessagesAreShownInOrderAndAnAnswerIsCountedOnce)
{
    testsupport::ScopedXdgHome home;
    const QString addressA = QStringLiteral("127.0.0.60");
    const QString addressB = QStringLiteral("127.0.0.61");
    WindowCopy a(addressA, addressB, QStringLiteral("Alice"));
    WindowCopy b(addressB, addressA, QStringLiteral("Bob"));
    ASSERT_TRUE(e2etest::meet(a, addressA, b, addressB, kWaitMs));

    // Unread messages.
    frmMessage *windowB = b.windows.SendMessageToUser(addressA, false, QString());
    ASSERT_NE(windowB, nullptr);
    typeAndSend(*windowB, QStringLiteral("first"));
    typeAndSend(*windowB, QStringLiteral("second"));
    ASSERT_TRUE(networktest::waitUntil([&] { return waitingTexts(a).size() == 2; }, kWaitMs));
    EXPECT_EQ(waitingTexts(a), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_TRUE(a.windows.openWindows().isEmpty());
    ASSERT_EQ(a.toasts.size(), 2);
    EXPECT_EQ(a.toasts.last().senderAddress, addressB);
    EXPECT_EQ(a.toasts.last().queueCountText, QStringLiteral("You have a total of 2 messages"));
    EXPECT_EQ(a.incoming.FirstWaitingSenderName(), QStringLiteral("Bob"));
    EXPECT_TRUE(a.incoming.tmrMessageQueue.isActive());

    ASSERT_TRUE(a.incoming.ShowNextMessage(QString(), false));
    ASSERT_EQ(a.windows.openWindows().size(), 1);
    frmMessage *windowA = a.windows.openWindows().first();
    EXPECT_EQ(windowA->Tag(), addressB);
    EXPECT_EQ(windowA->UniqueSessionId(), windowB->UniqueSessionId());
    EXPECT_TRUE(windowA->isVisible());
    const QString shown = windowA->txtHistory->toPlainText();
    EXPECT_GE(shown.indexOf(QStringLiteral("first")), 0);
    EXPECT_LT(shown.indexOf(QStringLiteral("first")), shown.indexOf(QStringLiteral("second")));
    EXPECT_TRUE(waitingTexts(a).isEmpty());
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
    ASSERT_TRUE(networktest::waitUntil([] { return !openReplies().isEmpty(); }, kWaitMs));
    ASSERT_EQ(openReplies().size(), 1);
    frmAnnouncementReply *reply = openReplies().first();
    EXPECT_EQ(reply->windowTitle(), QStringLiteral("Received Announcement from Alice"));
    EXPECT_EQ(reply->txtMessage->toPlainText(), QStringLiteral("Lunch at noon?"));
    EXPECT_EQ(reply->windowHandle(), asker->hWnd());
    EXPECT_EQ(a.historyOf(addressB).last(), QStringLiteral("out|Lunch at noon?"));

    reply->cmdYes->click();
    ASSERT_TRUE(networktest::waitUntil([&] { return asker->txtYes->text() == QLatin1String("1"); }, kWaitMs));
    EXPECT_EQ(asker->txtNo->text(), QStringLiteral("0"));
    EXPECT_EQ(asker->txtResults->toPlainText(), QStringLiteral("Bob: yes"));
    EXPECT_TRUE(openReplies().isEmpty());

    // The same answer once more does not count again; Bob's next message shows when it
    // has been handled.
    ASSERT_TRUE(b.network.SendWinsockData(
        addressA, QStringLiteral("ANNCR!%1~!@~%2~!@~yes").arg(addressB).arg(asker->hWnd())));
    typeAndSend(*windowB, QStringLiteral("third"));
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return windowA->txtHistory->toPlainText().contains(QStringLiteral("third")); }, kWaitMs));
    EXPECT_EQ(asker->txtYes->text(), QStringLiteral("1"));
    EXPECT_EQ(asker->txtResults->toPlainText(), QStringLiteral("Bob: yes"));
    EXPECT_TRUE(a.boxes.isEmpty());

    asker->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(AnnouncementWindows::openWindows().isEmpty());
}

} // namespace
