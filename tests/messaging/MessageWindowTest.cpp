#include "MessageWindowTestSupport.h"

#include "BidiText.h"
#include "ConversationView.h"
#include "EmotePicker.h"
#include "FileTransfers.h"
#include "HistoryCipher.h"
#include "HeldInvitations.h"
#include "MessageDrafts.h"
#include "MessageCommands.h"
#include "NewcomerJoins.h"
#include "ProgramFolders.h"
#include "RecipientLists.h"
#include "RegionalTime.h"
#include "ScreenTwips.h"
#include "SentFiles.h"
#include "SettingsStore.h"
#include "frmAnnouncement.h"
#include "frmAnnouncementReply.h"
#include "WindowStacking.h"
#include "ctlSplitterEx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

using messagingtest::MessageWindowRig;
using messagingtest::readMessage;

namespace {

const QString kBob = QStringLiteral("10.0.0.2");
const QString kCarol = QStringLiteral("10.0.0.3");
const QString kDave = QStringLiteral("10.0.0.4");

QStringList plainHistory(const frmMessage &window)
{
    return window.txtHistory->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

// Types text into the message box as the user does: the box takes the focus first.
void typeText(frmMessage &window, const QString &text)
{
    window.txtMessage_GotFocus();
    window.txtMessage->setPlainText(text);
}

class MessageWindowTest : public ::testing::Test
{
protected:
    MessageWindowRig rig;

    // A window for the list as the contact list opens it.
    frmMessage &open(const QString &list, bool conversation = false, const QString &session = QString())
    {
        frmMessage *window = rig.windows.SendMessageToUser(list, conversation, session);
        EXPECT_NE(window, nullptr);
        return *window;
    }
};

// ---- sending ----------------------------------------------------------------------------

TEST_F(MessageWindowTest, SendGoesLiveToReachableContactsAndIsStoredForTheOthers)
{
    struct Recipient {
        QString address;
        qint32 mode; // -1: not a contact
        bool live;
    };
    const Recipient table[] = {
        {QStringLiteral("10.0.0.2"), StatusCode::Online, true},
        {QStringLiteral("10.0.0.3"), StatusCode::Away, true},
        {QStringLiteral("10.0.0.4"), StatusCode::DoNotDisturb, true},
        {QStringLiteral("10.0.0.5"), StatusCode::Invisible, true},
        {QStringLiteral("10.0.0.6"), StatusCode::Offline, false},
        {QStringLiteral("10.0.0.7"), -1, false},
    };
    QStringList list;
    for (const Recipient &r : table) {
        if (r.mode >= 0)
            rig.addContact(r.address, r.mode, QStringLiteral("user ") + r.address);
        list << r.address;
    }
    frmMessage &window = open(list.join(u','));
    const QString session = window.UniqueSessionId();
    typeText(window, QStringLiteral("Hi <all>\nsecond line"));
    window.cmdSend_Click();

    const QString sent = QStringLiteral("Hi <all>\r\nsecond line");
    const QString logged = QString(sent).replace(QStringLiteral("\r\n"), QString(QChar(0xA0)));
    for (const Recipient &r : table) {
        SCOPED_TRACE(r.address.toStdString());
        const QStringList queued = rig.queuedFor(r.address);
        // Every message is stored before it leaves, held or not.
        EXPECT_EQ(rig.stores.OfflineMessagesQueued(r.address), r.live);
        EXPECT_EQ(rig.stores.HoldsOfflineMessages(r.address), !r.live);
        if (r.live) {
            ASSERT_EQ(queued.size(), 1);
            const messagingtest::MessageFields fields = readMessage(queued.first());
            EXPECT_EQ(fields.sender, rig.own());
            EXPECT_EQ(fields.recipient, r.address);
            EXPECT_EQ(fields.sessionId, session);
            EXPECT_EQ(fields.text, sent);
            EXPECT_NE(fields.scrambled, sent); // scrambled with the recipient's address
        } else {
            EXPECT_TRUE(queued.isEmpty());
        }
        EXPECT_EQ(rig.historyOf(r.address), QStringList{QStringLiteral("out|") + logged});
    }
    // The stored ones go out as the same message when their recipient asks.
    for (const QString &address : {QStringLiteral("10.0.0.6"), QStringLiteral("10.0.0.7")}) {
        rig.stores.SendUserTheirOfflineMessages(address);
        const QStringList replayed = rig.queuedFor(address);
        ASSERT_EQ(replayed.size(), 1) << qPrintable(address);
        EXPECT_EQ(readMessage(replayed.first()).text, sent);
        EXPECT_EQ(readMessage(replayed.first()).sessionId, session);
    }
    EXPECT_TRUE(rig.prompts.notices.isEmpty());
    // The own copy, and the box is ready for the next message.
    EXPECT_EQ(plainHistory(window).first(),
              QStringLiteral("Me <%1>: Hi <all>").arg(RegionalTime::timeText(rig.clock.time())));
    EXPECT_TRUE(window.txtMessage->toPlainText().isEmpty());
    EXPECT_FALSE(window.isClosing());
}

// Messages held for a contact are not overtaken: while some are held, a new message to
// the contact joins them, even when it is present. Every message held is reported, so
// that its contact is asked to fetch them all.
TEST_F(MessageWindowTest, MessageToAPresentContactWithHeldMessagesJoinsThem)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    rig.addContact(kDave, StatusCode::Offline, QStringLiteral("Dave"));
    ASSERT_TRUE(rig.stores.AddOfflineMessage(kBob, QStringLiteral("older"), QStringLiteral("S0")));
    ASSERT_TRUE(rig.stores.HoldsOfflineMessages(kBob));
    EXPECT_FALSE(rig.stores.HoldsOfflineMessages(kCarol));
    QStringList held;
    QObject::connect(&rig.windows, &MessageWindows::messageHeld, [&](const QString &address) { held << address; });

    frmMessage &window = open(kBob + u',' + kCarol + u',' + kDave);
    typeText(window, QStringLiteral("newer"));
    window.cmdSend_Click();

    EXPECT_TRUE(rig.queuedFor(kBob).isEmpty());
    EXPECT_EQ(rig.queuedFor(kCarol).size(), 1) << "nothing is held for Carol";
    EXPECT_EQ(held, (QStringList{kBob, kDave}));
    rig.stores.SendUserTheirOfflineMessages(kBob);
    QStringList replayed;
    for (const QString &datagram : rig.queuedFor(kBob))
        replayed << readMessage(datagram).text;
    EXPECT_EQ(replayed, (QStringList{QStringLiteral("older"), QStringLiteral("newer")}));
    EXPECT_FALSE(rig.stores.HoldsOfflineMessages(kBob));
    EXPECT_TRUE(rig.prompts.notices.isEmpty());
}

TEST_F(MessageWindowTest, BlankTextIsRefusedButLineBreaksAndTabsAreSent)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    frmMessage &window = open(kBob);

    window.BeginSendMessage(QStringLiteral("   "), QStringLiteral("Me"), QString(), QString(), true, true);
    EXPECT_EQ(rig.prompts.notices, QStringList{QStringLiteral("notice: You have not entered a message!")});
    EXPECT_TRUE(rig.queuedFor(kBob).isEmpty());
    EXPECT_TRUE(rig.historyOf(kBob).isEmpty());

    window.BeginSendMessage(QStringLiteral("\r\n\t"), QStringLiteral("Me"), QString(), QString(), true, true);
    ASSERT_EQ(rig.queuedFor(kBob).size(), 1);
    EXPECT_EQ(readMessage(rig.queuedFor(kBob).first()).text, QStringLiteral("\r\n\t"));
}

// A message the queue does not take (the sockets are closed) is not lost: it is stored
// and held for its recipient, as for one shown offline, without an error. One that
// cannot be stored goes nowhere, and the user is told, per recipient.
TEST_F(MessageWindowTest, AMessageTheQueueRefusesIsHeldAndOneThatCannotBeStoredIsReported)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Offline, QStringLiteral("Carol"));
    frmMessage &window = open(kBob + u',' + kCarol);
    QStringList heldFor;
    QObject::connect(&rig.windows, &MessageWindows::messageHeld, [&](const QString &address) { heldFor << address; });
    rig.net.network.StopWinsockControls();

    window.BeginSendMessage(QStringLiteral("hello"), QStringLiteral("Me"), QString(), QString(), true, true);
    EXPECT_TRUE(rig.prompts.notices.isEmpty()) << qPrintable(rig.prompts.notices.join(u'|'));
    EXPECT_EQ(heldFor, (QStringList{kBob, kCarol}));
    EXPECT_TRUE(rig.stores.HoldsOfflineMessages(kBob));
    EXPECT_TRUE(rig.stores.HoldsOfflineMessages(kCarol));

    // The outgoing folder cannot be made, so nothing can be stored.
    ASSERT_TRUE(QDir(PersonalPath() + QStringLiteral("Outgoing")).removeRecursively());
    QFile blocker(PersonalPath() + QStringLiteral("Outgoing"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    rig.net.goOnline();
    rig.addContact(kDave, StatusCode::Online, QStringLiteral("Dave"));
    frmMessage &toDave = open(kDave + u',' + kCarol);
    heldFor.clear();
    toDave.BeginSendMessage(QStringLiteral("hello again"), QStringLiteral("Me"), QString(), QString(), true, true);
    ASSERT_EQ(rig.prompts.notices.size(), 2);
    EXPECT_EQ(rig.prompts.notices.at(0),
              QStringLiteral("critical: Error occured, Message not sent. \r\n\r\nDetails are below.\r\n"
                             "Error Number: 2\r\nError Description: The message could not be stored for ")
                  + kDave + u'.');
    EXPECT_TRUE(rig.prompts.notices.at(1).endsWith(QStringLiteral("could not be stored for 10.0.0.3.")));
    EXPECT_TRUE(rig.queuedFor(kDave).isEmpty()) << "nothing leaves that is not stored";
    EXPECT_TRUE(heldFor.isEmpty());
    // What was tried is still in the history, as the user wrote it.
    EXPECT_EQ(rig.historyOf(kBob), QStringList{QStringLiteral("out|hello")});
    EXPECT_EQ(rig.historyOf(kDave), QStringList{QStringLiteral("out|hello again")});
}

// A character without a Windows-1252 form travels in the text as a character reference,
// one per character (an emoji is one, not two halves of it); an "&" the user typed where
// a reference could begin travels as "&amp;", so that it shows as typed. The own window
// shows the text as typed; the history and the stored message keep what the peers get.
TEST_F(MessageWindowTest, CharactersOutsideTheWireSetTravelAsReferencesAndShowAsTyped)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Offline, QStringLiteral("Carol"));
    frmMessage &window = open(kBob + u',' + kCarol);
    const struct {
        const char *typed;
        const char *wire;
    } cases[] = {
        {"ünïcödé Привет 你好 مرحبا ½ € 😀",
         "ünïcödé &#1055;&#1088;&#1080;&#1074;&#1077;&#1090; &#20320;&#22909; "
         "&#1605;&#1585;&#1581;&#1576;&#1575; ½ € &#128512;"},
        {"&#1055; is П; AT&T & co &amp; &x", "&amp;#1055; is &#1055;; AT&amp;T & co &amp;amp; &amp;x"},
    };
    QStringList wire;
    for (const auto &c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        typeText(window, typed);
        window.cmdSend_Click();
        wire << QString::fromUtf8(c.wire);
        // A text with right-to-left letters is shown isolated from what follows it.
        EXPECT_TRUE(plainHistory(window).last().endsWith(QStringLiteral(">: ")
                                                         + BidiText::isolated(typed, BidiText::Direction::LeftToRight)))
            << plainHistory(window).last().toStdString();
    }
    QStringList live;
    for (const QString &datagram : rig.queuedFor(kBob))
        live << readMessage(datagram).text;
    EXPECT_EQ(live, wire);
    rig.stores.SendUserTheirOfflineMessages(kCarol);
    QStringList replayed;
    for (const QString &datagram : rig.queuedFor(kCarol))
        replayed << readMessage(datagram).text;
    EXPECT_EQ(replayed, wire);
    for (const QString &address : {kBob, kCarol}) {
        EXPECT_EQ(rig.historyOf(address),
                  (QStringList{QStringLiteral("out|") + wire.at(0), QStringLiteral("out|") + wire.at(1)}));
    }
    EXPECT_TRUE(rig.prompts.notices.isEmpty());
}

// A message is accepted for sending only when it fits one UDP datagram for every
// recipient, as it travels (references and emoticon names take more room than typed),
// and a stored field, as both sides keep it in their history and the store keeps it for
// a recipient until later. A longer one is refused before anything is sent, stored or
// logged, the user is told by how many characters to shorten it, and the text stays in
// the box.
TEST_F(MessageWindowTest, MessageTooLongToReachARecipientIsRefusedWithHowMuchToCut)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Offline, QStringLiteral("Carol"));
    frmMessage &toBob = open(kBob);
    frmMessage &toCarol = open(kCarol);
    // Everything of Bob's datagram but the text.
    const qsizetype frame = 6 + rig.own().size() + 4 + 4 + toBob.UniqueSessionId().size() + 4 + kBob.size();
    // The stored field is the smaller room: a history record holds no more.
    const qsizetype room = HistoryCipher::kMaxPlainLength;
    ASSERT_LT(room, 65507 - frame);
    const QString cyrillic = QString::fromUtf8("П"); // "&#1055;" on the wire: 7 characters

    const struct {
        frmMessage *window;
        QString text;
        qsizetype over; // 0: sent
    } cases[] = {
        {&toBob, QString(70000, u'x'), 70000 - room},
        {&toBob, QString(60000, u'y'), 60000 - room},
        {&toBob, QString(room + 1, u'x'), 1},
        {&toBob, cyrillic.repeated(room / 7 + 1), 1},
        {&toBob, cyrillic.repeated(room / 7 + 10), 10},
        {&toBob, QString(room, u'x'), 0},
        {&toBob, cyrillic.repeated(room / 7), 0},
        // Kept for Carol until she comes back.
        {&toCarol, QString(room + 5, u'z'), 5},
        {&toCarol, QString(room, u'z'), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.size());
        frmMessage &window = *c.window;
        const QString address = window.Tag();
        const qsizetype queued = rig.queuedFor(address).size();
        const qsizetype logged = rig.historyOf(address).size();
        rig.prompts.notices.clear();
        typeText(window, c.text);
        window.cmdSend_Click();
        if (c.over == 0) {
            EXPECT_TRUE(rig.prompts.notices.isEmpty());
            EXPECT_TRUE(window.txtMessage->toPlainText().isEmpty());
            EXPECT_EQ(rig.historyOf(address).size(), logged + 1);
            continue;
        }
        EXPECT_EQ(rig.prompts.notices,
                  QStringList{QStringLiteral("notice: The message is too long to send. Shorten it by %1 character%2.")
                                  .arg(c.over)
                                  .arg(c.over == 1 ? "" : "s")});
        EXPECT_EQ(window.txtMessage->toPlainText(), c.text) << "the text stays to be shortened";
        EXPECT_EQ(rig.queuedFor(address).size(), queued);
        EXPECT_EQ(rig.historyOf(address).size(), logged);
    }
    // What was accepted goes out whole, live and from the store when Carol asks, and
    // is kept whole in the history.
    const QString references = QStringLiteral("&#1055;").repeated(room / 7);
    ASSERT_EQ(rig.queuedFor(kBob).size(), 2);
    EXPECT_EQ(readMessage(rig.queuedFor(kBob).at(0)).text, QString(room, u'x'));
    EXPECT_EQ(readMessage(rig.queuedFor(kBob).at(1)).text, references);
    EXPECT_EQ(rig.historyOf(kBob),
              (QStringList{QStringLiteral("out|") + QString(room, u'x'), QStringLiteral("out|") + references}));
    EXPECT_TRUE(rig.queuedFor(kCarol).isEmpty());
    rig.stores.SendUserTheirOfflineMessages(kCarol);
    ASSERT_EQ(rig.queuedFor(kCarol).size(), 1);
    EXPECT_EQ(readMessage(rig.queuedFor(kCarol).first()).text, QString(room, u'z'));
    EXPECT_EQ(rig.historyOf(kCarol), QStringList{QStringLiteral("out|") + QString(room, u'z')});
}

TEST(MessageWindowsLifetime, AClosedWindowStillWaitingForDeletionGoesWithItsOwner)
{
    QPointer<frmMessage> window;
    {
        MessageWindowRig rig;
        window = rig.windows.SendMessageToUser(kBob, false, QString());
        ASSERT_FALSE(window.isNull());
        window->close();
        ASSERT_FALSE(window.isNull()) << "a closed window is deleted by the event loop";
    }
    EXPECT_TRUE(window.isNull()) << "no window outlives the object it reports to";
}

TEST_F(MessageWindowTest, AfterSendingTheWindowClosesOrMinimizesAsSet)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.settings().CloseMessageOnSend = true;
    rig.settings().MinimizeMessageOnSend = true;
    {
        frmMessage &window = open(kBob);
        typeText(window, QStringLiteral("bye"));
        window.cmdSend_Click();
        EXPECT_TRUE(window.isClosing());
        EXPECT_TRUE(rig.windows.openWindows().isEmpty());
    }
    rig.settings().CloseMessageOnSend = false;
    frmMessage &window = open(kBob);
    typeText(window, QStringLiteral("later"));
    window.cmdSend_Click();
    EXPECT_TRUE(window.isMinimized());
    // A file offer keeps the window as it is.
    window.showNormal();
    window.BeginSendMessage(QStringLiteral("file:!a.txt~!@~1"), QStringLiteral("Me"), QString(), QString(), true, true,
                            true);
    EXPECT_FALSE(window.isMinimized());
}

// ---- caption, status notice, keys, hint ----------------------------------------------------

