#include "WindowCopy.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using e2etest::shownText;
using e2etest::typeAndSend;
using e2etest::WindowCopy;

namespace {

constexpr int kWaitMs = 10000;

TEST(MessageWindowEndToEnd, MessageTypedInOneWindowArrivesInThePeersWindowAndBothHistories)
{
    e2etest::CopyPair pair(QStringLiteral("127.0.0.50"), QStringLiteral("127.0.0.51"));
    WindowCopy &a = pair.a;
    WindowCopy &b = pair.b;
    const QString &addressA = pair.addressA;
    const QString &addressB = pair.addressB;
    // Bob's copy shows a message on arrival, in a window of its own.
    b.appSettings.ShowMsgOnRecv = true;
    ASSERT_TRUE(pair.meet(kWaitMs));

    frmMessage *windowA = a.windows.SendMessageToUser(addressB, false, QString());
    ASSERT_NE(windowA, nullptr);
    EXPECT_EQ(windowA->windowTitle(), QStringLiteral("Bob - Message"));
    typeAndSend(*windowA, QStringLiteral("Hello Bob, <b>one</b>"));
    EXPECT_TRUE(windowA->txtMessage->toPlainText().isEmpty());

    ASSERT_TRUE(networktest::waitUntil([&] { return !b.windows.openWindows().isEmpty(); }, kWaitMs));
    frmMessage *windowB = b.windows.openWindows().first();
    ASSERT_TRUE(
        networktest::waitUntil([&] { return shownText(*windowB).contains(QStringLiteral("Hello Bob")); }, kWaitMs));
    EXPECT_TRUE(shownText(*windowB).startsWith(QStringLiteral("Alice <")));
    EXPECT_TRUE(shownText(*windowB).endsWith(QStringLiteral(">: Hello Bob, <b>one</b>")));
    EXPECT_EQ(windowB->Tag(), addressA);
    EXPECT_EQ(windowB->UniqueSessionId(), windowA->UniqueSessionId());
    EXPECT_EQ(windowB->windowTitle(), QStringLiteral("Alice - Message"));

    EXPECT_EQ(a.historyOf(addressB), QStringList{QStringLiteral("out|Hello Bob, <b>one</b>")});
    EXPECT_EQ(b.historyOf(addressA), QStringList{QStringLiteral("in|Hello Bob, <b>one</b>")});

    // Bob types: Alice's window says so; his answer lands in the same window.
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(windowB->txtMessage, &focus);
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("H"));
    QCoreApplication::sendEvent(windowB->txtMessage, &key);
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return windowA->lblTyping->text() == QStringLiteral("Bob is typing a message."); }, kWaitMs));
    typeAndSend(*windowB, QStringLiteral("i Alice"));
    ASSERT_TRUE(
        networktest::waitUntil([&] { return shownText(*windowA).contains(QStringLiteral("Hi Alice")); }, kWaitMs));
    EXPECT_EQ(a.windows.openWindows().size(), 1);
    EXPECT_EQ(b.historyOf(addressA),
              (QStringList{QStringLiteral("in|Hello Bob, <b>one</b>"), QStringLiteral("out|Hi Alice")}));
    EXPECT_EQ(a.historyOf(addressB),
              (QStringList{QStringLiteral("out|Hello Bob, <b>one</b>"), QStringLiteral("in|Hi Alice")}));
    EXPECT_TRUE(a.windowPrompts.notices.isEmpty());
    EXPECT_TRUE(b.windowPrompts.notices.isEmpty());
}

} // namespace
