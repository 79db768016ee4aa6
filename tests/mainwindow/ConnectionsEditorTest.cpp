/*
 * Tests for the connections editor, the helpers it reads addresses with, the question about
 * several local addresses, and the main window's path from Save to the sockets. In the editor
 * tests, a host records each call the editor makes as text, so a test can check both what was done
 * and in what order. Editor owns one window on such a host. ProgramOnFakes runs a whole main
 * window on a recording transport with a fixed list of local addresses. The last test uses real
 * loopback sockets, so the rebind and the probe are seen on the wire.
 */
#include "ConnectionsHost.h"
#include "ContactTestSupport.h"
#include "IniFile.h"
#include "NetworkFakes.h"
#include "OctetText.h"
#include "PeerNetwork.h"
#include "PresenceExchange.h"
#include "ScopedXdgHome.h"
#include "SettingsStore.h"
#include "WindowTexts.h"
#include "frmMain.h"
#include "frmMultipleIpsDetected.h"
#include "frmNewSubnet.h"
#include "mdlIPAddressTable.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

using testsupport::ScopedXdgHome;

namespace {

// The editor's view of the program as a recording.
class RecordingConnectionsHost : public ConnectionsHost
{
public:
    // The list the editor reads on Form_Load and replaces on Save; tests set it before load().
    QStringList broadcast;
    QString socketIp = QStringLiteral("10.0.0.7");
    // Empty means no address was chosen, so the combo opens on "(default)" at index 0.
    QString chosen;
    // The combo lists these after "(default)"; when the list is empty, only "(default)" is left
    // and the combo is disabled.
    QStringList locals = {QStringLiteral("10.0.0.7"), QStringLiteral("192.168.1.4")};
    QString answer; // what the input box returns
    // One text for each host call, in order, so Save's sequence of set, write, local, restart and
    // two refreshes can be compared as a whole.
    QStringList calls;
    // Each message gets the prefix "i " for Information and "- " for any other icon, so one string
    // holds both the text and the icon.
    QStringList messages;

    QStringList BroadcastAddresses() const override { return broadcast; }
    // Stores the list so later reads see it, and records it joined by commas; an empty list
    // records "set " with nothing after it.
    void setBroadcastAddresses(const QStringList &a) override
    {
        broadcast = a;
        calls << QStringLiteral("set ") + a.join(u',');
    }
    QString SocketLocalIP() const override { return socketIp; }
    QString ChosenLocalIP() const override { return chosen; }
    void setChosenLocalIP(const QString &a) override
    {
        chosen = a;
        calls << QStringLiteral("local ") + a;
    }
    QStringList LocalIpAddresses() const override { return locals; }
    void WriteConnections(const QStringList &a) override { calls << QStringLiteral("write ") + a.join(u','); }
    void RestartWinsockControls() override { calls << QStringLiteral("restart"); }
    void RefreshServers() override { calls << QStringLiteral("refresh servers"); }
    void RefreshUsersList() override { calls << QStringLiteral("refresh list"); }
    // Only the default answer is recorded (the Range test expects "input 254"); the prompt is
    // ignored, and the fixed answer is returned, where empty means cancelled.
    QString InputBox(const QString &prompt, const QString &defaultAnswer) override
    {
        calls << QStringLiteral("input ") + defaultAnswer;
        return answer;
    }
    void ShowMessage(const QString &text, Icon icon) override
    {
        messages << (icon == Icon::Information ? QStringLiteral("i ") : QStringLiteral("- ")) + text;
    }
};

// One editor window for each test, built on its own recording host.
struct Editor {
    // Declared before window, so the host exists when the window takes it by reference, and it
    // outlives the delete in the destructor.
    RecordingConnectionsHost host;
    frmNewSubnet *window = new frmNewSubnet(host, nullptr);

    // Without this, Save or Cancel closing the window would delete it, and the destructor and
    // isVisible checks would then touch a freed object.
    Editor() { window->setAttribute(Qt::WA_DeleteOnClose, false); }
    ~Editor() { delete window; }

