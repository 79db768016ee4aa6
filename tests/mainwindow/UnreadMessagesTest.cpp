#include "AppSettings.h"
#include "ContactCommands.h"
#include "ContactList.h"
#include "ContactListView.h"
#include "ContactTestSupport.h"
#include "HistoryCipher.h"
#include "HistoryTestSupport.h"
#include "IncomingMessages.h"
#include "KnownSenders.h"
#include "MessageStores.h"
#include "MessageWindows.h"
#include "NetworkFakes.h"
#include "PresenceExchange.h"
#include "ScopedXdgHome.h"
#include "TestSupport.h"
#include "SystemMenu.h"
#include "clsInTray.h"
#include "frmAnnouncement.h"
#include "frmAnnouncementReply.h"
#include "frmMain.h"
#include "frmMessage.h"
#include "frmNotify.h"
#include "mdlCipher.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

const QString kOwn = QStringLiteral("10.0.0.1");
const QString kBob = QStringLiteral("10.0.0.2");
const QString kCarol = QStringLiteral("10.0.0.3");

QString presence(const QString &from, const QString &name)
{
    return QStringLiteral("ALIVE!%1~!@~%2~!@~people~!@~1.0.1032~!@~0").arg(from, name);
}

// A message as a peer sends it: the text scrambled with the recipient's address.
QString message(const QString &from, const QString &text, const QString &sessionId)
{
    return QStringLiteral("MESSG!%1~!@~%2~!@~%3~!@~%4").arg(from, mdlCipher::EncryptText(kOwn, text), sessionId, kOwn);
}

// One run of the whole program on a recording transport, in the test's home, with
// Bob and Carol online as contacts.
struct ProgramRun {
    ProgramRun()
    {
        auto owned = std::make_unique<networktest::RecordingTransport>();
        transport = owned.get();
        main = std::make_unique<frmMain>(std::move(owned));
        loaded = main->Form_Load(QString());
        AppSettings &settings = main->mutableSettings();
        settings.MessageDesign = QStringLiteral(":Standard Text:");
        settings.MyPlayMessage = false;
        settings.BeepOnRecv = false;
    }
    ~ProgramRun()
    {
        if (main && main->Tray1())
            main->cmdExit_Click();
    }

    // The program killed: gone without its exit.
    void crash() { main.reset(); }

    void meetContacts()
    {
        transport->arrive(kBob, presence(kBob, QStringLiteral("Bob")));
        transport->arrive(kCarol, presence(kCarol, QStringLiteral("Carol & Co")));
        main->contactList().RefreshUsersList();
    }
    void arrive(const QString &from, const QString &datagram) { transport->arrive(from, datagram); }
    // The user opens a window to the contact from the contact list, types text and sends it.
    void writeTo(const QString &address, const QString &text)
    {
        frmMessage *window = main->messageWindows().SendMessageToUser(address, false, QString());
        ASSERT_NE(window, nullptr);
        window->txtMessage_GotFocus();
        window->txtMessage->setPlainText(text);
        window->cmdSend_Click();
    }

    QStringList waitingTexts() const
    {
        QStringList texts;
        for (const QueuedMessage &m : main->unreadMessages().waitingMessages())
            texts << m.HostName + u' ' + m.messageData;
        return texts;
    }
    QString rowIcon(const QString &address) const
    {
        ContactList &list = main->contactList();
        return list.UserListGetSmallIcon(list.GetListIndexFromIP(address));
    }
    frmMessage *windowOf(const QString &address) const
    {
        return main->messageWindows().GetMessageWindowByTag(address, false);
    }
    QStringList sentTo(const QString &address) const { return transport->sentTo(address); }

    networktest::RecordingTransport *transport = nullptr;
    std::unique_ptr<frmMain> main;
    bool loaded = false;
};

class UnreadMessagesTest : public ::testing::Test
{
protected:
    UnreadMessagesTest()
    {
        contacttest::writeSettingsFile(
            QStringLiteral("[Me]\nLastKnownLocalIP=%1\n[Connections]\nMAXBroadcastAddresses=0\n").arg(kOwn));
    }

    testsupport::ScopedXdgHome home;
};

TEST_F(UnreadMessagesTest, MessageWithNoWindowOpenWaitsUnderTheToastAndIsShownOnRequest)
{
    ProgramRun run;
    ASSERT_TRUE(run.loaded);
    frmNotify *toast = run.main->notifier();
    ASSERT_NE(toast, nullptr) << "the toast is loaded at start-up";
    EXPECT_FALSE(toast->isVisible());
    run.meetContacts();
    run.main->mutableSettings().ShowNotifierOnRecv = true;
    run.main->mutableSettings().PreviewMessageInNotifer = false;

    run.arrive(kBob, message(kBob, QStringLiteral("Hello"), QStringLiteral("S1")));
    run.arrive(kBob, message(kBob, QStringLiteral("Still there?"), QStringLiteral("S1")));
    EXPECT_EQ(run.waitingTexts(),
              QStringList({QStringLiteral("10.0.0.2 Hello"), QStringLiteral("10.0.0.2 Still there?")}));
    // The second came within the announcing interval of the first: the toast tells of
    // it when the interval ends.
    run.main->unreadMessages().announcing().intervalEnded();
    EXPECT_TRUE(run.main->messageWindows().openWindows().isEmpty());
    EXPECT_TRUE(run.main->AnyMessageWaiting());
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->lblName->text(), QStringLiteral("Bob"));
    EXPECT_EQ(toast->lblMsg->text(), QStringLiteral("You have 2 new messages from Bob"));
    EXPECT_EQ(toast->lblQueueCount->text(), QStringLiteral("You have a total of 2 messages"));
    EXPECT_EQ(toast->slide().senderAddress(), kBob);
    EXPECT_EQ(run.main->Tray1()->Tip(), QStringLiteral("Message from Bob"));
    const QString blink = run.rowIcon(kBob);
    EXPECT_TRUE(blink == QLatin1String("message") || blink == QLatin1String("messageflash")) << qPrintable(blink);
    EXPECT_TRUE(run.main->unreadMessages().tmrMessageQueue.isActive());

    // One sender waits: a click on the tray icon shows the messages at once.
    run.main->Tray1_MouseUp(clsInTray::kLeftButton);
    frmMessage *window = run.windowOf(kBob);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->UniqueSessionId(), QStringLiteral("S1"));
    EXPECT_TRUE(testsupport::appearsInOrder(window->txtHistory->toPlainText(),
                                            {QStringLiteral("Hello"), QStringLiteral("Still there?")}));
    EXPECT_TRUE(run.waitingTexts().isEmpty());
    EXPECT_FALSE(run.main->unreadMessages().tmrMessageQueue.isActive());
    EXPECT_EQ(run.main->Tray1()->Tip(), QStringLiteral("Online"));
    EXPECT_NE(run.rowIcon(kBob), QStringLiteral("message"));
    EXPECT_TRUE(toast->slide().tmrHide().enabled) << "the toast slides back once the message is shown";

    // With the window open, the next message of the session goes straight into it.
    run.arrive(kBob, message(kBob, QStringLiteral("Third"), QStringLiteral("S1")));
    EXPECT_TRUE(run.waitingTexts().isEmpty());
    EXPECT_TRUE(window->txtHistory->toPlainText().contains(QStringLiteral("Third")));
    EXPECT_EQ(run.main->messageWindows().openWindows().size(), 1);
}

