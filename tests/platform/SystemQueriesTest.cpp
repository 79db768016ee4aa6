/*
 * Checks the program's platform query helpers against fixed inputs and, where a helper asks the
 * running system, against what an offscreen test session reports. Version lookups are tested
 * through a form that takes a record and a form with no arguments. Screen and frame helpers are
 * tested through pure functions on sizes, and full-screen detection through an installable
 * foreground-window probe. Session notices come from a SessionNotifier whose handlers are called
 * directly, and its posted notices are delivered with sendPostedEvents before each check.
 */
#include "PowerBroadcastEvent.h"
#include "SessionChangeEvent.h"
#include "SessionNotifier.h"
#include "mdlMultiMon.h"
#include "mdlOSVersion.h"
#include "mdlScreenDetection.h"
#include "mdlSessionNotify.h"
#include "mdlWindowsObjectSizes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace mdlOSVersion;

TEST(OSVersion, VersionTable)
{
    // Each row gives the platform id and the major and minor version as input, then the name,
    // version code and platform expected back; an empty name with code 0 is what the rows expect
    // for combinations that have no entry of their own.
    struct Case {
        int platformId, major, minor;
        const char *name;
        int code;
        int platform;
    } cases[] = {
        {1, 4, 0, "Windows 95", 1, 1},
        {1, 4, 10, "Windows 98", 4, 1},
        {1, 4, 90, "Windows Me", 5, 1},
        {1, 9, 90, "Windows Me", 5, 1}, // the major version does not count in this family
        {1, 4, 3, "", 0, 1},
        {2, 3, 51, "Windows NT 3.51", 2, 0},
        {2, 4, 0, "Windows NT 4.0", 3, 0},
        {2, 5, 0, "Windows 2000", 6, 0},
        {2, 5, 1, "Windows XP", 7, 0},
        {2, 5, 2, "Server 2003", 8, 0},
        {2, 5, 3, "", 0, 0},
        {2, 6, 0, "", 0, 0},
        {2, 10, 0, "", 0, 0},
        {2, 2, 0, "", 0, 0},
        {0, 5, 1, "Failed", 0, 2},
        {3, 10, 0, "Failed", 0, 2},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE adds the input to every failure message in the loop, so a failing row shows
        // up as, for example, "2 5.1".
        SCOPED_TRACE(testing::Message() << c.platformId << " " << c.major << "." << c.minor);
        const VersionRecord r{c.platformId, c.major, c.minor};
        EXPECT_EQ(GetWindowsVersionName(r), QString::fromLatin1(c.name));
        EXPECT_EQ(GetWindowsVersionCode(r), c.code);
        EXPECT_EQ(GetWindowsPlatform(r), c.platform);
    }
}

TEST(OSVersion, ThisSystemIsPastTheTable)
{
    EXPECT_EQ(GetWindowsVersionName(), QString());
    EXPECT_EQ(GetWindowsVersionCode(), VersionUnknown);
    EXPECT_EQ(GetWindowsPlatform(), PlatformNT);
}

TEST(WindowsObjectSizes, PixelsToTwips)
{
    // The expected twips follow from 1440 twips per inch: 1 px at 96 dpi is 1440 / 96 = 15, and at
    // 120 dpi it is 12; where the quotient is not whole the rows expect the nearest value, as 7 *
    // 1440 / 110 = 91.6 gives 92 and 5 * 1440 / 192 = 37.5 gives 38.
    struct Case {
        int pixels;
        qreal dpi;
        int twips;
    } cases[] = {
        {1, 96, 15},  {2, 96, 30}, {23, 96, 345}, {0, 96, 0},   {-3, 96, -45}, {1, 120, 12},
        {1, 144, 10}, {1, 72, 20}, {7, 110, 92},  {5, 192, 38}, {1, 0, 15}, // no screen to ask: the usual 96 dpi
    };
    for (const Case &c : cases)
        EXPECT_EQ(mdlWindowsObjectSizes::pixelsToTwips(c.pixels, c.dpi), c.twips)
            << c.pixels << " px at " << c.dpi << " dpi";
}