    // Form_Load fills the window first. Showing and activating it, then processing events, gives
    // it the keyboard focus that the typing tests read through focusWidget.
    void load()
    {
        window->Form_Load();
        window->show();
        QApplication::setActiveWindow(window);
        window->activateWindow();
        QCoreApplication::processEvents();
    }
    // The entries' texts, top to bottom.
    QStringList list() const
    {
        QStringList entries;
        for (int i = 0; i < window->lstSubnetConnections->count(); ++i)
            entries << window->lstSubnetConnections->item(i)->text();
        return entries;
    }
    // Sets each box's text directly, with no key events. The address must have four dot-separated
    // parts, or at() goes out of range.
    void setBoxes(const char *address)
    {
        const QStringList parts = QString::fromLatin1(address).split(u'.');
        for (int i = 0; i < 4; ++i)
            window->txtAddress[std::size_t(i)]->setText(parts.at(i));
    }
    QString boxes() const
    {
        QStringList parts;
        for (QLineEdit *box : window->txtAddress)
            parts << box->text();
        return parts.join(u'.');
    }
};

// Types each character into the widget that has the keyboard at that moment, as a
// user's typing goes wherever the focus has moved.
void typeKeys(const QString &keys)
{
    // The focus is read again for each character, because a box moves the focus on after its third
    // character or a dot.
    for (const QChar c : keys)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

} // namespace

// Checks that the local addresses are filtered and sorted.
TEST(mdlIPAddressTable, ListsIpv4SortedByValueLeavingOutOnly127001)
{
    // Mixed IPv4, IPv6 and loopback addresses, in no order.
    const QList<QHostAddress> table = {
        QHostAddress(QStringLiteral("192.168.1.20")), QHostAddress(QStringLiteral("127.0.0.1")),
        QHostAddress(QStringLiteral("fe80::1")),      QHostAddress(QStringLiteral("10.0.0.3")),
        QHostAddress(QStringLiteral("127.0.0.2")),    QHostAddress(QStringLiteral("192.168.1.3"))};
    const QStringList expected = {QStringLiteral("10.0.0.3"), QStringLiteral("127.0.0.2"),
                                  QStringLiteral("192.168.1.3"), QStringLiteral("192.168.1.20")};
    EXPECT_EQ(mdlIPAddressTable::LocalIpAddresses(table), expected);
    EXPECT_EQ(mdlIPAddressTable::CountLocalIpAddresses(expected), 4);
    EXPECT_TRUE(mdlIPAddressTable::LocalIpAddresses({QHostAddress(QStringLiteral("127.0.0.1"))}).isEmpty());
}

// Checks how typed text becomes a box's text and a count for the Range question.
TEST(OctetText, NumbersAsTheBoxesAndTheRangeQuestionReadThem)
{
    // Each case has what was typed, what the box shows and what the Range question reads. The box
    // clamps to 0..255 and truncates a fraction, while the count is not clamped: 300 gives 300 and
    // 20 digits give 2147483647. "2.5" counts 2 and "3.5" counts 4, which fits rounding a half to
    // the even number. Blanks are skipped, and reading stops at the first other non-digit, so
    // "12ab" gives 12.
    const struct {
        const char *typed;
        const char *box;
        int count;
    } cases[] = {
        {"300", "255", 300}, {"-5", "0", -5},    {"abc", "0", 0},     {"", "0", 0},
        {"007", "7", 7},     {" 1 2", "12", 12}, {"12ab", "12", 12},  {"99999999999999999999", "255", 2147483647},
        {"2.5", "2", 2},     {"3.5", "3", 4},    {"254", "254", 254}, {"+9", "9", 9},
    };
    // Both functions are checked for each case, and a failure names the typed text.
    for (const auto &c : cases) {
        EXPECT_EQ(OctetText::normalized(QLatin1String(c.typed)), QLatin1String(c.box)) << c.typed;
        EXPECT_EQ(OctetText::rangeCount(QLatin1String(c.typed)), c.count) << c.typed;
    }
}

// Checks what the editor shows when it opens, for four different hosts.
TEST(frmNewSubnet, OpensWithTheListTheLocalSubnetAndTheLocalAddressChoice)
{
    Editor e;
    // The empty entry in the middle is dropped, so the list shows two addresses.
    e.host.broadcast = {QStringLiteral("10.0.0.255"), QString(), QStringLiteral("10.1.0.255")};
    e.load();
    EXPECT_EQ(e.list(), QStringList({QStringLiteral("10.0.0.255"), QStringLiteral("10.1.0.255")}));
    EXPECT_EQ(e.boxes(), QStringLiteral("10.0.0.255"));
    // "(default)" plus the host's two local addresses.
    EXPECT_EQ(e.window->cmboLocalIPs->count(), 3);
    EXPECT_EQ(e.window->cmboLocalIPs->itemText(0), QStringLiteral("(default)"));
    EXPECT_EQ(e.window->cmboLocalIPs->currentIndex(), 0) << "no chosen address: (default)";
    EXPECT_TRUE(e.window->cmboLocalIPs->isEnabled());
    // Filling the boxes on load must not leave the focus on the last box.
    EXPECT_EQ(QApplication::focusWidget() == e.window->txtAddress[3], false) << "filling moves no focus";

    Editor chosen;
    // A chosen address that is among the local ones is selected by its text.
    chosen.host.chosen = QStringLiteral("192.168.1.4");
    chosen.load();
    EXPECT_EQ(chosen.window->cmboLocalIPs->currentText(), QStringLiteral("192.168.1.4"));

    Editor gone; // an address the machine no longer has: nothing is selected
    gone.host.chosen = QStringLiteral("172.16.0.9");
    gone.load();
    EXPECT_EQ(gone.window->cmboLocalIPs->currentIndex(), -1);

    Editor none; // no local address at all, and a closed socket
    none.host.locals.clear();
    none.host.socketIp.clear();
    none.load();
    EXPECT_EQ(none.boxes(), QStringLiteral("255.255.255.255"));
    EXPECT_EQ(none.window->cmboLocalIPs->count(), 1);
    EXPECT_FALSE(none.window->cmboLocalIPs->isEnabled());
}

// Checks how each box clamps its number and passes the focus on.
TEST(frmNewSubnet, AddressBoxesKeepANumberFrom0To255AndMoveTheFocusOn)
{
    Editor e;
    e.load();
    auto box = [&](int i) { return e.window->txtAddress[std::size_t(i)]; };
    // Selecting all first makes the typed keys replace the box's text instead of adding to it.
    auto retype = [&](int i, const char *keys) {
        box(i)->setFocus();
        box(i)->selectAll();
        QTest::keyClicks(box(i), QLatin1String(keys));
    };

    // "300" is clamped to 255, and its third character moves the focus to the next box.
    retype(0, "300");
    EXPECT_EQ(box(0)->text(), QStringLiteral("255"));
    EXPECT_EQ(QApplication::focusWidget(), box(1)) << "three characters move the focus on";

    // A single digit keeps the focus. The period after it is eaten and only moves the focus on.
    retype(1, "7");
    EXPECT_EQ(box(1)->text(), QStringLiteral("7"));
    EXPECT_EQ(QApplication::focusWidget(), box(1)) << "after 7 the focus stays";
    QTest::keyClick(box(1), Qt::Key_Period);
    EXPECT_EQ(box(1)->text(), QStringLiteral("7")) << "the dot is not inserted";
    EXPECT_EQ(QApplication::focusWidget(), box(2));

    // Letters leave "0"; text set from code (a paste) is clamped the same way, so "-5" gives "0".
    retype(2, "ab");
    EXPECT_EQ(box(2)->text(), QStringLiteral("0"));
    box(2)->setText(QStringLiteral("-5")); // pasted
    EXPECT_EQ(box(2)->text(), QStringLiteral("0"));
    // After "12" is selected and erased, the box shows "0". The next digit replaces that "0", so
    // the box reads "5", not "05".
    retype(2, "12");
    box(2)->selectAll();
    QTest::keyClick(box(2), Qt::Key_Backspace);
    EXPECT_EQ(box(2)->text(), QStringLiteral("0")) << "a box is never empty";
    QTest::keyClicks(box(2), QStringLiteral("5"));
    EXPECT_EQ(box(2)->text(), QStringLiteral("5")) << "no leading zero";

    // A dot in the fourth box moves the focus to Add, not to another box.
    retype(3, "1");
    QTest::keyClick(box(3), Qt::Key_Period);
    EXPECT_EQ(QApplication::focusWidget(), e.window->cmdAdd) << "from the last box to Add";
    EXPECT_EQ(e.boxes(), QStringLiteral("255.7.5.1"));

    // A box that gets the focus has its whole text selected.
    box(0)->setFocus();
    // The select-all on focus happens in event handling, so events are processed before the
    // selection is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(box(0)->selectedText(), QStringLiteral("255"));
}

// An address typed the way people type it, with its dots or without them, is that
// address: from the box that has the keyboard when the editor opens, and from a box
// clicked into, whatever part of its text the click lands on. The dot after a box
// that took three characters (and moved on by itself) only confirms that move.
TEST(frmNewSubnet, AnAddressTypedIntoTheBoxesIsThatAddress)
{
    enum class Start { Opened, ClickedOpenBox, ClickedAfterTyping };
    const struct {
        const char *typed;
        const char *boxes;
    } addresses[] = {
        {"192.168.1.20", "192.168.1.20"}, {"172.16.254.1", "172.16.254.1"}, {"10.1.2.3", "10.1.2.3"},
        {"10.20.30.40", "10.20.30.40"},   {"1.2.3.4", "1.2.3.4"},           {"255.255.255.0", "255.255.255.0"},
        {"0.0.0.0", "0.0.0.0"},           {"192168001020", "192.168.1.20"}, {"010.001.002.003", "10.1.2.3"},
        {"1921681.20", "192.168.1.20"},
    };
    for (const Start start : {Start::Opened, Start::ClickedOpenBox, Start::ClickedAfterTyping}) {
        for (const auto &a : addresses) {
            SCOPED_TRACE(testing::Message() << "start " << int(start) << ", typed " << a.typed);
            Editor e;
            e.host.socketIp = QStringLiteral("127.0.0.2");
            e.load();
            QLineEdit *first = e.window->txtAddress[0];
            ASSERT_EQ(QApplication::focusWidget(), first) << "the first box has the keyboard on opening";
            // The "9" typed here must not survive, since the expected boxes are the same for all
            // three starts.
            if (start == Start::ClickedAfterTyping) {
                QTest::keyClicks(first, QStringLiteral("9"));
                QTest::keyClick(first, Qt::Key_End);
            }
            if (start != Start::Opened) {
                // On the text's end, where the click leaves the cursor of a box with the focus.
                const QPoint end(first->width() - 4, first->height() / 2);
                QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, end);
            }
            typeKeys(QLatin1String(a.typed));
            EXPECT_EQ(e.boxes(), QLatin1String(a.boxes));
            // The host's list is empty, so after Add the typed address is the only entry.
            e.window->cmdAdd->click();
            EXPECT_EQ(e.list(), QStringList(QLatin1String(a.boxes)));
        }
    }
}