TEST_F(UnreadMessagesTest, SettingsDecideBetweenWindowAndToast)
{
    ProgramRun run;
    ASSERT_TRUE(run.loaded);
    run.meetContacts();

    // Neither: the message waits quietly.
    run.main->mutableSettings().ShowNotifierOnRecv = false;
    run.arrive(kBob, message(kBob, QStringLiteral("quiet"), QStringLiteral("S1")));
    EXPECT_FALSE(run.main->notifier()->isVisible());
    EXPECT_EQ(run.waitingTexts(), QStringList{QStringLiteral("10.0.0.2 quiet")});

    // Shown on arrival: the window opens with every waiting message of that sender,
    // and no toast comes up.
    run.main->mutableSettings().ShowNotifierOnRecv = true;
    run.main->mutableSettings().ShowMsgOnRecv = true;
    run.arrive(kBob, message(kBob, QStringLiteral("loud"), QStringLiteral("S2")));
    frmMessage *window = run.windowOf(kBob);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(testsupport::appearsInOrder(window->txtHistory->toPlainText(),
                                            {QStringLiteral("quiet"), QStringLiteral("loud")}));
    EXPECT_TRUE(run.waitingTexts().isEmpty());
    EXPECT_FALSE(run.main->notifier()->isVisible());
}

TEST_F(UnreadMessagesTest, TrayOffersEachWaitingSenderAndTheRestIsKeptForTheNextRun)
{
    {
        ProgramRun run;
        ASSERT_TRUE(run.loaded);
        run.meetContacts();
        run.main->mutableSettings().ShowNotifierOnRecv = false;
        run.arrive(kBob, message(kBob, QStringLiteral("b1"), QStringLiteral("S1")));
        run.arrive(kCarol, message(kCarol, QStringLiteral("c1"), QStringLiteral("S2")));
        run.arrive(kBob, message(kBob, QStringLiteral("b2"), QStringLiteral("S1")));

        run.main->Tray1_MouseUp(clsInTray::kLeftButton);
        SystemMenu &menu = run.main->systemMenu();
        ASSERT_EQ(menu.cmdViewMessages.size(), 2);
        EXPECT_EQ(menu.cmdViewMessages.at(0)->text(), QStringLiteral("Bob (2)"));
        EXPECT_EQ(menu.cmdViewMessages.at(1)->text(), QStringLiteral("Carol && Co (1)"));
        EXPECT_TRUE(run.main->messageWindows().openWindows().isEmpty()) << "the menu shows nothing by itself";

        menu.cmdViewMessages.at(1)->trigger();
        menu.mnuMessagePopup.hide();
        ASSERT_NE(run.windowOf(kCarol), nullptr);
        EXPECT_TRUE(run.windowOf(kCarol)->txtHistory->toPlainText().contains(QStringLiteral("c1")));
        EXPECT_EQ(run.waitingTexts(), QStringList({QStringLiteral("10.0.0.2 b1"), QStringLiteral("10.0.0.2 b2")}));
        EXPECT_EQ(run.main->Tray1()->Tip(), QStringLiteral("Message from Bob"));
        run.main->cmdExit_Click();
    }

    // The next run takes them back, in order, once its start-up is complete.
    ProgramRun next;
    ASSERT_TRUE(next.loaded);
    EXPECT_TRUE(next.waitingTexts().isEmpty());
    next.main->presence().tmrStartupComplete_Timer();
    EXPECT_EQ(next.waitingTexts(), QStringList({QStringLiteral("10.0.0.2 b1"), QStringLiteral("10.0.0.2 b2")}));
}

