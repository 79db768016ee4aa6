/*
 * Tests the tray icon class clsInTray on its own through a recording FakeTrayPort, and the tray
 * side of a whole frmMain run. For frmMain this covers the status tip, the waiting-messages menu,
 * clicks that toggle the window, the idle library request, the fallback for the own picture, sleep
 * and wake, and a session change. TrayRig gives the port to clsInTray to own, and keeps a raw
 * pointer so the test can look at the calls and fire host and click signals. TrayProgramTest
 * starts frmMain on a RecordingTransport in a ScopedXdgHome. meet and message build wire strings
 * that transport->arrive feeds in as if they came from the network. TearDown exits the copy if the
 * test has not already done so.
 */
#include "AppSettings.h"
#include "ContactMenus.h"
#include "ContactTestSupport.h"
#include "HelperFiles.h"
#include "IdleDetection.h"
#include "MenuSkin.h"
#include "IncomingMessages.h"
#include "MessageWindows.h"
#include "NetworkFakes.h"
#include "PowerBroadcastEvent.h"
#include "PresenceExchange.h"
#include "ProgramFolders.h"
#include "SessionChangeEvent.h"
#include "SessionPowerEvents.h"
#include "ScopedXdgHome.h"
#include "SystemMenu.h"
#include "TrayPort.h"
#include "clsInTray.h"
#include "frmMain.h"
#include "mdlCipher.h"

#include <QFile>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The tray as a recording: what the icon asked of it, and a tray host that can start.
class FakeTrayPort : public TrayPort
{
public:
    // One entry per port call, in order, with the tip the icon passed.
    QStringList calls; // "add <tip>", "modify <tip>", "remove"

    void add(const QIcon &, const QString &tip) override { calls << QStringLiteral("add ") + tip; }
    void modify(const QIcon &, const QString &tip) override { calls << QStringLiteral("modify ") + tip; }
    void remove() override { calls << QStringLiteral("remove"); }
    // A fixed rectangle, so a test can see clsInTray pass it through only while the icon is added.
    QRect geometry() const override { return QRect(10, 20, 24, 24); }

    // Stands for a tray host starting on the desktop.
    void hostStarts() { emit trayHostAppeared(); }
    // Delivers a click as the platform would, through the port's activated signal.
    void click(QSystemTrayIcon::ActivationReason reason) { emit activated(reason); }
};

struct TrayRig {
    // Stays valid as long as tray lives, because tray owns the port.
    FakeTrayPort *port = nullptr;
    std::unique_ptr<clsInTray> tray;

    TrayRig()
    {
        auto owned = std::make_unique<FakeTrayPort>();
        port = owned.get();
        tray = std::make_unique<clsInTray>(std::move(owned));
    }
};

// kOwn is written as LastKnownLocalIP in start, and it is the key used when messages are
// encrypted.
const QString kOwn = QStringLiteral("10.0.0.1");
const QString kAnn = QStringLiteral("10.0.0.2");
const QString kBen = QStringLiteral("10.0.0.3");

QString presence(const QString &from, const QString &name)
{
    // The fields are joined by "~!@~": sender, name, "people", version and a last field. This
    // string answers or announces presence.
    return QStringLiteral("ALIVE!%1~!@~%2~!@~people~!@~1.0.1032~!@~0").arg(from, name);
}

QString message(const QString &from, const QString &text)
{
    // The text is encrypted with mdlCipher::EncryptText keyed on kOwn, the receiver's address. The
    // other fields are the sender, "S" plus the sender, and kOwn.
    return QStringLiteral("MESSG!%1~!@~%2~!@~S%1~!@~%3").arg(from, mdlCipher::EncryptText(kOwn, text), kOwn);
}

// The whole program on a recording transport, with the settings given.
class TrayProgramTest : public ::testing::Test
{
protected:
    // Any extra text is written as one more [Me] line, for example "IdleTimeoutForAway=2". With no
    // extra text the line stays empty.
    void start(const QString &me = QString())
    {
        contacttest::writeSettingsFile(
            QStringLiteral("[Me]\nLastKnownLocalIP=%1\n%2\n[Connections]\nMAXBroadcastAddresses=0\n").arg(kOwn, me));
        auto owned = std::make_unique<networktest::RecordingTransport>();
        transport = owned.get();
        main = std::make_unique<frmMain>(std::move(owned), home.folders());
        ASSERT_TRUE(main->Form_Load(QString()));
        // After the start, arriving messages are shown as plain text with no notifier, sound or
        // beep.
        main->mutableSettings().MessageDesign = QStringLiteral(":Standard Text:");
        main->mutableSettings().ShowNotifierOnRecv = false;
        main->mutableSettings().MyPlayMessage = false;
        main->mutableSettings().BeepOnRecv = false;
    }
    // After cmdExit_Click Tray1 is null, so a test that exited by itself is not exited a second
    // time.
    void TearDown() override
    {
        if (main && main->Tray1())
            main->cmdExit_Click();
    }
    // Makes the address a known contact by feeding in its presence line.
    void meet(const QString &address, const QString &name) { transport->arrive(address, presence(address, name)); }