// The keys that walk the boxes: Tab and Shift+Tab select the box they enter, a typed
// dot in a box just entered moves on, and Backspace in an emptied box (or at a box's
// start) goes back to the end of the box before. An address pasted into a box fills it
// and the boxes after it.
TEST(frmNewSubnet, KeysWalkTheBoxesAndAPastedAddressFillsThem)
{
    // Checks the keys that walk the boxes, and pastes that fill them.
    Editor e;
    e.host.socketIp = QStringLiteral("192.168.7.9");
    e.load();
    auto box = [&](int i) { return e.window->txtAddress[std::size_t(i)]; };
    ASSERT_EQ(QApplication::focusWidget(), box(0));
    QTest::keyClick(box(0), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), box(1));
    EXPECT_EQ(box(1)->selectedText(), QStringLiteral("168"));
    QTest::keyClick(box(1), Qt::Key_Period);
    EXPECT_EQ(QApplication::focusWidget(), box(2)) << "a dot in a box entered by hand moves on";
    QTest::keyClick(box(2), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), box(1));
    EXPECT_EQ(box(1)->selectedText(), QStringLiteral("168"));

    // Backspace: the box is emptied to "0", then the next one goes back a box.
    QTest::keyClicks(box(1), QStringLiteral("5"));
    // Typing "5" replaced the selected "168". Backspace then leaves "0", because a box is never
    // empty.
    QTest::keyClick(box(1), Qt::Key_Backspace);
    EXPECT_EQ(box(1)->text(), QStringLiteral("0"));
    // A second Backspace on a box showing "0" goes back to the end of the first box.
    QTest::keyClick(box(1), Qt::Key_Backspace);
    EXPECT_EQ(QApplication::focusWidget(), box(0));
    EXPECT_EQ(box(0)->text(), QStringLiteral("192")) << "going back deletes nothing";
    EXPECT_FALSE(box(0)->hasSelectedText());
    EXPECT_EQ(box(0)->cursorPosition(), 3);
    // This erases the "2" of "192", and typing "0" makes "190". That is three characters, so the
    // focus moves on to the second box.
    QTest::keyClick(box(0), Qt::Key_Backspace);
    QTest::keyClicks(box(0), QStringLiteral("0"));
    EXPECT_EQ(box(0)->text(), QStringLiteral("190"));
    EXPECT_EQ(QApplication::focusWidget(), box(1));
    QTest::keyClick(box(1), Qt::Key_Home);
    QTest::keyClick(box(1), Qt::Key_Backspace);
    EXPECT_EQ(QApplication::focusWidget(), box(0)) << "Backspace at a box's start goes back too";
    // Once back in the first box, Backspace edits normally again, and "190" becomes "19".
    QTest::keyClick(box(0), Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(box(0)->text(), QStringLiteral("19"));

    // A whole address pasted into the first box fills all four and moves on to Add.
    const struct {
        int into;
        const char *pasted;
        const char *boxes;
        // Where the focus should be after the paste.
        QWidget *focus;
    } pastes[] = {
        {0, "10.1.2.3", "10.1.2.3", e.window->cmdAdd},        {0, " 172.16.254.1\n", "172.16.254.1", e.window->cmdAdd},
        {2, "5.6", "172.16.5.6", e.window->cmdAdd},           {0, "192.168", "192.168.5.6", box(2)},
        {1, "300.-1.x.4.5", "192.255.0.0", e.window->cmdAdd},
    };
    // The cases run in order on the same boxes, and each starts from what the one before left.
    // "5.6" pasted into box 2 changes only boxes 2 and 3, giving 172.16.5.6. "300.-1.x.4.5" pasted
    // into box 1 fills boxes 1 to 3 with 255, 0 and 0, and the parts past the last box are
    // dropped.
    for (const auto &p : pastes) {
        SCOPED_TRACE(p.pasted);
        box(p.into)->setFocus();
        box(p.into)->selectAll();
        QGuiApplication::clipboard()->setText(QLatin1String(p.pasted));
        QTest::keyClick(box(p.into), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e.boxes(), QLatin1String(p.boxes));
        EXPECT_EQ(QApplication::focusWidget(), p.focus);
    }

    // Return on Add, where typing the last box's third character leaves the keyboard,
    // adds the address.
    QTest::keyClick(e.window->cmdAdd, Qt::Key_Return);
    // Add was never clicked before, so the list holds only the address the last paste left.
    EXPECT_EQ(e.list(), QStringList(QStringLiteral("192.255.0.0")));
}