TEST_F(MessageWindowTest, CaptionAndStatusNoticeFollowTheRecipients)
{
    auto bob = rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    frmMessage &single = open(kBob);
    EXPECT_EQ(single.windowTitle(), QStringLiteral("Bob - Message"));
    EXPECT_TRUE(single.txtInfo->isHidden());

    const struct {
        qint32 mode;
        const char *notice;
    } notices[] = {
        {StatusCode::Offline,
         "Bob appears to be offline. Messages you send will be delivered when they are next online."},
        {StatusCode::Invisible,
         "Bob appears to be offline. Messages you send will be delivered when they are next online."},
        {StatusCode::Away, "Bob is Away and may not reply."},
        {StatusCode::DoNotDisturb, "Bob is Busy and may not reply."},
        {StatusCode::Online, nullptr},
    };
    for (const auto &row : notices) {
        bob->ActiveMode = row.mode;
        rig.windows.UpdateInfoTextOfOpenWindows();
        EXPECT_EQ(single.txtInfo->isHidden(), row.notice == nullptr) << row.mode;
        if (row.notice) {
            EXPECT_EQ(single.txtInfo->text(), QString::fromUtf8(row.notice));
            // The history moves down below the notice.
            EXPECT_GE(single.splitter->geometry().top(), single.txtInfo->geometry().bottom());
        }
    }
    EXPECT_LT(single.splitter->geometry().top(), single.txtInfo->geometry().bottom());

    // Messages held for a contact shown present that does not ask for them wait: the
    // window says so as it does for an offline contact, whatever the contact's status,
    // until they are fetched. A window opened meanwhile says it too.
    const QString waiting =
        QStringLiteral("Bob appears to be offline. Messages you send will be delivered when they are next online.");
    for (const auto &row : notices) {
        bob->ActiveMode = row.mode;
        rig.windows.ShowHeldMessagesWaiting(kBob, true);
        EXPECT_FALSE(single.txtInfo->isHidden()) << row.mode;
        EXPECT_EQ(single.txtInfo->text(), waiting) << row.mode;
        rig.windows.ShowHeldMessagesWaiting(kBob, false);
        EXPECT_EQ(single.txtInfo->isHidden(), row.notice == nullptr) << row.mode;
    }
    rig.windows.ShowHeldMessagesWaiting(kBob, true);
    single.close();
    EXPECT_EQ(open(kBob).txtInfo->text(), waiting);
    EXPECT_TRUE(open(kBob + u',' + kCarol).txtInfo->isHidden()) << "several recipients: no notice, as ever";
    rig.windows.ShowHeldMessagesWaiting(kBob, false);

    // The history and contact picker buttons.
    frmMessage &pair = open(kBob + u',' + kCarol);
    pair.cmdHistory_Click();
    pair.cmdAddUser_Click();
    EXPECT_EQ(rig.mainWindow.calls,
              (QStringList{QStringLiteral("history 10.0.0.2"), QStringLiteral("history 10.0.0.3"),
                           QStringLiteral("picker 10.0.0.2,10.0.0.3")}));

    frmMessage &session = open(kBob + u',' + kCarol);
    EXPECT_EQ(session.windowTitle(), QStringLiteral("Bob,Carol - Message"));
    EXPECT_TRUE(session.splitterMain->isHidden());
    frmMessage &conversation = open(kCarol + u',' + kBob, true);
    EXPECT_EQ(conversation.windowTitle(), QStringLiteral("Carol,Bob - Conversation"));
    EXPECT_FALSE(conversation.splitterMain->isHidden());
    // Each splitter lies behind what it divides, so only its bar shows.
    const QObjectList stacking = conversation.children();
    EXPECT_LT(stacking.indexOf(conversation.splitterMain), stacking.indexOf(conversation.splitter));
    EXPECT_LT(stacking.indexOf(conversation.splitterMain), stacking.indexOf(conversation.LVConvoUsers));
    EXPECT_LT(stacking.indexOf(conversation.splitter), stacking.indexOf(conversation.txtHistory));
    EXPECT_LT(stacking.indexOf(conversation.splitter), stacking.indexOf(conversation.txtMessage));
    EXPECT_GT(conversation.LVConvoUsers->geometry().left(), conversation.txtHistory->geometry().right());
    // The participants, sorted by name.
    ASSERT_EQ(conversation.LVConvoUsers->topLevelItemCount(), 2);
    EXPECT_EQ(conversation.LVConvoUsers->topLevelItem(0)->text(0), QStringLiteral("Bob"));
    EXPECT_EQ(conversation.LVConvoUsers->topLevelItem(1)->text(0), QStringLiteral("Carol"));
}

// While the user is offline every message waits, whoever it is for: every window says
// that the user is offline and when the messages go, whatever its contact's status.
// Back online, the contact's own notice is back.
TEST_F(MessageWindowTest, WhileTheUserIsOfflineEveryWindowSaysWhenMessagesGo)
{
    rig.addContact(kBob, StatusCode::Away, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Offline, QStringLiteral("Carol"));
    frmMessage &bob = open(kBob);
    frmMessage &carol = open(kCarol);
    frmMessage &both = open(kBob + u',' + kCarol);
    frmMessage &stranger = open(QStringLiteral("10.0.0.99"));
    const QString offline =
        QStringLiteral("You are offline. Messages you send will be delivered when you are back online.");

    rig.net.network.setMyStatusValue(StatusCode::Offline);
    rig.windows.UpdateInfoTextOfOpenWindows();
    for (frmMessage *window : {&bob, &carol, &both, &stranger}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_FALSE(window->txtInfo->isHidden());
        EXPECT_EQ(window->txtInfo->text(), offline);
    }
    typeText(bob, QStringLiteral("later"));
    bob.cmdSend_Click();
    EXPECT_TRUE(rig.stores.HoldsOfflineMessages(kBob)) << "nothing goes while offline";
    EXPECT_EQ(bob.txtInfo->text(), offline);

    rig.net.network.setMyStatusValue(StatusCode::Online);
    rig.windows.UpdateInfoTextOfOpenWindows();
    EXPECT_EQ(bob.txtInfo->text(), QStringLiteral("Bob is Away and may not reply."));
    EXPECT_EQ(carol.txtInfo->text(),
              QStringLiteral("Carol appears to be offline. Messages you send will be delivered when they are next "
                             "online."));
    EXPECT_TRUE(both.txtInfo->isHidden());
    EXPECT_TRUE(stranger.txtInfo->isHidden());
}

TEST_F(MessageWindowTest, KeysOfTheMessageBox)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    frmMessage &window = open(kBob);
    rig.settings().SendOnEnter = true;

    // In the hint state the send button is off: Enter sends nothing and types nothing.
    EXPECT_TRUE(window.IsMessageTextBlank());
    EXPECT_TRUE(window.txtMessage_KeyDown(Qt::Key_Return, Qt::NoModifier));
    EXPECT_TRUE(rig.queuedFor(kBob).isEmpty());

    typeText(window, QStringLiteral("one"));
    EXPECT_FALSE(window.txtMessage_KeyDown(Qt::Key_Return, Qt::ShiftModifier)); // a line break is typed
    EXPECT_FALSE(window.txtMessage_KeyDown(Qt::Key_X, Qt::NoModifier));
    EXPECT_TRUE(window.txtMessage_KeyDown(Qt::Key_Return, Qt::NoModifier));
    EXPECT_EQ(rig.queuedFor(kBob).size(), 1);

    rig.settings().SendOnEnter = false;
    typeText(window, QStringLiteral("two"));
    EXPECT_FALSE(window.txtMessage_KeyDown(Qt::Key_Return, Qt::NoModifier));
    EXPECT_TRUE(window.txtMessage_KeyDown(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier));
    EXPECT_EQ(rig.queuedFor(kBob).size(), 2);

    typeText(window, QStringLiteral("abc def"));
    window.txtMessage->moveCursor(QTextCursor::End);
    EXPECT_TRUE(window.txtMessage_KeyDown(Qt::Key_Backspace, Qt::ControlModifier));
    EXPECT_EQ(window.txtMessage->toPlainText(), QStringLiteral("abc "));
    EXPECT_EQ(window.txtMessage->textCursor().position(), 4);
    EXPECT_TRUE(window.txtMessage_KeyDown(Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(window.txtMessage->textCursor().selectedText(), QStringLiteral("abc "));

    // A key that reaches the window itself is typed at the end of the message box;
    // Ctrl+A there does nothing.
    window.txtMessage->moveCursor(QTextCursor::Start);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(&window, &typed);
    EXPECT_EQ(window.txtMessage->toPlainText(), QStringLiteral("abc x"));
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&window, &selectAll);
    EXPECT_TRUE(selectAll.isAccepted());
    EXPECT_EQ(window.txtMessage->toPlainText(), QStringLiteral("abc x"));
}

TEST_F(MessageWindowTest, EnterTypesALineBreakWhereItDoesNotSend)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    frmMessage &window = open(kBob);
    const struct {
        bool sendOnEnter;
        Qt::KeyboardModifiers modifiers;
        bool sends;
    } cases[] = {
        {true, Qt::NoModifier, true},       {true, Qt::ShiftModifier, false},
        {true, Qt::AltModifier, false},     {true, Qt::ShiftModifier | Qt::AltModifier, false},
        {false, Qt::NoModifier, false},     {false, Qt::AltModifier, false},
        {false, Qt::ControlModifier, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "SendOnEnter " << c.sendOnEnter << ", modifiers " << c.modifiers);
        rig.settings().SendOnEnter = c.sendOnEnter;
        typeText(window, QStringLiteral("one"));
        window.txtMessage->moveCursor(QTextCursor::End);
        const qsizetype queued = rig.queuedFor(kBob).size();
        // The key as the keyboard delivers it to the message box.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, c.modifiers, QStringLiteral("\r"));
        QCoreApplication::sendEvent(window.txtMessage, &press);
        if (c.sends) {
            EXPECT_EQ(rig.queuedFor(kBob).size(), queued + 1);
            EXPECT_TRUE(window.txtMessage->toPlainText().isEmpty());
        } else {
            EXPECT_EQ(rig.queuedFor(kBob).size(), queued);
            EXPECT_EQ(window.txtMessage->toPlainText(), QStringLiteral("one\n"));
        }
    }
}

TEST(DeletePreviousWordTest, DeletesBackToTheBlankBeforeTheWordWithinItsLine)
{
    const struct {
        const char *text;
        int caret;
        int start;
    } cases[] = {
        {"abc def", 7, 4},
        {"abc def ", 8, 4}, // a blank right before the caret goes with the word
        {"abc  def", 8, 5},
        {"abc def  ", 9, 4}, // so does a run of them; a run before the word stays
        {"abc\tdef", 7, 4},
        {"abc def", 5, 4}, // a tab ends a word; the caret inside a word
        {"word", 4, 0},
        {"abc", 0, 0},              // nothing before the caret
        {"Hi Bob,\nThanks", 14, 8}, // a line break ends a word
        {"Hi Bob,\n", 8, 7},        // right after one, only the line break goes
        {"Hi Bob,\n  ", 10, 8},     // blanks at a line's start go without the break
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(frmMessage::PreviousWordStart(text, c.caret), c.start) << c.text << " caret " << c.caret;
    }
    // A line break typed with Shift+Enter inside a paragraph ends a word too.
    EXPECT_EQ(
        frmMessage::PreviousWordStart(QStringLiteral("ab") + QChar(QChar::LineSeparator) + QStringLiteral("cd"), 5), 3);
}

// Ctrl+Backspace on the keyboard takes one word at a time, and Ctrl+Z brings each back.
TEST_F(MessageWindowTest, CtrlBackspaceDeletesOneWordAndUndoBringsItBack)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    frmMessage &window = open(kBob);
    window.txtMessage_GotFocus();
    QTest::keyClicks(window.txtMessage, QStringLiteral("Hi Bob,"));
    QTest::keyClick(window.txtMessage, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(window.txtMessage, QStringLiteral("Thanks"));
    ASSERT_EQ(window.txtMessage->toPlainText(), QStringLiteral("Hi Bob,\nThanks"));

    const QStringList afterEach = {QStringLiteral("Hi Bob,\n"), QStringLiteral("Hi Bob,"), QStringLiteral("Hi ")};
    for (const QString &expected : afterEach) {
        QTest::keyClick(window.txtMessage, Qt::Key_Backspace, Qt::ControlModifier);
        EXPECT_EQ(window.txtMessage->toPlainText(), expected);
        EXPECT_EQ(window.txtMessage->textCursor().position(), expected.size());
    }
    for (const QString &expected :
         {QStringLiteral("Hi Bob,"), QStringLiteral("Hi Bob,\n"), QStringLiteral("Hi Bob,\nThanks")}) {
        QTest::keyClick(window.txtMessage, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(window.txtMessage->toPlainText(), expected);
    }

    // A selection goes whole, as Backspace takes it.
    QTextCursor cursor = window.txtMessage->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    window.txtMessage->setTextCursor(cursor);
    QTest::keyClick(window.txtMessage, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(window.txtMessage->toPlainText(), QStringLiteral("Hi b,\nThanks"));
    EXPECT_TRUE(rig.queuedFor(kBob).isEmpty()) << "no key sent anything";
}

// Send is on exactly while the box holds text: not on an emptied box after sending,
// and not on a box cleared by hand.
TEST_F(MessageWindowTest, SendIsOffWhileTheBoxIsEmpty)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    frmMessage &window = open(kBob);
    window.txtMessage_GotFocus();
    EXPECT_FALSE(window.cmdSend->isEnabled());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
    QCoreApplication::sendEvent(window.txtMessage, &key);
    EXPECT_EQ(window.txtMessage->toPlainText(), QStringLiteral("h"));
    EXPECT_TRUE(window.cmdSend->isEnabled());

    window.cmdSend->click();
    ASSERT_EQ(rig.queuedFor(kBob).size(), 1);
    EXPECT_TRUE(window.txtMessage->toPlainText().isEmpty());
    EXPECT_FALSE(window.cmdSend->isEnabled()) << "an emptied box has nothing to send";
    rig.settings().SendOnEnter = true;
    EXPECT_TRUE(window.txtMessage_KeyDown(Qt::Key_Return, Qt::NoModifier));
    EXPECT_EQ(rig.queuedFor(kBob).size(), 1);

    window.txtMessage->setPlainText(QStringLiteral("again"));
    EXPECT_TRUE(window.cmdSend->isEnabled());
    window.txtMessage->clear();
    EXPECT_FALSE(window.cmdSend->isEnabled());
}

TEST_F(MessageWindowTest, HintComesBackWhileTheCountLasts)
{
    frmMessage &window = open(kBob);
    EXPECT_EQ(window.txtMessage->toPlainText(), frmMessage::kHint);
    EXPECT_FALSE(window.cmdSend->isEnabled());
    window.txtMessage_GotFocus();
    EXPECT_TRUE(window.txtMessage->toPlainText().isEmpty());
    EXPECT_FALSE(window.cmdSend->isEnabled()) << "nothing to send yet";
    window.txtMessage_LostFocus();
    EXPECT_EQ(window.txtMessage->toPlainText(), frmMessage::kHint);
    EXPECT_TRUE(window.IsMessageTextBlank());

    // Five closed windows use the hint count up; then a left box stays empty.
    rig.settings().TypeMessageHintRemainingCount = 5;
    for (int i = 0; i < 5; ++i)
        open(QStringLiteral("10.0.1.%1").arg(i)).close();
    EXPECT_EQ(rig.settings().TypeMessageHintRemainingCount, 0);
    window.txtMessage_GotFocus();
    window.txtMessage_LostFocus();
    EXPECT_TRUE(window.txtMessage->toPlainText().isEmpty());
    EXPECT_TRUE(window.IsMessageTextBlank());
    EXPECT_FALSE(window.cmdSend->isEnabled());
}

// ---- typing notices ----------------------------------------------------------------------

TEST_F(MessageWindowTest, TypingNoticesArePaced)
{
    rig.addContact(kBob, StatusCode::Away, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Offline, QStringLiteral("Carol"));
    frmMessage &window = open(kBob + u',' + kCarol + QStringLiteral(",10.0.0.9"));
    const QString typing = QStringLiteral("TYPNG!") + rig.own();
    typeText(window, QStringLiteral("x"));

    const QTime start = rig.clock.time();
    const struct {
        double seconds; // after the start
        int notices;    // typing notices sent so far
    } keys[] = {{0, 1}, {1, 1}, {2, 1}, {2.5, 2}, {3, 2}, {4.6, 3}};
    for (const auto &key : keys) {
        rig.clock.setTime(start.addMSecs(int(key.seconds * 1000)));
        window.txtMessage_KeyDown(Qt::Key_X, Qt::NoModifier);
        EXPECT_EQ(rig.sentAtOnce().count(typing), key.notices) << key.seconds;
    }
    // Only the reachable recipient hears it.
    for (const auto &sent : rig.net.transport.sent)
        EXPECT_EQ(sent.host, kBob);
    EXPECT_TRUE(window.tmrStoppedTyping.isActive());
    EXPECT_EQ(window.tmrStoppedTyping.interval(), 3000);

    // Three seconds after the last notice: stopped, with text still in the box.
    window.tmrStoppedTyping_Timer();
    EXPECT_FALSE(window.tmrStoppedTyping.isActive());
    EXPECT_EQ(rig.sentAtOnce().last(), QStringLiteral("STPTP!") + rig.own() + QStringLiteral("~!@~1"));
    window.txtMessage->clear();
    window.tmrStoppedTyping_Timer();
    EXPECT_EQ(rig.sentAtOnce().last(), QStringLiteral("STPTP!") + rig.own() + QStringLiteral("~!@~0"));

    // A message ends the typing without a stopped notice; a midnight turn counts.
    rig.clock.setTime(QTime(0, 0, 1));
    window.txtMessage_KeyDown(Qt::Key_X, Qt::NoModifier);
    EXPECT_EQ(rig.sentAtOnce().count(typing), 4);
    typeText(window, QStringLiteral("sent"));
    window.cmdSend_Click();
    EXPECT_FALSE(window.tmrStoppedTyping.isActive());
}

TEST_F(MessageWindowTest, NoTypingNoticeWithoutReachableRecipients)
{
    rig.addContact(kCarol, StatusCode::Offline, QStringLiteral("Carol"));
    frmMessage &window = open(kCarol + QStringLiteral(",10.0.0.9"));
    window.txtMessage_KeyDown(Qt::Key_X, Qt::NoModifier);
    EXPECT_TRUE(rig.sentAtOnce().isEmpty());
    EXPECT_FALSE(window.tmrStoppedTyping.isActive());
}

TEST_F(MessageWindowTest, PartnersTypingShowsOnTheTypingLine)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    MessageCommands commands(rig.net.network, rig.windows);
    frmMessage &window = open(kBob);
    frmMessage &conversation = open(kBob + u',' + kCarol, true);

    rig.net.transport.arrive(kBob, QStringLiteral("TYPNG!") + kBob);
    EXPECT_EQ(window.lblTyping->text(), QStringLiteral("Bob is typing a message."));
    EXPECT_TRUE(window.tmrNotTyping.isActive());
    EXPECT_TRUE(conversation.lblTyping->text().isEmpty()); // only the one-to-one window
    window.tmrNotTyping_Timer();
    EXPECT_TRUE(window.lblTyping->text().isEmpty());
    EXPECT_FALSE(window.tmrNotTyping.isActive());

    rig.net.transport.arrive(kBob, QStringLiteral("STPTP!") + kBob + QStringLiteral("~!@~1"));
    EXPECT_EQ(window.lblTyping->text(), QStringLiteral("Bob has entered text."));
    // A message shown sets the line the notices fall back to.
    window.ShowLastMessageCaption(QStringLiteral("Last message received: T - D"));
    EXPECT_EQ(window.LastMessageCaption(), QStringLiteral("Last message received: T - D"));
    rig.net.transport.arrive(kBob, QStringLiteral("TYPNG!") + kBob);
    rig.net.transport.arrive(kBob, QStringLiteral("STPTP!") + kBob + QStringLiteral("~!@~0"));
    EXPECT_EQ(window.lblTyping->text(), QStringLiteral("Last message received: T - D"));
    EXPECT_FALSE(window.tmrNotTyping.isActive());
}

// ---- conversations -----------------------------------------------------------------------

TEST_F(MessageWindowTest, FirstSendOfAConversationInvitesEveryMemberOnce)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    frmMessage &window = open(kBob + u',' + kCarol, true);
    const QString invitation =
        QStringLiteral("MLTCT?") + window.UniqueSessionId() + QStringLiteral("~!@~") + kBob + u',' + kCarol;
    // A first message that is refused (blank, or too long) invites no one yet.
    for (const QString &refused : {QStringLiteral("   "), QString(70000, u'x')}) {
        typeText(window, refused);
        window.cmdSend_Click();
        EXPECT_TRUE(rig.queuedFor(kBob).isEmpty());
        EXPECT_FALSE(window.SentUserAddNotify());
        window.txtMessage->clear();
    }
    for (int i = 0; i < 2; ++i) {
        typeText(window, QStringLiteral("msg"));
        window.cmdSend_Click();
    }
    for (const QString &member : {kBob, kCarol}) {
        const QStringList queued = rig.queuedFor(member);
        ASSERT_EQ(queued.size(), 3);
        EXPECT_EQ(queued.first(), invitation);
        EXPECT_TRUE(queued.at(1).startsWith(QStringLiteral("MESSG!")));
    }
    EXPECT_TRUE(window.SentUserAddNotify());
    EXPECT_EQ(window.lblTyping->text(), frmMessage::kConversationLine);

    frmMessage &session = open(kBob + u',' + kCarol + QStringLiteral(",10.0.0.9"));
    typeText(session, QStringLiteral("msg"));
    session.cmdSend_Click();
    EXPECT_EQ(session.lblTyping->text(), frmMessage::kMessageSessionLine);
    EXPECT_EQ(rig.queuedFor(kBob).count(invitation), 1);
}

