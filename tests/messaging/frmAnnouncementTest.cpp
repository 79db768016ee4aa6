/*
 * Exercises the window that asks recipients a question or sends them an announcement
 * (frmAnnouncement) and the window that shows one that arrived (frmAnnouncementReply), both
 * reached through AnnouncementWindows. RecordingAnnouncementServices collects the datagrams sent,
 * the settings, the refused addresses and the status. RecordingAnnouncementPrompts collects
 * notices and yes/no questions, and answers them with answerYes. Each test drives the windows in
 * one of two ways: it calls their slots directly, or it sends Qt input events. It then checks the
 * datagrams, the widget states and the lookup of an asking window by its handle. The fixture's
 * TearDown closes whatever a test leaves open, so tests need not clean up.
 */
#include "AnnouncementTestSupport.h"
#include "AnnouncementWindows.h"
#include "ScreenTwips.h"
#include "frmAnnouncement.h"
#include "frmAnnouncementReply.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Closed windows delete themselves once deferred deletions run.
void deleteClosedWindows()
{
    // Only deferred deletions are delivered here, without an event loop. After this call, pointers
    // a test still holds to closed windows dangle, and QPointer guards to them read null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each test gets fresh recording services and prompts; the replies list lives only as long as the
// test.
class AnnouncementWindowsTest : public ::testing::Test
{
protected:
    // Asking windows are closed through the registry, but replies are closed through their guards,
    // because a reply may already be gone. The empty registry is checked only after the deferred
    // deletions run, since closing alone does not delete.
    void TearDown() override
    {
        // The loop closes windows while it runs over openWindows(), which only works if that call
        // returns a list separate from the live registry.
        for (frmAnnouncement *window : AnnouncementWindows::openWindows())
            window->close();
        // A guard that reads null means the reply was already closed and deleted, so it is
        // skipped.
        for (QPointer<frmAnnouncementReply> &reply : replies) {
            if (reply)
                reply->close();
        }
        // This must run before the check below, or the closed windows would still be counted.
        deleteClosedWindows();
        EXPECT_TRUE(AnnouncementWindows::openWindows().isEmpty());
    }

    frmAnnouncementReply *showReply(const QString &text, qint16 mode, qint32 handle)
    {
        frmAnnouncementReply *reply =
            AnnouncementWindows::ShowAnnouncementToUser(services, QStringLiteral("127.0.0.3"), text, mode, handle);
        replies.append(reply);
        return reply;
    }

    // These are the messaging services under test: what they send, their settings, the refused
    // addresses, the status and the draft store are read and set by each test.
    RecordingAnnouncementServices services;
    // Records notices and yes/no questions; answerYes decides what each question returns.
    RecordingAnnouncementPrompts prompts;
    // Held as QPointer so TearDown can tell which replies still exist.
    QList<QPointer<frmAnnouncementReply>> replies;
};

// A question window sends one datagram per recipient carrying its handle, and it counts only
// answers that give its handle and one of its recipients.
TEST_F(AnnouncementWindowsTest, QuestionWindowCollectsAnswersByItsHandle)
{
    // The saved question text fills in the message box of a new window, which opens in question
    // mode.
    services.appSettings.BrewQuestion = QStringLiteral("Pizza?");
    const QString list = QStringLiteral("127.0.0.3,127.0.0.4");
    frmAnnouncement *window = AnnouncementWindows::SendAnnouncementToUser(services, list, &prompts);
    ASSERT_NE(window, nullptr);
    // The title shows the recipients' names joined by a comma, while Tag keeps the raw address
    // list.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Send Announcement to Alice,Bob"));
    EXPECT_EQ(window->Tag(), list);
    EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Pizza?"));
    EXPECT_TRUE(window->optnQuestion->isChecked());
    EXPECT_TRUE(window->fraResults->isHidden());
    // The handle is nonzero, because an answer with handle 0 is rejected below, and the registry
    // maps it back to this same window.
    EXPECT_NE(window->hWnd(), 0);
    EXPECT_EQ(AnnouncementWindows::GetAnnouncementWindowFromHwnd(window->hWnd()), window);

    // The box holds "\n" line breaks, but the setting is saved with "\r\n" (checked below).
    window->txtMessage->setPlainText(QStringLiteral("Pizza?\nOr pasta?"));
    // Two addresses give two datagrams; after sending, a question window stays open with Send
    // disabled and the results shown.
    window->cmdSend_Click();
    ASSERT_EQ(services.sent.size(), 2);
    // The handle sits between two "~!@~" separators, and that is how answers find their way back
    // to this window.
    EXPECT_TRUE(services.sent.at(0).datagram.contains(QStringLiteral("~!@~") + QString::number(window->hWnd())
                                                      + QStringLiteral("~!@~")));
    EXPECT_EQ(services.appSettings.BrewQuestion, QStringLiteral("Pizza?\r\nOr pasta?"));
    EXPECT_FALSE(window->cmdSend->isEnabled());
    EXPECT_FALSE(window->fraResults->isHidden());

    // An answer is counted only if three things match: the right handle, a handle other than 0,
    // and an address from the window's list. The fourth call, not the second, counts Bob's "no".
    EXPECT_TRUE(AnnouncementWindows::ReceiveAnnouncementAnswer(window->hWnd(), QStringLiteral("127.0.0.3"),
                                                               QStringLiteral("yes")));
    EXPECT_FALSE(AnnouncementWindows::ReceiveAnnouncementAnswer(window->hWnd() + 1, QStringLiteral("127.0.0.4"),
                                                                QStringLiteral("no")));
    EXPECT_FALSE(AnnouncementWindows::ReceiveAnnouncementAnswer(0, QStringLiteral("127.0.0.4"), QStringLiteral("no")));
    EXPECT_FALSE(AnnouncementWindows::ReceiveAnnouncementAnswer(window->hWnd(), QStringLiteral("127.0.0.8"),
                                                                QStringLiteral("no")));
    EXPECT_TRUE(AnnouncementWindows::ReceiveAnnouncementAnswer(window->hWnd(), QStringLiteral("127.0.0.4"),
                                                               QStringLiteral("no")));
    EXPECT_EQ(window->txtYes->text(), QStringLiteral("1"));
    EXPECT_EQ(window->txtNo->text(), QStringLiteral("1"));
    // Each result line pairs a recipient's name with its answer, and the lines are joined by "\n".
    EXPECT_EQ(window->txtResults->toPlainText(), QStringLiteral("Alice: yes\nBob: no"));

    // The same list brings the same window back, results and disabled Send kept.
    EXPECT_EQ(AnnouncementWindows::SendAnnouncementToUser(services, list, &prompts), window);
    EXPECT_FALSE(window->cmdSend->isEnabled());
    EXPECT_EQ(window->txtYes->text(), QStringLiteral("1"));

    // Once closed, answers are dropped.
    const qint32 handle = window->hWnd();
    // Cancel unregisters the handle at once, before any deletion, so late answers to it return
    // false.
    window->cmdCancel_Click();
    EXPECT_EQ(AnnouncementWindows::GetAnnouncementWindowFromHwnd(handle), nullptr);
    EXPECT_FALSE(
        AnnouncementWindows::ReceiveAnnouncementAnswer(handle, QStringLiteral("127.0.0.3"), QStringLiteral("yes")));
    deleteClosedWindows();
}

// An announcement, unlike a question, closes its window as soon as it is sent.
TEST_F(AnnouncementWindowsTest, AnnouncementClosesItsWindowAfterSending)
{
    frmAnnouncement *window =
        AnnouncementWindows::SendAnnouncementToUser(services, QStringLiteral("127.0.0.3"), &prompts);
    // The guard shows when the window is actually deleted: it is unregistered on send, but freed
    // only by the deferred deletion.
    QPointer<frmAnnouncement> guard(window);
    // Switching to announcement mode fills the box with that mode's last text.
    window->optnAnnouncement->click();
    EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Brew, NOW!"));
    window->cmdSend->click();
    ASSERT_EQ(services.sent.size(), 1);
    // An announcement datagram starts with "ANNCE!"; a question datagram starts with "ANNCR?".
    EXPECT_TRUE(services.sent.at(0).datagram.startsWith(QStringLiteral("ANNCE!127.0.0.2~!@~")));
    EXPECT_TRUE(AnnouncementWindows::openWindows().isEmpty());
    deleteClosedWindows();
    EXPECT_TRUE(guard.isNull());
}

// What the user types stays when the mode changes and when the window is brought back;
// the last sent texts fill in only a box the user has not changed.
TEST_F(AnnouncementWindowsTest, SwitchingTheModeKeepsTheTypedText)
{
    const QString list = QStringLiteral("127.0.0.3");
    frmAnnouncement *window = AnnouncementWindows::SendAnnouncementToUser(services, list, &prompts);
    ASSERT_NE(window, nullptr);
    // The window is shown so that QTest mouse and key events reach its widgets.
    window->show();
    EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Brew?"));
    QTest::mouseClick(window->optnAnnouncement, Qt::LeftButton);
    EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Brew, NOW!"));
    QTest::mouseClick(window->optnQuestion, Qt::LeftButton);
    EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Brew?"));

    window->txtMessage->setFocus();
    // Selecting all first makes the typed text replace the filled-in question.
    window->txtMessage->selectAll();
    QTest::keyClicks(window->txtMessage, QStringLiteral("Lunch at noon"));
    // Return inserts a line break into the plain-text box.
    QTest::keyClick(window->txtMessage, Qt::Key_Return);
    QTest::keyClicks(window->txtMessage, QStringLiteral("in the hall"));
    const QString typed = QStringLiteral("Lunch at noon\nin the hall");
    ASSERT_EQ(window->txtMessage->toPlainText(), typed);
    QTest::mouseClick(window->optnAnnouncement, Qt::LeftButton);
    EXPECT_TRUE(window->optnAnnouncement->isChecked());
    EXPECT_EQ(window->txtMessage->toPlainText(), typed);
    QTest::mouseClick(window->optnQuestion, Qt::LeftButton);
    EXPECT_EQ(window->txtMessage->toPlainText(), typed);
    // Asking again for the same list returns the open window and keeps the text the user typed.
    EXPECT_EQ(AnnouncementWindows::SendAnnouncementToUser(services, list, &prompts), window);
    EXPECT_EQ(window->txtMessage->toPlainText(), typed) << "bringing the window back keeps it too";

    QTest::mouseClick(window->optnAnnouncement, Qt::LeftButton);
    window->cmdSend->click();
    ASSERT_EQ(services.sent.size(), 1);
    EXPECT_TRUE(services.sent.at(0).datagram.startsWith(QStringLiteral("ANNCE!")));
    // Sending in announcement mode saves the typed text as the announcement text, with "\r\n" line
    // breaks.
    EXPECT_EQ(services.appSettings.BrewMessage, QStringLiteral("Lunch at noon\r\nin the hall"));
    deleteClosedWindows();
}

// Closing the asking window (Escape, Close, its close box) before sending keeps what the
// user typed, in its mode, for the next window to the same recipients; a text sent, or
// one the user did not type, is kept for no one.
TEST_F(AnnouncementWindowsTest, ATypedTextOutlivesItsWindowUntilItIsSent)
{
    // The drafts live in a temporary folder, so nothing is left on disk after the test.
    QTemporaryDir folder;
    MessageDrafts drafts([&] { return folder.filePath(QStringLiteral("drafts.json")); });
    // draftStore points at this local object, so every window that uses it is closed and deleted
    // before the test body ends.
    services.draftStore = &drafts;
    const QString list = QStringLiteral("127.0.0.3,127.0.0.4");
    // reopen first flushes deletions and checks that no window is open. This guarantees a fresh
    // window, because an open one with the same list would be handed back instead.
    const auto reopen = [&]() {
        deleteClosedWindows();
        EXPECT_TRUE(AnnouncementWindows::openWindows().isEmpty());
        frmAnnouncement *window = AnnouncementWindows::SendAnnouncementToUser(services, list, &prompts);
        window->show();
        return window;
    };

    frmAnnouncement *window = reopen();
    QTest::mouseClick(window->optnAnnouncement, Qt::LeftButton);
    window->txtMessage->setFocus();
    window->txtMessage->selectAll();
    QTest::keyClicks(window->txtMessage, QStringLiteral("Cake in the kitchen"));
    // The window is made active before Escape is sent, as it would be for a user's key press.
    QApplication::setActiveWindow(window);
    // Escape closes the window (reopen checks this), and the typed announcement is kept together
    // with its mode.
    QTest::keyClick(window->txtMessage, Qt::Key_Escape);
    window = reopen();
    EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Cake in the kitchen"));
    EXPECT_TRUE(window->optnAnnouncement->isChecked());

    // Closing through close(), like the close box, keeps the draft too.
    window->close(); // the close box
    window = reopen();
    EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Cake in the kitchen"));
    window->cmdCancel->click();
    // The draft is stored under the Announcement window kind and keyed by the recipient list.
    EXPECT_EQ(drafts.draftFor(MessageDrafts::Window::Announcement, list).text, QStringLiteral("Cake in the kitchen"));

    // Sent, it is no draft; the next window fills in the last text of its mode.
    window = reopen();
    // The draft text goes to both recipients (two datagrams), and the announcement window closes
    // itself.
    window->cmdSend->click();
    ASSERT_EQ(services.sent.size(), 2);
    window = reopen();
    // With no draft left, a new window opens in question mode, and each mode shows the last text
    // sent in it.
    EXPECT_TRUE(window->optnQuestion->isChecked());
    EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Brew?"));
    QTest::mouseClick(window->optnAnnouncement, Qt::LeftButton);
    EXPECT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Cake in the kitchen"));
    window->close();
    EXPECT_TRUE(drafts.draftFor(MessageDrafts::Window::Announcement, list).text.isEmpty())
        << "the filled-in text is not the user's draft";

    // A question sent leaves no draft either, from the moment it goes.
    window = reopen();
    // Setting the text programmatically counts as the user's change, so closing keeps it as a
    // draft.
    window->txtMessage->setPlainText(QStringLiteral("Pizza?"));
    window->close();
    window = reopen();
    ASSERT_EQ(window->txtMessage->toPlainText(), QStringLiteral("Pizza?"));
    // A question window stays open after sending, yet its draft is already cleared, and closing it
    // afterwards does not store it again.
    window->cmdSend->click();
    EXPECT_TRUE(drafts.draftFor(MessageDrafts::Window::Announcement, list).text.isEmpty());
    window->close();
    EXPECT_TRUE(drafts.draftFor(MessageDrafts::Window::Announcement, list).text.isEmpty());
    deleteClosedWindows();
}

// Two cases, both with Send still enabled afterwards: a blank text gets a notice before anything
// goes; a refused recipient gets an error notice while the others are still sent to.
TEST_F(AnnouncementWindowsTest, NoticesForAnEmptyTextAndAFailedSend)
{
    frmAnnouncement *window =
        AnnouncementWindows::SendAnnouncementToUser(services, QStringLiteral("127.0.0.3,127.0.0.4"), &prompts);
    // Whitespace alone counts as no message: nothing is sent and Send stays enabled.
    window->txtMessage->setPlainText(QStringLiteral("  "));
    window->cmdSend_Click();
    ASSERT_EQ(prompts.notices.size(), 1);
    EXPECT_EQ(prompts.notices.at(0).text, QStringLiteral("You have not entered a message!"));
    EXPECT_TRUE(window->cmdSend->isEnabled());

    services.refused.insert(QStringLiteral("127.0.0.4"));
    window->txtMessage->setPlainText(QStringLiteral("Now?"));
    window->cmdSend_Click();
    ASSERT_EQ(prompts.notices.size(), 2);
    EXPECT_TRUE(prompts.notices.at(1).error);
    EXPECT_TRUE(prompts.notices.at(1).text.startsWith(
        QStringLiteral("Error occured, Announcement not sent. \r\n\r\nDetails are below.\r\nError Number: ")));
    // The error notice names the refused address.
    EXPECT_TRUE(prompts.notices.at(1).text.contains(QStringLiteral("127.0.0.4")));
    EXPECT_EQ(services.sent.size(), 1);
}

// Announcements and questions are shown as plain text, in the wire's character set: a
// text with other characters goes only once the user, told which of them the
// recipients will not see, agrees.
TEST_F(AnnouncementWindowsTest, TextWithCharactersPeersCannotGetGoesOnlyWhenTheUserAgrees)
{
    frmAnnouncement *window =
        AnnouncementWindows::SendAnnouncementToUser(services, QStringLiteral("127.0.0.3"), &prompts);
    // The text mixes Cyrillic letters with "ü"; only the Cyrillic ones are reported below, so "ü"
    // reaches the recipients.
    window->txtMessage->setPlainText(QString::fromUtf8("Пицца? ü"));
    // Declining the question leaves nothing sent and Send enabled for another try.
    prompts.answerYes = false;
    window->cmdSend_Click();
    // Each unsendable character is listed once, in the order it first appears: "Пицца" has two "ц"
    // but the list shows one.
    EXPECT_EQ(prompts.questions,
              QStringList{QString::fromUtf8("These characters of the question cannot reach other computers, which "
                                            "show \"?\" for each of them: П и ц а\n\nSend the question as it is?")});
    EXPECT_TRUE(services.sent.isEmpty());
    EXPECT_TRUE(window->cmdSend->isEnabled());

    // Agreeing sends the text unchanged, in question mode, and raises no notice.
    prompts.answerYes = true;
    window->cmdSend_Click();
    ASSERT_EQ(services.sent.size(), 1);
    EXPECT_TRUE(services.sent.at(0).datagram.startsWith(QStringLiteral("ANNCR?127.0.0.2~!@~")));
    EXPECT_FALSE(window->cmdSend->isEnabled());
    EXPECT_TRUE(prompts.notices.isEmpty());
}

// A right click on the icon, sent as a press followed by a release, reveals the two hidden
// answer-mode boxes.
TEST_F(AnnouncementWindowsTest, IconClicksShowTheAnswerModeBoxes)
{
    frmAnnouncement *window =
        AnnouncementWindows::SendAnnouncementToUser(services, QStringLiteral("127.0.0.3"), &prompts);
    EXPECT_TRUE(window->chkFakeYes->isHidden());
    const QPointF at(1, 1);
    QMouseEvent press(QEvent::MouseButtonPress, at, window->imgIcon->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window->imgIcon, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window->imgIcon->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window->imgIcon, &release);
    EXPECT_FALSE(window->chkFakeYes->isHidden());
    EXPECT_FALSE(window->chkFakeNo->isHidden());

    // The boxes exclude each other: checking No after Yes leaves only No checked.
    window->chkFakeYes->click();
    window->chkFakeNo->click();
    EXPECT_FALSE(window->chkFakeYes->isChecked());
    EXPECT_TRUE(window->chkFakeNo->isChecked());
    window->cmdSend_Click();
    ASSERT_EQ(services.sent.size(), 1);
    // With No checked, the datagram ends with mode 3, which is the mode whose No button runs away
    // in the reply tests below.
    EXPECT_TRUE(services.sent.at(0).datagram.endsWith(QStringLiteral("~!@~3")));
}

// Windows built directly with new register themselves; TearDown closes and deletes all eight.
TEST_F(AnnouncementWindowsTest, EveryWindowHasItsOwnRandomHandle)
{
    QSet<qint32> handles;
    for (int i = 0; i < 8; ++i) {
        auto *window = new frmAnnouncement(services, &prompts);
        EXPECT_NE(window->hWnd(), 0);
        handles.insert(window->hWnd());
        EXPECT_EQ(AnnouncementWindows::GetAnnouncementWindowFromHwnd(window->hWnd()), window);
    }
    // Eight distinct, nonzero handles show that each window gets its own.
    EXPECT_EQ(handles.size(), 8);
    EXPECT_EQ(AnnouncementWindows::openWindows().size(), 8);
}

// The received text is shown as plain text: markup stays literal, and "\r\n" becomes "\n".
TEST_F(AnnouncementWindowsTest, ReplyShowsTheTextPlainAndAnswers)
{
    frmAnnouncementReply *reply = showReply(QStringLiteral("<b>Lunch?</b>\r\nNow"), 0, 42);
    ASSERT_NE(reply, nullptr);
    // Mode 0 is a question: Yes and No are shown and OK is hidden.
    EXPECT_EQ(reply->windowTitle(), QStringLiteral("Received Question from Alice"));
    EXPECT_EQ(reply->txtMessage->toPlainText(), QStringLiteral("<b>Lunch?</b>\nNow"));
    EXPECT_TRUE(reply->txtMessage->isReadOnly());
    EXPECT_FALSE(reply->cmdYes->isHidden());
    EXPECT_FALSE(reply->cmdNo->isHidden());
    EXPECT_TRUE(reply->cmdOk->isHidden());

    reply->cmdYes->click();
    ASSERT_EQ(services.sent.size(), 1);
    EXPECT_EQ(services.sent.at(0).address, QStringLiteral("127.0.0.3"));
    EXPECT_EQ(services.sent.at(0).datagram, QStringLiteral("ANNCR!127.0.0.2~!@~42~!@~yes"));
    // Answering closes the window; deleting it afterwards sends no second "closed" answer.
    deleteClosedWindows();
    EXPECT_EQ(services.sent.size(), 1); // closing after an answer adds nothing
}

TEST_F(AnnouncementWindowsTest, ClosingAReplyWithoutAnswerSaysClosed)
{
    // A negative handle is echoed back as written, here "-7".
    frmAnnouncementReply *reply = showReply(QStringLiteral("Tea?"), 0, -7);
    reply->close();
    ASSERT_EQ(services.sent.size(), 1);
    EXPECT_EQ(services.sent.at(0).datagram, QStringLiteral("ANNCR!127.0.0.2~!@~-7~!@~closed"));

    // Mode 1 is an announcement, so only OK is shown, and clicking it sends no answer.
    frmAnnouncementReply *announcement = showReply(QStringLiteral("Cake!"), 1, 0);
    EXPECT_FALSE(announcement->cmdOk->isHidden());
    EXPECT_TRUE(announcement->cmdYes->isHidden());
    announcement->cmdOk->click();
    EXPECT_EQ(services.sent.size(), 1); // OK answers nothing
}

// The caption says what arrived: a question (every mode with Yes and No, the running
// buttons too) is not called an announcement.
TEST_F(AnnouncementWindowsTest, CaptionNamesAQuestionAsAQuestion)
{
    // Modes 0, 2 and 3 carry Yes and No, so they are captioned as questions; modes 1 and 7 are
    // captioned as announcements.
    const struct {
        qint16 mode;
        const char *caption;
    } cases[] = {
        {1, "Received Announcement from Alice"}, {0, "Received Question from Alice"},
        {2, "Received Question from Alice"},     {3, "Received Question from Alice"},
        {7, "Received Announcement from Alice"},
    };
    // All five replies stay open for TearDown, since they come from one sender and stay within the
    // per-sender limit.
    for (const auto &c : cases) {
        frmAnnouncementReply *reply = showReply(QStringLiteral("x"), c.mode, 1);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->windowTitle(), QLatin1String(c.caption)) << "mode " << c.mode;
    }
}

