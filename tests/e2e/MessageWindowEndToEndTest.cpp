/*
 * Runs two copies of the messenger against each other over loopback and drives their message
 * windows as a user would. Each test builds a CopyPair, has the copies meet, then opens a window
 * on copy a with SendMessageToUser and types, pastes or picks a file through its controls. Copy b
 * opens its own window on arrival because ShowMsgOnRecv is set. The tests then poll with waitUntil
 * until the peer window shows the result, and check the texts shown, the per-peer history lists
 * and the notices the window prompts collected.
 */
#include "HistoryCipher.h"
#include "WindowCopy.h"

#include "BidiText.h"
#include "MessageText.h"
#include "ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using e2etest::pasteAndSend;
using e2etest::shownText;
using e2etest::typeAndSend;
using e2etest::WindowCopy;

namespace {

// Upper bound in milliseconds for every network wait, so a lost message fails the test instead of
// hanging it.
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
    // The copies must know each other before any window opens, since the window titles and shown
    // lines use the peer's name.
    ASSERT_TRUE(pair.meet(kWaitMs));

    frmMessage *windowA = a.windows.SendMessageToUser(addressB, false, QString());
    ASSERT_NE(windowA, nullptr);
    EXPECT_EQ(windowA->windowTitle(), QStringLiteral("Bob - Message"));
    typeAndSend(*windowA, QStringLiteral("Hello Bob, <b>one</b>"));
    // A successful send clears the edit box.
    EXPECT_TRUE(windowA->txtMessage->toPlainText().isEmpty());

    ASSERT_TRUE(networktest::waitUntil([&] { return !b.windows.openWindows().isEmpty(); }, kWaitMs));
    frmMessage *windowB = b.windows.openWindows().first();
    ASSERT_TRUE(
        networktest::waitUntil([&] { return shownText(*windowB).contains(QStringLiteral("Hello Bob")); }, kWaitMs));
    // The shown line is the sender's name, something in angle brackets, then ">: " and the text,
    // with the typed tags appearing literally.
    EXPECT_TRUE(shownText(*windowB).startsWith(QStringLiteral("Alice <")));
    EXPECT_TRUE(shownText(*windowB).endsWith(QStringLiteral(">: Hello Bob, <b>one</b>")));
    EXPECT_EQ(windowB->Tag(), addressA);
    // Both windows share one session id, which is how Bob's reply later reaches Alice's existing
    // window instead of a new one.
    EXPECT_EQ(windowB->UniqueSessionId(), windowA->UniqueSessionId());
    EXPECT_EQ(windowB->windowTitle(), QStringLiteral("Alice - Message"));

    // History entries carry a direction prefix, "out|" or "in|", followed by the text as it
    // travelled.
    EXPECT_EQ(a.historyOf(addressB), QStringList{QStringLiteral("out|Hello Bob, <b>one</b>")});
    EXPECT_EQ(b.historyOf(addressA), QStringList{QStringLiteral("in|Hello Bob, <b>one</b>")});

    // Bob types: Alice's window says so; his answer lands in the same window.
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    // Focus arrives before the key press, as it would for a real user; the key press alone is what
    // the typing notice on Alice's side waits for.
    QCoreApplication::sendEvent(windowB->txtMessage, &focus);
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("H"));
    QCoreApplication::sendEvent(windowB->txtMessage, &key);
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return windowA->lblTyping->text() == QStringLiteral("Bob is typing a message."); }, kWaitMs));
    // The "H" from the key event stays in the edit box, so sending "i Alice" yields "Hi Alice",
    // which the next wait looks for.
    typeAndSend(*windowB, QStringLiteral("i Alice"));
    ASSERT_TRUE(
        networktest::waitUntil([&] { return shownText(*windowA).contains(QStringLiteral("Hi Alice")); }, kWaitMs));
    // Still one window on Alice's side: the reply joined the open session.
    EXPECT_EQ(a.windows.openWindows().size(), 1);
    EXPECT_EQ(b.historyOf(addressA),
              (QStringList{QStringLiteral("in|Hello Bob, <b>one</b>"), QStringLiteral("out|Hi Alice")}));
    EXPECT_EQ(a.historyOf(addressB),
              (QStringList{QStringLiteral("out|Hello Bob, <b>one</b>"), QStringLiteral("in|Hi Alice")}));
    EXPECT_TRUE(a.windowPrompts.notices.isEmpty());
    EXPECT_TRUE(b.windowPrompts.notices.isEmpty());
}

