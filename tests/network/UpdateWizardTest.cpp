/*
 * Tests the update wizard against a host that records its calls, then the self-update as presence
 * messages and the restart drive it, then the news window. The wizard collects announcing hosts
 * while tmrWait runs. Its tick queues the hosts of the highest version and starts tmrConCheck,
 * which counts each host's connection down and moves on through BadDownloadStartNext.
 * UpdateComplete starts Timer1, which counts thirty seconds down to the restart. The tests never
 * wait on a timer: they call the tick handlers themselves and read the labels, row texts and
 * recorded calls after each one.
 */
#include "ClientVersion.h"
#include "NetworkFakes.h"
#include "PresenceExchange.h"
#include "SelfUpdate.h"
#include "SelfUpdateFakes.h"
#include "frmUpdate.h"
#include "frmUpdateNews.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace networktest;

namespace {

using Row = frmUpdate::Row;

// Turns every host call into a line of text in calls, so a test can compare the whole sequence at
// once. closed starts true, so the host reads as closed until a connect happens.
struct RecordingWizardHost : UpdateWizardHost {
    bool closed = true;
    QStringList calls; // "close", "connect <address> for <version>", "restart", "end", "closed"
    // Runs inside a connect, as a connection made at once reports itself.
    std::function<void()> onConnect;
    bool IsUpdateClientClosed() const override { return closed; }
    // Sets closed as well as recording, so the next IsUpdateClientClosed answers true.
    void CloseUpdateClient() override
    {
        calls << QStringLiteral("close");
        closed = true;
    }
    // Records the call, marks the host open and then runs onConnect within the call, so a status
    // set there is in place before the wizard's tick goes on.
    void ConnectUpdateClient(const QString &address, const QString &version) override
    {
        calls << QStringLiteral("connect ") + address + QStringLiteral(" for ") + version;
        closed = false;
        if (onConnect)
            onConnect();
    }
    void TriggerVarloRestart() override { calls << QStringLiteral("restart"); }
    void EndDownloading() override { calls << QStringLiteral("end"); }
    void WizardClosed() override { calls << QStringLiteral("closed"); }
};

// host is declared before wizard because members are built in declaration order and the wizard is
// built on a reference to the host.
class UpdateWizardTest : public ::testing::Test
{
protected:
    RecordingWizardHost host;
    frmUpdate wizard{host};

    // QList::value gives a default Row for an index out of range, so asking for a missing row
    // yields an empty string instead of failing.
    QString status(int row) const { return wizard.queueRows().value(row).detail; }
    // The choice with two hosts of 1.0.1041 queued.
    void chooseFromTwoHosts()
    {
        wizard.AddHost(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), QStringLiteral("1.0.1041"));
        wizard.AddHost(QStringLiteral("10.0.0.3"), QStringLiteral("Carol"), QStringLiteral("1.0.1041"));
        wizard.tmrWait_Timer();
        // The choice itself records one "close"; clearing calls here lets the tests expect
        // sequences that begin with the first tick.
        host.calls.clear();
    }
};

// A fresh wizard is in its collecting stage: only the 5000 ms wait runs and only the locate frame
// shows.
TEST_F(UpdateWizardTest, StartsCollecting)
{
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Varlo Update Wizard"));
    EXPECT_TRUE(wizard.tmrWait.isActive());
    EXPECT_EQ(wizard.tmrWait.interval(), 5000);
    EXPECT_FALSE(wizard.tmrConCheck.isActive());
    EXPECT_FALSE(wizard.Timer1.isActive());
    EXPECT_EQ(wizard.lblLatest->text(), QStringLiteral("Waiting for Hosts to report in..."));
    EXPECT_EQ(wizard.lblUpdate->text(), QStringLiteral("Auto Updating in 30 seconds"));
    EXPECT_TRUE(wizard.fraLocate->isVisibleTo(&wizard));
    EXPECT_FALSE(wizard.fraFound->isVisibleTo(&wizard));
    EXPECT_FALSE(wizard.fraDone->isVisibleTo(&wizard));
}