// A contact's name that reads right to left, or holds a direction control (the user's
// own name for a contact can be any text), turns around none of the window's own words:
// in the caption, the typing line and the leaving notice it is isolated.
TEST_F(MessageWindowTest, ARightToLeftNameTurnsAroundNoneOfTheWindowsWords)
{
    const QString name = QString::fromUtf8("\u05D1\u05D5\u05D1\u202E");
    const QString isolated = QChar(0x2068) + name + QChar(0x202C) + QChar(0x2069);
    rig.addContact(kBob, StatusCode::Online, name);
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    MessageCommands commands(rig.net.network, rig.windows);
    frmMessage &window = open(kBob);
    EXPECT_EQ(window.windowTitle(), isolated + QStringLiteral(" - Message"));
    rig.net.transport.arrive(kBob, QStringLiteral("TYPNG!") + kBob);
    EXPECT_EQ(window.lblTyping->text(), isolated + QStringLiteral(" is typing a message."));

    frmMessage &conversation = open(kBob + u',' + kCarol, true, QStringLiteral("6B"));
    EXPECT_EQ(conversation.windowTitle(), isolated + QStringLiteral(",Carol - Conversation"));
    rig.net.transport.arrive(kBob, QStringLiteral("CLSCH!6B~!@~") + kBob);
    EXPECT_EQ(plainHistory(conversation).last(),
              QStringLiteral("--[ ") + QChar(0x2066) + isolated + QStringLiteral(" has left the Conversation")
                  + QChar(0x2069) + QStringLiteral(" ]--"));
}

TEST_F(MessageWindowTest, ThreeMemberConversationWhenOneLeaves)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Offline, QStringLiteral("<b>Carol</b>"));
    MessageCommands commands(rig.net.network, rig.windows);
    frmMessage &window = open(kBob + u',' + kCarol, true, QStringLiteral("5A"));
    ASSERT_EQ(window.LVConvoUsers->topLevelItemCount(), 2);

    // Someone outside the conversation cannot make a member leave.
    rig.net.transport.arrive(kDave, QStringLiteral("CLSCH!5A~!@~") + kCarol);
    EXPECT_EQ(window.Tag(), kBob + u',' + kCarol);

    rig.net.transport.arrive(kCarol, QStringLiteral("CLSCH!5A~!@~") + kCarol);
    EXPECT_EQ(window.Tag(), kBob);
    // The remaining member hears of it whatever its status.
    EXPECT_EQ(rig.queuedFor(kBob), QStringList{QStringLiteral("CLSCH!5A~!@~") + kCarol});
    EXPECT_EQ(plainHistory(window), QStringList{QStringLiteral("--[ <b>Carol</b> has left the Conversation ]--")});
    EXPECT_FALSE(window.IsConversationWindow());
    EXPECT_EQ(window.LVConvoUsers->topLevelItemCount(), 0);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Bob - Message"));

    // Bob's forwarded copy changes nothing more.
    rig.net.transport.arrive(kBob, QStringLiteral("CLSCH!5A~!@~") + kCarol);
    EXPECT_EQ(rig.queuedFor(kBob).size(), 1);
    EXPECT_EQ(plainHistory(window).size(), 1);
}

TEST_F(MessageWindowTest, LeaveOfALargerConversationIsForwardedOnceAndShownOnce)
{
    for (const QString &member : {kBob, kCarol, kDave})
        rig.addContact(member, member == kCarol ? StatusCode::Offline : StatusCode::Online, member);
    frmMessage &window = open(kBob + u',' + kCarol + u',' + kDave, true, QStringLiteral("77"));
    window.HostClosedTheirWindow(kDave);
    window.HostClosedTheirWindow(kDave); // a second member's forwarded copy
    EXPECT_EQ(window.Tag(), kBob + u',' + kCarol);
    EXPECT_TRUE(window.IsConversationWindow());
    // Every remaining member hears of it, an offline one too.
    EXPECT_EQ(rig.queuedFor(kBob), QStringList{QStringLiteral("CLSCH!77~!@~") + kDave});
    EXPECT_EQ(rig.queuedFor(kCarol), QStringList{QStringLiteral("CLSCH!77~!@~") + kDave});
    EXPECT_EQ(plainHistory(window).size(), 1);

    // A message session ignores leave notices.
    frmMessage &session = open(kBob + u',' + kCarol + QStringLiteral(",10.0.0.9"));
    session.HostClosedTheirWindow(kCarol);
    EXPECT_EQ(session.Tag(), kBob + u',' + kCarol + QStringLiteral(",10.0.0.9"));
}

TEST_F(MessageWindowTest, InvitationOpensTheConversationAndAnswersEveryOtherMember)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    MessageCommands commands(rig.net.network, rig.windows);
    // Bob invites: his list names this copy, Carol and, not to be trusted, a broadcast
    // address and a repeat.
    rig.net.transport.arrive(kBob,
                             QStringLiteral("MLTCT?ABC~!@~") + rig.own() + u',' + kCarol
                                 + QStringLiteral(",255.255.255.255,") + kCarol);
    const QList<frmMessage *> windows = rig.windows.openWindows();
    ASSERT_EQ(windows.size(), 1);
    frmMessage &window = *windows.first();
    EXPECT_EQ(window.UniqueSessionId(), QStringLiteral("ABC"));
    EXPECT_EQ(window.Tag(), kCarol + u',' + kBob);
    EXPECT_TRUE(window.IsConversationWindow());
    EXPECT_TRUE(window.SentUserAddNotify());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_EQ(rig.sentAtOnce(),
              (QStringList{QStringLiteral("MLTCT!ABC~!@~") + kBob, QStringLiteral("MLTCT!ABC~!@~") + kBob}));
    QStringList hosts;
    for (const auto &sent : rig.net.transport.sent)
        hosts << sent.host;
    EXPECT_EQ(hosts, (QStringList{kCarol, kBob}));

    // Carol announces she joined: the members stay, the one who spoke last at the end.
    rig.net.transport.arrive(kCarol, QStringLiteral("MLTCT!ABC~!@~") + kBob);
    EXPECT_EQ(window.Tag(), kBob + u',' + kCarol);
    // An invitation without a session id opens nothing.
    rig.net.transport.arrive(kBob, QStringLiteral("MLTCT?~!@~") + kCarol);
    EXPECT_EQ(rig.windows.openWindows().size(), 1);
}

TEST_F(MessageWindowTest, JoinNoticeTurnsTheOneToOneWindowIntoTheConversation)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    frmMessage &window = open(kCarol);
    rig.windows.AddUserToExistingMultiChatSession(kCarol, QStringLiteral("S9"), kBob);
    EXPECT_EQ(window.UniqueSessionId(), QStringLiteral("S9"));
    EXPECT_EQ(window.Tag(), kBob + u',' + kCarol);
    EXPECT_TRUE(window.IsConversationWindow());
    EXPECT_TRUE(window.SentUserAddNotify());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Bob,Carol - Conversation"));

    // A member may bring in whom it names, but an inviter that is no single host never
    // joins a list.
    rig.windows.AddUserToExistingMultiChatSession(kBob, QStringLiteral("S9"), kDave);
    EXPECT_EQ(window.Tag(), kCarol + u',' + kDave + u',' + kBob);
    rig.windows.AddUserToExistingMultiChatSession(kCarol, QStringLiteral("S9"), QStringLiteral("255.255.255.255"));
    EXPECT_EQ(window.Tag(), kDave + u',' + kBob + u',' + kCarol);
    rig.windows.AddUserToExistingMultiChatSession(rig.own(), QStringLiteral("S9"), QString());
    EXPECT_EQ(window.Tag(), kDave + u',' + kBob + u',' + kCarol);
}

// ---- who may change a conversation -------------------------------------------------------

namespace {

QueuedMessage waitingMessage(const QString &from, const QString &text, const QString &session)
{
    QueuedMessage message;
    message.messageData = text;
    message.HostName = from;
    message.UniqueSessionId = session;
    message.MessageTime = QStringLiteral("9:00");
    return message;
}

QStringList sortedEntries(const QString &list)
{
    QStringList entries = list.split(u',', Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

} // namespace

// A copy that is no member of a conversation changes nothing of it, however well it knows
// the conversation's session id: not by joining while it names no member as its inviter
// (another outsider, this copy, itself), not by inviting others into it, not by
// reporting a departure. The window of a contact's message, a conversation and a message
// still waiting unread (no window yet) keep their members and session ids; no window
// opens and nothing is sent. A contact of the user that is no member of the conversation
// is an outsider as much as a stranger.
TEST_F(MessageWindowTest, NoticesOfOutsidersChangeNoConversation)
{
    const QString stranger = QStringLiteral("10.0.0.66");
    const QString accomplice = QStringLiteral("10.0.0.67");
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    rig.addContact(kDave, StatusCode::Online, QStringLiteral("Dave"));
    MessageCommands commands(rig.net.network, rig.windows);
    // Bob's message opened its window, as the unread queue opens it.
    frmMessage *fromBob = rig.windows.GetMessageWindow(QStringLiteral("B0B"), kBob, true);
    ASSERT_NE(fromBob, nullptr);
    fromBob->UpdateCaption();
    frmMessage &group = open(kBob + u',' + kCarol, true, QStringLiteral("C0C"));
    rig.incoming.waiting << waitingMessage(kCarol, QStringLiteral("still unread"), QStringLiteral("W0W"));

    const auto state = [&] {
        return QStringList{fromBob->Tag(),
                           fromBob->UniqueSessionId(),
                           fromBob->windowTitle(),
                           group.Tag(),
                           group.UniqueSessionId(),
                           group.windowTitle(),
                           QString::number(rig.incoming.waiting.size())}
            .join(u'|')
            .toStdString();
    };
    const std::string before = state();
    for (const QString &outsider : {stranger, kDave}) {
        for (const QString &session : {QStringLiteral("B0B"), QStringLiteral("C0C"), QStringLiteral("W0W")}) {
            SCOPED_TRACE((outsider + u' ' + session).toStdString());
            for (const QString &inviter : {accomplice, rig.own(), outsider, QString()})
                rig.net.transport.arrive(outsider,
                                         QStringLiteral("MLTCT!") + session + QStringLiteral("~!@~") + inviter);
            rig.net.transport.arrive(
                outsider, QStringLiteral("MLTCT?") + session + QStringLiteral("~!@~") + rig.own() + u',' + accomplice);
            rig.net.transport.arrive(outsider, QStringLiteral("CLSCH!") + session + QStringLiteral("~!@~") + kBob);
            EXPECT_EQ(state(), before);
            EXPECT_EQ(rig.windows.openWindows().size(), 2);
        }
        // A departure naming a session no window has gives no window that session.
        rig.net.transport.arrive(outsider, QStringLiteral("CLSCH!D0D~!@~") + kBob);
        EXPECT_EQ(state(), before);
    }
    EXPECT_TRUE(rig.sentAtOnce().isEmpty());
    EXPECT_EQ(rig.net.network.sendQueue().Count(), 0);
    EXPECT_EQ(fromBob->windowTitle(), QStringLiteral("Bob - Message"));
}

// Members still bring others in. A contact the user invites into a conversation joins it,
// and this copy, a member, tells the other members, so that they hear of the newcomer even
// when its own notice to them is lost. On another member's side the newcomer joins on its
// own word, which names the member that invited it, and the inviter's word about it adds
// nothing more.
TEST_F(MessageWindowTest, InvitedContactJoinsAndItsInviterMakesItKnownToTheOthers)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    rig.addContact(kDave, StatusCode::Online, QStringLiteral("Dave"));
    MessageCommands commands(rig.net.network, rig.windows);
    frmMessage &group = open(kBob + u',' + kCarol, true, QStringLiteral("G1"));
    // The user adds Dave through the contact picker.
    group.NotifyAddUsersToMessageWindow(kDave);
    EXPECT_EQ(rig.queuedFor(kDave), QStringList{QStringLiteral("MLTCT?G1~!@~") + kBob + u',' + kCarol});
    rig.net.transport.arrive(kDave, QStringLiteral("MLTCT!G1~!@~") + rig.own());
    EXPECT_EQ(group.Tag(), kBob + u',' + kCarol + u',' + kDave);
    EXPECT_EQ(rig.net.transport.sentTo(kBob), QStringList{QStringLiteral("MLTCT!G1~!@~") + kDave});
    EXPECT_EQ(rig.net.transport.sentTo(kCarol), QStringList{QStringLiteral("MLTCT!G1~!@~") + kDave});
    EXPECT_TRUE(rig.net.transport.sentTo(kDave).isEmpty());
    // A repeat is no news to anyone.
    rig.net.transport.arrive(kDave, QStringLiteral("MLTCT!G1~!@~") + rig.own());
    EXPECT_EQ(rig.sentAtOnce().size(), 2);

    // This copy as a member of Carol's conversation with Bob: Dave, whom Carol invited,
    // is taken when Carol names him.
    frmMessage *carols = rig.windows.GetMessageWindow(QStringLiteral("G2"), kCarol + u',' + kBob, true);
    ASSERT_NE(carols, nullptr);
    carols->SetupAsConversationWindow(true);
    rig.net.transport.arrive(kDave, QStringLiteral("MLTCT!G2~!@~") + kCarol);
    EXPECT_EQ(sortedEntries(carols->Tag()), (QStringList{kBob, kCarol, kDave}));
    rig.net.transport.arrive(kCarol, QStringLiteral("MLTCT!G2~!@~") + kDave);
    rig.net.transport.arrive(kDave, QStringLiteral("MLTCT!G2~!@~") + kCarol);
    EXPECT_EQ(sortedEntries(carols->Tag()), (QStringList{kBob, kCarol, kDave}));
    EXPECT_EQ(rig.sentAtOnce().size(), 2) << "only the inviter tells the others";
}

// A newcomer that a member invited tells the other members itself that it joined, naming
// that member as its inviter, and nobody forwards anything: its word is taken wherever
// this copy knows the conversation, in the window of the inviter's message, in a
// conversation window, from a message still waiting unread or held beyond the windows
// peers may open. The window then holds the newcomer, its messages find that window, and
// the user's reply reaches every member. The inviter's own word about the newcomer,
// arriving as well, changes nothing more; this copy, which invited no one, tells no one.
struct NewcomerCase {
    const char *name;
    // Makes this copy know the conversation of kSession with kBob in it; the members
    // it knows besides the newcomer.
    std::function<QStringList(MessageWindowRig &)> know;
};

void PrintTo(const NewcomerCase &newcomerCase, std::ostream *out)
{
    *out << newcomerCase.name;
}

class NewcomerJoinTest : public MessageWindowTest, public ::testing::WithParamInterface<NewcomerCase>
{
public:
    static inline const QString kSession = QStringLiteral("2C4F1");
};

TEST_P(NewcomerJoinTest, ItsOwnNoticeNamingAMemberMakesItOneAndTheReplyReachesAll)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    rig.addContact(kDave, StatusCode::Online, QStringLiteral("Dave"));
    MessageCommands commands(rig.net.network, rig.windows);
    const QStringList known = GetParam().know(rig);
    const int windowsBefore = int(rig.windows.openWindows().size());
    const qsizetype sentBefore = rig.sentAtOnce().size();

    // The members this copy knows of the conversation: its window's, or those it is
    // held with.
    const auto membersKnown = [&] {
        if (const HeldInvitations::Invitation *held = rig.windows.heldInvitations().find(kSession)) {
            QStringList members = held->members;
            members.sort();
            return members;
        }
        for (const frmMessage *window : rig.windows.openWindows()) {
            if (window->UniqueSessionId() == kSession)
                return sortedEntries(window->Tag());
        }
        return QStringList();
    };
    QStringList members = known + QStringList{kDave};
    members.sort();
    rig.net.transport.arrive(kDave, QStringLiteral("MLTCT!") + kSession + QStringLiteral("~!@~") + kBob);
    EXPECT_EQ(membersKnown(), members);
    // The inviter's word about Dave comes too, between copies of this program.
    rig.net.transport.arrive(kBob, QStringLiteral("MLTCT!") + kSession + QStringLiteral("~!@~") + kDave);
    EXPECT_EQ(membersKnown(), members);

    // Dave's message of the conversation, as the unread queue opens its window.
    frmMessage *window = rig.windows.GetMessageWindow(kSession, kDave, true);
    ASSERT_NE(window, nullptr);
    window->UpdateCaption();
    EXPECT_EQ(window->UniqueSessionId(), kSession);
    EXPECT_EQ(sortedEntries(window->Tag()), members);
    EXPECT_TRUE(window->IsConversationWindow());
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Dave"))) << window->windowTitle().toStdString();
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - Conversation")));
    EXPECT_EQ(rig.windows.GetMessageWindow(kSession, kBob, false), window);
    EXPECT_LE(rig.windows.openWindows().size(), windowsBefore + 1);
    EXPECT_EQ(rig.sentAtOnce().size(), sentBefore) << "no one is told anything by a copy that invited no one";

