/*
 * Runs three WindowCopy instances on loopback addresses and waits until each sees the other two
 * online. Alice's message window to Bob then adds Carol through the real contact picker, opened
 * via the copy's openContactPicker hook. The test waits until each copy has a window of the shared
 * session whose comma-separated Tag lists the other two. It then checks that messages sent in one
 * window reach the other two, that each copy keeps one window, and what each stored history
 * records. Every wait is bounded by kWaitMs.
 */
#include "WindowCopy.h"
#include "frmSelectContacts.h"

#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using e2etest::typeAndSend;
using e2etest::WindowCopy;
using e2etest::windowOfSession;

namespace {

// Upper bound in milliseconds for each networktest::waitUntil poll below.
constexpr int kWaitMs = 10000;

// Each copy is identified by its loopback address; the Tag entries and the historyOf keys use
// these strings.
const QString kAlice = QStringLiteral("127.0.0.130");
const QString kBob = QStringLiteral("127.0.0.131");
const QString kCarol = QStringLiteral("127.0.0.132");

// Takes the list by value and sorts that copy, so the comparisons ignore the order in which a Tag
// lists its peers.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Alice writes to Bob, adds Carol through the contact picker of her message window, and
// her next message reaches both in one conversation; Carol's reply reaches both others.
TEST(ConversationPickerEndToEnd, ThirdCopyAddedThroughThePickerHearsTheConversation)
{
    testsupport::ScopedXdgHome home;
    auto a = std::make_unique<WindowCopy>(kAlice, QStringList{kBob, kCarol}, QStringLiteral("Alice"));
    auto b = std::make_unique<WindowCopy>(kBob, QStringList{kAlice, kCarol}, QStringLiteral("Bob"));
    auto c = std::make_unique<WindowCopy>(kCarol, QStringList{kAlice, kBob}, QStringLiteral("Carol"));
    for (WindowCopy *copy : {c.get(), b.get(), a.get()})
        copy->presence.SetMyStatus(StatusCode::Online, false);
    // Waits until all six pairs report Online before any window opens.
    ASSERT_TRUE(networktest::waitUntil(
        [&] {
            return a->statusOf(kBob) == StatusCode::Online && a->statusOf(kCarol) == StatusCode::Online
                && b->statusOf(kAlice) == StatusCode::Online && b->statusOf(kCarol) == StatusCode::Online
                && c->statusOf(kAlice) == StatusCode::Online && c->statusOf(kBob) == StatusCode::Online;
        },
        kWaitMs));

    // The button opens the program's own picker, as the main window does.
    a->windowsMain.openContactPicker = [&](frmMessage &window) {
        // Replaces the hook behind the add-user button, so the click shows the picker built from
        // this copy's user collection.
        frmSelectContacts::ShowFor(window, a->network.userCollection(), QIcon(), false);
    };
    frmMessage *windowA = a->windows.SendMessageToUser(kBob, false, QString());
    ASSERT_NE(windowA, nullptr);
    // The session id links the windows across copies; windowOfSession finds Bob's and Carol's
    // windows by it.
    const QString session = windowA->UniqueSessionId();
    QTest::mouseClick(windowA->cmdAddUser, Qt::LeftButton);
    auto *picker = windowA->findChild<frmSelectContacts *>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    ASSERT_EQ(picker->lstUsers->count(), 1) << "Bob is in the window already";
    EXPECT_EQ(picker->lstUsers->item(0)->text(), QStringLiteral("Carol"));
    // NoUpdate makes Carol current without selecting her; Space then selects her as a keyboard
    // user would, and Return confirms the picker.
    picker->lstUsers->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    QTest::keyClick(picker->lstUsers, Qt::Key_Space);
    QTest::keyClick(picker->lstUsers, Qt::Key_Return);
    EXPECT_FALSE(picker->isVisible());

    // Carol's copy accepts the invitation and tells the others; every copy ends with one
    // conversation window of the session, listing the two others.
    frmMessage *windowB = nullptr;
    frmMessage *windowC = nullptr;
    ASSERT_TRUE(networktest::waitUntil(
        [&] {
            windowB = windowOfSession(*b, session);
            windowC = windowOfSession(*c, session);
            // A Tag that splits into two entries means the window lists both other participants.
            return windowB && windowC && windowA->Tag().split(u',').size() == 2
                && windowB->Tag().split(u',').size() == 2 && windowC->Tag().split(u',').size() == 2;
        },
        kWaitMs));
    EXPECT_EQ(sorted(windowA->Tag().split(u',')), (QStringList{kBob, kCarol}));
    EXPECT_EQ(sorted(windowB->Tag().split(u',')), (QStringList{kAlice, kCarol}));
    EXPECT_EQ(sorted(windowC->Tag().split(u',')), (QStringList{kAlice, kBob}));
    for (frmMessage *window : {windowA, windowB, windowC})
        EXPECT_TRUE(window->IsConversationWindow()) << window->Tag().toStdString();

    typeAndSend(*windowA, QStringLiteral("Hello both of you"));
    ASSERT_TRUE(networktest::waitUntil(
        [&] {
            return windowB->txtHistory->toPlainText().contains(QStringLiteral("Hello both of you"))
                && windowC->txtHistory->toPlainText().contains(QStringLiteral("Hello both of you"));
        },
        kWaitMs));
    typeAndSend(*windowC, QStringLiteral("Carol here"));
    ASSERT_TRUE(networktest::waitUntil(
        [&] {
            return windowA->txtHistory->toPlainText().contains(QStringLiteral("Carol here"))
                && windowB->txtHistory->toPlainText().contains(QStringLiteral("Carol here"));
        },
        kWaitMs));
    // One window per copy shows that the session's conversation stayed in a single window on each
    // copy.
    for (WindowCopy *copy : {a.get(), b.get(), c.get()})
        EXPECT_EQ(copy->windows.openWindows().size(), 1) << "one window per copy";
    // History entries read "direction|text" and are kept per contact address.
    EXPECT_EQ(b->historyOf(kAlice), QStringList{QStringLiteral("in|Hello both of you")});
    EXPECT_EQ(b->historyOf(kCarol), QStringList{QStringLiteral("in|Carol here")});
    // Carol's own reply is stored as "out" in her history with Alice.
    EXPECT_EQ(c->historyOf(kAlice),
              (QStringList{QStringLiteral("in|Hello both of you"), QStringLiteral("out|Carol here")}));
    // Alice's copy raised no notice during the whole exchange.
    EXPECT_TRUE(a->windowPrompts.notices.isEmpty());
}

} // namespace