// After a restart, what waited from the run before is shown before a message that came
// in the first moments of the new run, before the start-up was complete: in the list of
// waiting senders, and in the window when messages are shown on arrival.
TEST_F(UnreadMessagesTest, WhatWaitedFromTheRunBeforeIsShownBeforeWhatCameAfterTheStart)
{
    {
        ProgramRun run;
        ASSERT_TRUE(run.loaded);
        run.meetContacts();
        run.main->mutableSettings().ShowNotifierOnRecv = false;
        run.arrive(kBob, message(kBob, QStringLiteral("older-1"), QStringLiteral("S1")));
        run.arrive(kCarol, message(kCarol, QStringLiteral("older-c"), QStringLiteral("S2")));
        run.arrive(kBob, message(kBob, QStringLiteral("older-2"), QStringLiteral("S1")));
        run.main->cmdExit_Click();
    }
    {
        ProgramRun next;
        ASSERT_TRUE(next.loaded);
        next.main->mutableSettings().ShowNotifierOnRecv = false;
        next.arrive(kCarol, message(kCarol, QStringLiteral("newer-c"), QStringLiteral("S2")));
        EXPECT_TRUE(next.waitingTexts().isEmpty());
        next.main->presence().tmrStartupComplete_Timer();
        EXPECT_EQ(next.waitingTexts(),
                  (QStringList{QStringLiteral("10.0.0.2 older-1"), QStringLiteral("10.0.0.2 older-2"),
                               QStringLiteral("10.0.0.3 older-c"), QStringLiteral("10.0.0.3 newer-c")}));
        EXPECT_EQ(next.main->Tray1()->Tip(), QStringLiteral("Message from Bob"));
        next.main->cmdExit_Click();
    }
    ProgramRun last;
    ASSERT_TRUE(last.loaded);
    last.main->mutableSettings().ShowMsgOnRecv = true;
    last.arrive(kBob, message(kBob, QStringLiteral("newer-b"), QStringLiteral("S1")));
    EXPECT_EQ(last.windowOf(kBob), nullptr) << "shown before the older ones";
    last.main->presence().tmrStartupComplete_Timer();
    ASSERT_NE(last.windowOf(kBob), nullptr);
    const QString bobs = last.windowOf(kBob)->txtHistory->toPlainText();
    const qsizetype first = bobs.indexOf(QStringLiteral("older-1"));
    const qsizetype second = bobs.indexOf(QStringLiteral("older-2"));
    const qsizetype newer = bobs.indexOf(QStringLiteral("newer-b"));
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_GT(newer, second) << qPrintable(bobs);
    ASSERT_NE(last.windowOf(kCarol), nullptr);
    const QString carols = last.windowOf(kCarol)->txtHistory->toPlainText();
    EXPECT_GT(carols.indexOf(QStringLiteral("newer-c")), carols.indexOf(QStringLiteral("older-c")));
    EXPECT_TRUE(last.waitingTexts().isEmpty());
}

// Only what the user did makes a sender one of the user's own, and it stays so after a
// restart: a name given, a group, a message written. An address that announced itself,
// or whose message the user read, is none, before or after the restart.
TEST_F(UnreadMessagesTest, OnlyTheUsersActsMakeASenderOneOfTheirs)
{
    const QString dave = QStringLiteral("10.0.0.4");
    const QString erin = QStringLiteral("10.0.0.5");
    const auto standing = [&](const frmMain &main) {
        QStringList own;
        for (const QString &address : {kBob, kCarol, dave, erin}) {
            if (main.knownSenders().alreadyHad(address))
                own << address;
        }
        return own;
    };
    {
        ProgramRun run;
        ASSERT_TRUE(run.loaded);
        run.meetContacts();
        run.arrive(dave, presence(dave, QStringLiteral("Dave")));
        run.arrive(erin, presence(erin, QStringLiteral("Erin")));
        run.main->presence().tmrStartupComplete_Timer();
        run.arrive(kCarol, message(kCarol, QStringLiteral("hello"), QStringLiteral("S1")));
        ASSERT_TRUE(run.main->unreadMessages().ShowNextMessage(kCarol, false));
        EXPECT_TRUE(standing(*run.main).isEmpty());

        ContactList &list = run.main->contactList();
        list.RefreshUsersList();
        run.main->contactCommands().LVUsers_AfterLabelEdit(list.GetListIndexFromIP(kBob), QStringLiteral("Bobby"));
        run.main->contactsGrouped({dave});
        // A sent text logged in the history is no act of the user's by itself.
        run.main->AddHistoryEvent(false, kCarol, QStringLiteral("Response to: Lunch?\r\nYes"));
        EXPECT_EQ(standing(*run.main), (QStringList{kBob, dave}));
        run.writeTo(erin, QStringLiteral("Hi Erin"));
        EXPECT_EQ(standing(*run.main), (QStringList{kBob, dave, erin}));
        run.main->cmdExit_Click();
    }
    ProgramRun next;
    ASSERT_TRUE(next.loaded);
    EXPECT_EQ(standing(*next.main), (QStringList{kBob, dave, erin}));
}