    typeText(*window, QStringLiteral("hello all"));
    window->cmdSend_Click();
    for (const QString &address : std::as_const(members)) {
        SCOPED_TRACE(address.toStdString());
        const QStringList queued = rig.queuedFor(address);
        ASSERT_EQ(queued.size(), 1) << "no invitation: every member knows the conversation";
        EXPECT_EQ(readMessage(queued.first()).text, QStringLiteral("hello all"));
        EXPECT_EQ(readMessage(queued.first()).sessionId, kSession);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WhereThisCopyKnowsTheConversation, NewcomerJoinTest,
    ::testing::Values(
        NewcomerCase{"WindowOfTheInvitersMessage",
                     [](MessageWindowRig &rig) {
                         frmMessage *window = rig.windows.GetMessageWindow(NewcomerJoinTest::kSession, kBob, true);
                         window->UpdateCaption();
                         EXPECT_EQ(window->windowTitle(), QStringLiteral("Bob - Message"));
                         return QStringList{kBob};
                     }},
        NewcomerCase{"ConversationWindow",
                     [](MessageWindowRig &rig) {
                         rig.windows.SendMessageToUser(kBob + u',' + kCarol, true, NewcomerJoinTest::kSession);
                         return QStringList{kBob, kCarol};
                     }},
        NewcomerCase{"MessageWaitingUnread",
                     [](MessageWindowRig &rig) {
                         rig.incoming.waiting << waitingMessage(kBob, QStringLiteral("hi"), NewcomerJoinTest::kSession);
                         return QStringList{kBob};
                     }},
        NewcomerCase{"ConversationHeldBeyondTheCaps",
                     [](MessageWindowRig &rig) {
                         for (int i = 0; i <= MessageWindows::kMaxPeerWindowsPerSender; ++i) {
                             const QString session = i < MessageWindows::kMaxPeerWindowsPerSender
                                 ? QStringLiteral("H%1").arg(i)
                                 : NewcomerJoinTest::kSession;
                             rig.net.transport.arrive(kBob,
                                                      QStringLiteral("MLTCT?") + session + QStringLiteral("~!@~")
                                                          + rig.own() + u',' + kCarol);
                         }
                         EXPECT_NE(rig.windows.heldInvitations().find(NewcomerJoinTest::kSession), nullptr);
                         rig.net.transport.sent.clear();
                         return QStringList{kBob, kCarol};
                     }}),
    [](const ::testing::TestParamInfo<NewcomerCase> &info) { return std::string(info.param.name); });

// ---- conversations of copies that follow the common form ----------------------------------

namespace {

// A datagram that reaches this copy at a moment of the driven clock.
struct Delivery {
    qint64 at;
    QString from;
    QString datagram;
};

// What reaches this copy when a copy that follows the common form invites `invited` into
// its conversation from `at` on: its invitations leave its queue 50 ms apart in that
// order, each carrying its list; each invited copy answers at once, telling every other
// member (this copy too) that it joined, naming the inviter. This copy's own share is
// the invitation itself.
QList<Delivery> commonFormInvitations(const QString &own, qint64 at, const QString &session, const QString &inviter,
                                      const QStringList &list, const QStringList &invited)
{
    QList<Delivery> deliveries;
    for (const QString &address : invited) {
        at += 50;
        if (address == own)
            deliveries.append(
                {at, inviter, QStringLiteral("MLTCT?") + session + QStringLiteral("~!@~") + list.join(u',')});
        else
            deliveries.append({at, address, QStringLiteral("MLTCT!") + session + QStringLiteral("~!@~") + inviter});
    }
    return deliveries;
}

} // namespace

// Copies that follow the common form, in their ordinary use: one starts a conversation
// with the user's invitation anywhere in its queue (the other members' joins, for a
// session unknown here, may come first), or writes to the user and then adds contacts
// from its picker, all at once; a few seconds later it adds more. Several such
// conversations may do so at the same time. Each of these copies tells nobody about
// the others: every newcomer says itself that it joined, once. Every join is taken, the
// window lists every member, and the user's reply reaches them all.
struct CommonFormCase {
    const char *name;
    int conversations; // each of its own inviter, all at the same time
    int startWith;     // members besides the inviter and this copy; -1: it writes to the user first
    bool userLast;     // the user's invitation leaves the inviter's queue last
    int added;         // newcomers it adds together after the start
    qint64 addedAfterMs;
};

void PrintTo(const CommonFormCase &commonFormCase, std::ostream *out)
{
    *out << commonFormCase.name;
}

class CommonFormConversationTest : public MessageWindowTest, public ::testing::WithParamInterface<CommonFormCase>
{};

TEST_P(CommonFormConversationTest, EveryJoinIsTakenAndTheReplyReachesEveryMember)
{
    const CommonFormCase &c = GetParam();
    qint64 now = 1000000;
    rig.windows.newcomerJoins().setClock([&] { return now; });
    MessageCommands commands(rig.net.network, rig.windows);

    struct Conversation {
        QString session;
        QString inviter;
        QStringList list; // the inviter's list
        QStringList newcomers;
    };
    QList<Conversation> conversations;
    QList<Delivery> deliveries;
    for (int k = 0; k < c.conversations; ++k) {
        Conversation conversation;
        conversation.session = QString::number(0x2C4F1 + 0x111 * k, 16).toUpper();
        conversation.inviter = QStringLiteral("10.1.%1.1").arg(k);
        rig.addContact(conversation.inviter, StatusCode::Online, QStringLiteral("Inviter%1").arg(k));
        for (int i = 0; i < c.startWith; ++i) {
            conversation.list << QStringLiteral("10.1.%1.%2").arg(k).arg(10 + i);
            rig.addContact(conversation.list.last(), StatusCode::Online, QStringLiteral("M%1.%2").arg(k).arg(i));
        }
        if (c.startWith < 0) {
            // Its message opens its window, as the unread queue opens it.
            frmMessage *window = rig.windows.GetMessageWindow(conversation.session, conversation.inviter, true);
            ASSERT_NE(window, nullptr);
            window->UpdateCaption();
            conversation.list << rig.own();
        } else {
            conversation.list.insert(c.userLast ? conversation.list.size() : 0, rig.own());
            deliveries << commonFormInvitations(rig.own(), now, conversation.session, conversation.inviter,
                                                conversation.list, conversation.list);
        }
        for (int i = 0; i < c.added; ++i) {
            conversation.newcomers << QStringLiteral("10.1.%1.%2").arg(k).arg(100 + i);
            rig.addContact(conversation.newcomers.last(), StatusCode::Online, QStringLiteral("N%1.%2").arg(k).arg(i));
        }
        // From its picker: the invitations carry its list as it is, without the newcomers.
        deliveries << commonFormInvitations(rig.own(), now + c.addedAfterMs, conversation.session, conversation.inviter,
                                            conversation.list, conversation.newcomers);
        conversations << conversation;
    }
    std::stable_sort(deliveries.begin(), deliveries.end(),
                     [](const Delivery &a, const Delivery &b) { return a.at < b.at; });
    for (const Delivery &delivery : std::as_const(deliveries)) {
        now = delivery.at;
        rig.net.transport.arrive(delivery.from, delivery.datagram);
    }

    for (const Conversation &conversation : std::as_const(conversations)) {
        SCOPED_TRACE(conversation.session.toStdString());
        frmMessage *window = nullptr;
        for (frmMessage *open : rig.windows.openWindows()) {
            if (open->UniqueSessionId() == conversation.session)
                window = open;
        }
        ASSERT_NE(window, nullptr);
        QStringList members = conversation.list + conversation.newcomers + QStringList{conversation.inviter};
        members.removeAll(rig.own());
        members.sort();
        EXPECT_EQ(sortedEntries(window->Tag()).join(u',').toStdString(), members.join(u',').toStdString());
        EXPECT_TRUE(window->IsConversationWindow());
        EXPECT_EQ(window->LVConvoUsers->topLevelItemCount(), members.size());

        const QString reply = QStringLiteral("reply in ") + conversation.session;
        typeText(*window, reply);
        window->cmdSend_Click();
        for (const QString &member : std::as_const(members)) {
            const QStringList queued = rig.queuedFor(member);
            EXPECT_TRUE(std::any_of(queued.cbegin(), queued.cend(),
                                    [&](const QString &datagram) {
                                        return datagram.startsWith(QStringLiteral("MESSG!"))
                                            && readMessage(datagram).text == reply;
                                    }))
                << member.toStdString() << " got no reply";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    OrdinaryUse, CommonFormConversationTest,
    ::testing::Values(CommonFormCase{"StartOfEightInvitationLastThenOneMore", 1, 6, true, 1, 3000},
                      CommonFormCase{"StartOfEightInvitationFirstThenOneMore", 1, 6, false, 1, 3000},
                      CommonFormCase{"StartOfThirtyInvitationLastThenOneMore", 1, 28, true, 1, 3000},
                      CommonFormCase{"SixAddedAtOnce", 1, -1, false, 6, 1000},
                      CommonFormCase{"TwentyNineAddedAtOnce", 1, -1, false, 29, 1000},
                      CommonFormCase{"FourConversationsStartAndGetSixEachAtOnce", 4, 2, true, 6, 2000}),
    [](const ::testing::TestParamInfo<CommonFormCase> &info) { return std::string(info.param.name); });

// ---- strangers sweeping session ids ---------------------------------------------------------

// The window of a message from a copy that follows the common form has a short session
// id. A stranger sweeps such ids from ever new addresses with joins that name the sender
// as its inviter: joins from copies that are no members are taken at a bounded rate in
// total, so the sweep has used what there is long before it names the right id, and the
// window stays Bob's alone. A conversation known here under an id this program makes
// takes its newcomer all the same, and so does a member's word. A newcomer of the short
// one is refused until the budget has refilled, then joins; and naming the right id at
// every moment, from ever new addresses, gets no more in than the budget lets through.
TEST_F(MessageWindowTest, ASweepOfShortSessionIdsFindsNoConversationAndANewcomerStillJoins)
{
    qint64 now = 1000000;
    rig.windows.newcomerJoins().setClock([&] { return now; });
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    rig.addContact(kDave, StatusCode::Online, QStringLiteral("Dave"));
    MessageCommands commands(rig.net.network, rig.windows);
    const QString shortId = QStringLiteral("2C4F1");
    frmMessage *fromBob = rig.windows.GetMessageWindow(shortId, kBob, true);
    ASSERT_NE(fromBob, nullptr);
    fromBob->UpdateCaption();
    frmMessage &ours = open(kBob + u',' + kCarol, true);
    const QString ourId = ours.UniqueSessionId();

    int strangers = 0;
    const auto strangerJoins = [&](const QString &session) {
        rig.net.transport.arrive(QStringLiteral("10.9.%1.%2").arg(strangers / 250).arg(strangers % 250 + 1),
                                 QStringLiteral("MLTCT!") + session + QStringLiteral("~!@~") + kBob);
        ++strangers;
    };
    for (int id = 0x2C000; id < 0x2D000; ++id)
        strangerJoins(QString::number(id, 16).toUpper());
    EXPECT_EQ(fromBob->Tag(), kBob);
    EXPECT_EQ(fromBob->windowTitle(), QStringLiteral("Bob - Message"));
    EXPECT_FALSE(fromBob->IsConversationWindow());

    rig.net.transport.arrive(kDave, QStringLiteral("MLTCT!") + ourId + QStringLiteral("~!@~") + kBob);
    rig.net.transport.arrive(kCarol, QStringLiteral("MLTCT!") + ourId + QStringLiteral("~!@~") + kDave);
    EXPECT_EQ(sortedEntries(ours.Tag()), (QStringList{kBob, kCarol, kDave}));

    const QString daveJoins = QStringLiteral("MLTCT!") + shortId + QStringLiteral("~!@~") + kBob;
    now += NewcomerJoins::kIntervalMs - 1;
    rig.net.transport.arrive(kDave, daveJoins);
    EXPECT_EQ(fromBob->Tag(), kBob);
    now += 1;
    rig.net.transport.arrive(kDave, daveJoins);
    EXPECT_EQ(fromBob->Tag(), kBob + u',' + kDave);
    EXPECT_EQ(fromBob->windowTitle(), QStringLiteral("Bob,Dave - Conversation"));

    // A minute of the right id every 10 ms, each time from a new address.
    const qint64 minute = 60000;
    for (const qint64 end = now + minute; now < end; now += 10)
        strangerJoins(shortId);
    const qsizetype taken = sortedEntries(fromBob->Tag()).size() - 2;
    EXPECT_LE(taken, minute / NewcomerJoins::kIntervalMs);
    EXPECT_GE(taken, minute / NewcomerJoins::kIntervalMs - 1);
}

// Newcomers of a short session id have just joined, so that id passed the budget a moment
// ago. A sweep from many addresses that names the id of the window among thousands of
// others, each naming a member as its inviter, still finds nothing: once the sweep has
// spent the budget, every id costs again. Once nothing has been refused for a while the
// sweep is over, and newcomers added all at once join as before it.
TEST_F(MessageWindowTest, ASweepRightAfterNewcomersJoinedFindsNothingAndNewcomersJoinAfterIt)
{
    qint64 now = 1000000;
    rig.windows.newcomerJoins().setClock([&] { return now; });
    MessageCommands commands(rig.net.network, rig.windows);
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    const int shortId = 0x2C4F1;
    const QString session = QString::number(shortId, 16).toUpper();
    frmMessage *window = rig.windows.GetMessageWindow(session, kBob, true);
    ASSERT_NE(window, nullptr);
    window->UpdateCaption();

    QStringList members{kBob};
    const auto newcomersJoin = [&](int first) {
        for (int i = first; i < first + 6; ++i) {
            const QString newcomer = QStringLiteral("10.2.0.%1").arg(i);
            rig.addContact(newcomer, StatusCode::Online, QStringLiteral("N%1").arg(i));
            now += 50;
            rig.net.transport.arrive(newcomer, QStringLiteral("MLTCT!") + session + QStringLiteral("~!@~") + kBob);
            members << newcomer;
        }
        members.sort();
    };
    newcomersJoin(1);
    ASSERT_EQ(sortedEntries(window->Tag()).join(u',').toStdString(), members.join(u',').toStdString());

    // 20,000 ids a second from ever new addresses, the window's id every 300th.
    now += 1000;
    int strangers = 0;
    for (int k = 0; k < 6000; ++k) {
        const int id = k % 300 == 150 ? shortId : shortId - 3000 + k;
        rig.net.transport.arrive(QStringLiteral("10.9.%1.%2").arg(strangers / 250).arg(strangers % 250 + 1),
                                 QStringLiteral("MLTCT!%1~!@~").arg(id, 0, 16).toUpper() + kBob);
        ++strangers;
        if (k % 20 == 19)
            ++now;
    }
    EXPECT_EQ(sortedEntries(window->Tag()).join(u',').toStdString(), members.join(u',').toStdString())
        << "a stranger joined";

    now += NewcomerJoins::kSweepQuietMs;
    newcomersJoin(7);
    EXPECT_EQ(sortedEntries(window->Tag()).join(u',').toStdString(), members.join(u',').toStdString());
    typeText(*window, QStringLiteral("hello all"));
    window->cmdSend_Click();
    for (const QString &member : std::as_const(members)) {
        const QStringList queued = rig.queuedFor(member);
        ASSERT_FALSE(queued.isEmpty()) << member.toStdString();
        EXPECT_EQ(readMessage(queued.last()).text, QStringLiteral("hello all"));
    }
}

// The budget of joins by newcomers, charged per session id. Each case is a sequence of
// joins at moments of the driven clock: the session id named and whether it is taken.
struct BudgetStep {
    qint64 at;
    std::string sessionId;
    bool taken;
};

struct BudgetCase {
    const char *name;
    std::vector<BudgetStep> steps;
};

void PrintTo(const BudgetCase &budgetCase, std::ostream *out)
{
    *out << budgetCase.name;
}

class NewcomerJoinsBudgetTest : public ::testing::TestWithParam<BudgetCase>
{};

TEST_P(NewcomerJoinsBudgetTest, ChargesEachIdOnceUntilASweep)
{
    qint64 now = 0;
    NewcomerJoins joins;
    joins.setClock([&] { return now; });
    for (const BudgetStep &step : GetParam().steps) {
        now = step.at;
        EXPECT_EQ(joins.take(QString::fromStdString(step.sessionId)), step.taken)
            << step.sessionId << " at " << step.at;
    }
}

namespace {

// count distinct ids at `at`, each new ("<prefix>0", "<prefix>1", ...), all taken.
std::vector<BudgetStep> others(qint64 at, int count, char prefix)
{
    std::vector<BudgetStep> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back({at, std::string{prefix, char('A' + i)}, true});
    return steps;
}

std::vector<BudgetStep> operator+(std::vector<BudgetStep> steps, const std::vector<BudgetStep> &more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

constexpr int kAll = NewcomerJoins::kAtOnce;
constexpr qint64 kInterval = NewcomerJoins::kIntervalMs;
constexpr qint64 kOpen = NewcomerJoins::kOpenMs;
constexpr qint64 kQuiet = NewcomerJoins::kSweepQuietMs;

using Steps = std::vector<BudgetStep>;

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Steps, NewcomerJoinsBudgetTest,
    ::testing::Values(
        // One conversation's joins name one id: after the first, they pass free, also with
        // the budget spent on other ids, until the id has been open kOpenMs.
        BudgetCase{"OneIdIsChargedOnce",
                   Steps{{0, "2C4F1", true}, {50, "2C4F1", true}} + others(100, kAll - 1, 'a')
                       + Steps{{3000, "2C4F1", true}} + others(kOpen - 2, kAll, 'b')
                       + Steps{{kOpen - 1, "2C4F1", true}, {kOpen, "2C4F1", false}}},
        // Once the budget is spent a join of a new id is refused: a sweep is under way, and
        // an id open before costs again; it is taken only when budget has come back.
        BudgetCase{"ASweepClosesTheOpenIds",
                   Steps{{0, "2C4F1", true}} + others(10, kAll - 1, 'a')
                       + Steps{{20, "ABCDE", false},
                               {30, "2C4F1", false},
                               {kInterval + 30, "2C4F1", true},
                               {kInterval + 40, "2C4F1", false}}},
        // A sweep at exactly the rate the budget comes back gets one id per interval and
        // never more, whatever it repeats.
        BudgetCase{"ASlowSweepGetsOneIdPerInterval",
                   others(0, kAll, 'a')
                       + Steps{{1, "1", false},
                               {kInterval + 1, "2", true},
                               {kInterval + 2, "2", false},
                               {2 * kInterval + 1, "3", true},
                               {2 * kInterval + 1, "4", false},
                               {3 * kInterval + 1, "5", true}}},
        // The sweep is over once nothing has been refused for kSweepQuietMs: until then an
        // id that takes budget stays closed; after it, ids open again.
        BudgetCase{
            "IdsOpenAgainOnceTheSweepIsOver",
            others(0, kAll, 'a') + Steps{{1, "X", false}, {kQuiet, "Y", true}, {kQuiet, "Y", true}}
                + others(kQuiet, 3, 'b') + Steps{{kQuiet, "Y", false}, {2 * kQuiet + 1, "Z", true}}
                + others(2 * kQuiet + 1, 4, 'c')
                + Steps{{2 * kQuiet + 1, "Z", true}, {2 * kQuiet + 1, "W", false}, {2 * kQuiet + 1, "Z", false}}}),
    [](const ::testing::TestParamInfo<BudgetCase> &info) { return std::string(info.param.name); });

// What a sweep costs stays bounded, whatever it tries: an id longer than any a copy makes
// takes budget but is never kept; ids taken as fast as the budget lets them through are
// kept open no more than can take budget while one stays open; a refused join leaves
// nothing, and once one is refused none is kept.
TEST(NewcomerJoinsTest, WhatASweepCostsStaysBounded)
{
    qint64 now = 0;
    NewcomerJoins joins;
    joins.setClock([&] { return now; });
    EXPECT_TRUE(joins.take(QString(NewcomerJoins::kMaxIdLength + 1, u'A')));
    EXPECT_EQ(joins.openCount(), 0);
    int taken = 0;
    for (int i = 0; i < 1000; ++i) {
        now += NewcomerJoins::kIntervalMs;
        taken += joins.take(QString::number(i, 16)) ? 1 : 0;
        EXPECT_LE(joins.openCount(), NewcomerJoins::kMaxOpen);
    }
    EXPECT_EQ(taken, 1000);
    EXPECT_FALSE(joins.sweeping());
    for (int i = 0; i < 100000; ++i)
        joins.take(QStringLiteral("F%1").arg(i, 0, 16));
    EXPECT_TRUE(joins.sweeping());
    EXPECT_EQ(joins.openCount(), 0);
}

// Whoever joins a conversation shows in its window: the title names it, its contact name
// or else its address, the participants list has a row for it, and a line says that it
// joined and whom it named as its inviter ("you" when the user invited it). So for a
// newcomer's own join, for a member's invitation that brings another along and for a
// member's word about a newcomer it invited.
TEST_F(MessageWindowTest, ANewcomerShowsInTheWindowWithItsNameOrAddressAndItsInviter)
{
    const QString stranger = QStringLiteral("10.0.0.66");
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    rig.addContact(kDave, StatusCode::Online, QStringLiteral("Dave"));
    MessageCommands commands(rig.net.network, rig.windows);
    frmMessage &window = open(kBob + u',' + kCarol, true, QStringLiteral("7E57"));
    window.NotifyAddUsersToMessageWindow(kDave);

    // The names the title lists, sorted, and what follows them.
    const auto title = [&] {
        const QString text = window.windowTitle();
        const qsizetype end = text.lastIndexOf(QLatin1String(" - "));
        return sortedEntries(text.left(end)).join(u',') + text.mid(end);
    };
    const auto rows = [&] {
        QStringList texts;
        for (int i = 0; i < window.LVConvoUsers->topLevelItemCount(); ++i)
            texts << window.LVConvoUsers->topLevelItem(i)->text(0);
        texts.sort();
        return texts;
    };
    rig.net.transport.arrive(stranger, QStringLiteral("MLTCT!7E57~!@~") + kBob);
    EXPECT_EQ(title(), QStringLiteral("10.0.0.66,Bob,Carol - Conversation"));
    EXPECT_EQ(rows(), (QStringList{stranger, QStringLiteral("Bob"), QStringLiteral("Carol")}));
    EXPECT_EQ(plainHistory(window).last(),
              QStringLiteral("--[ 10.0.0.66 has joined the Conversation, invited by Bob ]--"));

    rig.net.transport.arrive(kDave, QStringLiteral("MLTCT!7E57~!@~") + rig.own());
    EXPECT_EQ(plainHistory(window).last(), QStringLiteral("--[ Dave has joined the Conversation, invited by you ]--"));

    const QString eve = QStringLiteral("10.0.0.5");
    rig.addContact(eve, StatusCode::Online, QStringLiteral("Eve"));
    rig.net.transport.arrive(kCarol, QStringLiteral("MLTCT?7E57~!@~") + rig.own() + u',' + kBob + u',' + eve);
    EXPECT_EQ(plainHistory(window).last(), QStringLiteral("--[ Eve has joined the Conversation, invited by Carol ]--"));

    // A member of this program's kind tells the others whom it invited.
    const QString fay = QStringLiteral("10.0.0.6");
    rig.addContact(fay, StatusCode::Online, QStringLiteral("Fay"));
    rig.net.transport.arrive(kBob, QStringLiteral("MLTCT!7E57~!@~") + fay);
    EXPECT_EQ(plainHistory(window).last(), QStringLiteral("--[ Fay has joined the Conversation, invited by Bob ]--"));
    EXPECT_EQ(title(), QStringLiteral("10.0.0.66,Bob,Carol,Dave,Eve,Fay - Conversation"));
    EXPECT_EQ(rows(),
              (QStringList{stranger, QStringLiteral("Bob"), QStringLiteral("Carol"), QStringLiteral("Dave"),
                           QStringLiteral("Eve"), QStringLiteral("Fay")}));
    EXPECT_EQ(plainHistory(window).size(), 4);
}

// A message that names the session of a conversation its sender is no member of is the
// sender's own: it is not shown in that conversation's window, which keeps its session,
// and goes to the sender's window instead. The members' messages still find it.
TEST_F(MessageWindowTest, MessageOfAnOutsiderDoesNotReachTheConversationItNames)
{
    const QString stranger = QStringLiteral("10.0.0.66");
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    frmMessage *fromBob = rig.windows.GetMessageWindow(QStringLiteral("B0B"), kBob, true);
    ASSERT_NE(fromBob, nullptr);

    EXPECT_FALSE(rig.windows.FindMessageWindowByIpList(QStringLiteral("B0B"), stranger));
    frmMessage *window = rig.windows.GetMessageWindow(QStringLiteral("B0B"), stranger, true);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window, fromBob);
    EXPECT_EQ(window->Tag(), stranger);
    EXPECT_NE(window->UniqueSessionId(), QStringLiteral("B0B"));
    EXPECT_EQ(fromBob->Tag(), kBob);
    EXPECT_EQ(fromBob->UniqueSessionId(), QStringLiteral("B0B"));
    // The stranger's next message of that session finds the stranger's window.
    EXPECT_TRUE(rig.windows.FindMessageWindowByIpList(QStringLiteral("B0B"), stranger));
    EXPECT_EQ(rig.windows.GetMessageWindow(QStringLiteral("B0B"), stranger, false), window);
    EXPECT_EQ(fromBob->UniqueSessionId(), QStringLiteral("B0B"));

    EXPECT_TRUE(rig.windows.FindMessageWindowByIpList(QStringLiteral("B0B"), kBob));
    EXPECT_EQ(rig.windows.GetMessageWindow(QStringLiteral("B0B"), kBob, true), fromBob);
    EXPECT_EQ(rig.windows.openWindows().size(), 2);
}

// ---- conversation messages held for a member ----------------------------------------------

// Messages of a conversation held for a member go behind an invitation into the
// conversation when they are handed over to a member that may run anew, as the window's
// first message invites its members: a member whose copy lost the conversation (it was
// killed and started again) opens the conversation's window with its members from it,
// and the messages land there. Only while this copy's window of the session is a conversation the member still
// belongs to: a message session of several stays one, and a member that left or a
// window the user closed (the user left) invites no one.
struct HeldConversationCase {
    const char *name;
    QString list;
    bool conversation;
    // What becomes of the window once the messages are held.
    std::function<void(frmMessage &)> then;
    bool invites;
};

void PrintTo(const HeldConversationCase &heldCase, std::ostream *out)
{
    *out << heldCase.name;
}

class HeldConversationTest : public MessageWindowTest, public ::testing::WithParamInterface<HeldConversationCase>
{};

TEST_P(HeldConversationTest, HandedOverBehindAnInvitationWhileTheMemberBelongsToIt)
{
    const HeldConversationCase &heldCase = GetParam();
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Offline, QStringLiteral("Carol"));
    rig.addContact(kDave, StatusCode::Online, QStringLiteral("Dave"));
    frmMessage &window = open(heldCase.list, heldCase.conversation);
    const QString session = window.UniqueSessionId();
    for (const QString &text : {QStringLiteral("first"), QStringLiteral("second")}) {
        typeText(window, text);
        window.cmdSend_Click();
    }
    ASSERT_TRUE(rig.stores.HoldsOfflineMessages(kCarol));
    heldCase.then(window);

    const qsizetype before = rig.queuedFor(kCarol).size();
    rig.stores.SendUserTheirOfflineMessages(kCarol, true);
    QStringList handedOver;
    for (const QString &datagram : rig.queuedFor(kCarol).mid(before)) {
        if (datagram.startsWith(QLatin1String("MESSG!"))) {
            EXPECT_EQ(readMessage(datagram).sessionId, session);
            handedOver << readMessage(datagram).text;
        } else {
            handedOver << datagram;
        }
    }
    QStringList expected{QStringLiteral("first"), QStringLiteral("second")};
    if (heldCase.invites)
        expected.prepend(QStringLiteral("MLTCT?") + session + QStringLiteral("~!@~") + heldCase.list);
    EXPECT_EQ(handedOver, expected);
}

INSTANTIATE_TEST_SUITE_P(
    WindowOfTheSession, HeldConversationTest,
    ::testing::Values(HeldConversationCase{"Conversation", kBob + u',' + kCarol + u',' + kDave, true,
                                           [](frmMessage &) {}, true},
                      HeldConversationCase{"MessageSessionOfSeveral", kBob + u',' + kCarol + u',' + kDave, false,
                                           [](frmMessage &) {}, false},
                      HeldConversationCase{"OneToOne", kCarol, false, [](frmMessage &) {}, false},
                      HeldConversationCase{"MemberLeft", kBob + u',' + kCarol + u',' + kDave, true,
                                           [](frmMessage &window) { window.HostClosedTheirWindow(kCarol); }, false},
                      HeldConversationCase{"WindowClosed", kBob + u',' + kCarol + u',' + kDave, true,
                                           [](frmMessage &window) { window.close(); }, false}),
    [](const ::testing::TestParamInfo<HeldConversationCase> &info) { return std::string(info.param.name); });

// A member's invitation into a conversation whose window is open here and lists every
// member already (a member hands over held messages behind one) brings no one new: the
// window stays where the user has it, not minimized, with its members; the other members
// are still told that this copy is in it.
TEST_F(MessageWindowTest, AnInvitationIntoTheOpenConversationLeavesItsWindowAsItIs)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    MessageCommands commands(rig.net.network, rig.windows);
    frmMessage &window = open(kBob + u',' + kCarol, true, QStringLiteral("C0NV"));
    ASSERT_FALSE(window.isMinimized());

    rig.net.transport.arrive(kBob, QStringLiteral("MLTCT?C0NV~!@~") + rig.own() + u',' + kCarol);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(sortedEntries(window.Tag()), (QStringList{kBob, kCarol}));
    EXPECT_EQ(rig.windows.openWindows().size(), 1);
    EXPECT_EQ(rig.net.transport.sentTo(kCarol), QStringList{QStringLiteral("MLTCT!C0NV~!@~") + kBob});
}

// ---- conversations beyond the windows peers may open ------------------------------------

// Invitations beyond the windows that peers may open are not shown, but the conversation
// is not lost: its first message opens its window with every member, and the user's
// reply reaches all of them. So whether one contact sent more invitations than it may
// open windows for or many contacts sent more than may be open in all, and whatever the
// own status.
class ConversationBeyondTheCapTest : public MessageWindowTest,
                                     public ::testing::WithParamInterface<std::tuple<qint32, bool>>
{};

TEST_P(ConversationBeyondTheCapTest, ItsMessageOpensItsWindowWithEveryMember)
{
    const qint32 status = std::get<0>(GetParam());
    const bool oneSender = std::get<1>(GetParam());
    rig.net.network.setMyStatusValue(status);
    MessageCommands commands(rig.net.network, rig.windows);
    const auto inviter = [&](int i) {
        return oneSender ? QStringLiteral("10.0.1.1") : QStringLiteral("10.0.1.%1").arg(i + 1);
    };
    const auto member = [](int i) { return QStringLiteral("10.0.2.%1").arg(i + 1); };
    const int shown = oneSender ? MessageWindows::kMaxPeerWindowsPerSender : MessageWindows::kMaxPeerWindows;
    for (int i = 0; i <= shown; ++i) {
        if (!rig.net.network.userCollection().Item(inviter(i)))
            rig.addContact(inviter(i), StatusCode::Online, QStringLiteral("I%1").arg(i + 1));
        rig.addContact(member(i), StatusCode::Online, QStringLiteral("M%1").arg(i + 1));
        rig.net.transport.arrive(inviter(i), QStringLiteral("MLTCT?S%1~!@~%2,%3").arg(i).arg(rig.own(), member(i)));
    }
    EXPECT_EQ(rig.windows.openWindows().size(), shown);
    const QString session = QStringLiteral("S%1").arg(shown);

    // The conversation's first message comes from the member the user was not invited by;
    // the unread queue opens its window.
    frmMessage *window = rig.windows.GetMessageWindow(session, member(shown), true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(sortedEntries(window->Tag()), (QStringList{inviter(shown), member(shown)}));
    EXPECT_EQ(window->UniqueSessionId(), session);
    EXPECT_TRUE(window->IsConversationWindow());
    EXPECT_TRUE(window->SentUserAddNotify());
    // Its later messages, and the inviter's, find the same window.
    EXPECT_EQ(rig.windows.GetMessageWindow(session, inviter(shown), true), window);

    typeText(*window, QStringLiteral("reply to all"));
    window->cmdSend_Click();
    for (const QString &address : {inviter(shown), member(shown)}) {
        SCOPED_TRACE(address.toStdString());
        const QStringList queued = rig.queuedFor(address);
        ASSERT_EQ(queued.size(), 1) << "no second invitation: the members know this copy";
        EXPECT_EQ(readMessage(queued.first()).text, QStringLiteral("reply to all"));
        EXPECT_EQ(readMessage(queued.first()).sessionId, session);
    }
}

INSTANTIATE_TEST_SUITE_P(OwnStatusAndCap, ConversationBeyondTheCapTest,
                         ::testing::Combine(::testing::Values(StatusCode::Online, StatusCode::Away,
                                                              StatusCode::DoNotDisturb, StatusCode::Invisible),
                                            ::testing::Bool()));

// What is held for conversations not shown stays bounded: each sender keeps its newest
// few, all senders together a few more; a stranger's give way to a contact's, never the
// other way round. Joins beyond the windows peers may open are held the same way, with
// the members they name.
TEST_F(MessageWindowTest, HeldConversationsStayBoundedPerSenderAndInAll)
{
    MessageCommands commands(rig.net.network, rig.windows);
    const HeldInvitations &held = rig.windows.heldInvitations();
    const auto invite = [&](const QString &from, const QString &session) {
        rig.net.transport.arrive(from, QStringLiteral("MLTCT?%1~!@~%2,10.0.9.9").arg(session, rig.own()));
    };
    // Contacts take every window that peers may open.
    for (int i = 1; i <= MessageWindows::kMaxPeerWindows; ++i) {
        const QString contact = QStringLiteral("10.0.1.%1").arg(i);
        rig.addContact(contact, StatusCode::Online, contact);
        invite(contact, QStringLiteral("W%1").arg(i));
    }
    ASSERT_EQ(rig.windows.openWindows().size(), MessageWindows::kMaxPeerWindows);
    EXPECT_EQ(held.count(), 0);

    const QString stranger = QStringLiteral("10.0.0.66");
    for (int i = 0; i < 30; ++i)
        invite(stranger, QStringLiteral("X%1").arg(i));
    EXPECT_EQ(held.countFrom(stranger), HeldInvitations::kMaxPerSender);
    EXPECT_NE(held.find(QStringLiteral("X29")), nullptr);
    EXPECT_EQ(held.find(QStringLiteral("X24")), nullptr);
    rig.net.transport.arrive(stranger, QStringLiteral("MLTCT!J1~!@~10.0.9.8"));
    ASSERT_NE(held.find(QStringLiteral("J1")), nullptr);
    EXPECT_EQ(held.find(QStringLiteral("J1"))->members, (QStringList{stranger, QStringLiteral("10.0.9.8")}));
    EXPECT_EQ(held.countFrom(stranger), HeldInvitations::kMaxPerSender);

    for (int s = 1; s <= 20; ++s)
        invite(QStringLiteral("10.0.3.%1").arg(s), QStringLiteral("Y%1").arg(s));
    EXPECT_EQ(held.count(), HeldInvitations::kMax);

    const QString contact = QStringLiteral("10.0.1.1");
    invite(contact, QStringLiteral("K1"));
    EXPECT_NE(held.find(QStringLiteral("K1")), nullptr);
    for (int s = 21; s <= 40; ++s)
        invite(QStringLiteral("10.0.3.%1").arg(s), QStringLiteral("Y%1").arg(s));
    EXPECT_NE(held.find(QStringLiteral("K1")), nullptr) << "a stranger took a contact's place";
    EXPECT_EQ(held.count(), HeldInvitations::kMax);
    EXPECT_EQ(rig.windows.openWindows().size(), MessageWindows::kMaxPeerWindows);

    // A member's later invitation adds to a held conversation; an outsider's changes nothing.
    rig.net.transport.arrive(QStringLiteral("10.0.9.9"), QStringLiteral("MLTCT?K1~!@~%1,10.0.9.7").arg(rig.own()));
    rig.net.transport.arrive(QStringLiteral("10.0.7.7"), QStringLiteral("MLTCT!K1~!@~10.0.7.8"));
    EXPECT_EQ(held.find(QStringLiteral("K1"))->members,
              (QStringList{QStringLiteral("10.0.9.9"), contact, QStringLiteral("10.0.9.7")}));
}

// A held conversation that its message opens counts among its sender's windows, so
// that inviting and writing in turn opens no more windows than the two limits allow
// together, per sender and in all.
TEST_F(MessageWindowTest, InvitingAndWritingInTurnOpensBoundedWindows)
{
    MessageCommands commands(rig.net.network, rig.windows);
    const auto conversationsOf = [&](const QString &sender) {
        const QList<frmMessage *> open = rig.windows.openWindows();
        return std::count_if(open.cbegin(), open.cend(), [&](const frmMessage *w) {
            return w->IsConversationWindow() && w->Tag().split(u',').contains(sender);
        });
    };
    const int perSender = MessageWindows::kMaxPeerWindowsPerSender + HeldInvitations::kMaxPerSender;
    const int inAll = MessageWindows::kMaxPeerWindows + HeldInvitations::kMax;
    for (int s = 1; s <= 4; ++s) {
        const QString stranger = QStringLiteral("10.0.3.%1").arg(s);
        for (int i = 0; i < 3 * perSender; ++i) {
            const QString session = QStringLiteral("S%1_%2").arg(s).arg(i);
            rig.net.transport.arrive(stranger, QStringLiteral("MLTCT?%1~!@~%2,10.0.9.9").arg(session, rig.own()));
            // Its message, as the unread queue opens its window.
            rig.windows.GetMessageWindow(session, stranger, true);
        }
        EXPECT_LE(conversationsOf(stranger), perSender) << stranger.toStdString();
    }
    EXPECT_EQ(conversationsOf(QStringLiteral("10.0.9.9")), inAll);
}

// A message shown as it arrives opens a window of its sender's only within the limits of
// the windows peers open, which invitations and messages share: per sender and in all.
// A sender the user acted on, and a conversation held back (counted while held), get
// their window whatever is open; a window found already takes the message.
TEST_F(MessageWindowTest, MessagesShownOnArrivalOpenWindowsWithinThePeersLimits)
{
    MessageCommands commands(rig.net.network, rig.windows);
    const QString stranger = QStringLiteral("10.0.3.1");
    for (int i = 0; i < MessageWindows::kMaxPeerWindowsPerSender; ++i)
        rig.net.transport.arrive(stranger, QStringLiteral("MLTCT?I%1~!@~%2,10.0.9.9").arg(i).arg(rig.own()));
    EXPECT_EQ(rig.windows.windowOnArrival(QStringLiteral("M1"), stranger, false), nullptr) << "per sender";
    frmMessage *conversation = rig.windows.windowOnArrival(QStringLiteral("I0"), stranger, false);
    ASSERT_NE(conversation, nullptr);
    EXPECT_EQ(conversation->UniqueSessionId(), QStringLiteral("I0"));

    const auto sender = [](int s) { return QStringLiteral("10.0.4.%1").arg(s); };
    int s = 1;
    for (; rig.windows.openWindows().size() < MessageWindows::kMaxPeerWindows; ++s)
        ASSERT_NE(rig.windows.windowOnArrival(QStringLiteral("S%1").arg(s), sender(s), false), nullptr);
    EXPECT_EQ(rig.windows.windowOnArrival(QStringLiteral("S%1").arg(s), sender(s), false), nullptr) << "in all";
    EXPECT_NE(rig.windows.windowOnArrival(QStringLiteral("S%1").arg(s), sender(s), true), nullptr) << "acted on";
    EXPECT_NE(rig.windows.windowOnArrival(QString(), sender(1), false), nullptr) << "found";

    // An invitation beyond the limits is held; its first message opens its window.
    rig.net.transport.arrive(sender(90), QStringLiteral("MLTCT?H1~!@~%1,10.0.9.8").arg(rig.own()));
    ASSERT_NE(rig.windows.heldInvitations().find(QStringLiteral("H1")), nullptr);
    frmMessage *held = rig.windows.windowOnArrival(QStringLiteral("H1"), QStringLiteral("10.0.9.8"), false);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->IsConversationWindow());
    const qsizetype open = rig.windows.openWindows().size();
    held->close();
    conversation->close();
    EXPECT_EQ(rig.windows.openWindows().size(), open - 2);
    EXPECT_NE(rig.windows.windowOnArrival(QStringLiteral("T1"), sender(91), false), nullptr) << "closed: room again";
}

// ---- lookups -----------------------------------------------------------------------------

TEST_F(MessageWindowTest, WindowsAreFoundByListAndBySession)
{
    frmMessage &bob = open(kBob, false, QStringLiteral("11"));
    frmMessage &group = open(kBob + u',' + kCarol, true, QStringLiteral("22"));

    EXPECT_EQ(rig.windows.GetMessageWindowByTag(kBob, false), &bob);
    EXPECT_EQ(rig.windows.GetMessageWindowByTag(QString(), true), nullptr);
    EXPECT_EQ(rig.windows.GetMessageWindow(QStringLiteral("22"), QString(), false), &group);
    // A two-address list is found by its session only.
    EXPECT_EQ(rig.windows.GetMessageWindow(QStringLiteral("33"), kBob + u',' + kCarol, false), nullptr);
    // By its list the one-to-one window takes the session asked for ...
    EXPECT_EQ(rig.windows.GetMessageWindow(QStringLiteral("44"), kBob, false), &bob);
    EXPECT_EQ(bob.UniqueSessionId(), QStringLiteral("44"));
    // ... and a fresh one when none is given.
    EXPECT_EQ(rig.windows.GetMessageWindow(QString(), kBob, false), &bob);
    EXPECT_NE(bob.UniqueSessionId(), QStringLiteral("44"));
    EXPECT_TRUE(rig.windows.FindMessageWindowByIpList(QStringLiteral("22"), QString()));
    EXPECT_TRUE(rig.windows.FindMessageWindowByIpList(QStringLiteral("99"), kBob));
    EXPECT_FALSE(rig.windows.FindMessageWindowByIpList(QStringLiteral("99"), kCarol));
    EXPECT_FALSE(rig.windows.FindMessageWindowByIpList(QString(), QString()));

    // The same list opens the same window, repeats left out.
    EXPECT_EQ(rig.windows.SendMessageToUser(kBob + u',' + kBob, false, QString()), &bob);
    EXPECT_EQ(rig.windows.SendMessageToUser(QStringLiteral(",,"), false, QString()), nullptr);
    EXPECT_EQ(rig.windows.openWindows().size(), 2);

    // A closed window is found no more.
    bob.close();
    EXPECT_EQ(rig.windows.GetMessageWindowByTag(kBob, false), nullptr);
    EXPECT_EQ(rig.windows.GetMessageWindow(bob.UniqueSessionId(), QString(), false), nullptr);
}

TEST_F(MessageWindowTest, NewWindowTakesOverTheWaitingMessagesOfASharedSession)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    frmMessage &carol = open(kCarol);
    QueuedMessage waiting;
    waiting.messageData = QStringLiteral("from bob");
    waiting.FromName = QStringLiteral("Bob");
    waiting.HostName = kBob;
    waiting.UniqueSessionId = QStringLiteral("S1");
    waiting.MessageTime = QStringLiteral("9:00");
    rig.incoming.waiting << waiting;

