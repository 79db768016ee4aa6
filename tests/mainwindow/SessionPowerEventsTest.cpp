#include "AppSettings.h"
#include "ContactTestSupport.h"
#include "NetworkFakes.h"
#include "PresenceExchange.h"
#include "ScopedXdgHome.h"
#include "SessionPowerEvents.h"
#include "clsUser.h"
#include "frmMain.h"

#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

using testsupport::ScopedXdgHome;

namespace {

using S = SessionPowerEvents;

// The status, the sockets and the list as a recording; re-opening the sockets fails
// as many times as asked, with the chosen address gone when asked so.
class RecordingHost : public SessionPowerEvents::Host
{
public:
    AppSettings values;
    qint32 status = StatusCode::Online;
    int reopenFailures = 0;
    bool addressGone = false;
    bool clearAddress = true; // the user's answer
    std::function<void()> whileAsked;
    QStringList calls;

    AppSettings &settings() override { return values; }
    qint32 MyStatus() const override { return status; }
    void SetMyStatus(qint32 s, bool) override
    {
        status = s;
        calls << QStringLiteral("status %1").arg(s);
    }
    void StopWinsockControls() override { calls << QStringLiteral("stop"); }
    PeerNetwork::Reopened ReopenWinsockControls() override
    {
        calls << QStringLiteral("reopen");
        if (addressGone)
            return PeerNetwork::Reopened::ChosenAddressGone;
        return reopenFailures-- <= 0 ? PeerNetwork::Reopened::Open : PeerNetwork::Reopened::NotYet;
    }
    bool OfferToClearChosenAddress() override
    {
        calls << QStringLiteral("asked");
        if (whileAsked)
            whileAsked();
        addressGone = addressGone && !clearAddress;
        return clearAddress;
    }
    void RefreshUsersList() override { calls << QStringLiteral("list"); }
};

struct Rig {
    RecordingHost host;
    SessionPowerEvents events{host};

    // Fires the restart timer as its interval elapses, while it runs.
    void fireRestart()
    {
        ASSERT_TRUE(events.delayedRestartTimer().isActive());
        EXPECT_EQ(events.delayedRestartTimer().interval(), 5000);
        events.tmrDelayedRestart_Timer();
    }
};

} // namespace

TEST(SessionPowerEvents, SessionLeavingTheSeatGoesOfflineAndComesBackToTheStatusOfBefore)
{
    Rig rig;
    rig.host.status = StatusCode::DoNotDisturb;
    rig.events.sessionChanged(S::ConsoleDisconnect);
    EXPECT_EQ(rig.host.status, StatusCode::Offline);
    EXPECT_EQ(rig.host.values.SessionSavedStatus, StatusCode::DoNotDisturb);
    rig.events.sessionChanged(S::ConsoleConnect);
    EXPECT_EQ(rig.host.status, StatusCode::DoNotDisturb);

    // Locking and unlocking change nothing, and nor do codes the program does not know.
    rig.host.calls.clear();
    for (int code : {int(S::SessionLock), int(S::SessionUnlock), 5, 6, 9, 0})
        rig.events.sessionChanged(code);
    EXPECT_TRUE(rig.host.calls.isEmpty());
    EXPECT_EQ(rig.host.status, StatusCode::DoNotDisturb);

    // Two disconnects in a row: the second saves Offline, so the seat's return leaves it.
    rig.events.sessionChanged(S::ConsoleDisconnect);
    rig.events.sessionChanged(S::RemoteDisconnect);
    rig.events.sessionChanged(S::RemoteConnect);
    EXPECT_EQ(rig.host.status, StatusCode::Offline);
}

TEST(SessionPowerEvents, ConnectWithoutDisconnectRestoresTheLoadedStatus)
{
    Rig rig;
    rig.host.status = StatusCode::Away;
    rig.events.sessionChanged(S::ConsoleConnect);
    EXPECT_EQ(rig.host.status, StatusCode::Online) << "the saved value starts at the stored status, 0";
}