// Text in any script reaches the peer as typed: both windows show it so, and both
// histories hold what travelled, which the history window shows as typed. A message
// too long for one datagram is refused before anything leaves; the longest that fits
// arrives whole.
TEST(MessageWindowEndToEnd, TextInAnyScriptArrivesAsTypedAndNothingTooLongLeaves)
{
    e2etest::CopyPair pair(QStringLiteral("127.0.16.1"), QStringLiteral("127.0.16.2"));
    WindowCopy &a = pair.a;
    WindowCopy &b = pair.b;
    b.appSettings.ShowMsgOnRecv = true;
    ASSERT_TRUE(pair.meet(kWaitMs));

    frmMessage *windowA = a.windows.SendMessageToUser(pair.addressB, false, QString());
    ASSERT_NE(windowA, nullptr);
    // Mixes scripts, a right-to-left run, an emoji, a literal character reference and an
    // ampersand, none of which may be decoded or altered on the way.
    const QString typed = QString::fromUtf8("ünïcödé Привет 你好 مرحبا ½ € 😀 &#1055; AT&T");
    typeAndSend(*windowA, typed);
    ASSERT_TRUE(networktest::waitUntil([&] { return !b.windows.openWindows().isEmpty(); }, kWaitMs));
    frmMessage *windowB = b.windows.openWindows().first();
    ASSERT_TRUE(networktest::waitUntil([&] { return !shownText(*windowB).isEmpty(); }, kWaitMs));
    // Right-to-left letters in it: it is shown isolated from what follows it.
    const QString shown = BidiText::isolated(typed, BidiText::Direction::LeftToRight);
    // section(..., 1) keeps everything after the first ">: ", so only the message body is
    // compared.
    EXPECT_EQ(shownText(*windowB).section(QStringLiteral(">: "), 1), shown);
    EXPECT_EQ(shownText(*windowA).section(QStringLiteral(">: "), 1), shown);

    const QStringList sent = a.historyOf(pair.addressB);
    const QStringList received = b.historyOf(pair.addressA);
    ASSERT_EQ(sent.size(), 1);
    ASSERT_EQ(received.size(), 1);
    // mid(4) drops "out|" and mid(3) drops "in|"; the stored forms match, and plainText turns them
    // back into the typed text.
    EXPECT_EQ(sent.first().mid(4), received.first().mid(3)) << "both keep what travelled";
    EXPECT_EQ(MessageText::plainText(sent.first().mid(4)), typed);
    EXPECT_EQ(MessageText::plainText(received.first().mid(3)), typed);

    // 70,000 characters: refused, and nothing is queued.
    pasteAndSend(*windowA, QString(70000, u'x'));
    ASSERT_EQ(a.windowPrompts.notices.size(), 1);
    EXPECT_TRUE(a.windowPrompts.notices.first().startsWith(
        QStringLiteral("notice: The message is too long to send. Shorten it by ")));
    // The refused text stays in the edit box so the user can shorten it.
    EXPECT_EQ(windowA->txtMessage->toPlainText().size(), 70000);
    // Nothing reached the send queue, and the history still holds only the first message.
    EXPECT_EQ(a.network.sendQueue().Count(), 0);
    EXPECT_EQ(a.historyOf(pair.addressB).size(), 1);

    // The longest text that fits arrives whole, and both histories keep it whole: a
    // history record holds no more, though one datagram would.
    windowA->txtMessage->clear();
    const QString longest(HistoryCipher::kMaxPlainLength, u'y');
    // One character over kMaxPlainLength: the notice names the exact excess, here 1 character.
    pasteAndSend(*windowA, longest + u'y');
    ASSERT_EQ(a.windowPrompts.notices.size(), 2);
    EXPECT_EQ(a.windowPrompts.notices.last(),
              QStringLiteral("notice: The message is too long to send. Shorten it by 1 character."));
    windowA->txtMessage->clear();
    pasteAndSend(*windowA, longest);
    // No new notice, so the text of exactly kMaxPlainLength was accepted.
    EXPECT_EQ(a.windowPrompts.notices.size(), 2);
    ASSERT_TRUE(networktest::waitUntil([&] { return shownText(*windowB).contains(u'y'); }, kWaitMs));
    // section(..., -1) takes the part after the last ">: ", the newest message.
    EXPECT_EQ(shownText(*windowB).section(QStringLiteral(">: "), -1), longest);
    ASSERT_EQ(a.historyOf(pair.addressB).size(), 2);
    ASSERT_EQ(b.historyOf(pair.addressA).size(), 2);
    // Equal lengths show that neither history cut the record short.
    EXPECT_EQ(a.historyOf(pair.addressB).last().mid(4).size(), longest.size());
    EXPECT_EQ(b.historyOf(pair.addressA).last().mid(3).size(), longest.size());
    EXPECT_EQ(b.historyOf(pair.addressA).last().mid(3), longest);
}