    // Carol's message of Bob's session does not go to Carol's one-to-one window.
    frmMessage *window = rig.windows.GetMessageWindow(QStringLiteral("S1"), kCarol, true);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window, &carol);
    EXPECT_EQ(window->Tag(), kCarol + u',' + kBob);
    EXPECT_EQ(window->UniqueSessionId(), QStringLiteral("S1"));
    EXPECT_EQ(plainHistory(*window), QStringList{QStringLiteral("Bob <9:00>: from bob")});
    EXPECT_TRUE(rig.incoming.waiting.isEmpty());
    EXPECT_TRUE(rig.incoming.calls.contains(QStringLiteral("flash")));
    EXPECT_TRUE(rig.net.mainWindow.calls.contains(QStringLiteral("RefreshUserIcons 10.0.0.2 ")));
}

// A waiting message is no proof that its sender belongs to the session it names: one
// that is no contact (it has no name the window could show) and knows the session of a
// contact's unread message does not join it, whichever of the two the user opens first,
// and the window of the other sender does not take its text either. The user's reply
// goes to the sender of the window only.
TEST_F(MessageWindowTest, WaitingMessageOfANonContactJoinsNoSessionOfAContact)
{
    const QString stranger = QStringLiteral("10.0.0.66");
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    for (const bool bobFirst : {true, false}) {
        SCOPED_TRACE(bobFirst ? "Bob's message opened first" : "the stranger's message opened first");
        rig.incoming.waiting.clear();
        const QString session = bobFirst ? QStringLiteral("S1") : QStringLiteral("S2");
        rig.incoming.waiting << waitingMessage(kBob, QStringLiteral("private"), session)
                             << waitingMessage(stranger, QStringLiteral("me too"), session);
        const QString first = bobFirst ? kBob : stranger;
        const QString second = bobFirst ? stranger : kBob;

        frmMessage *window = rig.windows.GetMessageWindow(session, first, true);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Tag(), first);
        EXPECT_TRUE(rig.incoming.waitingSendersOfSession(session).contains(second));
        for (const QString &line : plainHistory(*window))
            EXPECT_FALSE(line.contains(bobFirst ? QStringLiteral("me too") : QStringLiteral("private")))
                << line.toStdString();

        frmMessage *other = rig.windows.GetMessageWindow(session, second, true);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, window);
        EXPECT_EQ(other->Tag(), second);
        EXPECT_EQ(window->Tag(), first);
        window->close();
        other->close();
    }
}