    // Members are destroyed in reverse order, so main goes first and the home it wrote into goes
    // last.
    testsupport::ScopedXdgHome home;
    // Not owned here: main owns the transport once start has run.
    networktest::RecordingTransport *transport = nullptr;
    std::unique_ptr<frmMain> main;
};

} // namespace

TEST(clsInTray, TipIsCutTo64CharactersAndTheTrayGetsIt)
{
    TrayRig rig;
    const struct {
        qsizetype length;
        qsizetype kept;
    } cases[] = {{0, 0}, {63, 63}, {64, 64}, {65, 64}, {200, 64}};
    for (const auto &c : cases) {
        rig.tray->setTip(QString(c.length, u'x'));
        EXPECT_EQ(rig.tray->Tip(), QString(c.kept, u'x')) << c.length;
    }
    // AddIcon passes the current tip, which is the last 200-character one cut to 64. ModifyIcon
    // passes the tip set just before it.
    rig.tray->AddIcon();
    rig.tray->setTip(QStringLiteral("Away"));
    rig.tray->ModifyIcon();
    rig.tray->RemoveIcon();
    EXPECT_EQ(rig.port->calls, (QStringList{QStringLiteral("add ") + QString(64, u'x'), "modify Away", "remove"}));
}

TEST(clsInTray, IconIsAddedAgainWhenATrayHostStartsOnlyWhileItIsShown)
{
    TrayRig rig;
    // A host starting before any AddIcon adds nothing.
    rig.port->hostStarts();
    EXPECT_TRUE(rig.port->calls.isEmpty()) << "an icon never added stays away";

    rig.tray->setTip(QStringLiteral("Online"));
    rig.tray->AddIcon();
    rig.tray->setTip(QStringLiteral("Do Not Disturb"));
    rig.tray->ModifyIcon();
    rig.port->calls.clear();
    // A host starting while the icon is shown adds it again, with the tip as it is now and not as
    // it was first added.
    rig.port->hostStarts();
    EXPECT_EQ(rig.port->calls, QStringList{"add Do Not Disturb"}) << "with the current tip";
    EXPECT_TRUE(rig.tray->isAdded());
    // While the icon is added, geometry comes from the port.
    EXPECT_EQ(rig.tray->geometry(), QRect(10, 20, 24, 24));

    rig.tray->RemoveIcon();
    rig.port->calls.clear();
    rig.port->hostStarts();
    EXPECT_TRUE(rig.port->calls.isEmpty()) << "a removed icon stays away";
    // After RemoveIcon a host start is ignored and the geometry is an empty rectangle.
    EXPECT_EQ(rig.tray->geometry(), QRect());
}

TEST(clsInTray, ClicksBecomeButtonEvents)
{
    TrayRig rig;
    QSignalSpy ups(rig.tray.get(), &clsInTray::MouseUp);
    QSignalSpy doubles(rig.tray.get(), &clsInTray::DblClick);
    const struct {
        QSystemTrayIcon::ActivationReason reason;
        QList<int> ups;
        QList<int> doubles;
    } cases[] = {
        {QSystemTrayIcon::Trigger, {1}, {}},
        {QSystemTrayIcon::Context, {2}, {}},
        {QSystemTrayIcon::MiddleClick, {4}, {}},
        // The second click of a double click is a release of the left button too.
        {QSystemTrayIcon::DoubleClick, {1}, {1}},
        {QSystemTrayIcon::Unknown, {}, {}},
    };
    for (const auto &c : cases) {
        // The spies are cleared so that each case sees only the signals from its own click.
        ups.clear();
        doubles.clear();
        // This time the click goes through the port's signal, not a direct ProcessMessage call.
        rig.port->click(c.reason);
        QList<int> gotUps, gotDoubles;
        for (const QList<QVariant> &args : ups)
            gotUps << args.at(0).toInt();
        for (const QList<QVariant> &args : doubles)
            gotDoubles << args.at(0).toInt();
        EXPECT_EQ(gotUps, c.ups) << c.reason;
        EXPECT_EQ(gotDoubles, c.doubles) << c.reason;
    }
}

