/*
 * Tests a sliding toast notifier's placement and movement without a real window or real timers.
 * NotifierSurroundings::fromScreen turns a screen, its work area and a tray icon into a taskbar
 * strip and a tray rectangle relative to that screen. NotifierSlide::ShowNotifier takes those
 * surroundings, picks a taskbar edge and a start point in twips, and the tests then advance the
 * show, wait and hide timers by calling their handlers directly. A RecordingNotifierHost records
 * whose messages the toast opens and supplies the AutoHideNotifier setting and the quit flag that
 * the slide reads.
 */
#include "NotifierSlide.h"
#include "NotifierTestSupport.h"

#include <gtest/gtest.h>

namespace {

// 1440 twips per inch divided by 96 pixels per inch gives 15, and each expected twip position
// below is a pixel edge times this factor.
constexpr double kF = 15.0; // twips per pixel at 96 dpi
// A single 1920 by 1080 screen at the origin, so screen and global coordinates coincide in most
// cases.
const QRect kScreen(0, 0, 1920, 1080);

// Fires the timer's handler until the timer switches itself off; returns how many
// ticks moved the toast (the last tick only ends the slide).
int runUntilStopped(NotifierSlide &slide, bool show)
{
    int moves = 0;
    // The 1000-tick cap stops a slide that never ends from hanging the test; reaching the cap
    // records a failure instead.
    for (int tick = 0; tick < 1000; ++tick) {
        // The timer is looked up again on every pass because the handler itself switches it off
        // when the slide ends.
        const NotifierSlide::Timer &timer = show ? slide.tmrShow() : slide.tmrHide();
        if (!timer.enabled)
            return moves;
        const int left = slide.Left();
        const int top = slide.Top();
        show ? slide.tmrShow_Timer() : slide.tmrHide_Timer();
        // Only ticks that change Left or Top are counted, so the final tick, which only stops the
        // timer, is left out of the total.
        if (slide.Left() != left || slide.Top() != top)
            ++moves;
    }
    ADD_FAILURE() << "the slide never ended";
    return moves;
}

// Surroundings from the screen, taken apart.
struct ScreenCase {
    const char *name;
    // Screen geometry in global pixels.
    QRect full;
    // The work area the panels leave free; an empty or off-screen rectangle yields no panel.
    QRect available;
    // Tray icon geometry in global pixels; an empty rectangle means there is no icon.
    QRect trayIcon;
    // Expected panel strip as left, top, right, bottom relative to the screen, with right and
    // bottom one past the last pixel, so a 24-pixel icon at 1850 spans 1850 to 1874.
    NotifierRect taskbar;
    NotifierRect trayArea;
};

// Test names show the case name, not its bytes.
void PrintTo(const ScreenCase &c, std::ostream *os)
{
    *os << c.name;
}

class NotifierScreen : public ::testing::TestWithParam<ScreenCase>
{};

TEST_P(NotifierScreen, TaskbarIsThePanelStripAndTrayTheIcon)
{
    const ScreenCase &c = GetParam();
    // Each strip is the part of the full screen outside the available area. In the Bottom case an
    // available height of 1040 out of 1080 leaves the strip from 1040 to 1080.
    const NotifierSurroundings s = NotifierSurroundings::fromScreen(c.full, c.available, c.trayIcon, kF);
    EXPECT_EQ(s.screenWidth, c.full.width());
    EXPECT_EQ(s.screenHeight, c.full.height());
    EXPECT_EQ(s.taskbar, c.taskbar);
    EXPECT_EQ(s.trayArea, c.trayArea);
    EXPECT_EQ(s.twipsPerPixel, kF);
}

// A work area from 27 to 1032 leaves a 27-pixel top bar and a 48-pixel bottom bar. An icon at y 2
// lies in the top bar, so that bar wins even though it is thinner; without an icon the 48-pixel
// bar wins. TieGoesToBottom leaves 30 pixels at each end. SecondScreen subtracts the screen origin
// of 1920 from the icon, so 3150 becomes 1230.
INSTANTIATE_TEST_SUITE_P(
    Table, NotifierScreen,
    ::testing::Values(
        ScreenCase{"Bottom",
                   kScreen,
                   QRect(0, 0, 1920, 1040),
                   QRect(1850, 1046, 24, 24),
                   {0, 1040, 1920, 1080},
                   {1850, 1046, 1874, 1070}},
        ScreenCase{"Top", kScreen, QRect(0, 32, 1920, 1048), QRect(), {0, 0, 1920, 32}, {}},
        ScreenCase{"Left", kScreen, QRect(48, 0, 1872, 1080), QRect(), {0, 0, 48, 1080}, {}},
        ScreenCase{"Right", kScreen, QRect(0, 0, 1872, 1080), QRect(), {1872, 0, 1920, 1080}, {}},
        ScreenCase{"NoPanel", kScreen, kScreen, QRect(), {}, {}},
        ScreenCase{"InvalidAvailable", kScreen, QRect(), QRect(), {}, {}},
        ScreenCase{"AvailableOffScreen", kScreen, QRect(3000, 0, 100, 100), QRect(), {}, {}},
        // Two panels: the one holding the tray icon, else the thickest.
        ScreenCase{"TrayInThinTopBar",
                   kScreen,
                   QRect(0, 27, 1920, 1005),
                   QRect(1800, 2, 22, 22),
                   {0, 0, 1920, 27},
                   {1800, 2, 1822, 24}},
        ScreenCase{"ThickestWithoutTray", kScreen, QRect(0, 27, 1920, 1005), QRect(), {0, 1032, 1920, 1080}, {}},
        ScreenCase{"TieGoesToBottom", kScreen, QRect(0, 30, 1920, 1020), QRect(), {0, 1050, 1920, 1080}, {}},
        // A second screen: everything relative to its own top left.
        ScreenCase{"SecondScreen",
                   QRect(1920, 0, 1280, 1024),
                   QRect(1920, 0, 1280, 984),
                   QRect(3150, 990, 24, 24),
                   {0, 984, 1280, 1024},
                   {1230, 990, 1254, 1014}}),
    [](const ::testing::TestParamInfo<ScreenCase> &info) { return std::string(info.param.name); });

// The whole slide for a taskbar at each edge: start, end of the slide out, end of the
// slide back.
struct SlideCase {
    const char *name;
    QRect available;
    QRect trayIcon;
    NotifierSlide::Edge edge;
    QPoint start; // Left, Top in twips
    // Ticks of the show timer that moved the toast. In the Bottom case, 14 moves cover 1680 twips,
    // 120 per move on average.
    int showMoves;
    // Where the toast stands when the show timer stops and the wait timer starts.
    QPoint shownAt;
    int hideMoves;
    // Where the hide timer leaves the toast when it stops and the toast is hidden.
    QPoint hiddenAt;
};

// Test names show the case name, not its bytes.
void PrintTo(const SlideCase &c, std::ostream *os)
{
    *os << c.name;
}

class NotifierSlideEdges : public ::testing::TestWithParam<SlideCase>
{};

// In the Right case the toast starts with its left edge at the icon's left edge, 1884 times 15
// giving 28260. It slides 23 moves to 25500 and then 25 moves back to 28500, which is 3000 twips,
// or 120 per move on average.
TEST_P(NotifierSlideEdges, SlidesOutWaitsAndSlidesBack)
{
    const SlideCase &c = GetParam();
    RecordingNotifierHost host;
    NotifierSlide slide(host);
    slide.Form_Load();
    slide.ShowNotifier(false, NotifierSurroundings::fromScreen(kScreen, c.available, c.trayIcon, kF));
    EXPECT_EQ(slide.TaskbarEdge(), c.edge);
    // In the Bottom case the toast is 2775 twips wide and its right edge meets the icon's right
    // edge, 1874 times 15 giving 28110, so Left is 25335. Top starts at the icon's top, 1046 times
    // 15 giving 15690.
    EXPECT_EQ(QPoint(slide.Left(), slide.Top()), c.start);
    EXPECT_TRUE(slide.isVisible());
    EXPECT_TRUE(slide.tmrShow().enabled);
    EXPECT_FALSE(slide.tmrWait().enabled);

    EXPECT_EQ(runUntilStopped(slide, true), c.showMoves);
    EXPECT_EQ(QPoint(slide.Left(), slide.Top()), c.shownAt);
    EXPECT_TRUE(slide.tmrWait().enabled);
    EXPECT_FALSE(slide.tmrHide().enabled);

    // Only the wait handler passes control from the wait timer to the hide timer.
    slide.tmrWait_Timer();
    EXPECT_FALSE(slide.tmrWait().enabled);
    EXPECT_TRUE(slide.tmrHide().enabled);
    EXPECT_EQ(runUntilStopped(slide, false), c.hideMoves);
    EXPECT_EQ(QPoint(slide.Left(), slide.Top()), c.hiddenAt);
    EXPECT_FALSE(slide.isVisible());
    EXPECT_FALSE(slide.tmrShow().enabled || slide.tmrHide().enabled || slide.tmrWait().enabled);
}

// In the Top case the toast starts with its bottom at the bar's bottom edge: 32 times 15 is 480,
// and 480 minus the 1740-twip height is -1260. It slides back to minus its height, -1740. In the
// Left case the right edge starts at the icon's right edge, 36 times 15 giving 540, so Left is 540
// minus 2775, which is -2235. The bottom rests on the icon's bottom edge, 1064 times 15 giving
// 15960, so Top is 15960 minus 1740, which is 14220.
INSTANTIATE_TEST_SUITE_P(Table, NotifierSlideEdges,
                         ::testing::Values(
                             // Tray icon 1850..1874 x 1046..1070: right-aligned with it, rising until its
                             // bottom would pass above the icon's top within one more step.
                             SlideCase{"Bottom",
                                       QRect(0, 0, 1920, 1040),
                                       QRect(1850, 1046, 24, 24),
                                       NotifierSlide::EdgeBottom,
                                       {25335, 15690},
                                       14,
                                       {25335, 14010},
                                       16,
                                       {25335, 15930}},
                             SlideCase{"Top",
                                       QRect(0, 32, 1920, 1048),
                                       QRect(1850, 4, 24, 24),
                                       NotifierSlide::EdgeTop,
                                       {25335, -1260},
                                       14,
                                       {25335, 420},
                                       18,
                                       {25335, -1740}},
                             SlideCase{"Left",
                                       QRect(48, 0, 1872, 1080),
                                       QRect(12, 1040, 24, 24),
                                       NotifierSlide::EdgeLeft,
                                       {-2235, 14220},
                                       23,
                                       {525, 14220},
                                       28,
                                       {-2835, 14220}},
                             SlideCase{"Right",
                                       QRect(0, 0, 1872, 1080),
                                       QRect(1884, 1040, 24, 24),
                                       NotifierSlide::EdgeRight,
                                       {28260, 14220},
                                       23,
                                       {25500, 14220},
                                       25,
                                       {28500, 14220}},
                             // No panel and no tray: the 20-pixel bar at the bottom and a one-pixel tray
                             // strip at the bottom right; the toast ends at the screen's right and bottom.
                             SlideCase{"NoTaskbar",
                                       kScreen,
                                       QRect(),
                                       NotifierSlide::EdgeBottom,
                                       {26025, 16185},
                                       14,
                                       {26025, 14505},
                                       16,
                                       {26025, 16425}}),
                         [](const ::testing::TestParamInfo<SlideCase> &info) { return std::string(info.param.name); });

TEST(NotifierSlide, FallbacksReplaceEmptyRectangles)
{
    RecordingNotifierHost host;
    NotifierSlide slide(host);
    NotifierSurroundings s;
    s.screenWidth = 1920;
    s.screenHeight = 1080;
    s.taskbar = {5, 5, 5, 100};    // no width: none
    s.trayArea = {10, 20, 30, 20}; // no height: none
    slide.ShowNotifier(false, s);
    // A bar with no width is replaced by a 20-pixel strip along the screen's bottom, 1080 minus 20
    // giving 1060, and that puts the edge at the bottom.
    EXPECT_EQ(slide.TaskbarRect(), (NotifierRect{0, 1060, 1920, 1080}));
    EXPECT_EQ(slide.TaskbarEdge(), NotifierSlide::EdgeBottom);
    // 2775 twips are 185 pixels.
    EXPECT_EQ(slide.TrayAreaRect(), (NotifierRect{1735, 1079, 1920, 1080}));
}

TEST(NotifierSlide, LaterEdgeTestsWinAndPositionsRoundHalvesToEven)
{
    RecordingNotifierHost host;
    NotifierSlide slide(host);
    NotifierSurroundings s;
    s.screenWidth = 1920;
    s.screenHeight = 1080;
    // A bar covering the whole screen matches every test; the last, right, wins.
    s.taskbar = {0, 0, 1920, 1080};
    s.trayArea = {1000, 500, 1875, 1041};
    // At 12.5 twips per pixel, pixel edges land on half twips, so the rounding can be seen. The
    // toast stays 2775 by 1740 twips at this scale too.
    s.twipsPerPixel = 12.5;
    slide.ShowNotifier(false, s);
    EXPECT_EQ(slide.TaskbarEdge(), NotifierSlide::EdgeRight);
    // On the right edge the toast's left meets the tray's left edge, 1000 times 12.5.
    EXPECT_EQ(slide.Left(), 12500);
    EXPECT_EQ(slide.Top(), 11272); // 13012.5 - 1740 = 11272.5

    s.taskbar = {0, 1040, 1920, 1080};
    slide.ShowNotifier(false, s);
    EXPECT_EQ(slide.TaskbarEdge(), NotifierSlide::EdgeBottom);
    EXPECT_EQ(slide.Left(), 20662); // 23437.5 - 2775 = 20662.5
    // On the bottom edge the toast starts at the tray's top edge, 500 times 12.5.
    EXPECT_EQ(slide.Top(), 6250);
}

class NotifierStates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        slide.Form_Load();
        slide.setSenderAddress(QStringLiteral("127.0.0.5"));
        surroundings =
            NotifierSurroundings::fromScreen(kScreen, QRect(0, 0, 1920, 1040), QRect(1850, 1046, 24, 24), kF);
        slide.ShowNotifier(false, surroundings);
    }

    void slideOut()
    {
        runUntilStopped(slide, true);
        // Leaves the toast fully out, with the wait under way.
        ASSERT_TRUE(slide.tmrWait().enabled);
    }

    RecordingNotifierHost host;
    // host is declared before slide because members are constructed in declaration order, and
    // slide is constructed from host.
    NotifierSlide slide{host};
    NotifierSurroundings surroundings;
};