TEST_F(UpdateWizardTest, EveryFixedTextAsTheWindowShowsIt)
{
    // Joins a list's header texts with "|", e.g. "User|Version" for LV.
    const auto headers = [](const QTreeWidget *list) {
        QStringList texts;
        for (int column = 0; column < list->columnCount(); ++column)
            texts << list->headerItem()->text(column);
        return texts.join(u'|');
    };
    const auto *doneText = wizard.fraDone->findChild<QLabel *>(QStringLiteral("lblDone"));
    ASSERT_NE(doneText, nullptr);
    // Each entry pairs the control's name, streamed into the failure message, with the text shown
    // and the text expected.
    const struct {
        const char *control;
        QString shown;
        const char *text;
    } texts[] = {
        {"caption", wizard.windowTitle(), "Varlo Update Wizard"},
        {"lblInfo", wizard.lblInfo->text(),
         "A later version of Varlo has been detected on the Network.  Please wait while the latest version is "
         "located, and downloaded to your computer."},
        {"fraLocate", wizard.fraLocate->title(), "Locating Latest Version"},
        {"LV columns", headers(wizard.LV), "User|Version"},
        {"lblLatest", wizard.lblLatest->text(), "Waiting for Hosts to report in..."},
        {"fraFound", wizard.fraFound->title(), "Found Hosts:"},
        {"LVFound columns", headers(wizard.LVFound), "User|Status"},
        {"fraDone", wizard.fraDone->title(), "Update Complete!"},
        {"done text", doneText->text(),
         "The latest version of Varlo has been downloaded to your computer, and is now ready for update."},
        {"lblUpdate", wizard.lblUpdate->text(), "Auto Updating in 30 seconds"},
        {"cmdUpdate", wizard.cmdUpdate->text(), "&Update"},
    };
    for (const auto &t : texts)
        EXPECT_EQ(t.shown, QString::fromLatin1(t.text)) << t.control;
    // No control carries a tip of its own.
    for (const QWidget *control : wizard.findChildren<QWidget *>())
        EXPECT_TRUE(control->toolTip().isEmpty()) << qPrintable(control->objectName());
}

// Of 1.0.1040 and 1.0.1041 only Carol's 1.0.1041 is queued. She starts at "Connecting...5", and
// the choice records one "close" before any connect.
TEST_F(UpdateWizardTest, OnlyTheHighestVersionIsQueued)
{
    wizard.AddHost(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), QStringLiteral("1.0.1040"));
    wizard.AddHost(QStringLiteral("10.0.0.3"), QStringLiteral("Carol"), QStringLiteral("1.0.1041"));
    wizard.tmrWait_Timer();

    EXPECT_EQ(wizard.lblLatest->text(), QStringLiteral("Latest version found is: 1.0.1041"));
    EXPECT_EQ(wizard.queueRows(),
              (QList<Row>{{QStringLiteral("10.0.0.3"), QStringLiteral("Carol"), QStringLiteral("Connecting...5")}}));
    EXPECT_EQ(wizard.currentHost(), QStringLiteral("10.0.0.3"));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("close")});
    EXPECT_FALSE(wizard.tmrWait.isActive());
    EXPECT_TRUE(wizard.tmrConCheck.isActive());
    EXPECT_TRUE(wizard.fraFound->isVisibleTo(&wizard));
    EXPECT_FALSE(wizard.fraLocate->isVisibleTo(&wizard));
}

// Hosts of equal version are queued in the order they were added. The first is current with its
// countdown and the second reads "Queued".
TEST_F(UpdateWizardTest, TwoHostsOfTheHighestVersionAreTriedInListOrder)
{
    chooseFromTwoHosts();
    EXPECT_EQ(wizard.queueRows(),
              (QList<Row>{{QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), QStringLiteral("Connecting...5")},
                          {QStringLiteral("10.0.0.3"), QStringLiteral("Carol"), QStringLiteral("Queued")}}));
    EXPECT_EQ(wizard.currentHost(), QStringLiteral("10.0.0.2"));
}

TEST_F(UpdateWizardTest, AHostAnnouncingTwiceKeepsOneRowAndTheFiveSeconds)
{
    // A coarse timer may place two starts a few milliseconds apart on the same rounded
    // deadline; to compare remaining times the deadline has to be the exact one.
    wizard.tmrWait.setTimerType(Qt::PreciseTimer);
    wizard.AddHost(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), QStringLiteral("1.0.1040"));
    // The 30 ms sleep makes a restarted wait show more remaining time than before, so the next
    // checks can tell a restart apart from none.
    QThread::msleep(30);
    const int before = wizard.tmrWait.remainingTime();
    wizard.AddHost(QStringLiteral("10.0.0.2"), QStringLiteral("Robert"), QStringLiteral("1.0.1041"));
    // A second announcement from the same address does not restart the wait. It keeps the first
    // name, Bob, and takes the newer version 1.0.1041.
    EXPECT_LE(wizard.tmrWait.remainingTime(), before);
    EXPECT_EQ(wizard.candidateRows(),
              (QList<Row>{{QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), QStringLiteral("1.0.1041")}}));
    // A new host restarts the five seconds.
    wizard.AddHost(QStringLiteral("10.0.0.3"), QStringLiteral("Carol"), QStringLiteral("1.0.1041"));
    // Carol is a new address, so the wait starts over at about 5000 ms, above the roughly 4970 ms
    // read before.
    EXPECT_GT(wizard.tmrWait.remainingTime(), before);
}