// A paste is read whole, as typing is: it is not cut to three characters first, so a
// long number becomes "255" and blanks between digits do not end it.
TEST(frmNewSubnet, PastedTextFollowsTheRulesOfTypedText)
{
    // Checks that pasted text is read like typed text.
    Editor e;
    e.load();
    // The second box, so a paste that fills it could still move the focus on.
    QLineEdit *box = e.window->txtAddress[1];
    const struct {
        const char *pasted;
        const char *box;
    } pastes[] = {
        {"1000", "255"}, {" 1 2", "12"}, {"0012", "12"}, {"25 5", "255"}, {"-5", "0"}, {"abc", "0"}, {"7", "7"},
    };
    // "25 5" gives 255, because the blank is skipped; "0012" gives 12, because it is not cut to
    // "001".
    for (const auto &p : pastes) {
        box->setFocus();
        box->selectAll();
        QGuiApplication::clipboard()->setText(QLatin1String(p.pasted));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), QLatin1String(p.box)) << '"' << p.pasted << '"';
    }
}

// Every text of the connections editor and of the multiple-address question.
TEST(frmNewSubnet, TextsOfTheEditorAndTheAddressQuestion)
{
    Editor e;
    e.host.broadcast = {QStringLiteral("10.0.0.255")};
    e.load();
    const QStringList editor = {
        "title: Manage Connections",
        "frame: Create New Connection",
        "label: .",
        "label: .",
        "label: .",
        "button: &Add",
        "button: Ra&nge",
        "frame: Current Connection List",
        "label: The following addresses will be scanned for users:",
        "entries lstSubnetConnections: 10.0.0.255",
        "button: &Remove",
        "frame: Local IP Address",
        "label: Select your local IP Address:",
        "list cmboLocalIPs: (default) | 10.0.0.7 | 192.168.1.4",
        "button: &Save",
        "button: &Cancel",
    };
    // An empty result means every listed text was found as given.
    EXPECT_EQ(testsupport::differingTexts(*e.window, editor), "");

    // Built with two addresses and an empty second argument. Its combo lists exactly those two,
    // with no "(default)" entry.
    frmMultipleIpsDetected question({QStringLiteral("10.0.0.7"), QStringLiteral("192.168.1.4")}, QString(), nullptr);
    const QStringList asked = {
        "title: Multiple IPs Detected",
        "label: Varlo has detected that you have multiple Network Adapters. Please specify the IP Address you would "
        "like to use from the list below:",
        "frame: Local IP Address",
        "label: Select your local IP Address:",
        "list cmboLocalIPs: 10.0.0.7 | 192.168.1.4",
        "label: NOTE: This can be changed from the Manage Connections Dialog",
        "button: &Ok",
    };
    EXPECT_EQ(testsupport::differingTexts(question, asked), "");
}