// The first start after an update from a build that kept no list of the user's own
// contacts, with the history off: the contacts the user named (one of them by the very
// name it announces), put in a group or left a message for in "Outgoing" are the user's,
// and stay so through the next start; a contact the user did none of that to is not.
TEST_F(UnreadMessagesTest, TheFirstStartAfterAnUpdateFindsTheUsersContactsWithoutHistory)
{
    const QString dave = QStringLiteral("10.0.0.4");
    const QString erin = QStringLiteral("10.0.0.5");
    const QString frank = QStringLiteral("10.0.0.6");
    contacttest::writeSettingsFile(
        QStringLiteral("[Me]\nLastKnownLocalIP=%1\nKeepHistory=False\n[Connections]\nMAXBroadcastAddresses=0\n")
            .arg(kOwn));
    ASSERT_TRUE(QDir().mkpath(PersonalPath() + QStringLiteral("Outgoing")));
    const auto contact = [](const QString &address, const char *name, const char *localName) {
        return address.toLatin1() + "\r\npeople\r\n1.0.1032\r\n" + name + "\r\n" + localName + "\r\n27-06-2030\r\n\r\n";
    };
    historytest::writeFile(PersonalPath() + QStringLiteral("userlist.dat"),
                           "version1.2\r\n 5 \r\n" + contact(kBob, "Boss", "Boss") + contact(kCarol, "Carol", "Caz")
                               + contact(dave, "Dave", "") + contact(erin, "Erin", "") + contact(frank, "Frank", ""));
    historytest::writeFile(PersonalPath() + QStringLiteral("groups.dat"),
                           "version1.1\r\n 1 \r\nTeam\r\ngroup\r\n 1 \r\n" + dave.toLatin1() + "\r\n");
    QByteArray held;
    for (const QByteArray &field :
         {HistoryCipher(QString(kDefaultHistoryKey)).encryptText(QStringLiteral("see you")), QByteArray(),
          erin.toLatin1(), QByteArray(), QByteArray("10:00:00"), QByteArray("2030-06-27"), QByteArray("5EE")})
        held += historytest::textField(field);
    historytest::writeFile(PersonalPath() + QStringLiteral("Outgoing/") + erin, held);

    const QStringList everyone{kBob, kCarol, dave, erin, frank};
    const auto own = [&](const frmMain &main) {
        QStringList found;
        for (const QString &address : everyone) {
            if (main.knownSenders().alreadyHad(address))
                found << address;
        }
        return found.join(u' ').toStdString();
    };
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ProgramRun run;
        ASSERT_TRUE(run.loaded);
        EXPECT_EQ(own(*run.main), QStringList({kBob, kCarol, dave, erin}).join(u' ').toStdString());
        EXPECT_EQ(run.main->network().GetNameFromIP(kBob), QStringLiteral("Boss"));
        run.main->cmdExit_Click();
    }
}

// The first start after such an update, with the history on: what the program sent on
// its own, its answers to a click on a question and on a stranger's file offer, is logged
// as sent and may still wait in "Outgoing", but makes no one the user's; a message the
// user typed to a contact of the list does, in either place.
TEST_F(UnreadMessagesTest, TheFirstStartAfterAnUpdateCountsNoAnswerOfTheProgramAsTheUsers)
{
    const QString asker = QStringLiteral("10.0.0.4");   // asked a question, the user clicked Yes
    const QString offerer = QStringLiteral("10.0.0.5"); // offered a file, the user clicked Decline
    const QString written = QStringLiteral("10.0.0.6"); // the user typed a message, still held
    HistoryCipher cipher{QString(kDefaultHistoryKey)};
    const auto text = [&](const char *plain) { return cipher.encryptText(QString::fromLatin1(plain)); };
    const auto held = [&](const QString &address, const char *plain) {
        QByteArray record;
        for (const QByteArray &field : {text(plain), QByteArray(), address.toLatin1(), QByteArray(),
                                        QByteArray("10:00:00"), QByteArray("2030-06-27"), QByteArray("5EE")})
            record += historytest::textField(field);
        historytest::writeFile(PersonalPath() + QStringLiteral("Outgoing/") + address, record);
    };
    ASSERT_TRUE(QDir().mkpath(PersonalPath() + QStringLiteral("Outgoing")));
    ASSERT_TRUE(QDir().mkpath(PersonalPath() + QStringLiteral("History")));
    const char *answer = "Response to: Lunch at noon?\r\nYes";
    const char *declined = "cancelfilead:!a.txt~!@~Declined receiving of: a.txt<br><br>";
    historytest::writeFile(PersonalPath() + QStringLiteral("History/") + asker,
                           "lehntcq000" + historytest::historyRecord(0, text(answer), text("Me"), 45000.6));
    historytest::writeFile(PersonalPath() + QStringLiteral("History/") + offerer,
                           "lehntcq000" + historytest::historyRecord(0, text(declined), text("Me"), 45000.6));
    held(asker, answer);
    held(offerer, declined);
    held(written, "see you at noon");
    // Each of them is in the contact list, as every copy that announces itself is.
    QByteArray contacts;
    for (const QString &address : {asker, offerer, written})
        contacts += address.toLatin1() + "\r\npeople\r\n1.0.1032\r\nSomeone\r\n\r\n27-06-2030\r\n\r\n";
    historytest::writeFile(PersonalPath() + QStringLiteral("userlist.dat"), "version1.2\r\n 3 \r\n" + contacts);

    ProgramRun run;
    ASSERT_TRUE(run.loaded);
    EXPECT_FALSE(run.main->knownSenders().alreadyHad(asker));
    EXPECT_FALSE(run.main->knownSenders().alreadyHad(offerer));
    EXPECT_TRUE(run.main->knownSenders().alreadyHad(written));
    run.main->cmdExit_Click();
}