TEST_F(UpdateWizardTest, AHostAfterTheChoiceIsIgnoredUntilAFullPassHasFailed)
{
    chooseFromTwoHosts();
    wizard.AddHost(QStringLiteral("10.0.0.4"), QStringLiteral("Dave"), QStringLiteral("1.0.1050"));
    // After the choice a new host, even one with 1.0.1050, is not collected and the wait stays
    // off.
    EXPECT_EQ(wizard.candidateRows().size(), 2);
    EXPECT_FALSE(wizard.tmrWait.isActive());

    // Both hosts fail: no more tries, each keeps its failure, and hosts are taken again.
    wizard.BadDownloadStartNext(QStringLiteral("Busy"));
    wizard.BadDownloadStartNext(QStringLiteral("Invalid Filesize"));
    EXPECT_TRUE(wizard.RetryHosts);
    EXPECT_EQ(status(1), QStringLiteral("Invalid Filesize"));
    EXPECT_EQ(status(0), QStringLiteral("Busy"));
    // Each failure closes the host client; after the second of two hosts fails, "end" is recorded
    // once.
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("close"), QStringLiteral("close"), QStringLiteral("end")}));
    EXPECT_FALSE(wizard.tmrConCheck.isActive());
    wizard.AddHost(QStringLiteral("10.0.0.4"), QStringLiteral("Dave"), QStringLiteral("1.0.1050"));
    // Once a full pass has failed, an announcement clears RetryHosts and starts the wait again.
    EXPECT_FALSE(wizard.RetryHosts);
    EXPECT_TRUE(wizard.tmrWait.isActive());
    // The choice again: the higher version's host joins the queue and is tried first.
    wizard.tmrWait_Timer();
    EXPECT_EQ(wizard.queueRows().size(), 3);
    // Dave is appended after the two rows already queued, yet the pass starts again at Bob in row
    // 0.
    EXPECT_EQ(wizard.queueRows().last().key, QStringLiteral("10.0.0.4"));
    EXPECT_EQ(wizard.currentHost(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(status(0), QStringLiteral("Connecting...5"));
    EXPECT_TRUE(wizard.tmrConCheck.isActive());
    EXPECT_EQ(wizard.lblLatest->text(), QStringLiteral("Latest version found is: 1.0.1050"));

    // All three fail; a known host that announces itself again starts the choice anew.
    for (int i = 0; i < 3; ++i)
        wizard.BadDownloadStartNext(QStringLiteral("Busy"));
    EXPECT_TRUE(wizard.RetryHosts);
    EXPECT_FALSE(wizard.tmrWait.isActive());
    // Carol's address is already a candidate, so no row is added, but the announcement after a
    // failed pass still restarts the wait.
    wizard.AddHost(QStringLiteral("10.0.0.3"), QStringLiteral("Carol"), QStringLiteral("1.0.1050"));
    EXPECT_TRUE(wizard.tmrWait.isActive());
    EXPECT_EQ(wizard.candidateRows().size(), 3);
    wizard.tmrWait_Timer();
    // Carol's row is in the queue already; the choice starts again at the first host.
    EXPECT_EQ(wizard.queueRows().size(), 3);
    EXPECT_EQ(status(0), QStringLiteral("Connecting...5"));
}

TEST_F(UpdateWizardTest, AChoiceWithoutHostsGoesOnCollecting)
{
    // A choice with no candidates closes nothing and leaves the locate frame up.
    wizard.tmrWait_Timer();
    EXPECT_TRUE(wizard.fraLocate->isVisibleTo(&wizard));
    EXPECT_FALSE(wizard.fraFound->isVisibleTo(&wizard));
    EXPECT_TRUE(host.calls.isEmpty());
    // The next announcement starts the wait again, and the following tick queues that host.
    wizard.AddHost(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), QStringLiteral("1.0.1041"));
    EXPECT_TRUE(wizard.tmrWait.isActive());
    wizard.tmrWait_Timer();
    EXPECT_EQ(wizard.queueRows(),
              (QList<Row>{{QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), QStringLiteral("Connecting...5")}}));
}