TEST(SessionPowerEvents, SleepGoesOfflineAndSeveralWakeUpNoticesRestoreOnce)
{
    Rig rig;
    rig.host.status = StatusCode::Away;
    rig.events.powerBroadcast(S::Suspend);
    EXPECT_EQ(rig.host.calls, (QStringList{"status 1", "stop"}));
    EXPECT_EQ(rig.host.values.StandbySavedStatus, StatusCode::Away);
    EXPECT_FALSE(rig.events.delayedRestartTimer().isActive());

    rig.host.calls.clear();
    for (int code : {int(S::ResumeCritical), int(S::ResumeSuspend), int(S::ResumeStandby)})
        rig.events.powerBroadcast(code);
    EXPECT_TRUE(rig.host.calls.isEmpty()) << "nothing happens before the timer fires";
    rig.fireRestart();
    EXPECT_EQ(rig.host.calls, (QStringList{"reopen", "status 2", "list"})) << "the status probes, once it is back";
    EXPECT_FALSE(rig.events.delayedRestartTimer().isActive()) << "one restoration";

    // Unknown power codes do nothing.
    rig.host.calls.clear();
    for (int code : {0, 1, 2, 3, 9, 10, 18})
        rig.events.powerBroadcast(code);
    EXPECT_TRUE(rig.host.calls.isEmpty());
}

TEST(SessionPowerEvents, SleepWhileOfflineStaysOfflineWithTheSocketsClosed)
{
    Rig rig;
    rig.host.status = StatusCode::Offline;
    rig.events.powerBroadcast(S::Standby);
    rig.events.powerBroadcast(S::ResumeSuspend);
    rig.host.calls.clear();
    rig.fireRestart();
    EXPECT_EQ(rig.host.calls, (QStringList{"status 1", "list"})) << "nothing opened, nothing probed";
    EXPECT_EQ(rig.host.status, StatusCode::Offline);
}

TEST(SessionPowerEvents, WakeUpWithoutSleepRestoresTheLoadedStatus)
{
    Rig rig;
    rig.host.status = StatusCode::Invisible;
    rig.events.powerBroadcast(S::ResumeSuspend);
    rig.fireRestart();
    EXPECT_EQ(rig.host.status, StatusCode::Online);
}

TEST(SessionPowerEvents, SocketsThatCannotBeOpenedAfterWakeUpAreTriedAgainEveryFiveSeconds)
{
    Rig rig;
    rig.host.status = StatusCode::Online;
    rig.events.powerBroadcast(S::Suspend);
    rig.events.powerBroadcast(S::ResumeSuspend);
    rig.host.reopenFailures = 2;
    rig.host.calls.clear();
    rig.fireRestart();
    rig.fireRestart();
    EXPECT_EQ(rig.host.calls, (QStringList{"reopen", "reopen"})) << "nothing ends, nothing is restored yet";
    EXPECT_EQ(rig.host.status, StatusCode::Offline);
    rig.fireRestart();
    EXPECT_EQ(rig.host.calls.mid(2), (QStringList{"reopen", "status 0", "list"}));
    EXPECT_FALSE(rig.events.delayedRestartTimer().isActive());
}

TEST(SessionPowerEvents, SleepingAgainBeforeTheRestorationKeepsTheStatusOfTheFirstSleep)
{
    Rig rig;
    rig.host.status = StatusCode::DoNotDisturb;
    rig.events.powerBroadcast(S::Suspend);
    rig.events.powerBroadcast(S::ResumeSuspend);
    rig.events.powerBroadcast(S::Suspend);
    EXPECT_FALSE(rig.events.delayedRestartTimer().isActive());
    EXPECT_EQ(rig.host.values.StandbySavedStatus, StatusCode::DoNotDisturb);
    rig.events.powerBroadcast(S::ResumeSuspend);
    rig.fireRestart();
    EXPECT_EQ(rig.host.status, StatusCode::DoNotDisturb);
}

TEST(SessionPowerEvents, AStatusChosenWhileTheWakeUpWaitsIsTheOneRestored)
{
    Rig rig;
    rig.host.status = StatusCode::DoNotDisturb;
    rig.events.statusChosen(StatusCode::Invisible); // no wake-up waits: nothing to change
    rig.events.powerBroadcast(S::Suspend);
    EXPECT_EQ(rig.host.values.StandbySavedStatus, StatusCode::DoNotDisturb);
    rig.events.powerBroadcast(S::ResumeSuspend);
    rig.host.reopenFailures = 1;
    rig.fireRestart();
    rig.host.status = StatusCode::Online;
    rig.events.statusChosen(StatusCode::Online);
    // Asleep again before the restoration: the choice is still what comes back.
    rig.events.powerBroadcast(S::Suspend);
    rig.events.powerBroadcast(S::ResumeSuspend);
    rig.host.calls.clear();
    rig.fireRestart();
    EXPECT_EQ(rig.host.calls, (QStringList{"reopen", "status 0", "list"}));
    EXPECT_FALSE(rig.events.delayedRestartTimer().isActive());
}