TEST(RecipientListsTest, ListsAndSessionIds)
{
    using namespace RecipientLists;
    EXPECT_EQ(RemoveDuplicateIpAddresses(QStringLiteral("10.0.0.1,10.0.0.12")), QStringLiteral("10.0.0.1,10.0.0.12"));
    EXPECT_EQ(RemoveDuplicateIpAddresses(QStringLiteral("10.0.0.5,10.0.0.6,10.0.0.5")),
              QStringLiteral("10.0.0.6,10.0.0.5"));
    EXPECT_EQ(RemoveDuplicateIpAddresses(QStringLiteral(",a,,b,")), QStringLiteral("a,b"));
    EXPECT_EQ(RemoveIpAddressFromIpAddressList(QStringLiteral("a,b,c"), QStringLiteral("b")), QStringLiteral("a,c"));
    EXPECT_EQ(RemoveIpAddressFromIpAddressList(QStringLiteral("a,b,c"), QStringLiteral("d")), QStringLiteral("a,b,c"));

    // 64 bits in 16 upper-case hexadecimal digits: no copy guesses the id of a
    // conversation it is not part of, and every id has the same length.
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{16}$"));
    QSet<QString> ids;
    QSet<QChar> firstDigits;
    for (int i = 0; i < 200; ++i) {
        const QString id = NewSessionId();
        EXPECT_TRUE(form.match(id).hasMatch()) << qPrintable(id);
        ids.insert(id);
        firstDigits.insert(id.at(0));
    }
    EXPECT_EQ(ids.size(), 200); // not drawn from a clock
    EXPECT_GT(firstDigits.size(), 8) << "the leading digits are drawn as well";
}

TEST_F(MessageWindowTest, NamesOfAListLeaveNoTraceOfUnknownsBeforeTheFirstName)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    QString list =
        QStringLiteral("10.9.9.9,") + kBob + QStringLiteral(",10.9.9.8,") + kBob + QStringLiteral(",10.9.9.7");
    EXPECT_EQ(rig.windows.GetUserNamesFromIpList(list), QStringLiteral("Bob,"));
    EXPECT_EQ(list, QStringLiteral("10.9.9.9,10.9.9.8,") + kBob + QStringLiteral(",10.9.9.7"));
}

// ---- presence notices, fonts, closing -----------------------------------------------------

TEST_F(MessageWindowTest, ContactNoticeGoesToTheOneToOneWindowOnly)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    frmMessage &window = open(kBob);
    frmMessage &group = open(kBob + u',' + kCarol);
    rig.windows.ShowContactNotice(kBob, QStringLiteral("Bob"), QStringLiteral("Bob has gone offline"));
    rig.windows.ShowContactNotice(kCarol, QStringLiteral("Carol"), QStringLiteral("Carol is back online"));
    EXPECT_EQ(plainHistory(window), QStringList{QStringLiteral("--[ Bob has gone offline ]--")});
    EXPECT_TRUE(plainHistory(group).isEmpty());
    EXPECT_EQ(rig.windows.openWindows().size(), 2);
}

// The plain history of a window flooded with messages keeps the newest ones, each whole.
TEST_F(MessageWindowTest, PlainHistoryKeepsTheNewestMessagesWhole)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    frmMessage &window = open(kBob);
    const int limit = int(ConversationView::kMaxShownMessages);
    window.AddMessage(QStringLiteral("first\r\nof three\r\nlines"), kBob, QStringLiteral("Bob"), QStringLiteral("9:00"),
                      QString());
    for (int n = 2; n <= limit + 1; ++n)
        window.AddMessage(QStringLiteral("message %1").arg(n), kBob, QStringLiteral("Bob"), QStringLiteral("9:00"),
                          QString());
    const QStringList lines = plainHistory(window);
    ASSERT_EQ(lines.size(), limit);
    EXPECT_EQ(lines.first(), QStringLiteral("Bob <9:00>: message 2"));
    EXPECT_EQ(lines.last(), QStringLiteral("Bob <9:00>: message %1").arg(limit + 1));
    EXPECT_EQ(window.txtHistory->document()->blockCount(), limit);
    // What left is gone from memory too: the read-only history keeps no undo steps of
    // the lines added and removed, which would hold every message ever shown.
    EXPECT_EQ(window.txtHistory->document()->availableUndoSteps(), 0);
}

TEST_F(MessageWindowTest, FontCommandChangesEveryOpenWindow)
{
    frmMessage &one = open(kBob);
    frmMessage &two = open(kCarol);
    one.cmdChangeFont_Click(); // cancelled
    EXPECT_EQ(rig.settings().MessageFont, QStringLiteral("Tahoma"));
    rig.prompts.fontChosen = true;
    one.cmdChangeFont_Click();
    EXPECT_EQ(rig.settings().MessageFont, QStringLiteral("Courier"));
    EXPECT_EQ(rig.settings().MessageSize, 14);
    EXPECT_EQ(rig.settings().MessageColor, 0x0000FF);
    for (const frmMessage *window : {&one, &two}) {
        EXPECT_EQ(window->txtMessage->font().family(), QStringLiteral("Courier"));
        EXPECT_EQ(window->txtHistory->font().pointSize(), 14);
        EXPECT_EQ(window->txtHistory->palette().color(QPalette::Text), QColor(255, 0, 0));
    }
}

TEST_F(MessageWindowTest, ClosingTellsReachableRecipientsAndKeepsTheSizes)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Offline, QStringLiteral("Carol"));
    frmMessage &window = open(kBob + u',' + kCarol + QStringLiteral(",10.0.0.9"), false, QStringLiteral("C1"));
    window.resize(400, 300);
    window.splitter->SetTilePct(55);
    window.close();
    EXPECT_EQ(rig.queuedFor(kBob), QStringList{QStringLiteral("CLSCH!C1~!@~") + rig.own()});
    EXPECT_TRUE(rig.queuedFor(kCarol).isEmpty());
    EXPECT_EQ(rig.settings().MessageSplitPos, 55);
    const SettingsStore &store = rig.net.settingsFile.store;
    const double f = ScreenTwips::twipsPerPixel(&window);
    EXPECT_EQ(store.readSingle(QStringLiteral("Settings"), QStringLiteral("MessageWidth"), 0),
              float(ScreenTwips::toTwips(400, f)));
    EXPECT_TRUE(store.contains(QStringLiteral("Settings"), QStringLiteral("MessageLeft")));

    // The next window opens in that size.
    frmMessage &next = open(kBob);
    EXPECT_EQ(next.size(), QSize(400, 300));
    EXPECT_EQ(next.splitter->GetTilePct(), 55);
}

// Closing a window never loses what the user typed in it: Escape and the close box leave
// the text for the recipients, and the next window for them (the addresses in any
// order) starts with it, ready to send. Sending it, or clearing the box, ends the draft.
TEST_F(MessageWindowTest, ATypedTextOutlivesItsWindowUntilItIsSentOrCleared)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    const auto typeInto = [](frmMessage &window, const QString &text) {
        window.txtMessage->setFocus();
        window.txtMessage_GotFocus();
        QTest::keyClicks(window.txtMessage, text);
    };
    const auto openAgain = [this](const QString &list, bool conversation = false) -> frmMessage & {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(rig.windows.GetMessageWindowByTag(list, false), nullptr) << "the window is closed";
        return open(list, conversation);
    };

    frmMessage &first = open(kBob);
    typeInto(first, QStringLiteral("See you at 5"));
    QApplication::setActiveWindow(&first);
    QTest::keyClick(first.txtMessage, Qt::Key_Escape);
    frmMessage &second = openAgain(kBob);
    EXPECT_EQ(second.txtMessage->toPlainText(), QStringLiteral("See you at 5"));
    EXPECT_FALSE(second.IsMessageTextBlank());
    EXPECT_TRUE(second.cmdSend->isEnabled());
    EXPECT_EQ(second.txtMessage->textCursor().position(), 12) << "typing goes on at its end";

    // The close box keeps it too, with what was typed since.
    typeInto(second, QStringLiteral(" or 6"));
    second.close();
    frmMessage &third = openAgain(kBob);
    EXPECT_EQ(third.txtMessage->toPlainText(), QStringLiteral("See you at 5 or 6"));

    // A conversation keeps its own draft, found whatever the order of its members.
    frmMessage &both = open(kBob + u',' + kCarol, true);
    typeInto(both, QStringLiteral("Lunch?"));
    both.close();
    EXPECT_EQ(openAgain(kCarol + u',' + kBob, true).txtMessage->toPlainText(), QStringLiteral("Lunch?"));

    // The drafts are in the data folder: the next run of the program has them.
    MessageDrafts nextRun([] { return dataFolderPath(QLatin1String(MessageDrafts::kFileName)); });
    EXPECT_EQ(nextRun.draftFor(MessageDrafts::Window::Message, kBob).text, QStringLiteral("See you at 5 or 6"));
    EXPECT_EQ(testsupport::unixMode(dataFolderPath(QLatin1String(MessageDrafts::kFileName))), 0600);

    // Sent, the text is no draft any more, also when the window closes on sending.
    third.cmdSend_Click();
    ASSERT_EQ(rig.queuedFor(kBob).filter(QStringLiteral("MESSG!")).size(), 1);
    third.close();
    EXPECT_TRUE(openAgain(kBob).IsMessageTextBlank());
    rig.settings().CloseMessageOnSend = true;
    frmMessage &closing = *rig.windows.GetMessageWindowByTag(kCarol + u',' + kBob, false);
    closing.cmdSend_Click();
    EXPECT_TRUE(closing.isClosing());
    EXPECT_TRUE(openAgain(kBob + u',' + kCarol, true).IsMessageTextBlank());
    rig.settings().CloseMessageOnSend = false;

    // Cleared by hand, nothing is kept.
    frmMessage &carol = open(kCarol);
    typeInto(carol, QStringLiteral("never mind"));
    carol.close();
    frmMessage &cleared = openAgain(kCarol);
    cleared.txtMessage->selectAll();
    QTest::keyClick(cleared.txtMessage, Qt::Key_Delete);
    cleared.close();
    EXPECT_TRUE(openAgain(kCarol).IsMessageTextBlank());
    EXPECT_EQ(MessageDrafts([] { return dataFolderPath(QLatin1String(MessageDrafts::kFileName)); })
                  .draftFor(MessageDrafts::Window::Message, kCarol)
                  .text,
              QString());
}

// However narrow and low the user drags it, or a stored size makes it, a message window
// keeps a size in which every control shows whole: the button row side by side with
// Send at its right end, the notice, the conversation, the message box and the typing
// line above the row.
TEST_F(MessageWindowTest, ANarrowWindowKeepsEveryControlInView)
{
    auto bob = rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    const auto checkControls = [](const frmMessage &window) {
        const QRect inside = window.rect();
        QList<QWidget *> row;
        for (QWidget *button :
             {static_cast<QWidget *>(window.cmdHistory), static_cast<QWidget *>(window.cmdEmotes),
              static_cast<QWidget *>(window.cmdSendFile), static_cast<QWidget *>(window.cmdChangeFont),
              static_cast<QWidget *>(window.cmdAddUser), static_cast<QWidget *>(window.cmdSend)}) {
            if (!button->isHidden())
                row.append(button);
        }
        for (qsizetype i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(row[i]->objectName().toStdString() + std::to_string(i));
            EXPECT_TRUE(inside.contains(row[i]->geometry()));
            if (i > 0) {
                EXPECT_GT(row[i]->geometry().left(), row[i - 1]->geometry().right());
            }
        }
        const int rowTop = row.isEmpty() ? inside.bottom() : row.constFirst()->geometry().top();
        for (const QWidget *part :
             {static_cast<const QWidget *>(window.txtInfo),
              static_cast<const QWidget *>(window.txtHistory->isHidden() ? nullptr : window.txtHistory),
              static_cast<const QWidget *>(window.txtMessage), static_cast<const QWidget *>(window.lblTyping)}) {
            if (!part || part->isHidden())
                continue;
            SCOPED_TRACE(part->objectName().toStdString());
            const QRect shown(part->mapTo(&window, QPoint(0, 0)), part->size());
            EXPECT_GE(shown.height(), part == window.lblTyping ? 1 : part->fontMetrics().height()) << shown.height();
            EXPECT_TRUE(inside.contains(shown));
            EXPECT_LT(shown.bottom(), rowTop);
        }
    };

    frmMessage &single = open(kBob);
    frmMessage &conversation = open(kBob + u',' + kCarol, true);
    HistoryViewer::OpenRequest request;
    request.text = QStringLiteral("old text");
    request.hostName = kBob;
    request.fromName = QStringLiteral("Bob");
    request.caption = QStringLiteral("Message from Bob");
    frmMessage *stored = rig.windows.OpenStoredMessage(request);
    ASSERT_NE(stored, nullptr);
    const struct {
        const char *name;
        frmMessage *window;
        qint32 bobsStatus;
    } cases[] = {
        {"message", &single, StatusCode::Online},
        {"message with the notice", &single, StatusCode::Away},
        {"conversation", &conversation, StatusCode::Online},
        {"stored message", stored, StatusCode::Online},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bob->ActiveMode = c.bobsStatus;
        rig.windows.UpdateInfoTextOfOpenWindows();
        c.window->show();
        c.window->resize(220, 120);
        EXPECT_GT(c.window->width(), 220);
        checkControls(*c.window);
    }
    bob->ActiveMode = StatusCode::Online;
    rig.windows.UpdateInfoTextOfOpenWindows();

    // A conversation that falls back to one partner shows the notice above it.
    bob->ActiveMode = StatusCode::Away;
    frmMessage &fallBack = open(kBob, false, QStringLiteral("S9"));
    fallBack.SetupAsConversationWindow(true);
    rig.windows.UpdateInfoTextOfOpenWindows();
    fallBack.show();
    fallBack.resize(220, 120);
    ASSERT_FALSE(fallBack.txtInfo->isHidden());
    checkControls(fallBack);

    // A size stored by an older run, narrower than that, opens the window at its least.
    single.close();
    rig.net.settingsFile.store.writeSingle(QStringLiteral("Settings"), QStringLiteral("MessageWidth"), 220 * 15);
    rig.net.settingsFile.store.writeSingle(QStringLiteral("Settings"), QStringLiteral("MessageHeight"), 90 * 15);
    bob->ActiveMode = StatusCode::Online;
    frmMessage &reopened = open(kBob);
    reopened.show();
    EXPECT_GT(reopened.width(), 220);
    checkControls(reopened);
}

// Where the parts of a message window lie, in the window's own pixels.
struct WindowLayout {
    QRect notice, area, history, messageBox, participants, typing, send, historyButton;
};

std::string text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

WindowLayout layoutOf(const frmMessage &window)
{
    const auto shown = [&window](const QWidget *part) {
        return QRect(part->mapTo(&window, QPoint(0, 0)), part->size());
    };
    const QWidget *history = window.txtHistory->isHidden() ? static_cast<const QWidget *>(window.WBHistory)
                                                           : static_cast<const QWidget *>(window.txtHistory);
    const QWidget *area = window.splitterMain->isHidden() ? static_cast<const QWidget *>(window.splitter)
                                                          : static_cast<const QWidget *>(window.splitterMain);
    return {shown(window.txtInfo),
            shown(area),
            shown(history),
            shown(window.txtMessage),
            shown(window.LVConvoUsers),
            shown(window.lblTyping),
            shown(window.cmdSend),
            shown(window.cmdHistory)};
}

