/*
 * Tests the sending side of the announcement window (AnnouncementAsker), the answering side
 * (AnnouncementReply) and the line-break conversion of AnnouncementDatagrams. Both windows run
 * against RecordingAnnouncementServices, so every datagram and history entry can be checked
 * without a network. Sent datagrams are split back into fields by fieldsOf, and each message text
 * is checked by decrypting it with the recipient's address. The asker tests take one window
 * through cmdSend_Click and then CountAnswer, because answers count only from addresses a question
 * reached. Two parameterised tables cover the answer modes set through the hidden fake boxes and
 * the answer each reply window sends when it closes.
 */
#include "AnnouncementAsker.h"
#include "AnnouncementDatagrams.h"
#include "AnnouncementReply.h"
#include "AnnouncementTestSupport.h"
#include "PeerProtocol.h"
#include "mdlCipher.h"
#include "mdlWinsock.h"

#include <gtest/gtest.h>

namespace {

// A negative handle shows that the handle travels as signed decimal text: the question's second
// field is expected to read "-123456789".
constexpr qint32 kHandle = -123456789;

// The fields of a datagram after its command.
QStringList fieldsOf(const QString &datagram, QLatin1String command)
{
    EXPECT_TRUE(datagram.startsWith(command)) << datagram.toStdString();
    // Drops the fixed-length command prefix; the rest is cut token by token at
    // PeerProtocol::kFieldSeparator.
    QString rest = datagram.mid(PeerProtocol::kCommandLength);
    QStringList fields;
    // The loop ends only once rest is empty, so each GetNextToken call has to take its token out
    // of rest.
    while (!rest.isEmpty())
        fields.append(mdlWinsock::GetNextToken(rest, QString(PeerProtocol::kFieldSeparator)));
    return fields;
}

class AskerTest : public ::testing::Test
{
protected:
    // A comma-separated recipient list with an empty entry and a trailing comma; the tests expect
    // only the two non-empty addresses to receive anything.
    AskerTest() { asker.setTag(QStringLiteral("127.0.0.3,,127.0.0.4,")); }