TEST_F(TrayProgramTest, TipAndPictureFollowTheOwnStatus)
{
    start();
    ASSERT_NE(main->Tray1(), nullptr);
    ASSERT_TRUE(main->Tray1()->isAdded());
    const struct {
        qint32 status;
        const char *tip;
    } cases[] = {
        {StatusCode::Away, "Away"},           {StatusCode::DoNotDisturb, "Do Not Disturb"},
        {StatusCode::Invisible, "Invisible"}, {StatusCode::Offline, "Offline"},
        {StatusCode::Online, "Online"},
    };
    for (const auto &c : cases) {
        main->SetMyStatus(c.status, false);
        EXPECT_EQ(main->Tray1()->Tip(), QLatin1String(c.tip)) << c.status;
    }
}

TEST_F(TrayProgramTest, WaitingMessagesOfTwoSendersAreOfferedWithTheirCountsAndTheMenuGuardsItself)
{
    start();
    // Both senders must be known contacts before their messages count as waiting.
    meet(kAnn, QStringLiteral("A"));
    meet(kBen, QStringLiteral("B"));
    // Ann sends three messages and Ben one, which gives the counts "A (3)" and "B (1)".
    for (const QString &from : {kAnn, kAnn, kBen, kAnn})
        transport->arrive(from, message(from, QStringLiteral("hi")));

    // With messages waiting, a left click offers one menu item per sender instead of opening any
    // window.
    main->Tray1_MouseUp(clsInTray::kLeftButton);
    SystemMenu &menu = main->systemMenu();
    ASSERT_EQ(menu.cmdViewMessages.size(), 2);
    EXPECT_EQ(menu.cmdViewMessages.at(0)->text(), QStringLiteral("A (3)"));
    EXPECT_EQ(menu.cmdViewMessages.at(1)->text(), QStringLiteral("B (1)"));
    EXPECT_TRUE(main->messageWindows().openWindows().isEmpty());

    // Left clicks while the menu is open do nothing; right clicks are not guarded.
    transport->arrive(kBen, message(kBen, QStringLiteral("more")));
    main->Tray1_MouseUp(clsInTray::kLeftButton);
    // The menu is not rebuilt while it is open, so Ben's new message does not change "B (1)".
    EXPECT_EQ(menu.cmdViewMessages.at(1)->text(), QStringLiteral("B (1)"));
    main->Tray1_MouseUp(clsInTray::kMiddleButton);
    EXPECT_TRUE(main->messageWindows().openWindows().isEmpty());

    // Choosing Ben's item opens his window. Hiding the menu then lets the next left click act
    // again.
    menu.cmdViewMessages.at(1)->trigger();
    menu.mnuMessagePopup.hide();
    EXPECT_EQ(main->messageWindows().openWindows().size(), 1);
    main->Tray1_MouseUp(clsInTray::kLeftButton);
    EXPECT_EQ(main->messageWindows().openWindows().size(), 2)
        << "with the menu closed the next click works again: only A waits, shown at once";
    EXPECT_FALSE(main->AnyMessageWaiting());
}

// With nothing waiting, a left click on the icon hides the contact list and the next
// one brings it back (a double click is two of them and so changes nothing in the
// end); a right click opens the system menu, drawn in the program's own look.
TEST_F(TrayProgramTest, LeftClickWithNothingWaitingTogglesTheWindowRightClickOpensTheSystemMenu)
{
    start();
    clsInTray *tray = main->Tray1();
    ASSERT_NE(tray, nullptr);
    main->show();
    // A minimized window counts as not shown.
    auto shown = [this] { return main->isVisible() && !main->isMinimized(); };
    ASSERT_TRUE(shown());
    const struct {
        QSystemTrayIcon::ActivationReason click;
        bool shown;
    } clicks[] = {
        {QSystemTrayIcon::Trigger, false},     {QSystemTrayIcon::Trigger, true},
        {QSystemTrayIcon::DoubleClick, false}, // the second release of a double click
        {QSystemTrayIcon::Trigger, true},      {QSystemTrayIcon::MiddleClick, true},
    };
    for (const auto &c : clicks) {
        // The clicks are fed straight into ProcessMessage, so each becomes a MouseUp on the tray.
        tray->ProcessMessage(c.click);
        EXPECT_EQ(shown(), c.shown) << c.click;
    }
    // With nothing waiting, none of these clicks opens a message window.
    EXPECT_TRUE(main->messageWindows().openWindows().isEmpty());

    QMenu &menu = main->systemMenu().mnuTray;
    ASSERT_FALSE(menu.isVisible());
    // A right click opens the system menu without touching the window.
    tray->ProcessMessage(QSystemTrayIcon::Context);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.style(), main->menuSkin().style()) << "the owner-drawn look";
    EXPECT_TRUE(shown()) << "the right click leaves the window as it was";
    menu.hide();
}