TEST(WindowsObjectSizes, FramePartsFromGeometry)
{
    using mdlWindowsObjectSizes::frameMetricsFromGeometry;
    // A 800x600 window inside a 4-pixel frame under a 23-pixel caption.
    const auto m = frameMetricsFromGeometry(QRect(100, 50, 808, 631), QRect(104, 77, 800, 600));
    // The outer rect starts 4 pixels left of the inner one and 27 above it, and it ends 4 below it
    // (681 against 677), so the 27 splits into a 4-pixel frame and a 23-pixel caption.
    EXPECT_EQ(m.frameWidth, 4);
    EXPECT_EQ(m.frameHeight, 4);
    EXPECT_EQ(m.captionHeight, 23);

    const auto none = frameMetricsFromGeometry(QRect(0, 0, 10, 10), QRect(0, 0, 10, 10));
    EXPECT_EQ(none.frameWidth, 0);
    EXPECT_EQ(none.frameHeight, 0);
    EXPECT_EQ(none.captionHeight, 0);
}

TEST(MultiMon, MonitorRectIsTheWholeScreen)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(mdlMultiMon::GetMonitorRect(screen), screen->geometry());
    EXPECT_TRUE(mdlMultiMon::GetMonitorRect(nullptr).isEmpty());
}

using mdlScreenDetection::ForegroundWindowSample;

// Builds a sample with both flags defaulting to false, so each row below names only the flags it
// sets.
ForegroundWindowSample sample(QSize window, std::optional<QSize> monitor, bool fullScreenState = false,
                              bool desktopOrTaskbar = false)
{
    ForegroundWindowSample s;
    s.windowSize = window;
    s.monitorSize = monitor;
    s.fullScreenState = fullScreenState;
    s.desktopOrTaskbar = desktopOrTaskbar;
    return s;
}