// A file whose name has characters the wire cannot carry is offered under a name it
// can carry (the user agreeing) and arrives whole at the peer that accepts it.
TEST(MessageWindowEndToEnd, FileWithANameOutsideTheWireSetArrivesWhole)
{
    e2etest::CopyPair pair(QStringLiteral("127.0.16.3"), QStringLiteral("127.0.16.4"));
    WindowCopy &a = pair.a;
    WindowCopy &b = pair.b;
    b.appSettings.ShowMsgOnRecv = true;
    ASSERT_TRUE(pair.meet(kWaitMs));

    QTemporaryDir outside;
    const QString chosen = outside.filePath(QString::fromUtf8("my file Привет ü.txt"));
    // Each of the six Cyrillic letters becomes an underscore, while the spaces and ü are kept.
    const QString wireName = QString::fromUtf8("my file ______ ü.txt");
    QByteArray content;
    // Writes "0 " through "9999 ", 48,890 bytes in all, so an incomplete transfer would show as a
    // mismatch.
    for (int i = 0; i < 10000; ++i)
        content += QByteArray::number(i) + ' ';
    {
        QFile file(chosen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }
    frmMessage *windowA = a.windows.SendMessageToUser(pair.addressB, false, QString());
    ASSERT_NE(windowA, nullptr);
    // Stubs the prompts: the file dialog returns the chosen path, and any question is answered
    // yes.
    a.windowPrompts.fileToOpen = chosen;
    a.windowPrompts.answerYes = true;
    windowA->cmdSendFile_Click();
    // Exactly one question was asked, the one proposing the wire name.
    ASSERT_EQ(a.windowPrompts.questions.size(), 1);

    ASSERT_TRUE(networktest::waitUntil([&] { return !b.windows.openWindows().isEmpty(); }, kWaitMs));
    frmMessage *windowB = b.windows.openWindows().first();
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return shownText(*windowB).contains(QStringLiteral("Alice wants to send you: ") + wireName); }, kWaitMs));
    // Accepting is addressed by the wire name, the only name Bob's side knows.
    windowB->ExecuteSpecialHTMLCommand(QStringLiteral("varlo://accept/?") + wireName);

    const QString received = QDir(PersonalPath()).filePath(QStringLiteral("Received files/") + wireName);
    ASSERT_TRUE(
        networktest::waitUntil([&] { return shownText(*windowA).contains(QStringLiteral("Successfully")); }, kWaitMs));
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
}

} // namespace