TEST_F(TrayProgramTest, MissingIdleLibraryIsAskedForOnEveryPresenceMessage)
{
    // An idle timeout is set so that the idle hook is wanted.
    start(QStringLiteral("IdleTimeoutForAway=2"));
    // A program folder without the library (the start-up wrote it there).
    ASSERT_TRUE(QFile::remove(home.programFolder() + HelperFiles::kIdleCheckLibrary));
    ASSERT_FALSE(QFile::exists(home.programFolder() + HelperFiles::kIdleCheckLibrary));
    // With the library file removed, StartIdleHook cannot load it.
    main->StartIdleHook();
    EXPECT_FALSE(main->idleDetection().isLoaded());
    meet(kAnn, QStringLiteral("A"));
    // The request is "SYSDL?", then the own address, then the library name encrypted with the
    // contact's address as the key.
    const QString request =
        QStringLiteral("SYSDL?%1~!@~%2").arg(kOwn, mdlCipher::EncryptText(kAnn, HelperFiles::kIdleCheckLibrary));
    EXPECT_EQ(transport->sentTo(kAnn).filter(QStringLiteral("SYSDL?")), QStringList{request});
    // A second presence from the same contact asks again, so the request is not remembered as
    // already sent.
    meet(kAnn, QStringLiteral("A"));
    EXPECT_EQ(transport->sentTo(kAnn).filter(QStringLiteral("SYSDL?")).size(), 2);
}

TEST_F(TrayProgramTest, OwnPictureThatCannotBeLoadedGivesWayToTheDefaultAlsoInTheAnnouncement)
{
    start(QStringLiteral("MyImage=gone.gif"));
    // A picture that cannot be loaded is replaced in the settings by "people".
    EXPECT_EQ(main->settings().MyImage, QStringLiteral("people"));
    // An "ALIVE?" line from Ann asks for presence. The one "ALIVE!" answer must carry the default
    // picture too.
    transport->arrive(kAnn,
                      presence(kAnn, QStringLiteral("A")).replace(QStringLiteral("ALIVE!"), QStringLiteral("ALIVE?")));
    const QStringList answers = transport->sentTo(kAnn).filter(QStringLiteral("ALIVE!"));
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers.first().contains(QStringLiteral("~!@~people~!@~"))) << answers.first().toStdString();

    // A picture that is there stays the own picture.
    main->cmdExit_Click();
    // The old window is destroyed before start creates a new one. start rewrites the settings file
    // in the same home.
    main.reset();
    start(QStringLiteral("MyImage=cat"));
    EXPECT_EQ(main->settings().MyImage, QStringLiteral("cat"));
}