TEST_F(UpdateWizardTest, TheConnectionCheckCountsDownAndMovesOn)
{
    chooseFromTwoHosts();
    const QStringList expected = {QStringLiteral("Connecting...4"), QStringLiteral("Connecting...3"),
                                  QStringLiteral("Connecting...2"), QStringLiteral("Connecting...1"),
                                  QStringLiteral("Connecting...0")};
    // Each tick lowers the digit by one, from 5 through 4, 3, 2, 1 to 0.
    for (const QString &text : expected) {
        wizard.tmrConCheck_Timer();
        EXPECT_EQ(status(0), text);
    }
    // Connected once at the first tick; the socket has been busy since.
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("connect 10.0.0.2 for 1.0.1041")});
    // The tick after 0 marks Bob "Busy", makes Carol current with "Busy...5" and closes the
    // client.
    wizard.tmrConCheck_Timer();
    EXPECT_EQ(status(0), QStringLiteral("Busy"));
    EXPECT_EQ(status(1), QStringLiteral("Busy...5"));
    EXPECT_EQ(wizard.currentHost(), QStringLiteral("10.0.0.3"));
    EXPECT_EQ(host.calls.last(), QStringLiteral("close"));

    // A connected host's status has no digit: the next tick marks it busy.
    wizard.tmrConCheck_Timer();
    EXPECT_EQ(host.calls.last(), QStringLiteral("connect 10.0.0.3 for 1.0.1041"));
    // A status without a countdown digit, with the client still open, is what the next tick treats
    // as busy.
    wizard.SetCurrentHostStatus(QStringLiteral("Updating..."));
    host.closed = false;
    wizard.tmrConCheck_Timer();
    EXPECT_EQ(status(1), QStringLiteral("Busy"));
    // Every host has failed: the check stops and the copy leaves download mode.
    EXPECT_EQ(status(0), QStringLiteral("Busy"));
    // With both hosts failed, RetryHosts is set, the check stops and the last call is "end".
    EXPECT_TRUE(wizard.RetryHosts);
    EXPECT_FALSE(wizard.tmrConCheck.isActive());
    EXPECT_EQ(host.calls.last(), QStringLiteral("end"));
}

TEST_F(UpdateWizardTest, AConnectionMadeInsideTheTickWaitsForItsHeader)
{
    chooseFromTwoHosts();
    // The status is set from within the connect, as a connection made at once reports itself.
    host.onConnect = [this] { wizard.SetCurrentHostStatus(QStringLiteral("Updating...")); };
    wizard.tmrConCheck_Timer();
    // That status replaces the countdown the tick would have written, and the current host stays
    // Bob.
    EXPECT_EQ(status(0), QStringLiteral("Updating..."));
    EXPECT_EQ(wizard.currentHost(), QStringLiteral("10.0.0.2"));
    // No header by the next tick: busy, and on to the next host.
    wizard.tmrConCheck_Timer();
    EXPECT_EQ(status(0), QStringLiteral("Busy"));
    EXPECT_EQ(wizard.currentHost(), QStringLiteral("10.0.0.3"));
}

TEST_F(UpdateWizardTest, AClickInTheHostListNeverTakesTheCurrentHostAway)
{
    chooseFromTwoHosts();
    // The window is shown so the list has laid out rows and the clicks reach them.
    wizard.show();
    const QRect current = wizard.LVFound->visualItemRect(wizard.LVFound->topLevelItem(0));
    const QRect other = wizard.LVFound->visualItemRect(wizard.LVFound->topLevelItem(1));
    // Ctrl+click on the current host, a click on the other one: still the first host's turn.
    QTest::mouseClick(wizard.LVFound->viewport(), Qt::LeftButton, Qt::ControlModifier, current.center());
    QTest::mouseClick(wizard.LVFound->viewport(), Qt::LeftButton, Qt::NoModifier, other.center());
    QTest::mouseClick(wizard.LVFound->viewport(), Qt::LeftButton, Qt::ControlModifier, other.center());
    EXPECT_EQ(wizard.currentHost(), QStringLiteral("10.0.0.2"));
    wizard.tmrConCheck_Timer();
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("connect 10.0.0.2 for 1.0.1041")});
    EXPECT_EQ(status(0), QStringLiteral("Connecting...4"));
    EXPECT_EQ(status(1), QStringLiteral("Queued"));
    // The list shows the host being tried as the selected one.
    ASSERT_EQ(wizard.LVFound->selectedItems().size(), 1);
    EXPECT_EQ(wizard.LVFound->selectedItems().first(), wizard.LVFound->topLevelItem(0));
}

