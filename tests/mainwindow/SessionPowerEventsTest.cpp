#include "AppSettings.h"
#include "SessionPowerEvents.h"
#include "clsUser.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using S = SessionPowerEvents;

// The status, the sockets and the list as a recording; re-opening the sockets fails
// as many times as asked.
class RecordingHost : public SessionPowerEvents::Host
{
public:
    AppSettings values;
    qint32 status = StatusCode::Online;
    int reopenFailures = 0;
    QStringList calls;

    AppSettings &settings() override { return values; }
    qint32 MyStatus() const override { return status; }
    void SetMyStatus(qint32 s, bool) override
    {
        status = s;
        calls << QStringLiteral("status %1").arg(s);
    }
    void StopWinsockControls() override { calls << QStringLiteral("stop"); }
    bool ReopenWinsockControls() override
    {
        calls << QStringLiteral("reopen");
        return reopenFailures-- <= 0;
    }
    void RefreshServers() override { calls << QStringLiteral("probe"); }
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
    EXPECT_EQ(rig.host.calls, (QStringList{"reopen", "probe", "list", "status 2"}));
    EXPECT_FALSE(rig.events.delayedRestartTimer().isActive()) << "one restoration";

    // Unknown power codes do nothing.
    rig.host.calls.clear();
    for (int code : {0, 1, 2, 3, 9, 10, 18})
        rig.events.powerBroadcast(code);
    EXPECT_TRUE(rig.host.calls.isEmpty());
}

TEST(SessionPowerEvents, SleepWhileOfflineStaysOfflineAfterTheSocketsWereOpenedAndProbed)
{
    Rig rig;
    rig.host.status = StatusCode::Offline;
    rig.events.powerBroadcast(S::Standby);
    rig.events.powerBroadcast(S::ResumeSuspend);
    rig.host.calls.clear();
    rig.fireRestart();
    EXPECT_EQ(rig.host.calls, (QStringList{"reopen", "probe", "list", "status 1"}));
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
    EXPECT_EQ(rig.host.calls.mid(2), (QStringList{"reopen", "probe", "list", "status 0"}));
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
    EXPECT_EQ(rig.host.calls, (QStringList{"reopen", "probe", "list", "status 0"}));
    EXPECT_FALSE(rig.events.delayedRestartTimer().isActive());
}