// Checks that Add refuses an address already listed and that Remove takes each selected entry.
TEST(frmNewSubnet, AddRefusesADuplicateAndRemoveTakesEverySelectedEntry)
{
    Editor e;
    e.host.broadcast = {QStringLiteral("192.168.1.255")};
    e.load();
    e.setBoxes("192.168.1.255");
    // The address is already listed, so Add shows one Information message and leaves the list as
    // it was.
    e.window->cmdAdd->click();
    EXPECT_EQ(e.host.messages, QStringList(QStringLiteral("i The entered address already exists in the list")));
    EXPECT_EQ(e.list(), QStringList(QStringLiteral("192.168.1.255")));

    for (const char *address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
        e.setBoxes(address);
        e.window->cmdAdd->click();
    }
    EXPECT_EQ(e.list().size(), 4);
    e.window->lstSubnetConnections->item(1)->setSelected(true);
    e.window->lstSubnetConnections->item(3)->setSelected(true);
    e.window->cmdRemove->click();
    EXPECT_EQ(e.list(), QStringList({QStringLiteral("192.168.1.255"), QStringLiteral("10.0.0.2")}));
    e.window->lstSubnetConnections->clearSelection();
    e.window->cmdRemove->click();
    EXPECT_EQ(e.list().size(), 2) << "nothing selected, nothing removed";
}

// Checks that Range adds addresses from the boxes upward, never past .254.
TEST(frmNewSubnet, RangeAddsFromTheBoxesUpToDot254)
{
    // Each case gives the start in the boxes, the answer to the count question, the list before,
    // the entries added, any message and the boxes afterward. From .250 with 10, adding stops
    // after .254, so five are added and the boxes move on to .255. A start of .255 adds only
    // itself. A count of 0 or an empty answer adds nothing. Any count over 254 shows the error. A
    // listed .3 stops a run of 5 after .2, and the boxes show .3. A count of "2.5" reads as 2.
    const struct {
        const char *start;
        const char *answer;
        QStringList listBefore;
        QStringList added;
        const char *message;
        const char *boxesAfter;
    } cases[] = {
        {"10.0.0.250",
         "10",
         {},
         {"10.0.0.250", "10.0.0.251", "10.0.0.252", "10.0.0.253", "10.0.0.254"},
         "",
         "10.0.0.255"},
        {"10.0.0.255", "1", {}, {"10.0.0.255"}, "", "10.0.0.255"},
        {"10.0.0.255", "254", {}, {"10.0.0.255"}, "", "10.0.0.255"},
        {"10.0.0.1", "0", {}, {}, "", "10.0.0.1"},
        {"10.0.0.1", "", {}, {}, "", "10.0.0.1"}, // empty or cancelled
        {"10.0.0.1",
         "255",
         {},
         {},
         "- Cannot add more than 254 addresses in the current subnet. (1 - 254)",
         "10.0.0.1"},
        {"10.0.0.1",
         "99999999999",
         {},
         {},
         "- Cannot add more than 254 addresses in the current subnet. (1 - 254)",
         "10.0.0.1"},
        {"10.0.0.1", "5", {"10.0.0.3"}, {"10.0.0.1", "10.0.0.2"}, "", "10.0.0.3"},
        {"10.0.0.1", "2.5", {}, {"10.0.0.1", "10.0.0.2"}, "", "10.0.0.3"},
        // A range that starts at an address already listed would add nothing: the
        // editor says so at once, as Add does, and asks for no count.
        {"10.0.0.1", "5", {"10.0.0.1"}, {}, "i The entered address already exists in the list", "10.0.0.1"},
        {"10.0.0.255", "254", {"10.0.0.255"}, {}, "i The entered address already exists in the list", "10.0.0.255"},
    };
    for (const auto &c : cases) {
        Editor e;
        e.host.broadcast = c.listBefore;
        e.host.answer = QLatin1String(c.answer);
        e.load();
        e.setBoxes(c.start);
        e.window->cmdRange->click();
        const bool startListed = c.listBefore.contains(QLatin1String(c.start));
        // The count question, with 254 as its default, is asked exactly once, unless the start is
        // already listed; then nothing is asked.
        EXPECT_EQ(e.host.calls, startListed ? QStringList() : QStringList{QStringLiteral("input 254")}) << c.start;
        EXPECT_EQ(e.list(), c.listBefore + c.added) << c.start << " x " << c.answer;
        EXPECT_EQ(e.host.messages.join(u'|'), QLatin1String(c.message)) << c.answer;
        EXPECT_EQ(e.boxes(), QLatin1String(c.boxesAfter)) << c.start << " x " << c.answer;
    }
}