TEST_F(UpdateWizardTest, CompletionCountsThirtySecondsDownToTheRestart)
{
    chooseFromTwoHosts();
    // The check is stopped first, so completion is tested apart from any running countdown.
    wizard.StopConnectionCheck();
    wizard.SetCurrentHostStatus(QStringLiteral("Received 100%"));
    wizard.UpdateComplete();
    EXPECT_EQ(status(0), QStringLiteral("Complete"));
    EXPECT_TRUE(wizard.DownloadDone);
    EXPECT_TRUE(wizard.fraDone->isVisibleTo(&wizard));
    EXPECT_TRUE(wizard.Timer1.isActive());
    EXPECT_FALSE(wizard.tmrConCheck.isActive());

    wizard.Timer1_Timer();
    EXPECT_EQ(wizard.lblUpdate->text(), QStringLiteral("Auto Updating in 29 seconds"));
    // Ticks 2 to 29 are 28 more, 29 in all, so the label reads 1 second.
    for (int tick = 2; tick < 30; ++tick)
        wizard.Timer1_Timer();
    EXPECT_EQ(wizard.lblUpdate->text(), QStringLiteral("Auto Updating in 1 seconds"));
    // No host call has happened yet: chooseFromTwoHosts cleared its "close", and the countdown
    // calls nothing before it ends.
    EXPECT_TRUE(host.calls.isEmpty());
    // The thirtieth tick reaches 0, records "closed" then "restart" and stops Timer1.
    wizard.Timer1_Timer();
    EXPECT_EQ(wizard.lblUpdate->text(), QStringLiteral("Auto Updating in 0 seconds"));
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("closed"), QStringLiteral("restart")}));
    EXPECT_FALSE(wizard.Timer1.isActive());
}

TEST_F(UpdateWizardTest, UpdateRestartsAtOnce)
{
    chooseFromTwoHosts();
    wizard.UpdateComplete();
    // The button gives the same two calls at once, without waiting for the countdown.
    wizard.cmdUpdate->click();
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("closed"), QStringLiteral("restart")}));
    EXPECT_EQ(wizard.cmdUpdate->text(), QStringLiteral("&Update"));
    // A tick after completion does nothing more.
    wizard.tmrConCheck_Timer();
    EXPECT_EQ(host.calls.size(), 2);
}

// ---- the self-update as the presence handlers and the restart see it ----------------------

class SelfUpdateTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    TempSettings settingsFile;
    AppSettings settings;
    RecordingTransport transport;
    RecordingMainWindow mainWindow;
    RecordingPrompts prompts;
    RecordingMessageWindows messageWindows;
    RecordingMessageStore messageStore;
    // network is declared after settingsFile, whose store it takes, and presence after network.
    PeerNetwork network{transport, settings, settingsFile.store, mainWindow, prompts};
    PresenceExchange presence{network, messageWindows, messageStore};
    RecordingUpdateSocket socket;
    RecordingChannelHost host;
    // programPath lies inside dir and is declared before update, which is built with it.
    QString programPath = dir.filePath(QStringLiteral("varlo"));
    SelfUpdate update{socket, presence, host, programPath};
    TestSigningKey publisher;
    QStringList started;

    void SetUp() override
    {
        // Points the main window fake at the network's own user collection.
        mainWindow.users = &network.userCollection();
        ASSERT_TRUE(writeFile(programPath, "old program"));
        update.setRestartArguments({QStringLiteral("--one"), QStringLiteral("two")});
        // Records program, arguments and folder in one flat list instead of starting a process,
        // and reports success.
        update.setProcessStarter([this](const QString &program, const QStringList &arguments, const QString &folder) {
            started << program << arguments << folder;
            return true;
        });
    }
};