// The status notice takes its own height at the top of the window and nothing more: the
// conversation and the message box (and the participants beside them) keep their shares
// of what lies below it, their bottom, the typing line and the button row stay where they
// were, and no blank opens anywhere. Every own status can bring the notice: Offline in
// every window, the others for a single contact who is not online; a conversation that
// fell back to one partner shows it as a message does.
TEST_F(MessageWindowTest, TheStatusNoticeTakesOnlyItsOwnHeight)
{
    auto bob = rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    enum Kind { Message, Conversation, FallenBack };
    const struct {
        const char *name;
        Kind kind;
        qint32 ownStatus;
        qint32 bobsStatus;
    } cases[] = {
        {"conversation, user offline", Conversation, StatusCode::Offline, StatusCode::Online},
        {"message, user offline", Message, StatusCode::Offline, StatusCode::Online},
        {"message, user online, Bob away", Message, StatusCode::Online, StatusCode::Away},
        {"message, user away, Bob offline", Message, StatusCode::Away, StatusCode::Offline},
        {"fallen back, user offline", FallenBack, StatusCode::Offline, StatusCode::Online},
        {"fallen back, user busy, Bob busy", FallenBack, StatusCode::DoNotDisturb, StatusCode::DoNotDisturb},
        {"fallen back, user invisible, Bob invisible", FallenBack, StatusCode::Invisible, StatusCode::Invisible},
    };
    int session = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rig.net.network.setMyStatusValue(StatusCode::Online);
        bob->ActiveMode = StatusCode::Online;
        frmMessage *window = nullptr;
        switch (c.kind) {
        case Message: window = &open(kBob); break;
        case Conversation: window = &open(kBob + u',' + kCarol, true); break;
        case FallenBack:
            window = &open(kBob, false, QStringLiteral("F%1").arg(++session));
            window->SetupAsConversationWindow(true);
            break;
        }
        window->show();
        window->resize(420, 520);
        ASSERT_TRUE(window->txtInfo->isHidden());
        const WindowLayout without = layoutOf(*window);

        rig.net.network.setMyStatusValue(c.ownStatus);
        bob->ActiveMode = c.bobsStatus;
        rig.windows.UpdateInfoTextOfOpenWindows();
        ASSERT_FALSE(window->txtInfo->isHidden());
        const WindowLayout with = layoutOf(*window);

        // The notice above the area, the area right below it down to where it ended.
        EXPECT_EQ(with.notice.top(), without.area.top());
        EXPECT_NEAR(with.area.top(), with.notice.bottom() + 1, 1);
        EXPECT_NEAR(with.area.bottom(), without.area.bottom(), 1);
        EXPECT_NEAR(without.area.height() - with.area.height(), with.notice.height(), 1);
        // The conversation and the message box keep their shares, the box reaching the
        // area's bottom; the participants take the area's whole height.
        const auto share = [](const QRect &part, const QRect &area) { return double(part.height()) / area.height(); };
        EXPECT_NEAR(share(with.history, with.area), share(without.history, without.area), 0.02);
        EXPECT_NEAR(share(with.messageBox, with.area), share(without.messageBox, without.area), 0.02);
        EXPECT_NEAR(with.messageBox.bottom(), with.area.bottom(), 1);
        if (c.kind != Message) {
            EXPECT_EQ(with.participants.top(), with.area.top());
            EXPECT_EQ(with.participants.bottom(), with.area.bottom());
        }
        // Below the area nothing moves.
        EXPECT_EQ(text(with.typing), text(without.typing));
        EXPECT_EQ(text(with.send), text(without.send));
        EXPECT_EQ(text(with.historyButton), text(without.historyButton));
        window->close();
    }
    rig.net.network.setMyStatusValue(StatusCode::Online);
}

TEST_F(MessageWindowTest, StoredMessageOpensReadOnly)
{
    HistoryViewer::OpenRequest request;
    request.text = QStringLiteral("old text");
    request.hostName = kBob;
    request.fromName = QStringLiteral("Bob");
    request.time = QStringLiteral("10:00:00");
    request.date = QStringLiteral("2025/12/24");
    request.caption = QStringLiteral("Message from Bob");
    frmMessage *window = rig.windows.OpenStoredMessage(request);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), request.caption);
    EXPECT_EQ(window->Tag(), QStringLiteral("unknown"));
    EXPECT_TRUE(window->UnloadWhenDone());
    EXPECT_TRUE(window->txtMessage->isHidden());
    EXPECT_TRUE(window->cmdSend->isHidden());
    EXPECT_FALSE(window->cmdSend->isEnabled());
    EXPECT_EQ(plainHistory(*window), QStringList{QStringLiteral("Bob <10:00:00>: old text")});
    // No lookup of a contact finds it, and closing tells nobody.
    EXPECT_EQ(rig.windows.GetMessageWindowByTag(kBob, false), nullptr);
    window->close();
    EXPECT_EQ(rig.net.network.sendQueue().Count(), 0);
}

// ---- file offers -------------------------------------------------------------------------

TEST_F(MessageWindowTest, FileOfferGoesToEveryRecipientAndIsServedToThem)
{
    for (const QString &member : {kBob, kCarol, kDave})
        rig.addContact(member, StatusCode::Online, member);
    FileTransfers transfers(rig.net.network, rig.windows);
    rig.windows.setFileTransfers(&transfers);
    frmMessage &window = open(kBob + u',' + kCarol + u',' + kDave, true, QStringLiteral("F1"));

    QTemporaryDir outside;
    const QString chosen = outside.filePath(QStringLiteral("report.txt"));
    {
        QFile file(chosen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
    }
    window.cmdSendFile_Click(); // cancelled
    EXPECT_EQ(rig.prompts.fileDialogTitle, QStringLiteral("Send a file to 10.0.0.2,10.0.0.3,10.0.0.4"));
    EXPECT_EQ(rig.prompts.fileDialogFolder, QStringLiteral("/start"));
    EXPECT_EQ(rig.net.network.sendQueue().Count(), 0);

    rig.prompts.fileToOpen = chosen;
    window.cmdSendFile_Click();
    EXPECT_EQ(rig.mainWindow.sendDir, outside.path());
    for (const QString &member : {kBob, kCarol, kDave}) {
        const QStringList queued = rig.queuedFor(member);
        ASSERT_EQ(queued.size(), 1) << qPrintable(member);
        EXPECT_EQ(readMessage(queued.first()).text, QStringLiteral("file:!report.txt~!@~5"));
        EXPECT_EQ(readMessage(queued.first()).sessionId, QStringLiteral("F1"));
    }
    // Offered in the conversation, which stays one.
    EXPECT_TRUE(window.IsConversationWindow());
    EXPECT_EQ(rig.windows.openWindows().size(), 1);

    // Each recipient may fetch it now; a stranger may not.
    QFile copy(dataFolderPath(QStringLiteral("Sent files\\report.txt")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("12345"));
    const QString request = QStringLiteral("FILES?%1~!@~");
    rig.net.transport.sent.clear();
    for (const QString &peer : {kDave, QStringLiteral("10.0.0.8")}) {
        rig.net.transport.arrive(
            peer, request.arg(peer) + mdlCipher::EncryptText(rig.own(), QStringLiteral("Sent files\\report.txt")));
    }
    ASSERT_EQ(rig.net.transport.sent.size(), 1);
    EXPECT_EQ(rig.net.transport.sent.first().host, kDave);
    EXPECT_TRUE(rig.net.transport.sent.first().text.startsWith(QStringLiteral("FILES!")));
    EXPECT_TRUE(rig.net.transport.sent.first().text.endsWith(QStringLiteral("~!@~5")));
}

// A file whose name has characters the wire cannot carry is offered, once the user
// agrees, under a name it can carry: each such character becomes "_". The copy the
// peers fetch has that name, so their requests find it.
TEST_F(MessageWindowTest, FileNameOutsideTheWireSetIsOfferedUnderANameTheWireCarries)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    FileTransfers transfers(rig.net.network, rig.windows);
    rig.windows.setFileTransfers(&transfers);
    frmMessage &window = open(kBob);
    QTemporaryDir outside;
    const QString name = QString::fromUtf8("my file Привет ü 😀.txt");
    const QString wireName = QString::fromUtf8("my file ______ ü _.txt");
    rig.prompts.fileToOpen = outside.filePath(name);
    {
        QFile file(rig.prompts.fileToOpen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
    }
    const QString question = QString::fromUtf8("These characters of the file name \"my file Привет ü 😀.txt\" "
                                               "cannot reach other computers: П р и в е т 😀\n\n"
                                               "Offer the file as \"my file ______ ü _.txt\"?");

    rig.prompts.answerYes = false;
    window.cmdSendFile_Click();
    EXPECT_EQ(rig.prompts.questions, QStringList{question});
    EXPECT_TRUE(rig.queuedFor(kBob).isEmpty());
    EXPECT_FALSE(QFile::exists(dataFolderPath(QStringLiteral("Sent files\\") + wireName)));

    rig.prompts.answerYes = true;
    window.cmdSendFile_Click();
    ASSERT_EQ(rig.queuedFor(kBob).size(), 1);
    EXPECT_EQ(readMessage(rig.queuedFor(kBob).first()).text, QStringLiteral("file:!") + wireName + "~!@~5");
    QFile copy(dataFolderPath(QStringLiteral("Sent files\\") + wireName));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("12345"));
    rig.net.transport.sent.clear();
    rig.net.transport.arrive(kBob,
                             QStringLiteral("FILES?%1~!@~").arg(kBob)
                                 + mdlCipher::EncryptText(rig.own(), QStringLiteral("Sent files\\") + wireName));
    ASSERT_EQ(rig.net.transport.sent.size(), 1);
    EXPECT_TRUE(rig.net.transport.sent.first().text.startsWith(QStringLiteral("FILES!")));
    EXPECT_TRUE(rig.net.transport.sent.first().text.endsWith(QStringLiteral("~!@~5")));
    EXPECT_TRUE(rig.prompts.notices.isEmpty());
}

// The recipient's notice that it accepted an offer is news of a transfer when it arrives
// in a window; the same notice shown again as a stored message is not.
TEST_F(MessageWindowTest, OnlyANoticeThatArrivesIsTakenForTheAcceptanceOfAnOffer)
{
    rig.addContact(kBob, StatusCode::Online, kBob);
    FileTransfers transfers(rig.net.network, rig.windows);
    rig.windows.setFileTransfers(&transfers);
    transfers.RegisterFileOffer(kBob, QStringLiteral("report.txt"));
    const QString notice = QStringLiteral("cancelfilead:!report.txt~!@~Transferring: report.txt\r\n<table></table>");

    HistoryViewer::OpenRequest request;
    request.text = notice;
    request.hostName = kBob;
    request.fromName = QStringLiteral("Bob");
    ASSERT_NE(rig.windows.OpenStoredMessage(request), nullptr);
    EXPECT_FALSE(transfers.servedFilesTimer().isActive()) << "a stored notice was taken for news";

    frmMessage &window = open(kBob);
    window.AddMessage(notice, kBob, QStringLiteral("Bob"), QStringLiteral("10:00:00"), QStringLiteral("2026/01/02"));
    EXPECT_TRUE(transfers.servedFilesTimer().isActive()) << "the fetching is not followed";
}

// ---- whom the user acted on ---------------------------------------------------------------

namespace {

const QString kStranger = QStringLiteral("10.0.0.66");

// The addresses among those given that the user acted on.
QStringList ownAmong(const MessageWindowRig &rig, const QStringList &addresses)
{
    QStringList own;
    for (const QString &address : addresses) {
        if (rig.known.alreadyHad(address))
            own << address;
    }
    return own;
}

} // namespace

// A stranger's window offers the user many buttons, and none of them makes the stranger one
// of the user's own: not the answers the program sends for a click (an offer accepted,
// declined or cancelled, yes or no to a question), not its automatic messages (the notice
// of a file received), not a file offered, the history, the picker, the font, the
// emoticons, an empty send or closing the window, nor an answer to the stranger's
// question in its own window. What the user types and sends to it alone does, with the
// button or with Return: the user wrote to it.
TEST_F(MessageWindowTest, NoClickInAStrangersWindowMakesItOwnButWritingToItDoes)
{
    FileTransfers transfers(rig.net.network, rig.windows);
    rig.windows.setFileTransfers(&transfers);
    QTemporaryDir outside;
    rig.prompts.fileToOpen = outside.filePath(QStringLiteral("mine.txt"));
    {
        QFile file(rig.prompts.fileToOpen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
    }
    // The window of a stranger that offered a file and asked a question, each stranger's
    // messages opening its window as the unread queue opens it.
    int strangers = 0;
    const auto strangersWindow = [&](QString *address) {
        *address = QStringLiteral("10.0.1.%1").arg(++strangers);
        rig.addContact(*address, StatusCode::Online, QStringLiteral("Mallory"));
        frmMessage *window = rig.windows.GetMessageWindow(QStringLiteral("5A%1").arg(strangers), *address, true);
        window->UpdateCaption();
        window->show();
        for (const QString &text : {QStringLiteral("file:!report.txt~!@~5"), QStringLiteral("query:!Lunch?")}) {
            window->AddMessage(text, *address, QStringLiteral("Mallory"), QStringLiteral("10:00:00"),
                               QStringLiteral("2026/01/02"));
        }
        return window;
    };
    const auto command = [](const char *link) {
        return [link](frmMessage &window, const QString &) { window.ExecuteSpecialHTMLCommand(QLatin1String(link)); };
    };
    const struct {
        const char *name;
        std::function<void(frmMessage &, const QString &)> click;
    } clicks[] = {
        {"Accept", command("varlo://accept/?report.txt")},
        {"Decline", command("varlo://decline/?report.txt")},
        {"Yes", command("varlo://yes/?Lunch?")},
        {"No", command("varlo://no/?Lunch?")},
        {"Send File", [](frmMessage &window, const QString &) { window.cmdSendFile_Click(); }},
        {"Cancel of the own offer",
         [](frmMessage &window, const QString &) {
             window.cmdSendFile_Click();
             window.ExecuteSpecialHTMLCommand(QStringLiteral("varlo://cancel/?mine.txt"));
         }},
        {"the notice of a file received",
         [&](frmMessage &window, const QString &) {
             window.BeginSendMessage(
                 QStringLiteral("cancelfilead:!report.txt~!@~Successfully sent file: report.txt<br><br>"),
                 rig.settings().MyName, QStringLiteral("10:01:00"), QStringLiteral("2026/01/02"), false, false);
         }},
        {"an emoticon", command("varlo://emote/?{smile}")},
        {"History", [](frmMessage &window, const QString &) { window.cmdHistory_Click(); }},
        {"Add User to Conversation", [](frmMessage &window, const QString &) { window.cmdAddUser_Click(); }},
        {"Change Font", [](frmMessage &window, const QString &) { window.cmdChangeFont_Click(); }},
        {"Send with nothing typed", [](frmMessage &window, const QString &) { window.cmdSend->click(); }},
        {"Close", [](frmMessage &window, const QString &) { window.cmdCancel_Click(); }},
        {"Yes to the stranger's question in a window of its own",
         [&](frmMessage &, const QString &address) {
             auto *reply = new frmAnnouncementReply(rig.windows);
             reply->setTag(address);
             reply->setWindowHandle(7);
             reply->RefreshAnnounceMode(0);
             reply->show();
             reply->cmdYes_Click();
         }},
    };
    for (const auto &click : clicks) {
        QString address;
        const qsizetype sentBefore = rig.net.network.sendQueue().Count() + rig.sentAtOnce().size();
        click.click(*strangersWindow(&address), address);
        EXPECT_FALSE(rig.known.alreadyHad(address)) << click.name;
        if (QByteArrayView(click.name) == "Accept") {
            EXPECT_GT(rig.net.network.sendQueue().Count() + rig.sentAtOnce().size(), sentBefore) << "answered";
        }
    }

    // The user writes to a stranger, with the button or with Return: now it is the user's.
    for (const bool withReturn : {false, true}) {
        QString address;
        frmMessage *window = strangersWindow(&address);
        typeText(*window, QStringLiteral("Who are you?"));
        if (withReturn)
            EXPECT_TRUE(window->txtMessage_KeyDown(Qt::Key_Return, Qt::NoModifier));
        else
            window->cmdSend_Click();
        EXPECT_TRUE(rig.known.alreadyHad(address)) << withReturn;
    }
}

// In a window of several recipients, what the user types makes own only the members the
// user chose: picked in the contact list (a conversation or a window for several), or
// invited from the window. Members that a peer's notice brought in, or whose waiting
// messages opened the window, stay as they were, so a stranger that names a contact into
// a conversation, or invites the user into one, gains nothing from the user's reply.
struct ChosenCase {
    const char *name;
    QStringList ownBefore;
    // Opens the window the user then types in.
    std::function<frmMessage *(MessageWindowRig &)> open;
    QStringList ownAfter;
};

void PrintTo(const ChosenCase &chosenCase, std::ostream *out)
{
    *out << chosenCase.name;
}

class TypedTextTest : public MessageWindowTest, public ::testing::WithParamInterface<ChosenCase>
{};

TEST_P(TypedTextTest, MakesOwnOnlyTheMembersTheUserChose)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    rig.addContact(kDave, StatusCode::Online, QStringLiteral("Dave"));
    rig.addContact(kStranger, StatusCode::Online, QStringLiteral("Bob (laptop)"));
    MessageCommands commands(rig.net.network, rig.windows);
    for (const QString &address : GetParam().ownBefore)
        rig.known.actedOn(address);
    frmMessage *window = GetParam().open(rig);
    ASSERT_NE(window, nullptr);
    window->UpdateCaption();
    typeText(*window, QStringLiteral("hello"));
    window->cmdSend_Click();
    const QStringList everyone{kBob, kCarol, kDave, kStranger};
    EXPECT_FALSE(rig.queuedFor(sortedEntries(window->Tag()).first()).isEmpty()) << "sent";
    EXPECT_EQ(ownAmong(rig, everyone).join(u' ').toStdString(), GetParam().ownAfter.join(u' ').toStdString())
        << window->windowTitle().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    WhoseWindowItIs, TypedTextTest,
    ::testing::Values(
        ChosenCase{"ConversationOpenedFromTheList",
                   {},
                   [](MessageWindowRig &rig) { return rig.windows.SendMessageToUser(kBob + u',' + kCarol, true, {}); },
                   {kBob, kCarol}},
        ChosenCase{"WindowForSeveralOpenedFromTheList",
                   {},
                   [](MessageWindowRig &rig) { return rig.windows.SendMessageToUser(kBob + u',' + kCarol, false, {}); },
                   {kBob, kCarol}},
        ChosenCase{"ContactInvitedFromTheWindow",
                   {},
                   [](MessageWindowRig &rig) {
                       frmMessage *window = rig.windows.SendMessageToUser(kBob + u',' + kCarol, true, {});
                       window->NotifyAddUsersToMessageWindow(kDave);
                       rig.net.transport.arrive(kDave,
                                                QStringLiteral("MLTCT!") + window->UniqueSessionId()
                                                    + QStringLiteral("~!@~") + rig.own());
                       EXPECT_EQ(sortedEntries(window->Tag()).size(), 3);
                       return window;
                   },
                   {kBob, kCarol, kDave}},
        ChosenCase{"StrangerJoinsTheContactsWindowTheUserOpened",
                   {},
                   [](MessageWindowRig &rig) {
                       frmMessage *window = rig.windows.SendMessageToUser(kBob, false, {});
                       rig.net.transport.arrive(kStranger,
                                                QStringLiteral("MLTCT!") + window->UniqueSessionId()
                                                    + QStringLiteral("~!@~") + kBob);
                       EXPECT_EQ(sortedEntries(window->Tag()), (QStringList{kBob, kStranger}));
                       return window;
                   },
                   {kBob}},
        ChosenCase{"StrangerNamesAContactIntoAConversationUnknownHere",
                   {kBob},
                   [](MessageWindowRig &rig) {
                       rig.net.transport.arrive(kStranger, QStringLiteral("MLTCT!7E57~!@~") + kBob);
                       frmMessage *window = rig.windows.GetMessageWindow(QStringLiteral("7E57"), kStranger, false);
                       EXPECT_NE(window, nullptr);
                       return window;
                   },
                   {kBob}},
        ChosenCase{"StrangerNamesANewContactIntoAConversationUnknownHere",
                   {},
                   [](MessageWindowRig &rig) {
                       rig.net.transport.arrive(kStranger, QStringLiteral("MLTCT!7E58~!@~") + kBob);
                       return rig.windows.GetMessageWindow(QStringLiteral("7E58"), kStranger, false);
                   },
                   {}},
        ChosenCase{"StrangerNamesAContactAndReportsItGone",
                   {},
                   [](MessageWindowRig &rig) {
                       rig.net.transport.arrive(kStranger, QStringLiteral("MLTCT!7E5B~!@~") + kBob);
                       rig.net.transport.arrive(kStranger, QStringLiteral("CLSCH!7E5B~!@~") + kBob);
                       frmMessage *window = rig.windows.GetMessageWindow(QStringLiteral("7E5B"), kStranger, false);
                       EXPECT_TRUE(window && window->Tag() == kStranger);
                       return window;
                   },
                   {}},
        ChosenCase{"ConversationTheUserOpenedWithOneMemberLeft",
                   {},
                   [](MessageWindowRig &rig) {
                       frmMessage *window = rig.windows.SendMessageToUser(kBob + u',' + kCarol, true, {});
                       rig.net.transport.arrive(kCarol,
                                                QStringLiteral("CLSCH!") + window->UniqueSessionId()
                                                    + QStringLiteral("~!@~") + kCarol);
                       EXPECT_EQ(window->Tag(), kBob);
                       return window;
                   },
                   {kBob}},
        ChosenCase{"StrangerInvitesTheUserWithAContact",
                   {},
                   [](MessageWindowRig &rig) {
                       rig.net.transport.arrive(kStranger,
                                                QStringLiteral("MLTCT?7E59~!@~") + rig.own() + u',' + kCarol);
                       return rig.windows.GetMessageWindow(QStringLiteral("7E59"), kStranger, false);
                   },
                   {}},
        ChosenCase{"StrangerInvitesTheUserAlone",
                   {},
                   [](MessageWindowRig &rig) {
                       rig.net.transport.arrive(kStranger, QStringLiteral("MLTCT?7E5A~!@~") + rig.own());
                       frmMessage *window = rig.windows.GetMessageWindow(QStringLiteral("7E5A"), kStranger, false);
                       EXPECT_TRUE(window && window->IsConversationWindow());
                       return window;
                   },
                   {}},
        ChosenCase{"WaitingMessagesOfSeveralOpenOneWindow",
                   {kDave},
                   [](MessageWindowRig &rig) {
                       for (const QString &from : {kBob, kCarol})
                           rig.incoming.waiting << waitingMessage(from, QStringLiteral("hi"), QStringLiteral("W5"));
                       frmMessage *window = rig.windows.GetMessageWindow(QStringLiteral("W5"), kBob, true);
                       EXPECT_EQ(sortedEntries(window->Tag()), (QStringList{kBob, kCarol}));
                       return window;
                   },
                   {kDave}}),
    [](const ::testing::TestParamInfo<ChosenCase> &info) { return std::string(info.param.name); });

// An announcement or a question the user sends makes its recipients the user's own, as a
// message does; none of its recipients' answers changes anything.
TEST_F(MessageWindowTest, AnAnnouncementMakesItsRecipientsOwn)
{
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    MessageCommands commands(rig.net.network, rig.windows);
    frmAnnouncement *asking = rig.windows.SendAnnouncementToUser(kBob + u',' + kCarol);
    ASSERT_NE(asking, nullptr);
    EXPECT_TRUE(ownAmong(rig, {kBob, kCarol}).isEmpty());
    asking->cmdSend_Click();
    EXPECT_EQ(ownAmong(rig, {kBob, kCarol, kDave}), (QStringList{kBob, kCarol}));
    rig.net.transport.arrive(kDave, QStringLiteral("ANNCR!%1~!@~%2~!@~yes").arg(kDave).arg(asking->hWnd()));
    EXPECT_EQ(ownAmong(rig, {kBob, kCarol, kDave}), (QStringList{kBob, kCarol}));
    asking->close();
}

TEST(SentFilesTest, CopiesSafelyAndNeverLosesTheChosenFile)
{
    testsupport::ScopedXdgHome home;
    QTemporaryDir outside;
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const QString chosen = outside.filePath(QStringLiteral("a.bin"));
    write(chosen, "new");
    const QString copy = SentFiles::CopyToSentFiles(chosen);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(read(copy), QByteArray("new"));

    // An older copy of that name may still be offered to someone: a file of other
    // content is offered under a free name beside it, one of the same content as the
    // copy that is there.
    write(chosen, "newer");
    const QString numbered = SentFiles::CopyToSentFiles(chosen);
    EXPECT_EQ(QFileInfo(numbered).fileName(), QStringLiteral("a (2).bin"));
    EXPECT_EQ(read(copy), QByteArray("new"));
    EXPECT_EQ(read(numbered), QByteArray("newer"));
    EXPECT_EQ(SentFiles::CopyToSentFiles(chosen), numbered);
    write(chosen, "new");
    EXPECT_EQ(SentFiles::CopyToSentFiles(chosen), copy);
    write(chosen, "newest");
    EXPECT_EQ(QFileInfo(SentFiles::CopyToSentFiles(chosen)).fileName(), QStringLiteral("a (3).bin"));

    // The copy itself, also reached through a link, is offered as it is.
    EXPECT_EQ(SentFiles::CopyToSentFiles(copy), copy);
    EXPECT_EQ(read(copy), QByteArray("new"));
    ASSERT_TRUE(QDir(outside.path()).mkdir(QStringLiteral("links")));
    const QString link = outside.filePath(QStringLiteral("links/a.bin"));
    ASSERT_TRUE(QFile::link(copy, link));
    EXPECT_EQ(SentFiles::CopyToSentFiles(link), copy);
    EXPECT_EQ(read(copy), QByteArray("new"));
    EXPECT_EQ(read(link), QByteArray("new"));

    // Nothing to offer: a missing file, a folder; an older copy stays as it was.
    EXPECT_TRUE(SentFiles::CopyToSentFiles(outside.filePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(SentFiles::CopyToSentFiles(outside.path()).isEmpty());
    const QString unreadable = outside.filePath(QStringLiteral("locked.bin"));
    write(unreadable, "secret");
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    if (!QFile(unreadable).open(QIODevice::ReadOnly)) { // not when run with every right
        write(dataFolderPath(QStringLiteral("Sent files\\locked.bin")), "older");
        EXPECT_TRUE(SentFiles::CopyToSentFiles(unreadable).isEmpty());
        EXPECT_EQ(read(dataFolderPath(QStringLiteral("Sent files\\locked.bin"))), QByteArray("older"));
    }
}

// ---- typing, placement, captions -----------------------------------------------------------

// Sends the text as key presses to the widget, as the keyboard does.
void pressKeys(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.isLetter() ? Qt::Key(c.toUpper().unicode()) : Qt::Key_Space,
                        c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
    }
}

// Text typed while the conversation view has the keyboard goes, whole, into the
// message box: the first key too, whether the box showed its hint or a half-written
// text. Keys with Ctrl (copy, select all) stay with the view.
TEST(MessageWindowTypingTest, KeysTypedIntoTheConversationGoWholeIntoTheMessageBox)
{
    for (const bool htmlMode : {true, false}) {
        SCOPED_TRACE(htmlMode ? "HTML view" : "plain text view");
        MessageWindowRig rig(htmlMode);
        rig.addContact(kBob, StatusCode::Offline, QStringLiteral("Bob"));
        frmMessage *window = rig.windows.SendMessageToUser(kBob, false, QStringLiteral("T1"));
        ASSERT_NE(window, nullptr);
        QWidget *view = htmlMode ? static_cast<QWidget *>(window->WBHistory) : window->txtHistory;
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(window->txtMessage->toPlainText(), frmMessage::kHint);

        pressKeys(view, QStringLiteral("Typed after"));
        EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Typed after"));
        EXPECT_TRUE(window->cmdSend->isEnabled());

        // A half-written text goes on at its end.
        window->txtMessage->moveCursor(QTextCursor::Start);
        pressKeys(view, QStringLiteral(" you"));
        EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Typed after you"));

        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        QCoreApplication::sendEvent(view, &copy);
        EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Typed after you"));
        window->close();
    }
}

// A stored message opened from the history has no message box to type into.
TEST(MessageWindowTypingTest, AStoredMessageTakesNoTyping)
{
    MessageWindowRig rig(true);
    HistoryViewer::OpenRequest request;
    request.text = QStringLiteral("old");
    request.caption = QStringLiteral("Message from Bob");
    frmMessage *window = rig.windows.OpenStoredMessage(request);
    ASSERT_NE(window, nullptr);
    pressKeys(window->WBHistory, QStringLiteral("x"));
    EXPECT_FALSE(window->txtMessage->toPlainText().contains(u'x'));
    window->close();
}

// New windows open centred unless the contact list is there, then beside it; one after
// another they move on instead of covering each other exactly; while the list is kept
// on top they are its transient windows, so the window manager keeps them above it.
TEST_F(MessageWindowTest, NewWindowsOpenBesideTheListAndAreKeptAboveIt)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget list;
    list.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    list.resize(150, 400);
    list.move(available.left() + 160, available.top() + 20); // where a centred window would be
    list.show();
    rig.mainWindow.contactList = &list;

    frmMessage &first = open(kBob);
    first.show();
    EXPECT_FALSE(first.frameGeometry().intersects(list.frameGeometry())) << "not under the list";
    EXPECT_TRUE(available.contains(first.frameGeometry()));
    ASSERT_NE(first.windowHandle(), nullptr);
    EXPECT_EQ(first.windowHandle()->transientParent(), list.windowHandle());

    frmMessage &second = open(kCarol);
    second.show();
    EXPECT_NE(second.pos(), first.pos()) << "the second does not hide the first exactly";
    EXPECT_FALSE(second.frameGeometry().intersects(list.frameGeometry()));

    // The list is not on top: windows open centred and are tied to nothing.
    rig.mainWindow.contactList = nullptr;
    list.hide();
    first.close();
    second.close();
    frmMessage &third = open(kDave);
    third.show();
    EXPECT_LE((third.frameGeometry().center() - available.center()).manhattanLength(), 4) << "centred";
    EXPECT_EQ(third.windowHandle()->transientParent(), nullptr);
    third.close();
}

TEST(WindowStackingTest, OpeningPositionAvoidsTheListAndTakenSpots)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(300, 200);
    const struct {
        const char *name;
        QRect avoid;
        QList<QPoint> taken;
        QPoint expected;
    } cases[] = {
        {"centred", QRect(), {}, QPoint(350, 300)},
        {"list elsewhere", QRect(0, 0, 100, 100), {}, QPoint(350, 300)},
        {"list in the middle, more room right", QRect(400, 200, 150, 400), {}, QPoint(550, 300)},
        {"list in the middle, more room left", QRect(500, 200, 300, 400), {}, QPoint(200, 300)},
        {"no room beside it: kept on the screen", QRect(100, 0, 850, 800), {}, QPoint(0, 300)},
        {"a taken spot moves on", QRect(), {QPoint(350, 300)}, QPoint(374, 324)},
        {"two taken spots", QRect(), {QPoint(350, 300), QPoint(374, 324)}, QPoint(398, 348)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WindowStacking::openingPosition(size, screen, c.avoid, c.taken, 24), c.expected) << c.name;
    }
}