// Checks that Save hands the list and the address choice to the host, and restarts, in a fixed
// order.
TEST(frmNewSubnet, SaveReplacesTheListChoosesTheAddressAndRestartsInOrder)
{
    const struct {
        QStringList list;
        int localIndex; // in cmboLocalIPs: 0 "(default)", -1 nothing
        QStringList stored;
        const char *localIp;
    } cases[] = {
        {{"10.0.0.255", "10.1.0.255", "10.2.0.255"}, 2, {"10.0.0.255", "10.1.0.255", "10.2.0.255"}, "192.168.1.4"},
        {{}, 0, {""}, ""},
        {{"10.0.0.9"}, -1, {"10.0.0.9"}, ""},
    };
    for (const auto &c : cases) {
        Editor e;
        e.host.broadcast = c.list;
        e.host.chosen = QStringLiteral("10.0.0.7");
        e.load();
        e.window->cmboLocalIPs->setCurrentIndex(c.localIndex);
        e.window->cmdSave->click();
        const QString joined = c.stored.join(u',');
        // The whole sequence is compared at once, so a reordered step fails as surely as a missing
        // one.
        EXPECT_EQ(e.host.calls,
                  QStringList({QStringLiteral("set ") + joined, QStringLiteral("write ") + joined,
                               QStringLiteral("local ") + QLatin1String(c.localIp), QStringLiteral("restart"),
                               QStringLiteral("refresh servers"), QStringLiteral("refresh list")}));
        EXPECT_FALSE(e.window->isVisible()) << "Save closes the editor";
    }

    // The Add was made before Cancel, yet the host sees no call at all.
    Editor cancelled;
    cancelled.host.broadcast = {QStringLiteral("10.0.0.255")};
    cancelled.load();
    cancelled.setBoxes("10.9.9.9");
    cancelled.window->cmdAdd->click();
    cancelled.window->cmdCancel->click();
    EXPECT_TRUE(cancelled.host.calls.isEmpty());
    EXPECT_FALSE(cancelled.window->isVisible());
}

namespace {

// A main window on the recording transport with a given list of local addresses.
struct ProgramOnFakes {
    // This is kept after ownership moves into the window, so it stays valid only while window
    // lives.
    networktest::RecordingTransport *transport = nullptr;
    std::unique_ptr<frmMain> window;