TEST_F(NotifierStates, SecondMessageDuringTheWaitKeepsThePlaceAndWaitsAgain)
{
    slideOut();
    const QPoint shown(slide.Left(), slide.Top());
    // starts counts each time the wait timer is started, so an increase shows the wait began again
    // rather than carrying on.
    const int waitStarts = slide.tmrWait().starts;
    slide.ShowNotifier(true, surroundings);
    EXPECT_EQ(QPoint(slide.Left(), slide.Top()), shown);
    EXPECT_FALSE(slide.tmrWait().enabled);
    EXPECT_TRUE(slide.tmrShow().enabled);
    slide.tmrShow_Timer(); // already out: the slide ends at once
    EXPECT_EQ(QPoint(slide.Left(), slide.Top()), shown);
    EXPECT_TRUE(slide.tmrWait().enabled);
    EXPECT_EQ(slide.tmrWait().starts, waitStarts + 1); // the 4 s start anew
}

TEST_F(NotifierStates, NewMessageWhileSlidingBackSlidesOutFromThere)
{
    slideOut();
    slide.tmrWait_Timer();
    // Two hide ticks leave the toast partway between its shown and hidden places.
    slide.tmrHide_Timer();
    slide.tmrHide_Timer();
    const QPoint partway(slide.Left(), slide.Top());
    slide.ShowNotifier(true, surroundings);
    EXPECT_EQ(QPoint(slide.Left(), slide.Top()), partway);
    EXPECT_FALSE(slide.tmrHide().enabled);
    slide.tmrShow_Timer();
    // The show tick moves the toast up one kStep from the partway place, not from the start point.
    EXPECT_EQ(slide.Top(), partway.y() - NotifierSlide::kStep);
}