// Awake at another network than the chosen address's: still gone at the second try,
// the user is asked as at start. Yes clears the choice and the status comes back on any
// address; No keeps it, and the sockets are tried again every five seconds, unasked,
// until the address is back.
TEST(SessionPowerEvents, AChosenAddressGoneAfterWakingIsOfferedToBeCleared)
{
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        Rig rig;
        rig.host.status = StatusCode::Away;
        rig.host.addressGone = true;
        rig.host.clearAddress = clear;
        rig.events.powerBroadcast(S::Suspend);
        rig.events.powerBroadcast(S::ResumeSuspend);
        rig.host.calls.clear();
        rig.fireRestart();
        EXPECT_EQ(rig.host.calls, QStringList{"reopen"}) << "the address may come back in a moment";
        // A timer that fires while the user is asked tries nothing.
        rig.host.whileAsked = [&rig] { rig.events.tmrDelayedRestart_Timer(); };
        rig.fireRestart();
        if (clear) {
            EXPECT_EQ(rig.host.calls.mid(1), (QStringList{"reopen", "asked", "reopen", "status 2", "list"}));
            EXPECT_FALSE(rig.events.delayedRestartTimer().isActive());
            continue;
        }
        EXPECT_EQ(rig.host.calls.mid(1), (QStringList{"reopen", "asked"}));
        EXPECT_EQ(rig.host.status, StatusCode::Offline);
        rig.fireRestart();
        EXPECT_EQ(rig.host.calls.mid(3), QStringList{"reopen"}) << "asked once";
        rig.host.addressGone = false;
        rig.fireRestart();
        EXPECT_EQ(rig.host.calls.mid(4), (QStringList{"reopen", "status 2", "list"})) << "the address is back";
    }

    // Asleep again while the user is asked: the next wake-up restores the status.
    Rig rig;
    rig.host.status = StatusCode::Online;
    rig.host.addressGone = true;
    rig.events.powerBroadcast(S::Suspend);
    rig.events.powerBroadcast(S::ResumeSuspend);
    rig.fireRestart();
    rig.host.whileAsked = [&rig] { rig.events.powerBroadcast(S::Suspend); };
    rig.fireRestart();
    EXPECT_EQ(rig.host.status, StatusCode::Offline);
    EXPECT_FALSE(rig.events.delayedRestartTimer().isActive());
    rig.host.whileAsked = {};
    rig.events.powerBroadcast(S::ResumeSuspend);
    rig.host.calls.clear();
    rig.fireRestart();
    EXPECT_EQ(rig.host.calls, (QStringList{"reopen", "status 0", "list"}));
}

// The program on the recording transport, asleep and awake again in each status: while
// Offline or Invisible nothing shows the copy, before its status is back or after; back
// to a status that is seen, it probes and asks the contacts for what they hold.
TEST(SessionPowerEvents, WakingUpShowsTheCopyOnlyAsItsStatusDoes)
{
    const struct {
        qint32 status;
        bool sends;
        bool socketsOpen;
    } cases[] = {
        {StatusCode::Offline, false, false},
        {StatusCode::Invisible, false, true},
        {StatusCode::Away, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        ScopedXdgHome home;
        contacttest::writeSettingsFile(QStringLiteral("[Me]\nLastKnownLocalIP=10.0.0.1\nShowHideHelp=False\nStatus=%1\n"
                                                      "[Connections]\nMAXBroadcastAddresses=0\nAddress0=10.0.0.255\n")
                                           .arg(c.status));
        auto owned = std::make_unique<networktest::RecordingTransport>();
        networktest::RecordingTransport &transport = *owned;
        frmMain window(std::move(owned));
        ASSERT_TRUE(window.Form_Load(QString()));
        window.presence().tmrStartupComplete_Timer();
        if (c.status == StatusCode::Offline)
            window.presence().cmdStatusOffline_Click();
        window.network().userCollection().Add(QStringLiteral("10.0.0.5"))->ActiveMode = StatusCode::Offline;
        transport.sent.clear();

        SessionPowerEvents &events = window.sessionPowerEvents();
        events.powerBroadcast(S::Suspend);
        events.powerBroadcast(S::ResumeSuspend);
        events.tmrDelayedRestart_Timer();
        EXPECT_EQ(window.network().MyStatus(), c.status);
        EXPECT_EQ(transport.isDatagramSocketOpen(), c.socketsOpen);
        if (c.sends) {
            EXPECT_EQ(transport.sentTo(QStringLiteral("10.0.0.5")).filter(QStringLiteral("ALIVE?")).size(), 2)
                << "Away probes twice, once its status is back";
            EXPECT_TRUE(window.presence().startupCompleteTimer().isActive()) << "the contacts are asked what they hold";
        } else {
            EXPECT_EQ(transport.sentTexts(), QStringList()) << "nothing shows the copy";
        }
        window.cmdExit_Click();
    }
}