// The user replies in the conversations strangers opened (a join naming a contact, an
// invitation listing twenty silent addresses, one listing no one but this copy), and
// wrote to a contact alone before; then
// the list of the user's own contacts is lost and the program starts again, as the first
// start after an update does, with the history on and off. The reply makes none of the
// strangers the user's own, at that start as during the run; the contact stays one.
TEST_F(UnreadMessagesTest, AReplyInAConversationMakesNoMemberOwnAtTheFirstStart)
{
    for (const bool keepHistory : {true, false}) {
        SCOPED_TRACE(keepHistory ? "history on" : "history off");
        testsupport::ScopedXdgHome caseHome;
        contacttest::writeSettingsFile(
            QStringLiteral("[Me]\nLastKnownLocalIP=%1\nKeepHistory=%2\n[Connections]\nMAXBroadcastAddresses=0\n")
                .arg(kOwn, keepHistory ? QStringLiteral("True") : QStringLiteral("False")));
        const QString joiner = QStringLiteral("10.4.0.1");
        const QString inviter = QStringLiteral("10.4.0.2");
        const QString aloneInviter = QStringLiteral("10.4.0.3"); // invites this copy alone
        QStringList strangers{joiner, inviter, aloneInviter};
        QStringList listed;
        for (int n = 1; n <= 20; ++n)
            listed << QStringLiteral("10.5.0.%1").arg(n);
        strangers += listed;
        const auto own = [&](const frmMain &main) {
            QStringList found;
            for (const QString &address : QStringList{kBob} + strangers) {
                if (main.knownSenders().alreadyHad(address))
                    found << address;
            }
            return found.join(u' ').toStdString();
        };
        {
            ProgramRun run;
            ASSERT_TRUE(run.loaded);
            run.meetContacts();
            run.writeTo(kBob, QStringLiteral("Hi Bob"));
            run.arrive(joiner, QStringLiteral("MLTCT!J1~!@~%1").arg(kBob));
            run.arrive(inviter, QStringLiteral("MLTCT?I1~!@~%1,%2").arg(kOwn, listed.join(u',')));
            run.arrive(aloneInviter, QStringLiteral("MLTCT?I2~!@~%1").arg(kOwn));
            for (const QString &session : {QStringLiteral("J1"), QStringLiteral("I1"), QStringLiteral("I2")}) {
                frmMessage *window = run.main->messageWindows().GetMessageWindow(session, QString(), false);
                ASSERT_NE(window, nullptr) << qPrintable(session);
                window->txtMessage_GotFocus();
                window->txtMessage->setPlainText(QStringLiteral("who is this? (%1)").arg(session));
                window->cmdSend_Click();
            }
            EXPECT_EQ(own(*run.main), kBob.toStdString());
            run.main->cmdExit_Click();
        }
        ASSERT_TRUE(QFile::remove(KnownSenders::filePath(PersonalPath())));
        ProgramRun next;
        ASSERT_TRUE(next.loaded);
        EXPECT_EQ(own(*next.main), kBob.toStdString());
        next.main->cmdExit_Click();
    }
}

// A flood of messages from many new addresses, some of which announce themselves while
// it goes on, takes no more than the room new senders share; a contact the user wrote
// to before the flood still gets a message in after it; the user is told once.
TEST_F(UnreadMessagesTest, AFloodFromNewAddressesLeavesRoomForTheContactsOfBefore)
{
    {
        ProgramRun run;
        ASSERT_TRUE(run.loaded);
        run.meetContacts();
        run.writeTo(kBob, QStringLiteral("Hi Bob"));
        run.main->cmdExit_Click();
    }
    ProgramRun run;
    ASSERT_TRUE(run.loaded);
    run.main->mutableSettings().ShowNotifierOnRecv = false;
    run.main->presence().tmrStartupComplete_Timer();
    const auto address = [](int k) { return QStringLiteral("10.7.%1.%2").arg(k / 250).arg(k % 250 + 1); };
    constexpr int kAddresses = 250;
    const int messages = MessageStores::kRoomMessagesForNewSenders + 100;
    for (int i = 0; i < messages; ++i) {
        const QString from = address(i % kAddresses);
        if (i < kAddresses && i % 10 == 0)
            run.arrive(from, presence(from, QStringLiteral("flood")));
        run.arrive(from, message(from, QStringLiteral("flood %1").arg(i), QStringLiteral("F%1").arg(i)));
    }
    run.arrive(kBob, message(kBob, QStringLiteral("after the flood"), QStringLiteral("S1")));

    const QStringList waiting = run.waitingTexts();
    EXPECT_EQ(waiting.size(), MessageStores::kRoomMessagesForNewSenders + 1);
    EXPECT_EQ(waiting.last(), QStringLiteral("10.0.0.2 after the flood"));
    QStringList notices;
    for (const QMessageBox *box : run.main->findChildren<QMessageBox *>()) {
        if (box->isVisible())
            notices << box->text();
    }
    EXPECT_EQ(notices,
              QStringList{QStringLiteral(
                  "Too many unread messages from senders you have not written to or added. New messages from "
                  "such senders are refused until you read the ones that wait; messages from your contacts "
                  "still come in.")});
}