TEST_F(NotifierStates, WithoutAutoHideItStaysUntilClosed)
{
    // With AutoHideNotifier off, the end of the wait leaves the toast in place, and only the close
    // label starts the slide back.
    host.values.AutoHideNotifier = false;
    slideOut();
    slide.tmrWait_Timer();
    EXPECT_FALSE(slide.tmrWait().enabled);
    EXPECT_FALSE(slide.tmrHide().enabled);
    EXPECT_TRUE(slide.isVisible());
    slide.lblClose_Click();
    EXPECT_TRUE(slide.tmrHide().enabled);
}

TEST_F(NotifierStates, LeftClickOpensTheSendersMessagesOnce)
{
    runUntilStopped(slide, true);
    // The first click opens the sender's messages and starts the slide back. The click made while
    // sliding back opens nothing more.
    slide.Form_Click();
    slide.tmrHide_Timer();
    slide.Form_Click(); // clicked again while sliding back
    ASSERT_EQ(host.shown.size(), 1);
    EXPECT_EQ(host.shown.at(0).first, QStringLiteral("127.0.0.5"));
    EXPECT_FALSE(host.shown.at(0).second);
    EXPECT_TRUE(slide.tmrHide().enabled);
    EXPECT_FALSE(slide.tmrWait().enabled || slide.tmrShow().enabled);
}