TEST_F(SelfUpdateTest, WithoutAPublisherKeyANewerVersionChangesNothing)
{
    // host.publisherKey is never set here, so even a newer version opens no wizard and does not
    // turn on download mode.
    update.UpdateCheck(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), QStringLiteral("1.0.1033"));
    EXPECT_EQ(update.wizard(), nullptr);
    EXPECT_FALSE(update.channel().DownloadingUpdate());
}

TEST_F(SelfUpdateTest, APresenceMessageWithANewerVersionBringsTheWizardUp)
{
    host.publisherKey = publisher.publisherKey();
    network.setMyStatusValue(StatusCode::Online);
    for (const char *version : {"0.0.0", "1.0.1032", "1.0.1033"}) {
        // An ALIVE datagram whose "~!@~"-separated fields carry address, name, group, version and
        // a trailing 0.
        network.HandleDatagram({QByteArray("ALIVE!10.0.0.2~!@~Bob~!@~people~!@~") + version + "~!@~0",
                                QStringLiteral("10.0.0.2"), transport.address});
        // Only 1.0.1033 opens the wizard; 0.0.0 and 1.0.1032 do not.
        if (QByteArrayView(version) != "1.0.1033") {
            EXPECT_EQ(update.wizard(), nullptr) << version;
        }
    }
    ASSERT_NE(update.wizard(), nullptr);
    EXPECT_TRUE(update.wizard()->isVisible());
    // The wizard is shown without taking focus from the window in use.
    EXPECT_TRUE(update.wizard()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(update.channel().DownloadingUpdate());
    EXPECT_EQ(update.wizard()->candidateRows(),
              (QList<Row>{{QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), QStringLiteral("1.0.1033")}}));
}

TEST_F(SelfUpdateTest, ClosingTheWizardEndsDownloadModeAndTheNextAnnouncementStartsAfresh)
{
    host.publisherKey = publisher.publisherKey();
    update.UpdateCheck(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), QStringLiteral("1.0.1033"));
    EXPECT_TRUE(update.channel().DownloadingUpdate());
    // Download mode stops the socket listening.
    EXPECT_FALSE(socket.listening);
    update.wizard()->tmrWait_Timer();
    update.wizard()->tmrConCheck_Timer();
    EXPECT_EQ(socket.calls.last(), QStringLiteral("connect 10.0.0.2"));
    // Closing mid-connection drops the wizard, closes the socket and puts it back to listening.
    update.wizard()->close();
    // The attempt under way is dropped and the copy serves again.
    EXPECT_EQ(update.wizard(), nullptr);
    EXPECT_FALSE(update.channel().DownloadingUpdate());
    EXPECT_TRUE(socket.listening);
    EXPECT_EQ(socket.calls.last(), QStringLiteral("close"));
    // Runs the pending deferred deletes so the closed wizard is really destroyed before the next
    // step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A report that still comes in brings no window up.
    update.StartConnectionCheck();
    update.BadDownloadStartNext(QStringLiteral("Busy"));
    EXPECT_EQ(update.wizard(), nullptr);
    // The next announcement does, collecting afresh.
    update.UpdateCheck(QStringLiteral("10.0.0.3"), QStringLiteral("Carol"), QStringLiteral("1.0.1034"));
    ASSERT_NE(update.wizard(), nullptr);
    EXPECT_TRUE(update.wizard()->isVisible());
    EXPECT_TRUE(update.wizard()->tmrWait.isActive());
    EXPECT_EQ(update.wizard()->candidateRows(),
              (QList<Row>{{QStringLiteral("10.0.0.3"), QStringLiteral("Carol"), QStringLiteral("1.0.1034")}}));
    EXPECT_TRUE(update.channel().DownloadingUpdate());
}

TEST_F(SelfUpdateTest, TheRestartStartsTheUpdaterOnlyForACheckedDownload)
{
    host.publisherKey = publisher.publisherKey();
    // No download: nothing.
    update.TriggerVarloRestart();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(host.exits, 0);

    // A download that no longer passes (changed after it was checked) is not started.
    const QString download = update.channel().downloadPath();
    // Signed by a fresh key instead of the publisher's, this download is refused and deleted.
    ASSERT_TRUE(writeFile(download, TestSigningKey().sign("new program")));
    update.TriggerVarloRestart();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(host.exits, 0);
    EXPECT_FALSE(QFileInfo::exists(download));

    // A genuine build of the running version (or an older one) is no update.
    ASSERT_TRUE(writeFile(download, publisher.sign("new program", QStringLiteral("1.0.1032"))));
    update.TriggerVarloRestart();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(download));

    // The publisher's default signature passes. The updater starts from the program's folder with
    // the restart arguments, and the host exits once.
    ASSERT_TRUE(writeFile(download, publisher.sign("new program")));
    update.TriggerVarloRestart();
    const QString folder = QFileInfo(programPath).absolutePath();
    EXPECT_EQ(started,
              (QStringList{folder + QStringLiteral("/varlo-update"), QStringLiteral("--one"), QStringLiteral("two"),
                           folder}));
    EXPECT_EQ(host.exits, 1);
}