// The program killed at any moment loses no unread message and shows none twice: what
// waits is in the "Incoming" files whenever the event loop turns, whether it arrived in
// this run or was put back from an earlier one, and a message leaves them once shown.
TEST_F(UnreadMessagesTest, NoUnreadMessageIsLostOrShownTwiceWhenTheProgramIsKilled)
{
    using Step = std::function<void(ProgramRun &)>;
    const Step bobAndCarolWrite = [](ProgramRun &run) {
        run.meetContacts();
        run.main->mutableSettings().ShowNotifierOnRecv = false;
        run.arrive(kBob, message(kBob, QStringLiteral("b1"), QStringLiteral("S1")));
        run.arrive(kCarol, message(kCarol, QStringLiteral("c1"), QStringLiteral("S2")));
        run.arrive(kBob, message(kBob, QStringLiteral("b2"), QStringLiteral("S1")));
    };
    const Step startUpCompletes = [](ProgramRun &run) { run.main->presence().tmrStartupComplete_Timer(); };
    const Step bobsAreShown = [](ProgramRun &run) { run.main->ShowNextMessage(kBob, false); };
    const Step bobWritesAgain = [](ProgramRun &run) {
        run.arrive(kBob, message(kBob, QStringLiteral("b3"), QStringLiteral("S1")));
    };
    struct RunOf {
        QList<Step> steps;
        bool killed; // else it ends by the Exit command
    };
    const QStringList all = {QStringLiteral("10.0.0.2 b1"), QStringLiteral("10.0.0.2 b2"),
                             QStringLiteral("10.0.0.3 c1")};
    const struct {
        const char *name;
        QList<RunOf> runs;
        QStringList waitingAfterwards; // once the next start is complete
    } cases[] = {
        {"killed while they wait", {{{bobAndCarolWrite}, true}}, all},
        {"killed after they were put back at the next start",
         {{{bobAndCarolWrite}, false}, {{startUpCompletes}, true}},
         all},
        {"killed after some were put back and shown",
         {{{bobAndCarolWrite}, false}, {{startUpCompletes, bobsAreShown}, true}},
         {QStringLiteral("10.0.0.3 c1")}},
        {"killed after a new one came before the old ones were put back",
         {{{bobAndCarolWrite}, false}, {{bobWritesAgain}, true}},
         all + QStringList{QStringLiteral("10.0.0.2 b3")}},
        {"killed after the start-up completed twice",
         {{{bobAndCarolWrite}, false}, {{startUpCompletes, startUpCompletes}, true}},
         all},
        {"exit after they were put back", {{{bobAndCarolWrite}, false}, {{startUpCompletes}, false}}, all},
        {"killed after each was shown on arrival",
         {{{[](ProgramRun &run) { run.main->mutableSettings().ShowMsgOnRecv = true; }, bobAndCarolWrite}, true}},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedXdgHome caseHome;
        contacttest::writeSettingsFile(
            QStringLiteral("[Me]\nLastKnownLocalIP=%1\n[Connections]\nMAXBroadcastAddresses=0\n").arg(kOwn));
        for (const RunOf &runOf : c.runs) {
            ProgramRun run;
            ASSERT_TRUE(run.loaded);
            for (const Step &step : runOf.steps)
                step(run);
            if (runOf.killed)
                run.crash();
        }
        ProgramRun next;
        ASSERT_TRUE(next.loaded);
        next.main->presence().tmrStartupComplete_Timer();
        // Sorted: the order among senders follows the folder listing.
        QStringList waiting = next.waitingTexts();
        QStringList expected = c.waitingAfterwards;
        waiting.sort();
        expected.sort();
        EXPECT_EQ(waiting.join(u'|').toStdString(), expected.join(u'|').toStdString());
    }
}

// A rename in the contact list (and a new nickname from the peer) reaches the caption
// of an open message window as soon as the list is brought in line.
TEST_F(UnreadMessagesTest, AnOpenMessageWindowTakesTheContactsNewName)
{
    ProgramRun run;
    ASSERT_TRUE(run.loaded);
    run.meetContacts();
    run.main->SendMessageToUser(kBob, false, QString());
    frmMessage *window = run.windowOf(kBob);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Bob - Message"));

    ContactList &list = run.main->contactList();
    const int row = list.GetListIndexFromIP(kBob);
    ASSERT_GT(row, 0);
    run.main->contactCommands().LVUsers_AfterLabelEdit(row, QStringLiteral("Bobby"));
    list.tmrAfterRenameResort_Timer();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Bobby - Message"));

    // Back to the nickname, which the peer then changes.
    run.main->contactCommands().LVUsers_AfterLabelEdit(list.GetListIndexFromIP(kBob), QString());
    run.arrive(kBob, presence(kBob, QStringLiteral("Robert")));
    list.RefreshUsersList();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Robert - Message"));
}

// Bob's one-to-one message still waits unread when his first message of a conversation
// with Carol comes: the conversation's message opens the conversation's window, with both
// of them, and his earlier message its own window; the user's reply from the conversation
// reaches Bob and Carol. So whether the conversation's window was open already (Bob's
// invitation opened it, and the message is shown on arrival) or opens when the user asks
// for Bob's messages (the conversation is known from Carol's waiting message).
class ConversationBesideAnUnreadMessage : public UnreadMessagesTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(ConversationBesideAnUnreadMessage, EachMessageOpensItsOwnWindowAndTheReplyReachesTheConversation)
{
    const bool invited = GetParam();
    const QString session = QStringLiteral("6A3E1");
    ProgramRun run;
    ASSERT_TRUE(run.loaded);
    run.meetContacts();
    run.main->mutableSettings().ShowMsgOnRecv = false;

    run.arrive(kBob, message(kBob, QStringLiteral("just for you"), QStringLiteral("1B0")));
    if (invited)
        run.arrive(kBob, QStringLiteral("MLTCT?%1~!@~%2,%3").arg(session, kOwn, kCarol));
    else
        run.arrive(kCarol, message(kCarol, QStringLiteral("carol to the group"), session));
    run.arrive(kBob, message(kBob, QStringLiteral("bob to the group"), session));
    if (!invited) {
        EXPECT_EQ(run.waitingTexts().size(), 3);
        run.main->unreadMessages().ShowNextMessage(kBob, false);
    }

    frmMessage *conversation = nullptr;
    for (frmMessage *window : run.main->messageWindows().openWindows()) {
        if (window->UniqueSessionId() == session)
            conversation = window;
    }
    ASSERT_NE(conversation, nullptr);
    QStringList members = conversation->Tag().split(u',');
    members.sort();
    EXPECT_EQ(members, (QStringList{kBob, kCarol}));
    EXPECT_EQ(conversation->IsConversationWindow(), invited);
    const QString shown = conversation->txtHistory->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("bob to the group"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("just for you"))) << shown.toStdString();
    EXPECT_EQ(shown.contains(QStringLiteral("carol to the group")), !invited) << shown.toStdString();

    frmMessage *oneToOne = run.windowOf(kBob);
    ASSERT_NE(oneToOne, nullptr);
    EXPECT_NE(oneToOne, conversation);
    EXPECT_EQ(oneToOne->windowTitle(), QStringLiteral("Bob - Message"));
    EXPECT_TRUE(oneToOne->txtHistory->toPlainText().contains(QStringLiteral("just for you")));
    EXPECT_FALSE(oneToOne->txtHistory->toPlainText().contains(QStringLiteral("to the group")));
    EXPECT_TRUE(run.waitingTexts().isEmpty());

    conversation->txtMessage_GotFocus();
    conversation->txtMessage->setPlainText(QStringLiteral("reply to the group"));
    conversation->cmdSend_Click();
    QStringList replies;
    for (const auto &entry : run.main->network().sendQueue()) {
        if (entry->Key.startsWith(QLatin1String("MESSG!")))
            replies << entry->DestinationIp;
    }
    replies.sort();
    EXPECT_EQ(replies, (QStringList{kBob, kCarol}));
}