TEST_F(NotifierStates, RightButtonHidesWithoutOpening)
{
    // One show tick puts the toast mid-slide before the right button goes down.
    slide.tmrShow_Timer();
    slide.Form_MouseDown(Qt::RightButton);
    EXPECT_TRUE(slide.HideRequested());
    EXPECT_TRUE(slide.tmrHide().enabled);
    EXPECT_FALSE(slide.tmrShow().enabled);
    slide.Form_Click(); // the click that follows the right button
    EXPECT_TRUE(host.shown.isEmpty());
}

TEST_F(NotifierStates, LeftButtonDownAloneDoesNothing)
{
    slide.Form_MouseDown(Qt::LeftButton);
    EXPECT_FALSE(slide.HideRequested());
    EXPECT_TRUE(slide.tmrShow().enabled);
    EXPECT_FALSE(slide.tmrHide().enabled);
}

TEST_F(NotifierStates, CloseCrossHidesAndAClickStillOpens)
{
    // Closing by the label starts the slide back without setting the hide request, so a click that
    // follows still opens the messages.
    slide.lblClose_Click();
    EXPECT_TRUE(slide.tmrHide().enabled);
    EXPECT_FALSE(slide.HideRequested());
    slide.Form_Click();
    EXPECT_EQ(host.shown.size(), 1);
}