TEST_F(SelfUpdateTest, AnUpdaterThatCannotStartLeavesTheProgramRunning)
{
    host.publisherKey = publisher.publisherKey();
    ASSERT_TRUE(writeFile(update.channel().downloadPath(), publisher.sign("new program")));
    // A starter that returns false makes the restart abandon the exit, so the program keeps
    // running.
    update.setProcessStarter([](const QString &, const QStringList &, const QString &) { return false; });
    update.TriggerVarloRestart();
    EXPECT_EQ(host.exits, 0);
}

// ---- what's new -----------------------------------------------------------------------------

TEST(UpdateNews, SixteenNumberedLinesUnderTheBetaCaption)
{
    // "0.0.0" gives the caption 1.0.1032 with " - BETA" appended.
    frmUpdateNews news(QStringLiteral("0.0.0"));
    EXPECT_EQ(news.windowTitle(), QStringLiteral("Update News - 1.0.1032 - BETA"));
    EXPECT_EQ(news.lblInfo->text(), QStringLiteral("What's New in this Version?"));
    EXPECT_EQ(news.NewsLineCount, 16);
    const QString text = news.newsText();
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("1. Add: Added option 'Sound only when not focused' to the Settings->Messages Tab\r\n\r\n"
                       "2. Fix: Modified Varlo Startup Registry Path from LocalMachine to CurrentUser\r\n\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("16. Fix: Now works properly on NT4\r\n\r\n")));
    // Every numbered line ends in a blank line, so "\r\n\r\n" occurs exactly 16 times.
    EXPECT_EQ(text.count(QStringLiteral("\r\n\r\n")), 16);
    EXPECT_TRUE(news.txtWhatsNew->toPlainText().contains(QStringLiteral("9. Add: Support for Groups")));
    EXPECT_TRUE(news.txtWhatsNew->isReadOnly());

    // Any other version appears in the caption as given, with no BETA.
    frmUpdateNews announced(QStringLiteral("1.2.3"));
    EXPECT_EQ(announced.windowTitle(), QStringLiteral("Update News - 1.2.3"));
}

TEST_F(SelfUpdateTest, TheNewsWindowOpensOnceAndAfreshAfterClosing)
{
    // Each window is prepared once, before it shows (the program keeps it above its list).
    QStringList prepared;
    // Records each window set up, adding " shown" if it is already visible, so the expectations
    // below prove setup happens before showing.
    update.setWindowSetup([&](QWidget &window) {
        prepared << window.objectName() + (window.isVisible() ? QStringLiteral(" shown") : QString());
    });
    update.ShowUpdateNews();
    QPointer<frmUpdateNews> first = update.updateNews();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // A second request while the window is open reuses that same window.
    update.ShowUpdateNews();
    EXPECT_EQ(update.updateNews(), first.data());
    EXPECT_EQ(first->NewsLineCount, 16);

    first->cmdClose->click();
    // The close button's window is deleted later; running deferred deletes here lets the QPointer
    // go null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    update.ShowUpdateNews();
    ASSERT_NE(update.updateNews(), nullptr);
    EXPECT_EQ(update.updateNews()->NewsLineCount, 16);
    EXPECT_TRUE(update.updateNews()->newsText().startsWith(QStringLiteral("1. ")));
    // Only two setups, one per window built; the reused window was not set up again.
    EXPECT_EQ(prepared, (QStringList{QStringLiteral("frmUpdateNews"), QStringLiteral("frmUpdateNews")}));

    host.publisherKey = publisher.publisherKey();
    update.UpdateCheck(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), QStringLiteral("1.0.1033"));
    ASSERT_NE(update.wizard(), nullptr);
    EXPECT_EQ(prepared.size(), 3);
    // The wizard goes through the same setup, also before it shows, since the entry has no "
    // shown".
    EXPECT_EQ(prepared.last(), update.wizard()->objectName());
}

} // namespace