    RecordingAnnouncementServices services;
    // Declared after services because it is built with a reference to it, and members are
    // initialised in declaration order.
    AnnouncementAsker asker{services, kHandle};
};

TEST_F(AskerTest, QuestionGoesToEveryNonEmptyAddressWithHandleAndMode)
{
    asker.setText(QStringLiteral("Lunch?\r\nAt noon"));
    // The window starts in question mode, so this sends a question with answer mode 0.
    const AnnouncementAsker::SendOutcome outcome = asker.cmdSend_Click();
    EXPECT_FALSE(outcome.refusedEmpty);
    EXPECT_FALSE(outcome.closeWindow);
    EXPECT_TRUE(outcome.failedAddresses.isEmpty());

    ASSERT_EQ(services.sent.size(), 2);
    const QStringList addresses{QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(services.sent.at(i).address, addresses.at(i));
        const QStringList fields = fieldsOf(services.sent.at(i).datagram, PeerProtocol::Command::Question);
        // A question carries four fields: the sender's local IP, the window handle, the text
        // encrypted for this recipient, and the answer mode.
        ASSERT_EQ(fields.size(), 4);
        EXPECT_EQ(fields.at(0), QStringLiteral("127.0.0.2"));
        EXPECT_EQ(fields.at(1), QStringLiteral("-123456789"));
        // Each recipient's copy is scrambled with its own address.
        EXPECT_EQ(mdlCipher::DecryptText(addresses.at(i), fields.at(2)), QStringLiteral("Lunch?\r\nAt noon"));
        EXPECT_EQ(fields.at(3), QStringLiteral("0"));
        EXPECT_EQ(services.history.at(i).address, addresses.at(i));
        // History keeps one outgoing entry per recipient with the plain text, not the encrypted
        // copy.
        EXPECT_FALSE(services.history.at(i).incoming);
        EXPECT_EQ(services.history.at(i).text, QStringLiteral("Lunch?\r\nAt noon"));
    }
    EXPECT_EQ(services.history.size(), 2);
    // A sent question becomes the stored question text; the stored announcement text keeps its
    // default.
    EXPECT_EQ(services.appSettings.BrewQuestion, QStringLiteral("Lunch?\r\nAt noon"));
    EXPECT_EQ(services.appSettings.BrewMessage, QStringLiteral("Brew, NOW!"));
    // After a question goes out, Send is disabled and the results pane is shown while answers
    // arrive.
    EXPECT_FALSE(asker.isSendEnabled());
    EXPECT_TRUE(asker.areResultsVisible());
}

TEST_F(AskerTest, AnnouncementGoesToEveryRecipientAndClosesTheWindow)
{
    asker.setTag(QStringLiteral("127.0.0.3,127.0.0.4,127.0.0.5"));
    asker.optnAnnouncement_Click();
    // Switching to announcement replaces the untouched design text with the stored announcement
    // text.
    EXPECT_EQ(asker.text(), QStringLiteral("Brew, NOW!"));
    asker.setText(QStringLiteral("Cake in the kitchen"));
    const AnnouncementAsker::SendOutcome outcome = asker.cmdSend_Click();
    // An announcement expects no answers, so the window closes as soon as it is sent.
    EXPECT_TRUE(outcome.closeWindow);
    ASSERT_EQ(services.sent.size(), 3);
    for (const auto &sent : services.sent) {
        const QStringList fields = fieldsOf(sent.datagram, PeerProtocol::Command::Announcement);
        // Only the sender IP and the encrypted text: no handle or mode, because nothing answers an
        // announcement.
        ASSERT_EQ(fields.size(), 2);
        EXPECT_EQ(fields.at(0), QStringLiteral("127.0.0.2"));
        EXPECT_EQ(mdlCipher::DecryptText(sent.address, fields.at(1)), QStringLiteral("Cake in the kitchen"));
    }
    EXPECT_EQ(services.history.size(), 3);
    EXPECT_EQ(services.appSettings.BrewMessage, QStringLiteral("Cake in the kitchen"));
    // Sending an announcement leaves the stored question text at its default.
    EXPECT_EQ(services.appSettings.BrewQuestion, QStringLiteral("Brew?"));
}

// The options fill in their last text only while the user has not changed the one
// shown; a text the user typed stays through every switch.
TEST_F(AskerTest, OptionsFillInTheirLastTextOnlyWhereNothingWasTyped)
{
    services.appSettings.BrewQuestion = QStringLiteral("Tea?");
    services.appSettings.BrewMessage = QStringLiteral("Tea is ready");
    // Before any refresh, the window shows the text it was built with.
    EXPECT_EQ(asker.text(), QStringLiteral("Brew?\r\n")); // the design text
    // The shown text is still the design text, so the refresh fills in the stored question text,
    // "Tea?".
    asker.RefreshAnnounceMode();
    EXPECT_EQ(asker.text(), QStringLiteral("Tea?"));
    asker.optnAnnouncement_Click();
    EXPECT_EQ(asker.text(), QStringLiteral("Tea is ready"));
    asker.optnQuestion_Click();
    EXPECT_EQ(asker.text(), QStringLiteral("Tea?"));

    // Typed text no longer matches what an option filled in, so later switches and refreshes leave
    // it in place.
    asker.setText(QStringLiteral("typed"));
    asker.optnAnnouncement_Click();
    EXPECT_EQ(asker.text(), QStringLiteral("typed"));
    EXPECT_FALSE(asker.isQuestionSelected());
    asker.optnQuestion_Click();
    asker.RefreshAnnounceMode();
    EXPECT_EQ(asker.text(), QStringLiteral("typed"));
    // Typed back to the shown text, it is the option's again.
    asker.setText(QStringLiteral("Tea?"));
    asker.optnAnnouncement_Click();
    EXPECT_EQ(asker.text(), QStringLiteral("Tea is ready"));
}

TEST_F(AskerTest, OnlyBlanksAreAnEmptyMessage)
{
    // A null string and a string of blanks are both treated as empty.
    for (const QString &text : {QString(), QStringLiteral("   ")}) {
        asker.setText(text);
        EXPECT_TRUE(asker.cmdSend_Click().refusedEmpty);
        // A refused send changes nothing: Send stays enabled, no results appear, nothing is sent
        // or logged, and the stored question keeps its default.
        EXPECT_TRUE(asker.isSendEnabled());
        EXPECT_FALSE(asker.areResultsVisible());
    }
    EXPECT_TRUE(services.sent.isEmpty());
    EXPECT_TRUE(services.history.isEmpty());
    EXPECT_EQ(services.appSettings.BrewQuestion, QStringLiteral("Brew?"));
}

// One row of the answer-mode table: ticks are applied in order, then the boxes may be hidden again
// before the checks.
struct ModeCase {
    const char *name;
    std::vector<std::pair<bool, bool>> ticks; // (fake no?, checked)
    bool hideAfterwards;
    bool fakeYes;
    bool fakeNo;
    // The mode expected in the question's fourth field: 0 with no box ticked, 2 with fake yes, 3
    // with fake no.
    qint16 mode;
};

// Test names show the case name, not its bytes.
void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class AskerModes : public ::testing::TestWithParam<ModeCase>
{};

TEST_P(AskerModes, BoxesSetTheAnswerMode)
{
    const ModeCase &c = GetParam();
    RecordingAnnouncementServices services;
    AnnouncementAsker asker(services, kHandle);
    asker.setTag(QStringLiteral("127.0.0.3"));
    // The fake-answer boxes start hidden; a right click on the icon shows them.
    asker.imgIcon_MouseUp(Qt::RightButton, Qt::NoModifier);
    ASSERT_TRUE(asker.areFakeBoxesVisible());
    for (const auto &[no, checked] : c.ticks)
        no ? asker.setFakeNo(checked) : asker.setFakeYes(checked);
    if (c.hideAfterwards)
        asker.imgIcon_MouseUp(Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(asker.isFakeYes(), c.fakeYes);
    EXPECT_EQ(asker.isFakeNo(), c.fakeNo);
    EXPECT_EQ(asker.answerMode(), c.mode);
    // The mode has to reach the datagram, not only the getter.
    asker.cmdSend_Click();
    ASSERT_EQ(services.sent.size(), 1);
    EXPECT_EQ(fieldsOf(services.sent.at(0).datagram, PeerProtocol::Command::Question).value(3),
              QString::number(c.mode));
}

// Ticking one box clears the other, so "SecondClearsFirst" ends at 3 and "FirstClearsSecond" at 2;
// unticking gives 0 again, and hiding the boxes keeps the mode they set.
INSTANTIATE_TEST_SUITE_P(
    Table, AskerModes,
    ::testing::Values(ModeCase{"Plain", {}, false, false, false, 0},
                      ModeCase{"FakeYes", {{false, true}}, false, true, false, 2},
                      ModeCase{"FakeNo", {{true, true}}, false, false, true, 3},
                      ModeCase{"SecondClearsFirst", {{false, true}, {true, true}}, false, false, true, 3},
                      ModeCase{"FirstClearsSecond", {{true, true}, {false, true}}, false, true, false, 2},
                      ModeCase{"Unticked", {{false, true}, {false, false}}, false, false, false, 0},
                      ModeCase{"HiddenStillCounts", {{false, true}}, true, true, false, 2}),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST_F(AskerTest, IconShowsTheBoxesOnRightClickOrCtrlClickOnly)
{
    struct Press {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        // Whether this press is expected to show or hide the boxes.
        bool toggles;
    };
    // The right button toggles with any modifier. The left button toggles only with Ctrl, where
    // the keypad flag does not matter but an added Shift stops it.
    const Press presses[] = {
        {Qt::LeftButton, Qt::NoModifier, false},
        {Qt::LeftButton, Qt::ShiftModifier, false},
        {Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::LeftButton, Qt::ControlModifier, true},
        {Qt::LeftButton, Qt::ControlModifier | Qt::KeypadModifier, true},
        {Qt::RightButton, Qt::NoModifier, true},
        {Qt::RightButton, Qt::AltModifier, true},
    };
    for (const Press &p : presses) {
        const bool before = asker.areFakeBoxesVisible();
        asker.imgIcon_MouseUp(p.button, p.modifiers);
        // The presses run in sequence on one window, so each row is compared with the visibility
        // the rows before it left: a toggling press flips it, any other keeps it.
        EXPECT_EQ(asker.areFakeBoxesVisible(), before != p.toggles) << int(p.button) << ' ' << int(p.modifiers);
    }
}

TEST_F(AskerTest, FailedSendIsReportedAndTheOthersStillGo)
{
    services.refused.insert(QStringLiteral("127.0.0.3"));
    const AnnouncementAsker::SendOutcome outcome = asker.cmdSend_Click();
    EXPECT_EQ(outcome.failedAddresses, QStringList{QStringLiteral("127.0.0.3")});
    ASSERT_EQ(services.sent.size(), 1);
    EXPECT_EQ(services.sent.at(0).address, QStringLiteral("127.0.0.4"));
    // The history is written for each recipient whether its send succeeded or not.
    EXPECT_EQ(services.history.size(), 2); // logged for the failed one too
    // The question never reached it, so no answer from it counts.
    EXPECT_FALSE(asker.CountAnswer(QStringLiteral("127.0.0.3"), QStringLiteral("yes")));
    EXPECT_TRUE(asker.CountAnswer(QStringLiteral("127.0.0.4"), QStringLiteral("yes")));
}

TEST_F(AskerTest, AnswersAreCountedOncePerRecipient)
{
    // Without an entry, GetNameFromIP returns an empty name, so this recipient's result line
    // starts with ": ".
    services.names.remove(QStringLiteral("127.0.0.4")); // a recipient that is no contact
    asker.cmdSend_Click();

    // Answer words match regardless of case, so "YES" counts as yes, but it is shown as it arrived
    // after the contact's name.
    EXPECT_TRUE(asker.CountAnswer(QStringLiteral("127.0.0.3"), QStringLiteral("YES")));
    EXPECT_EQ(asker.yesCount(), 1);
    EXPECT_EQ(asker.results(), QStringLiteral("Alice: YES"));

    // Repeated, from another copy, or not a recipient: ignored.
    EXPECT_FALSE(asker.CountAnswer(QStringLiteral("127.0.0.3"), QStringLiteral("no")));
    EXPECT_FALSE(asker.CountAnswer(QStringLiteral("127.0.0.9"), QStringLiteral("yes")));
    // An empty address is no recipient, so its answer is ignored.
    EXPECT_FALSE(asker.CountAnswer(QString(), QStringLiteral("yes")));
    EXPECT_EQ(asker.yesCount(), 1);
    EXPECT_EQ(asker.noCount(), 0);

    // "closed" is this recipient's first answer, so it adds a line but counts as neither yes nor
    // no.
    EXPECT_TRUE(asker.CountAnswer(QStringLiteral("127.0.0.4"), QStringLiteral("closed")));
    EXPECT_EQ(asker.yesCount(), 1);
    EXPECT_EQ(asker.noCount(), 0);
    // Result lines are joined with CRLF in the order the answers arrived.
    EXPECT_EQ(asker.results(), QStringLiteral("Alice: YES\r\n: closed"));
}

TEST_F(AskerTest, NoCountsAndOtherWordsOnlyAddALine)
{
    asker.setTag(QStringLiteral("127.0.0.3,127.0.0.4,127.0.0.5"));
    asker.cmdSend_Click();
    // "No" and "no" both count as no and "maybe" only adds a line, leaving 2 no and 0 yes.
    EXPECT_TRUE(asker.CountAnswer(QStringLiteral("127.0.0.3"), QStringLiteral("No")));
    EXPECT_TRUE(asker.CountAnswer(QStringLiteral("127.0.0.4"), QStringLiteral("maybe")));
    EXPECT_TRUE(asker.CountAnswer(QStringLiteral("127.0.0.5"), QStringLiteral("no")));
    EXPECT_EQ(asker.noCount(), 2);
    EXPECT_EQ(asker.yesCount(), 0);
    EXPECT_EQ(asker.results(), QStringLiteral("Alice: No\r\nBob: maybe\r\n: no"));
}

TEST_F(AskerTest, AnnouncementCollectsNoAnswers)
{
    asker.optnAnnouncement_Click();
    asker.cmdSend_Click();
    // After an announcement no answer is counted and the results stay empty.
    EXPECT_FALSE(asker.CountAnswer(QStringLiteral("127.0.0.3"), QStringLiteral("closed")));
    EXPECT_TRUE(asker.results().isEmpty());
}

// The reply side.
struct ButtonCase {
    qint16 mode;
    bool yes;
    bool no;
    bool ok;
    bool yesRunsAway;
    bool noRunsAway;
};

// Modes 0 to 3 each have their own buttons; modes 4 and -1 show no button at all.
TEST(AnnouncementReply, ModeDecidesTheButtons)
{
    const ButtonCase cases[] = {
        {0, true, true, false, false, false},   {1, false, false, true, false, false},
        {2, true, true, false, true, false},    {3, true, true, false, false, true},
        {4, false, false, false, false, false}, {-1, false, false, false, false, false},
    };
    for (const ButtonCase &c : cases) {
        RecordingAnnouncementServices services;
        AnnouncementReply reply(services);
        // The returned struct tells which buttons show; whether a button runs away is read from
        // the reply separately.
        const AnnouncementReply::Buttons buttons = reply.RefreshAnnounceMode(c.mode);
        EXPECT_EQ(buttons.yes, c.yes) << c.mode;
        EXPECT_EQ(buttons.no, c.no) << c.mode;
        EXPECT_EQ(buttons.ok, c.ok) << c.mode;
        EXPECT_EQ(reply.yesRunsAway(), c.yesRunsAway) << c.mode;
        EXPECT_EQ(reply.noRunsAway(), c.noRunsAway) << c.mode;
    }
}

TEST(AnnouncementReply, RunningButtonsToggleBetweenTwoPlaces)
{
    struct Case {
        qint16 mode;
        std::vector<int> yesLefts; // after each movement over Yes
        std::vector<int> noLefts;  // after each movement over No
    };
    // In mode 2, Yes alternates on each mouse move: 720, then 1680, then 720 again. In mode 3, No
    // goes 3600, 2640, 3600. A button that does not run away stays at 1680 or 2640.
    const Case cases[] = {
        {0, {1680, 1680}, {2640, 2640}},
        {1, {1680, 1680}, {2640, 2640}},
        {2, {720, 1680, 720}, {2640, 2640}},
        {3, {1680, 1680}, {3600, 2640, 3600}},
    };
    for (const Case &c : cases) {
        RecordingAnnouncementServices services;
        AnnouncementReply reply(services);
        reply.RefreshAnnounceMode(c.mode);
        for (const int left : c.yesLefts)
            EXPECT_EQ(reply.cmdYes_MouseMove(), left) << c.mode;
        for (const int left : c.noLefts)
            EXPECT_EQ(reply.cmdNo_MouseMove(), left) << c.mode;
        // The stored position is the last one a move returned.
        EXPECT_EQ(reply.yesLeft(), c.yesLefts.back());
        EXPECT_EQ(reply.noLeft(), c.noLefts.back());
    }
}

// Which button is clicked before the window closes; CloseOnly clicks none.
enum class Action { Yes, No, Ok, CloseOnly };

struct AnswerCase {
    const char *name;
    qint16 mode;
    // The handle the reply echoes back in its datagram.
    qint32 handle;
    Action action;
    // Returned by MyStatus. The table sends answers with status 0, 2 and 4, and none with status
    // 1.
    qint32 status;
    // When set, closing the window sends no answer.
    bool shuttingDown;
    QString expected; // "" = nothing sent
};

// Test names show the case name, not its bytes.
void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReplyAnswers : public ::testing::TestWithParam<AnswerCase>
{};

TEST_P(ReplyAnswers, AnswerIsSentOnceAtMost)
{
    const AnswerCase &c = GetParam();
    RecordingAnnouncementServices services;
    // Status and shutdown are set before the reply window exists and before it answers.
    services.status = c.status;
    services.shuttingDown = c.shuttingDown;
    AnnouncementReply reply(services);
    reply.setTag(QStringLiteral("127.0.0.3"));
    reply.setWindowHandle(c.handle);
    reply.RefreshAnnounceMode(c.mode);
    switch (c.action) {
    case Action::Yes: reply.cmdYes_Click(); break;
    case Action::No: reply.cmdNo_Click(); break;
    case Action::Ok: reply.cmdOk_Click(); break;
    case Action::CloseOnly: break;
    }
    reply.Form_Unload(); // every window ends so
    reply.Form_Unload(); // and a second close answers nothing more
    // Rows with an empty expectation require that nothing at all is sent.
    if (c.expected.isEmpty()) {
        EXPECT_TRUE(services.sent.isEmpty());
        return;
    }
    ASSERT_EQ(services.sent.size(), 1);
    EXPECT_EQ(services.sent.at(0).address, QStringLiteral("127.0.0.3"));
    // The whole datagram is compared: command, local IP, handle and answer word.
    EXPECT_EQ(services.sent.at(0).datagram, c.expected);
}

// Closing without a click sends "closed" in every mode, even the unknown mode 7. Ok sends nothing,
// status 1 or shutting down stops every answer, and an answered window sends nothing more when it
// closes.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyAnswers,
    ::testing::Values(AnswerCase{"Yes", 0, 77, Action::Yes, 0, false, QStringLiteral("ANNCR!127.0.0.2~!@~77~!@~yes")},
                      AnswerCase{"No", 3, -5, Action::No, 2, false, QStringLiteral("ANNCR!127.0.0.2~!@~-5~!@~no")},
                      AnswerCase{"ClosedWithoutAnswer", 2, 9, Action::CloseOnly, 0, false,
                                 QStringLiteral("ANNCR!127.0.0.2~!@~9~!@~closed")},
                      AnswerCase{"AnnouncementClosed", 1, 0, Action::CloseOnly, 0, false,
                                 QStringLiteral("ANNCR!127.0.0.2~!@~0~!@~closed")},
                      AnswerCase{"UnknownModeClosed", 7, 4, Action::CloseOnly, 4, false,
                                 QStringLiteral("ANNCR!127.0.0.2~!@~4~!@~closed")},
                      AnswerCase{"OkSendsNothing", 1, 0, Action::Ok, 0, false, QString()},
                      AnswerCase{"OfflineYes", 0, 77, Action::Yes, 1, false, QString()},
                      AnswerCase{"OfflineClosed", 0, 77, Action::CloseOnly, 1, false, QString()},
                      AnswerCase{"ShuttingDownClosed", 0, 77, Action::CloseOnly, 0, true, QString()}),
    [](const ::testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

TEST(AnnouncementDatagrams, LineBreaksTravelAsCrLf)
{
    // Each break form (LF, CRLF, lone CR) becomes CRLF for the wire; for display each becomes LF.
    EXPECT_EQ(AnnouncementDatagrams::lineBreaksForWire(QStringLiteral("a\nb\r\nc\rd")),
              QStringLiteral("a\r\nb\r\nc\r\nd"));
    EXPECT_EQ(AnnouncementDatagrams::lineBreaksForDisplay(QStringLiteral("a\r\nb\rc\nd")),
              QStringLiteral("a\nb\nc\nd"));
}

} // namespace