TEST_F(NotifierStates, ShowingAgainClearsAnEarlierHideRequest)
{
    slide.Form_Click();
    // The first click left a hide request behind; showing again drops it, so the next click opens
    // the messages a second time.
    slide.ShowNotifier(false, surroundings);
    EXPECT_FALSE(slide.HideRequested());
    slide.Form_Click();
    EXPECT_EQ(host.shown.size(), 2);
}

TEST_F(NotifierStates, SlideTickWhileQuittingUnloads)
{
    // Runs the same check once for a show tick and once for a hide tick; startHiding puts the
    // freshly shown toast into its slide back for the second pass.
    for (const bool show : {true, false}) {
        slide.ShowNotifier(false, surroundings);
        if (!show)
            slide.startHiding();
        // With the quit flag set, a tick unloads the form instead of moving it.
        host.mustQuit = true;
        const QPoint at(slide.Left(), slide.Top());
        show ? slide.tmrShow_Timer() : slide.tmrHide_Timer();
        EXPECT_TRUE(slide.isUnloaded());
        EXPECT_FALSE(slide.isVisible());
        EXPECT_EQ(QPoint(slide.Left(), slide.Top()), at);
        EXPECT_FALSE(slide.tmrShow().enabled || slide.tmrHide().enabled || slide.tmrWait().enabled);
        // Cleared so that the second pass's ShowNotifier runs without the quit flag.
        host.mustQuit = false;
    }
}

} // namespace