INSTANTIATE_TEST_SUITE_P(OpenOrOpenedByTheUser, ConversationBesideAnUnreadMessage, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "InvitationOpenedItsWindow" : "KnownFromCarolsMessage");
                         });

TEST_F(UnreadMessagesTest, QuestionFromAPeerIsAnsweredAndTheContactListOpensTheAskingWindow)
{
    ProgramRun run;
    ASSERT_TRUE(run.loaded);
    run.meetContacts();

    run.arrive(kBob,
               QStringLiteral("ANNCR?%1~!@~4242~!@~%2~!@~0")
                   .arg(kBob, mdlCipher::EncryptText(kOwn, QStringLiteral("Lunch?"))));
    const QList<frmAnnouncementReply *> replies = testsupport::visibleWindows<frmAnnouncementReply>();
    ASSERT_EQ(replies.size(), 1);
    frmAnnouncementReply *reply = replies.first();
    EXPECT_EQ(reply->windowTitle(), QStringLiteral("Received Question from Bob"));
    EXPECT_EQ(reply->txtMessage->toPlainText(), QStringLiteral("Lunch?"));
    reply->cmdYes->click();
    EXPECT_EQ(run.sentTo(kBob).filter(QStringLiteral("ANNCR!")),
              QStringList{QStringLiteral("ANNCR!10.0.0.1~!@~4242~!@~yes")});

    run.main->SendAnnouncementToUser(kBob + u',' + kCarol);
    const QList<frmAnnouncement *> askers = testsupport::visibleWindows<frmAnnouncement>();
    ASSERT_EQ(askers.size(), 1);
    EXPECT_EQ(askers.first()->windowTitle(), QStringLiteral("Send Announcement to Bob,Carol & Co"));
    askers.first()->close();
}

// Exit with windows open (the tray's Exit, as the end of the session and a signal end
// the program) loses nothing the user typed in them: the next run's windows for the
// same recipients start with it.
TEST_F(UnreadMessagesTest, TextTypedInWindowsLeftOpenOutlivesTheExit)
{
    {
        ProgramRun run;
        ASSERT_TRUE(run.loaded);
        run.meetContacts();
        frmMessage *window = run.main->messageWindows().SendMessageToUser(kBob, false, QString());
        ASSERT_NE(window, nullptr);
        window->txtMessage->setFocus();
        window->txtMessage_GotFocus();
        QTest::keyClicks(window->txtMessage, QStringLiteral("Half a thought"));
        run.main->SendAnnouncementToUser(kCarol);
        const QList<frmAnnouncement *> askers = testsupport::visibleWindows<frmAnnouncement>();
        ASSERT_EQ(askers.size(), 1);
        askers.first()->txtMessage->selectAll();
        QTest::keyClicks(askers.first()->txtMessage, QStringLiteral("Meeting at 3?"));
        run.main->cmdExit_Click();
    }
    ProgramRun next;
    ASSERT_TRUE(next.loaded);
    next.meetContacts();
    frmMessage *window = next.main->messageWindows().SendMessageToUser(kBob, false, QString());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Half a thought"));
    EXPECT_TRUE(window->cmdSend->isEnabled());
    next.main->SendAnnouncementToUser(kCarol);
    const QList<frmAnnouncement *> askers = testsupport::visibleWindows<frmAnnouncement>();
    ASSERT_EQ(askers.size(), 1);
    EXPECT_EQ(askers.first()->txtMessage->toPlainText(), QStringLiteral("Meeting at 3?"));
    EXPECT_TRUE(askers.first()->optnQuestion->isChecked());
}

// What may change the contact list while the user double-clicks a row: run once while
// the button is down and once between the two clicks.
struct ChangeBetweenClicks {
    const char *what;
    std::function<void(ProgramRun &)> change;
};

const QList<ChangeBetweenClicks> &changesBetweenClicks()
{
    static const QList<ChangeBetweenClicks> changes = {
        {"nothing", [](ProgramRun &) {}},
        {"a blink step", [](ProgramRun &run) { run.main->unreadMessages().tmrMessageQueue_Timer(); }},
        {"a presence message and the refresh and re-sort after it",
         [](ProgramRun &run) {
             run.arrive(kBob, presence(kBob, QStringLiteral("Bob")));
             run.arrive(kCarol, presence(kCarol, QStringLiteral("Carol & Co")));
             run.main->contactList().tmrDelayedListRefresh_Timer();
             run.main->contactList().UserListResetSorting();
         }},
        {"status changes of both contacts",
         [](ProgramRun &run) {
             for (const QString &address : {kBob, kCarol}) {
                 run.arrive(address, QStringLiteral("STTUS!%1~!@~2").arg(address));
                 run.arrive(address, QStringLiteral("STTUS!%1~!@~0").arg(address));
             }
         }},
    };
    return changes;
}

// The list shown, both contacts met, and a message from Bob waiting without a toast.
void showListWithAMessageFromBob(ProgramRun &run)
{
    ASSERT_TRUE(run.loaded);
    run.meetContacts();
    run.main->mutableSettings().ShowNotifierOnRecv = false;
    run.main->show();
    run.arrive(kBob, message(kBob, QStringLiteral("Hello"), QStringLiteral("S1")));
}