    explicit ProgramOnFakes(const QStringList &locals)
    {
        auto owned = std::make_unique<networktest::RecordingTransport>();
        transport = owned.get();
        window = std::make_unique<frmMain>(std::move(owned));
        // The lambda copies the list, so it does not depend on the constructor's argument.
        window->setLocalAddressSource([locals] { return locals; });
    }
    ~ProgramOnFakes()
    {
        // A question still open is rejected first; then the exit path shuts the window down.
        if (window->localAddressQuestion())
            window->localAddressQuestion()->reject();
        window->cmdExit_Click();
    }
};

// Returns an empty string when the file cannot be opened; otherwise it reads the whole file, so a
// test can check that it is unchanged.
QString settingsText()
{
    QFile file(SettingsStore::defaultFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

// Checks what Save does in a running program: the settings file, the sockets and the probes.
TEST(frmNewSubnet, SaveInTheProgramWritesTheSectionRestartsTheSocketsAndProbes)
{
    ScopedXdgHome home;
    // MAXBroadcastAddresses holds the highest index, not the count: 4 here for Address0 to
    // Address4.
    contacttest::writeSettingsFile(
        QStringLiteral("[Me]\nLastKnownLocalIP=10.0.0.1\nShowHideHelp=False\nLastKnownIPCount=2\n"
                       "[Connections]\nMAXBroadcastAddresses=4\nAddress0=10.0.0.255\nAddress1=10.1.0.255\n"
                       "Address2=10.2.0.255\nAddress3=10.3.0.255\nAddress4=10.4.0.255\n"));
    ProgramOnFakes program({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")});
    ASSERT_TRUE(program.window->Form_Load(QString()));
    EXPECT_EQ(program.window->localAddressQuestion(), nullptr) << "an address is chosen";

    program.window->ShowConnectionsEditor();
    frmNewSubnet *editor = program.window->connectionsEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->cmboLocalIPs->currentText(), QStringLiteral("10.0.0.1"));
    editor->lstSubnetConnections->item(1)->setSelected(true);
    editor->lstSubnetConnections->item(2)->setSelected(true);
    editor->cmdRemove->click();
    editor->txtAddress[2]->setText(QStringLiteral("9"));
    editor->cmdAdd->click();
    editor->cmboLocalIPs->setCurrentIndex(2); // 10.0.0.2

    // Opened again, the same window comes forward with the user's edits.
    program.window->ShowConnectionsEditor();
    ASSERT_EQ(program.window->connectionsEditor(), editor);
    EXPECT_EQ(editor->lstSubnetConnections->count(), 4);

    // Cleared so that only what Save opens and sends is checked below.
    program.transport->opens.clear();
    program.transport->sent.clear();
    editor->cmdSave->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(program.window->connectionsEditor(), nullptr) << "Save closes the editor";

    const QStringList list = {QStringLiteral("10.0.0.255"), QStringLiteral("10.3.0.255"), QStringLiteral("10.4.0.255"),
                              QStringLiteral("10.0.9.255")};
    EXPECT_EQ(program.window->network().BroadcastAddresses(), list);
    IniFile stored(SettingsStore::defaultFilePath());
    ASSERT_TRUE(stored.load());
    const QString section = QStringLiteral("Connections");
    // Four entries are stored, with 3 as the highest index.
    EXPECT_EQ(stored.value(section, QStringLiteral("MAXBroadcastAddresses")), QStringLiteral("3"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stored.value(section, QStringLiteral("Address%1").arg(i)), list.at(i)) << i;
    EXPECT_FALSE(stored.value(section, QStringLiteral("Address4")).has_value()) << "left from the longer list";
    EXPECT_EQ(stored.value(QStringLiteral("Me"), QStringLiteral("LastKnownLocalIP")), QStringLiteral("10.0.0.2"))
        << "the choice is stored at once: a kill does not lose it";

    // The old sockets are closed, and both are opened again on the newly chosen address.
    EXPECT_EQ(program.transport->opens,
              QStringList({QStringLiteral("close"), QStringLiteral("udp 10.0.0.2"), QStringLiteral("tcp 10.0.0.2")}));
    // Queued probes are sent now, so each new address must have received ALIVE? first.
    program.window->network().SendQueuedDatagramsNow();
    for (const QString &address : list) {
        const QStringList texts = program.transport->sentTo(address);
        EXPECT_TRUE(!texts.isEmpty() && texts.first().startsWith(QLatin1String("ALIVE?"))) << address.toStdString();
    }
    EXPECT_EQ(program.window->settings().LastKnownLocalIP, QStringLiteral("10.0.0.2"));
}

// Offline, Save stores the list and the choice and leaves the sockets closed: nothing
// leaves until the user comes back, and then from the chosen address.
TEST(frmNewSubnet, SaveWhileOfflineOpensNothingAndSendsNothing)
{
    // Checks that Save while offline stores everything but opens and sends nothing.
    ScopedXdgHome home;
    contacttest::writeSettingsFile(
        QStringLiteral("[Me]\nLastKnownLocalIP=10.0.0.1\nShowHideHelp=False\nLastKnownIPCount=2\n"
                       "[Connections]\nMAXBroadcastAddresses=0\nAddress0=10.0.0.255\n"));
    ProgramOnFakes program({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")});
    ASSERT_TRUE(program.window->Form_Load(QString()));
    // Going offline before editing means Save must not open the sockets again.
    program.window->presence().cmdStatusOffline_Click();
    program.transport->opens.clear();
    program.transport->sent.clear();

    program.window->ShowConnectionsEditor();
    frmNewSubnet *editor = program.window->connectionsEditor();
    ASSERT_NE(editor, nullptr);
    editor->cmboLocalIPs->setCurrentIndex(2); // 10.0.0.2
    editor->cmdSave->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(program.transport->opens.isEmpty());
    EXPECT_FALSE(program.transport->isDatagramSocketOpen());
    program.window->network().SendQueuedDatagramsNow();
    EXPECT_TRUE(program.transport->sent.isEmpty());
    IniFile stored(SettingsStore::defaultFilePath());
    ASSERT_TRUE(stored.load());
    EXPECT_EQ(stored.value(QStringLiteral("Me"), QStringLiteral("LastKnownLocalIP")), QStringLiteral("10.0.0.2"));

    // Going back online opens on the address Save stored.
    program.window->presence().cmdStatusOnline_Click();
    EXPECT_EQ(program.transport->opens.value(0), QStringLiteral("udp 10.0.0.2"));
}

// Checks that Cancel changes nothing, in memory or on disk.
TEST(frmNewSubnet, CancelLeavesTheListTheSettingsAndTheSocketsAlone)
{
    ScopedXdgHome home;
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nLastKnownLocalIP=10.0.0.1\nShowHideHelp=False\n"
                                                  "[Connections]\nMAXBroadcastAddresses=0\nAddress0=10.0.0.255\n"));
    // No interface carries the bound address (as 127.0.0.2 on a shared machine); the
    // editor lists it all the same, so keeping it is one click on Save.
    ProgramOnFakes program({QStringLiteral("10.0.0.5")});
    ASSERT_TRUE(program.window->Form_Load(QString()));
    const QString before = settingsText();
    program.transport->opens.clear();

    program.window->ShowConnectionsEditor();
    frmNewSubnet *editor = program.window->connectionsEditor();
    ASSERT_EQ(editor->cmboLocalIPs->count(), 3);
    EXPECT_EQ(editor->cmboLocalIPs->itemText(1), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(editor->cmboLocalIPs->currentText(), QStringLiteral("10.0.0.1"));
    editor->lstSubnetConnections->item(0)->setSelected(true);
    editor->cmdRemove->click();
    editor->cmboLocalIPs->setCurrentIndex(0);
    editor->cmdCancel->click();
    QCoreApplication::processEvents();

    EXPECT_EQ(program.window->connectionsEditor(), nullptr);
    EXPECT_EQ(program.window->network().BroadcastAddresses(), QStringList(QStringLiteral("10.0.0.255")));
    EXPECT_EQ(program.window->settings().LastKnownLocalIP, QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(program.transport->opens.isEmpty());
    // The settings file must be identical to the text read before, not just equal in its values.
    EXPECT_EQ(settingsText(), before);
}

// The start-up asks which address to use when the machine has several, none was chosen
// and their number changed since it last asked.
TEST(frmMultipleIpsDetected, AskedOnceForEachNewNumberOfLocalAddresses)
{
    ScopedXdgHome home;
    // No LastKnownLocalIP and no LastKnownIPCount, so the first run asks.
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nShowHideHelp=False\n"
                                                  "[Connections]\nMAXBroadcastAddresses=0\nAddress0=10.0.0.255\n"));
    const QStringList two = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")};
    {
        ProgramOnFakes program(two);
        ASSERT_TRUE(program.window->Form_Load(QString()));
        frmMultipleIpsDetected *question = program.window->localAddressQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(question->isModal());
        EXPECT_EQ(question->cmboLocalIPs->currentText(), QStringLiteral("10.0.0.1")) << "the first is selected";
        EXPECT_TRUE(program.transport->opens.isEmpty()) << "the sockets wait for the answer";
        // The start-up waits for the answer, so no tray exists yet.
        EXPECT_EQ(program.window->Tray1(), nullptr);

        QTest::keyClick(question, Qt::Key_Escape); // closed without an answer
        QCoreApplication::processEvents();
        EXPECT_EQ(program.window->localAddressQuestion(), nullptr);
        // With no answer, the datagram socket is opened with an empty address. The count of 2 is
        // still stored, so the next run with two addresses does not ask.
        EXPECT_EQ(program.transport->opens.value(0), QStringLiteral("udp ")) << "the system chooses";
        EXPECT_NE(program.window->Tray1(), nullptr) << "the start-up went on";
        EXPECT_EQ(program.window->settings().LastKnownIPCount, 2);
        EXPECT_EQ(program.window->settings().LastKnownLocalIP, QString());
    }
    {
        ProgramOnFakes program(two);
        ASSERT_TRUE(program.window->Form_Load(QString()));
        EXPECT_EQ(program.window->localAddressQuestion(), nullptr) << "same number: not asked again";
        EXPECT_NE(program.window->Tray1(), nullptr);
    }
    {
        // A third address changes the count from 2 to 3, so the question comes back.
        ProgramOnFakes program(two + QStringList(QStringLiteral("10.0.0.3")));
        ASSERT_TRUE(program.window->Form_Load(QString()));
        frmMultipleIpsDetected *question = program.window->localAddressQuestion();
        ASSERT_NE(question, nullptr) << "a third address: asked again";
        question->cmboLocalIPs->setCurrentIndex(1);
        question->cmdOk->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(program.transport->opens.value(0), QStringLiteral("udp 10.0.0.2"));
        EXPECT_EQ(program.window->settings().LastKnownLocalIP, QStringLiteral("10.0.0.2"));
        EXPECT_EQ(program.window->settings().LastKnownIPCount, 3);
    }
}

// On the real sockets: Save rebinds the copy to the chosen address and the new list is
// asked for users at once.
TEST(frmNewSubnet, SaveOnLoopbackRebindsAndProbesTheNewAddress)
{
    // Each run uses its own loopback addresses. The peer listens on port 3878, where the program
    // sends its datagrams.
    const QString first = QStringLiteral("127.0.0.170");
    const QString second = QStringLiteral("127.0.0.171");
    const QString peerAddress = QStringLiteral("127.0.0.172");
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress(peerAddress), 3878)) << "loopback address not available";

    ScopedXdgHome home;
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nLastKnownLocalIP=%1\nShowHideHelp=False\n"
                                                  "[Connections]\nMAXBroadcastAddresses=0\nAddress0=127.0.0.173\n")
                                       .arg(first));
    frmMain window;
    window.setLocalAddressSource([&] { return QStringList({first, second}); });
    ASSERT_TRUE(window.Form_Load(QString()));
    EXPECT_EQ(window.network().transport().localAddress(), first);
    // The peer is a contact shown present.
    peer.writeDatagram(QByteArrayLiteral("ALIVE!127.0.0.172~!@~Peer~!@~people~!@~1.0.5~!@~0"), QHostAddress(first),
                       3878);
    QElapsedTimer clock;
    clock.start();
    while (!window.network().isContact(peerAddress) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(window.network().isContact(peerAddress));
    // Datagrams sent so far are dropped, so only what follows Save is examined.
    while (peer.hasPendingDatagrams())
        peer.receiveDatagram();

    window.ShowConnectionsEditor();
    frmNewSubnet *editor = window.connectionsEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->txtAddress[0]->text() + editor->txtAddress[2]->text(), QStringLiteral("1270"));
    editor->txtAddress[3]->setText(QStringLiteral("172"));
    editor->cmdAdd->click();
    editor->cmboLocalIPs->setCurrentIndex(editor->cmboLocalIPs->findText(second));
    editor->cmdSave->click();
    EXPECT_EQ(window.network().transport().localAddress(), second);

    // The goodbye from the old address, then the probe from the new one (the start-up's
    // requests may come between).
    QList<QNetworkDatagram> received;
    clock.restart();
    // Only DYING! and ALIVE? datagrams are kept; other traffic is skipped until two arrive or five
    // seconds pass.
    while (received.size() < 2 && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (peer.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = peer.receiveDatagram();
            if (datagram.data().startsWith("DYING!") || datagram.data().startsWith("ALIVE?"))
                received << datagram;
        }
    }
    ASSERT_GE(received.size(), 2) << "no goodbye and probe reached the peer";
    // The goodbye leaves from the old address before the probe leaves from the new one.
    EXPECT_TRUE(received.at(0).data().startsWith("DYING!")) << received.at(0).data().constData();
    EXPECT_EQ(received.at(0).senderAddress().toString(), first);
    EXPECT_TRUE(received.at(1).data().startsWith("ALIVE?")) << received.at(1).data().constData();
    EXPECT_EQ(received.at(1).senderAddress().toString(), second);
    window.cmdExit_Click();
}