TEST(ScreenDetection, WhichWindowsAreFullScreen)
{
    const QSize monitor(1920, 1080);
    // The rows expect a window to count as full-screen when it covers the monitor in both
    // dimensions or the window manager marks it so, never when it is the desktop or a panel, and
    // whenever no monitor size was found; the 1920x1040 maximised window fails on its height
    // alone.
    struct Case {
        const char *what;
        ForegroundWindowSample sample;
        bool fullScreen;
    } cases[] = {
        {"exactly the monitor", sample(monitor, monitor), true},
        {"larger both ways", sample(QSize(1940, 1100), monitor), true},
        {"a pixel narrower", sample(QSize(1919, 1080), monitor), false},
        {"a pixel lower", sample(QSize(1920, 1079), monitor), false},
        {"maximised under a caption", sample(QSize(1920, 1040), monitor), false},
        {"marked full-screen by the window manager", sample(QSize(800, 600), monitor, true), true},
        {"the desktop", sample(monitor, monitor, false, true), false},
        {"a panel marked full-screen", sample(monitor, monitor, true, true), false},
        {"no monitor found", sample(QSize(10, 10), std::nullopt), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mdlScreenDetection::IsForegroundWindowFullScreen(c.sample), c.fullScreen) << c.what;
}

// The test runs whenever a probe can answer, whatever the version code says (it is 0
// here, which used to switch the test off).
TEST(ScreenDetection, AnswersWheneverAProbeExists)
{
    using namespace mdlScreenDetection;
    ASSERT_EQ(mdlOSVersion::GetWindowsVersionCode(), 0);
    // Offscreen there is no window system to ask.
    EXPECT_FALSE(hasForegroundWindowProbe());
    EXPECT_FALSE(IsFullScreenAppRunning());

    std::optional<ForegroundWindowSample> next = sample(QSize(1280, 1024), QSize(1280, 1024));
    // The probe captures next by reference, so each later assignment to next changes what the
    // following IsFullScreenAppRunning call sees without installing the probe again.
    setForegroundWindowProbe([&next] { return next; });
    EXPECT_TRUE(hasForegroundWindowProbe());
    EXPECT_TRUE(IsFullScreenAppRunning());
    next = sample(QSize(640, 480), QSize(1280, 1024));
    EXPECT_FALSE(IsFullScreenAppRunning());
    next = std::nullopt; // nothing in front
    EXPECT_FALSE(IsFullScreenAppRunning());

    // Installing an empty function removes the probe and restores the state asserted at the start;
    // the installed lambda refers to a local that ends with this test.
    setForegroundWindowProbe({});
    EXPECT_FALSE(hasForegroundWindowProbe());
}

// Records the session notices a window receives.
class SessionWindow : public QWidget
{
public:
    // Reasons of the session-change and power notices, each list in arrival order.
    QList<int> reasons;
    QList<int> power;

protected:
    bool event(QEvent *e) override
    {
        // Returning true marks a recognised notice as handled, so QWidget::event never sees it;
        // every other event goes on to the base class.
        if (e->type() == SessionChangeEvent::eventType()) {
            reasons.append(static_cast<SessionChangeEvent *>(e)->reason());
            return true;
        }
        if (e->type() == PowerBroadcastEvent::eventType()) {
            power.append(static_cast<PowerBroadcastEvent *>(e)->reason());
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(SessionNotify, SessionSignalsBecomeWindowNotices)
{
    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    const QVariantMap inactive{{QStringLiteral("Active"), false}};
    const QVariantMap active{{QStringLiteral("Active"), true}};

    SessionWindow window;
    SessionNotifier notifier;
    // start ties the notifier to the window that receives its notices, and window() then reports
    // that window.
    notifier.start(&window);
    EXPECT_EQ(notifier.window(), &window);

    notifier.handlePropertiesChanged(session, active, {}); // already active: no change
    // The first inactive change gives ConsoleDisconnect. The repeated one, the IdleHint change
    // without Active and the change on another interface add nothing. The next active change gives
    // ConsoleConnect.
    notifier.handlePropertiesChanged(session, inactive, {});
    notifier.handlePropertiesChanged(session, inactive, {});
    notifier.handlePropertiesChanged(session, {{QStringLiteral("IdleHint"), true}}, {});
    notifier.handlePropertiesChanged(QStringLiteral("org.example.Other"), active, {});
    notifier.handlePropertiesChanged(session, active, {});
    notifier.handleLock();
    notifier.handleUnlock();
    // Delivers the events posted to the window, so the notices the notifier queued reach event()
    // before the lists are checked.
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(window.reasons,
              (QList<int>{SessionChangeEvent::ConsoleDisconnect, SessionChangeEvent::ConsoleConnect,
                          SessionChangeEvent::SessionLock, SessionChangeEvent::SessionUnlock}));

    window.reasons.clear();
    // After stop the handlers post nothing and window() is cleared.
    notifier.stop();
    notifier.handleLock();
    notifier.handlePropertiesChanged(session, inactive, {});
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_TRUE(window.reasons.isEmpty());
    EXPECT_EQ(notifier.window(), nullptr);
}

TEST(SessionNotify, SleepNoticesBecomePowerNoticesAndTheSleepDelayFollowsTheOwner)
{
    SessionWindow window;
    SessionNotifier notifier;
    notifier.start(&window);
    // Entering and leaving sleep map to Suspend and ResumeSuspend in the power list, and the
    // session list stays empty.
    notifier.handlePrepareForSleep(true);
    notifier.handlePrepareForSleep(false);
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(window.power, (QList<int>{PowerBroadcastEvent::Suspend, PowerBroadcastEvent::ResumeSuspend}));
    EXPECT_TRUE(window.reasons.isEmpty());

    // Without a login manager the wish is kept, but no lock is held.
    notifier.holdSleepDelay(true);
    EXPECT_TRUE(notifier.sleepDelayWanted());
    EXPECT_FALSE(notifier.holdsSleepDelay());
    notifier.holdSleepDelay(false);
    EXPECT_FALSE(notifier.sleepDelayWanted());

    notifier.holdSleepDelay(true);
    // stop also drops the wish for a sleep delay.
    notifier.stop();
    EXPECT_FALSE(notifier.sleepDelayWanted()) << "a stopped notifier holds nothing";
    window.power.clear();
    notifier.handlePrepareForSleep(true);
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_TRUE(window.power.isEmpty());
}

TEST(SessionNotify, NoticesStopWhenTheWindowGoes)
{
    SessionNotifier notifier;
    {
        SessionWindow window;
        notifier.start(&window);
    }
    // The window was destroyed at the end of the block above, and the notifier's window() became
    // null by itself, without a call to stop.
    EXPECT_EQ(notifier.window(), nullptr);
    notifier.handleLock(); // nobody to tell
}

TEST(SessionNotify, RegisteringIsSilentWithoutALoginManager)
{
    SessionWindow window;
    SessionWindow other;
    // A null window, unregistering a window that was never registered and unregistering twice are
    // all expected to pass quietly and post nothing.
    mdlSessionNotify::RegisterSessionNotification(nullptr, mdlSessionNotify::kThisSessionOnly);
    mdlSessionNotify::RegisterSessionNotification(&window, mdlSessionNotify::kThisSessionOnly);
    mdlSessionNotify::UnregisterSessionNotification(&other);
    mdlSessionNotify::UnregisterSessionNotification(&window);
    mdlSessionNotify::UnregisterSessionNotification(&window);
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_TRUE(window.reasons.isEmpty());
}

} // namespace