// Double-clicks a contact's row in the list view as the mouse does, with the change
// made while the button is down and again between the clicks.
void doubleClickRow(ProgramRun &run, const QString &address, const ChangeBetweenClicks &between)
{
    ContactListView *view = run.main->LVUsers;
    const int row = run.main->contactList().GetListIndexFromIP(address) - 1;
    ASSERT_GE(row, 0);
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QWidget *viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    between.change(run);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    between.change(run);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    // The message command opens its window after the pending events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

// A double-click on the blinking row of a waiting sender shows the waiting messages,
// whatever changes the list while the user clicks.
TEST_F(UnreadMessagesTest, DoubleClickOnABlinkingRowShowsItsMessagesWhateverChangesTheListMeanwhile)
{
    for (const ChangeBetweenClicks &between : changesBetweenClicks()) {
        SCOPED_TRACE(between.what);
        // A home of its own: what a case left waiting would be put back before the next
        // case's message.
        testsupport::ScopedXdgHome caseHome;
        contacttest::writeSettingsFile(
            QStringLiteral("[Me]\nLastKnownLocalIP=%1\n[Connections]\nMAXBroadcastAddresses=0\n").arg(kOwn));
        ProgramRun run;
        ASSERT_NO_FATAL_FAILURE(showListWithAMessageFromBob(run));
        ASSERT_TRUE(ContactList::isMessageBlink(run.rowIcon(kBob)));

        doubleClickRow(run, kBob, between);

        frmMessage *window = run.windowOf(kBob);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->txtHistory->toPlainText().contains(QStringLiteral("Hello")));
        EXPECT_TRUE(run.waitingTexts().isEmpty());
        EXPECT_FALSE(ContactList::isMessageBlink(run.rowIcon(kBob)));
        ContactList &list = run.main->contactList();
        EXPECT_TRUE(list.UserListGetSelected(list.GetListIndexFromIP(kBob)));
        EXPECT_FALSE(list.UserListGetSelected(list.GetListIndexFromIP(kCarol)));
    }
}

// A double-click on an ordinary row opens a message window to that contact, whatever
// changes the list while the user clicks; a message waiting from someone else keeps
// waiting.
TEST_F(UnreadMessagesTest, DoubleClickOnAnOrdinaryRowOpensAMessageWindowWhateverChangesTheListMeanwhile)
{
    for (const ChangeBetweenClicks &between : changesBetweenClicks()) {
        SCOPED_TRACE(between.what);
        // A home of its own: what a case left waiting would be put back before the next
        // case's message.
        testsupport::ScopedXdgHome caseHome;
        contacttest::writeSettingsFile(
            QStringLiteral("[Me]\nLastKnownLocalIP=%1\n[Connections]\nMAXBroadcastAddresses=0\n").arg(kOwn));
        ProgramRun run;
        ASSERT_NO_FATAL_FAILURE(showListWithAMessageFromBob(run));

        doubleClickRow(run, kCarol, between);

        frmMessage *window = run.windowOf(kCarol);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(run.windowOf(kBob), nullptr);
        EXPECT_EQ(run.waitingTexts(), QStringList{QStringLiteral("10.0.0.2 Hello")});
    }
}

// The notice that messages are refused, which a stranger's flood brings up at any
// moment, stands beside the list, not in front of it: while it is open, a double-click on
// a row opens that contact's window, and one on a blinking row shows its messages.
TEST_F(UnreadMessagesTest, TheNoticeOfRefusedMessagesLeavesTheListUsable)
{
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(showListWithAMessageFromBob(run));
    run.main->showRefusedMessagesNotice(QStringLiteral("Too many messages kept from 10.9.0.1, whom you have not "
                                                       "written to or added."));
    QMessageBox *notice = nullptr;
    for (QMessageBox *box : run.main->findChildren<QMessageBox *>()) {
        if (box->isVisible())
            notice = box;
    }
    ASSERT_NE(notice, nullptr);
    // As the desktop delivers the clicks: to the main window, where a modal box stops them.
    const auto doubleClick = [&](const QString &address) {
        ContactListView *view = run.main->LVUsers;
        const int row = run.main->contactList().GetListIndexFromIP(address) - 1;
        ASSERT_GE(row, 0);
        QWindow *window = run.main->windowHandle();
        ASSERT_NE(window, nullptr);
        const QPoint at =
            view->viewport()->mapTo(run.main.get(), view->visualRect(view->model()->index(row, 0)).center());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    };

    ASSERT_NO_FATAL_FAILURE(doubleClick(kCarol));
    ASSERT_NE(run.windowOf(kCarol), nullptr) << "the notice blocks the list";
    EXPECT_TRUE(run.windowOf(kCarol)->isVisible());
    ASSERT_NO_FATAL_FAILURE(doubleClick(kBob));
    ASSERT_NE(run.windowOf(kBob), nullptr);
    EXPECT_TRUE(run.waitingTexts().isEmpty());
    EXPECT_TRUE(notice->isVisible()) << "the notice stays until the user closes it";
}

TEST(SystemMenu, WaitingSendersInOrderOfTheirOldestMessage)
{
    const auto waiting = [](const char *host, const char *name) {
        QueuedMessage m;
        m.HostName = QString::fromLatin1(host);
        m.FromName = QString::fromLatin1(name);
        m.messageData = QStringLiteral("text");
        return m;
    };
    const QList<QueuedMessage> queue = {waiting("10.0.0.5", "Eve (work)"), waiting("10.0.0.2", "Bob"),
                                        waiting("10.0.0.5", "Eve (work)"), waiting("10.0.0.9", ""),
                                        waiting("10.0.0.5", "Eve (work)")};
    const QList<SystemMenu::WaitingSender> senders = SystemMenu::waitingSenders(queue);
    ASSERT_EQ(senders.size(), 3);
    EXPECT_EQ(senders.at(0).address, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(senders.at(0).caption, QStringLiteral("Eve (work) (3)"));
    EXPECT_EQ(senders.at(1).caption, QStringLiteral("Bob (1)"));
    EXPECT_EQ(senders.at(2).caption, QStringLiteral(" (1)"));
    EXPECT_TRUE(SystemMenu::waitingSenders({QueuedMessage()}).isEmpty()) << "free slots offer nothing";
}

} // namespace