// A message window names its recipients as the contact list does now: after a rename
// or a new nickname its caption and its participants list follow.
TEST_F(MessageWindowTest, CaptionsFollowRenamedContacts)
{
    auto bob = rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("Carol"));
    frmMessage &single = open(kBob);
    frmMessage &conversation = open(kBob + u',' + kCarol, true);
    EXPECT_EQ(single.windowTitle(), QStringLiteral("Bob - Message"));

    bob->LocalUserName = QStringLiteral("Robert");
    rig.windows.UpdateCaptionsOfOpenWindows();
    EXPECT_EQ(single.windowTitle(), QStringLiteral("Robert - Message"));
    EXPECT_EQ(conversation.windowTitle(), QStringLiteral("Robert,Carol - Conversation"));
    QStringList participants;
    for (int i = 0; i < conversation.LVConvoUsers->topLevelItemCount(); ++i)
        participants << conversation.LVConvoUsers->topLevelItem(i)->text(0);
    EXPECT_TRUE(participants.contains(QStringLiteral("Robert"))) << participants.join(u',').toStdString();
    EXPECT_FALSE(participants.contains(QStringLiteral("Bob")));
}

// The plain-text history shows an emoticon as the code one types for it.
TEST(MessageWindowPlainTest, PlainHistoryShowsEmoticonsAsTheirTypedCodes)
{
    MessageWindowRig rig(true);
    rig.settings().MessageDesign = QStringLiteral(":Standard Text:");
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    frmMessage *opened = rig.windows.SendMessageToUser(kBob, false, QString());
    ASSERT_NE(opened, nullptr);
    frmMessage &window = *opened;
    typeText(window, QStringLiteral("Hi :) and {wink_smile} and {nosuchpicture}"));
    window.cmdSend_Click();
    ASSERT_EQ(rig.queuedFor(kBob).size(), 1);
    EXPECT_EQ(readMessage(rig.queuedFor(kBob).first()).text,
              QStringLiteral("Hi {regular_smile} and {wink_smile} and {nosuchpicture}"))
        << "the wire carries the picture codes";
    ASSERT_EQ(plainHistory(window).size(), 1);
    EXPECT_TRUE(plainHistory(window).first().endsWith(QStringLiteral(": Hi :-) and ;-) and {nosuchpicture}")))
        << plainHistory(window).first().toStdString();
}

// ---- HTML mode ---------------------------------------------------------------------------

TEST(MessageWindowHtmlTest, HtmlModeShowsTheDesignAndEscapesNamesInSystemLines)
{
    MessageWindowRig rig(true);
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    rig.addContact(kCarol, StatusCode::Online, QStringLiteral("<i>Carol</i>"));
    frmMessage *window = rig.windows.SendMessageToUser(kBob + u',' + kCarol, true, QStringLiteral("H1"));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->WBHistory, nullptr);
    EXPECT_EQ(window->CurrentDesign(), QStringLiteral("Default"));
    EXPECT_TRUE(window->cmdEmotes->isEnabled());
    auto *view = static_cast<RecordingHtmlView *>(window->WBHistory);
    ASSERT_FALSE(view->operations().isEmpty());
    EXPECT_EQ(view->operations().first().kind, RecordingHtmlView::Operation::Load);
    EXPECT_TRUE(view->operations().first().url.toString().endsWith(QStringLiteral("MessageWindow/Default/blank.html")));

    window->HostClosedTheirWindow(kCarol); // before the page is ready: it waits
    EXPECT_EQ(window->conversation().pendingCount(), 1);
    view->simulateReady();
    EXPECT_EQ(window->conversation().pendingCount(), 0);
    const QString body = view->document().innerHtml(QString());
    EXPECT_TRUE(body.contains(QStringLiteral("&lt;i&gt;Carol&lt;/i&gt; has left the Conversation")))
        << qPrintable(body);
    EXPECT_FALSE(body.contains(QStringLiteral("<i>Carol")));

    // The emoticon picker covers the history until a picture is chosen; its code goes
    // into the message box.
    window->cmdEmotes->setChecked(true);
    window->cmdEmotes_Click();
    ASSERT_NE(window->emotePicker(), nullptr);
    auto *picker = static_cast<RecordingHtmlView *>(window->emotePicker()->view());
    picker->simulateReady();
    EXPECT_FALSE(window->emotePicker()->isHidden());
    EXPECT_TRUE(window->WBHistory->isHidden());
    EXPECT_EQ(window->emotePicker()->geometry(), window->WBHistory->geometry());
    picker->simulateNavigation(QStringLiteral("varlo://emote/?:-)"));
    EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral(":-)"));
    EXPECT_TRUE(window->cmdSend->isEnabled());
    EXPECT_TRUE(window->emotePicker()->isHidden());
    EXPECT_FALSE(window->WBHistory->isHidden());
    EXPECT_FALSE(window->cmdEmotes->isChecked());

    // Without the picker's template the page cannot be built again: a critical notice.
    rig.designs->remove(QStringLiteral("Emotes/preview.html"));
    rig.settings().LastEmoteFileCount = 0;
    window->cmdEmotes->setChecked(true);
    window->cmdEmotes_Click();
    EXPECT_EQ(rig.prompts.notices,
              QStringList{QStringLiteral("critical: Preview.html not found, cannot generate new emotes listing!")});

    // Copy and select all are the view's own actions.
    view->clearOperations();
    window->cmdCopy->trigger();
    window->cmdSelectAll->trigger();
    ASSERT_EQ(view->operations().size(), 2);
    EXPECT_EQ(view->operations().at(0).kind, RecordingHtmlView::Operation::CopySelection);
    EXPECT_EQ(view->operations().at(1).kind, RecordingHtmlView::Operation::SelectAll);
}

// A message from the history opens on the side of whoever sent it: the row says whether
// the user sent it, whatever names the user and the contact carry.
TEST(MessageWindowHtmlTest, AStoredMessageOpensOnTheSideOfItsSender)
{
    MessageWindowRig rig(true);
    const QString myName = rig.settings().MyName;
    const struct {
        const char *what;
        bool own;
        const char *bubble;
    } cases[] = {
        {"sent by the user", true, "bottomrightbubble.gif"},
        {"received from a contact named as the user", false, "bottomleftbubble.gif"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HistoryViewer::OpenRequest request;
        request.text = QStringLiteral("old text");
        request.hostName = c.own ? rig.settings().LastKnownLocalIP : kBob;
        request.fromName = myName;
        request.own = c.own;
        frmMessage *window = rig.windows.OpenStoredMessage(request);
        ASSERT_NE(window, nullptr);
        auto *view = static_cast<RecordingHtmlView *>(window->WBHistory);
        view->simulateReady();
        const QString block = view->document().innerHtml(QStringLiteral("msg1"));
        EXPECT_TRUE(block.contains(QLatin1String(c.bubble))) << qPrintable(block);
        window->close();
    }
}

} // namespace

// A right click on the conversation opens the window's own edit menu, never the
// browser's; its items act on the conversation view.
TEST(MessageWindowHtmlTest, RightClickOpensTheWindowsOwnEditMenu)
{
    MessageWindowRig rig(true);
    rig.addContact(kBob, StatusCode::Online, QStringLiteral("Bob"));
    frmMessage *window = rig.windows.SendMessageToUser(kBob, false, QStringLiteral("R1"));
    ASSERT_NE(window, nullptr);
    auto *view = static_cast<RecordingHtmlView *>(window->WBHistory);
    ASSERT_NE(view, nullptr);
    view->simulateReady();
    view->simulateContextMenu(window->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(window->mnuEdit->isVisible());
    QStringList captions;
    for (const QAction *action : window->mnuEdit->actions())
        captions << action->text();
    EXPECT_EQ(captions, QStringList({"&Copy", "&Select All"}));
    view->clearOperations();
    window->cmdSelectAll->trigger();
    window->mnuEdit->hide();
    ASSERT_FALSE(view->operations().isEmpty());
    EXPECT_EQ(view->operations().last().kind, RecordingHtmlView::Operation::SelectAll);
    window->close();
}