// The setting is read when each window is built, so both windows made in each pass follow the
// value just set.
TEST_F(AnnouncementWindowsTest, BothWindowsHonourMessagesAlwaysOnTop)
{
    for (const bool onTop : {false, true}) {
        services.appSettings.MessagesAlwaysOnTop = onTop;
        frmAnnouncementReply *reply = showReply(QStringLiteral("x"), 0, 1);
        auto *asker = new frmAnnouncement(services, &prompts);
        EXPECT_EQ(reply->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        EXPECT_EQ(asker->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    }
}

// A sender cannot bury the desktop in windows: five are open per sender and twenty in
// all, further announcements are dropped, and a closed window makes room again.
TEST_F(AnnouncementWindowsTest, ReplyWindowsAreLimitedPerSenderAndInAll)
{
    // Each call opens a mode 1 announcement with handle 0; null results are recorded too, which
    // does no harm.
    const auto show = [&](const QString &address) {
        frmAnnouncementReply *reply =
            AnnouncementWindows::ShowAnnouncementToUser(services, address, QStringLiteral("Brew"), 1, 0);
        replies.append(reply);
        return reply;
    };
    const QString flooder = QStringLiteral("10.9.9.9");
    // The per-sender limit opens exactly; every further announcement from that sender returns
    // null.
    for (int i = 0; i < AnnouncementWindows::kMaxReplyWindowsPerSender; ++i)
        ASSERT_NE(show(flooder), nullptr) << i;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(show(flooder), nullptr);
    EXPECT_EQ(AnnouncementWindows::openReplyWindows().size(), AnnouncementWindows::kMaxReplyWindowsPerSender);
    // Clearing the recorded sends means the final count holds only the answer sent by the window
    // closed below.
    services.sent.clear();

    // A dropped announcement sends no answer; closing a window makes room for one more.
    AnnouncementWindows::openReplyWindows().first()->close();
    // One slot frees room for exactly one more window, after which the sender is full again.
    EXPECT_NE(show(flooder), nullptr);
    EXPECT_EQ(show(flooder), nullptr);

    // Many senders together reach the overall limit.
    for (int k = 0; AnnouncementWindows::openReplyWindows().size() < AnnouncementWindows::kMaxReplyWindows; ++k)
        ASSERT_NE(show(QStringLiteral("10.8.0.%1").arg(k / 2 + 1)), nullptr);
    // A sender with no window open is still refused once the overall limit is full.
    EXPECT_EQ(show(QStringLiteral("10.7.0.1")), nullptr);
    EXPECT_EQ(AnnouncementWindows::openReplyWindows().size(), AnnouncementWindows::kMaxReplyWindows);
    // Dropped announcements send nothing, so only the one closed window has answered.
    EXPECT_EQ(services.sent.size(), 1) << "only the closed window answered";

    // Closing every reply here also sends an answer from each, after the count above was checked.
    for (frmAnnouncementReply *reply : AnnouncementWindows::openReplyWindows())
        reply->close();
    deleteClosedWindows();
    EXPECT_TRUE(AnnouncementWindows::openReplyWindows().isEmpty());
}

// An empty address opens neither kind of window, and nothing is registered.
TEST_F(AnnouncementWindowsTest, EmptyAddressOpensNoReply)
{
    EXPECT_EQ(AnnouncementWindows::ShowAnnouncementToUser(services, QString(), QStringLiteral("x"), 0, 1), nullptr);
    EXPECT_EQ(AnnouncementWindows::SendAnnouncementToUser(services, QString(), &prompts), nullptr);
    EXPECT_TRUE(AnnouncementWindows::openWindows().isEmpty());
}

// In mode 2 the Yes button runs and in mode 3 the No button does. Positions are in twips and are
// converted to pixels with each window's own factor.
TEST_F(AnnouncementWindowsTest, RunningButtonsJumpAndNeverKeepTheFocus)
{
    struct Case {
        qint16 mode;
        bool yesRuns;
        int home;
        int away;
    };
    // Each case gives the running button's x at home and when away, in twips.
    const Case cases[] = {{2, true, 1680, 720}, {3, false, 2640, 3600}};
    for (const Case &c : cases) {
        frmAnnouncementReply *reply = showReply(QStringLiteral("Sure?"), c.mode, 1);
        QPushButton *runner = c.yesRuns ? reply->cmdYes : reply->cmdNo;
        QPushButton *other = c.yesRuns ? reply->cmdNo : reply->cmdYes;
        const double f = ScreenTwips::twipsPerPixel(reply);
        EXPECT_EQ(runner->x(), ScreenTwips::toPixels(c.home, f));
        // The running button never takes the focus, while the other one can.
        EXPECT_EQ(runner->focusPolicy(), Qt::NoFocus);
        EXPECT_NE(other->focusPolicy(), Qt::NoFocus);

        const QPointF at(3, 3);
        // Each mouse move over the runner toggles it: away, back home, then away again.
        for (const int expected : {c.away, c.home, c.away}) {
            QMouseEvent move(QEvent::MouseMove, at, runner->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(runner, &move);
            EXPECT_EQ(runner->x(), ScreenTwips::toPixels(expected, f));
        }
        // The other button stays put.
        const int otherX = other->x();
        // A move over the other button leaves it where it is.
        QMouseEvent move(QEvent::MouseMove, at, other->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(other, &move);
        EXPECT_EQ(other->x(), otherX);
    }
}

// Mode 3 makes No the runner, yet the Escape shortcut still answers "no".
TEST_F(AnnouncementWindowsTest, EscapeAnswersNoEvenWhenNoRunsAway)
{
    frmAnnouncementReply *reply = showReply(QStringLiteral("Sure?"), 3, 11);
    QShortcut *escape = nullptr;
    // The Escape shortcut is found among the window's children by its key and fired by emitting
    // its signal directly.
    for (QShortcut *shortcut : reply->findChildren<QShortcut *>()) {
        if (shortcut->key() == QKeySequence(Qt::Key_Escape))
            escape = shortcut;
    }
    ASSERT_NE(escape, nullptr);
    emit escape->activated();
    ASSERT_EQ(services.sent.size(), 1);
    EXPECT_EQ(services.sent.at(0).datagram, QStringLiteral("ANNCR!127.0.0.2~!@~11~!@~no"));
}

// With status 1 neither an answer nor a close sends anything. Back at status 0, shuttingDown alone
// also stops the "closed" answer.
TEST_F(AnnouncementWindowsTest, AnswersWhileOfflineOrQuittingSendNothing)
{
    services.status = 1;
    showReply(QStringLiteral("a"), 0, 1)->cmdNo->click();
    showReply(QStringLiteral("b"), 0, 2)->close();
    services.status = 0;
    services.shuttingDown = true;
    showReply(QStringLiteral("c"), 0, 3)->close();
    EXPECT_TRUE(services.sent.isEmpty());
}

} // namespace