TEST_F(TrayProgramTest, SleepAndWakeUpThroughTheWindowsNoticesRetryUntilTheSocketsOpen)
{
    start();
    // Socket opening fails from here on, so the resume cannot bring the copy back yet.
    transport->datagramOpenError = [](const QString &) {
        return SocketOpenError{SocketOpenError::AddressNotAvailable, 99, QStringLiteral("no network")};
    };
    PowerBroadcastEvent suspend(PowerBroadcastEvent::Suspend);
    QCoreApplication::sendEvent(main.get(), &suspend);
    EXPECT_EQ(main->network().MyStatus(), StatusCode::Offline);
    PowerBroadcastEvent resume(PowerBroadcastEvent::ResumeSuspend);
    // The resume does not reopen at once. It starts the delayed restart timer.
    QCoreApplication::sendEvent(main.get(), &resume);
    SessionPowerEvents &events = main->sessionPowerEvents();
    ASSERT_TRUE(events.delayedRestartTimer().isActive());
    // The retry is fired by hand. It fails, so the copy stays Offline, keeps the timer running and
    // does not end.
    events.tmrDelayedRestart_Timer();
    EXPECT_FALSE(main->QuitWithoutSaving()) << "the program does not end";
    EXPECT_TRUE(events.delayedRestartTimer().isActive());
    EXPECT_EQ(main->network().MyStatus(), StatusCode::Offline);

    // A default SocketOpenError counts as success, so the next retry opens the sockets.
    transport->datagramOpenError = [](const QString &) { return SocketOpenError{}; };
    // The successful retry stops the timer and returns to Online, the status the copy had before
    // the sleep.
    events.tmrDelayedRestart_Timer();
    EXPECT_FALSE(events.delayedRestartTimer().isActive());
    EXPECT_EQ(main->network().MyStatus(), StatusCode::Online);
    EXPECT_TRUE(transport->isDatagramSocketOpen());

    // Another user's session takes the seat and gives it back.
    SessionChangeEvent away(SessionChangeEvent::ConsoleDisconnect);
    // Losing the console takes the copy Offline, and getting it back returns it to Online.
    QCoreApplication::sendEvent(main.get(), &away);
    EXPECT_EQ(main->network().MyStatus(), StatusCode::Offline);
    SessionChangeEvent back(SessionChangeEvent::ConsoleConnect);
    QCoreApplication::sendEvent(main.get(), &back);
    EXPECT_EQ(main->network().MyStatus(), StatusCode::Online);
}

// A status the user chooses from the status menu while the wake-up still waits for the
// sockets is the status the program then has: the choice probes as it does at any time
// (nobody when it is Invisible or Offline), and the wake-up leaves it in place of the
// status of before the sleep, adding nothing to what it sent.
TEST_F(TrayProgramTest, AStatusChosenWhileTheWakeUpWaitsForTheSocketsIsKept)
{
    start();
    const struct {
        const char *beforeSleep;
        const char *chosen;
        qint32 status;
    } cases[] = {
        {"cmdStatusOnline", "cmdStatusDND", StatusCode::DoNotDisturb},
        {"cmdStatusDND", "cmdStatusOnline", StatusCode::Online},
        {"cmdStatusAway", "cmdStatusInvisible", StatusCode::Invisible},
        {"cmdStatusOnline", "cmdStatusOffline", StatusCode::Offline},
        {"cmdStatusInvisible", "cmdStatusAway", StatusCode::Away},
    };
    SessionPowerEvents &events = main->sessionPowerEvents();
    // All cases share one running copy, so each case starts from the status the one before it
    // left.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.beforeSleep) + " then " + c.chosen);
        // Sets the status that the copy has when it goes to sleep.
        main->contactMenus().item(QLatin1String(c.beforeSleep))->trigger();
        PowerBroadcastEvent suspend(PowerBroadcastEvent::Suspend);
        QCoreApplication::sendEvent(main.get(), &suspend);
        PowerBroadcastEvent resume(PowerBroadcastEvent::ResumeSuspend);
        QCoreApplication::sendEvent(main.get(), &resume);
        // The first try finds no network yet.
        transport->datagramOpenError = [](const QString &) {
            return SocketOpenError{SocketOpenError::AddressNotAvailable, 99, QStringLiteral("no network")};
        };
        events.tmrDelayedRestart_Timer();
        ASSERT_TRUE(events.delayedRestartTimer().isActive());

        // The network is back; the user chooses before the next try.
        transport->datagramOpenError = [](const QString &) { return SocketOpenError{}; };
        // The count before the choice separates what the choice sent from what the retry sends.
        const qsizetype sentBefore = transport->sent.size();
        main->contactMenus().item(QLatin1String(c.chosen))->trigger();
        ASSERT_EQ(main->network().MyStatus(), c.status);
        // Only a status others can see makes the choice probe the contacts.
        const bool seen = c.status != StatusCode::Offline && c.status != StatusCode::Invisible;
        EXPECT_EQ(transport->sent.size() > sentBefore, seen) << "the contacts are probed when the copy is seen";
        const qsizetype sentChosen = transport->sent.size();
        // The retry now opens the sockets and stops the timer. It keeps the chosen status, opens
        // the socket unless the choice was Offline, and sends nothing more.
        events.tmrDelayedRestart_Timer();
        EXPECT_FALSE(events.delayedRestartTimer().isActive());
        EXPECT_EQ(main->network().MyStatus(), c.status) << "the choice stays";
        EXPECT_EQ(transport->isDatagramSocketOpen(), c.status != StatusCode::Offline);
        EXPECT_EQ(transport->sent.size(), sentChosen) << "the wake-up adds nothing to what the choice sent";
    }
}
