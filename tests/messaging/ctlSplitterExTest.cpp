/*
 * Tests the two-tile splitter in two layers. ctlSplitterExLayout works in twips and decides the
 * tile rectangles, the share limits, the bar's hit area and drag handling. The ctlSplitterEx
 * widget converts pixels to twips through ScreenTwips and moves its attached widgets. Layout tests
 * call InitSplitter first, since the default share of 70 and limits of 10 and 90 are set there,
 * and drag tests press with mouseDown before mouseMove. Widget tests check geometry after
 * attaching, resizing, mode changes, nesting and real mouse events.
 */
#include "ScreenTwips.h"
#include "ctlSplitterEx.h"
#include "ctlSplitterExLayout.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Mode 1 is side by side and any other value stacks. The rectangles are x, y, width and height in
// twips: the splitter's own area, then the expected first and second tiles.
struct ArrangeCase {
    const char *name;
    qint32 mode;
    ctlSplitterExRect own;
    qint32 percent;
    ctlSplitterExRect first;
    ctlSplitterExRect second;
};

// Test names show the case name, not its bytes.
void PrintTo(const ArrangeCase &c, std::ostream *os)
{
    *os << c.name;
}

// The current tiles before arranging: a size that cannot be set keeps these.
constexpr ctlSplitterExRect kOldFirst{1, 2, 33, 44};
// The fallback for the second tile: at 100 percent of 3000, the second tile's height would be 3000
// - 3000 - 100 = -100, so it keeps 88.
constexpr ctlSplitterExRect kOldSecond{5, 6, 77, 88};

class SplitterArrange : public ::testing::TestWithParam<ArrangeCase>
{};

TEST_P(SplitterArrange, TilesFollowShareAndBar)
{
    // The first tile is the share of the extent, rounded half to even; then a 100-twip bar; then
    // the second tile takes the rest. At 70 percent of 3000 the first is 2100, and the second
    // starts at 2200 with 3000 - 2100 - 100 = 800.
    const ArrangeCase &c = GetParam();
    ctlSplitterExLayout layout;
    layout.InitSplitter();
    layout.setTileMode(c.mode);
    layout.SetTilePct(c.percent);
    const ctlSplitterExRect first = layout.firstTile(c.own, kOldFirst);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(layout.secondTile(c.own, first, kOldSecond), c.second);
}

// Side by side uses x and width the same way. 70 percent of 5000 is 3500 from x 120, so the second
// tile starts at 120 + 3500 + 100 = 3720 with 1400 left. Half-even rounding turns 502.5 into 502
// and 507.5 into 508. A share of -5 would give -150, so the first tile keeps 44 and the second
// starts at 144.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitterArrange,
    ::testing::Values(
        ArrangeCase{"Stacked70", 0, {0, 0, 4000, 3000}, 70, {0, 0, 4000, 2100}, {0, 2200, 4000, 800}},
        ArrangeCase{"SideBySide70", 1, {120, 0, 5000, 2000}, 70, {120, 0, 3500, 2000}, {3720, 0, 1400, 2000}},
        ArrangeCase{"StackedOffsetArea", 0, {60, 240, 1000, 2000}, 70, {60, 240, 1000, 1400}, {60, 1740, 1000, 500}},
        // Any mode other than 1 stacks.
        ArrangeCase{"ModeTwoStacks", 2, {0, 0, 4000, 3000}, 70, {0, 0, 4000, 2100}, {0, 2200, 4000, 800}},
        // Halves go to the even neighbour.
        ArrangeCase{"HalfDown", 0, {0, 0, 100, 1005}, 50, {0, 0, 100, 502}, {0, 602, 100, 403}},
        ArrangeCase{"HalfUp", 0, {0, 0, 100, 1015}, 50, {0, 0, 100, 508}, {0, 608, 100, 407}},
        ArrangeCase{"SideHalfDown", 1, {0, 0, 1005, 100}, 50, {0, 0, 502, 100}, {602, 0, 403, 100}},
        // A share beyond the drag limits is applied as it is.
        ArrangeCase{"Share95", 0, {0, 0, 4000, 3000}, 95, {0, 0, 4000, 2850}, {0, 2950, 4000, 50}},
        // Sizes that would be negative are not set: the tile keeps its old one.
        ArrangeCase{"SecondWouldBeNegative", 0, {0, 0, 4000, 3000}, 100, {0, 0, 4000, 3000}, {0, 3100, 4000, 88}},
        ArrangeCase{"FirstWouldBeNegative", 0, {0, 0, 4000, 3000}, -5, {0, 0, 4000, 44}, {0, 144, 4000, 2856}},
        ArrangeCase{"SideSecondNegative", 1, {0, 0, 1000, 500}, 95, {0, 0, 950, 500}, {1050, 0, 77, 500}}),
    [](const ::testing::TestParamInfo<ArrangeCase> &info) { return std::string(info.param.name); });

// secondTile places the second tile after the first tile as passed: one 2400 high puts it at 2500
// with 3000 - 2400 - 100 = 500.
TEST(SplitterLayout, SecondTileFollowsTheFirstAsItReallyLies)
{
    // A first tile that could not take its height (a minimum size) moves the bar.
    ctlSplitterExLayout layout;
    layout.InitSplitter();
    const ctlSplitterExRect own{0, 0, 4000, 3000};
    const ctlSplitterExRect actualFirst{0, 0, 4000, 2400};
    EXPECT_EQ(layout.secondTile(own, actualFirst, kOldSecond), (ctlSplitterExRect{0, 2500, 4000, 500}));
}

// Limits: each row is applied in order to a freshly attached layout.
struct LimitStep {
    // True calls setMaxTilePercent; false calls setMinTilePercent.
    bool max;
    qint32 value;
};
struct LimitCase {
    const char *name;
    std::vector<LimitStep> steps;
    qint32 min;
    qint32 max;
};

// Test names show the case name, not its bytes.
void PrintTo(const LimitCase &c, std::ostream *os)
{
    *os << c.name;
}

class SplitterLimits : public ::testing::TestWithParam<LimitCase>
{};

// A limit is taken only if it lies in the allowed range (6 and 97 pass, 5 and 98 do not) and keeps
// min strictly below max. A refused value leaves the earlier limit in place.
TEST_P(SplitterLimits, OnlyValuesInsideTheRangeAreTaken)
{
    const LimitCase &c = GetParam();
    ctlSplitterExLayout layout;
    layout.InitSplitter();
    for (const LimitStep &step : c.steps) {
        if (step.max)
            layout.setMaxTilePercent(step.value);
        else
            layout.setMinTilePercent(step.value);
    }
    EXPECT_EQ(layout.MinTilePercent(), c.min);
    EXPECT_EQ(layout.MaxTilePercent(), c.max);
    EXPECT_EQ(layout.GetTilePct(), 70); // limits never move the bar
}

INSTANTIATE_TEST_SUITE_P(Table, SplitterLimits,
                         ::testing::Values(LimitCase{"Defaults", {}, 10, 90},
                                           LimitCase{"Max98Ignored", {{true, 98}}, 10, 90},
                                           LimitCase{"Max97Taken", {{true, 97}}, 10, 97},
                                           LimitCase{"Min5Ignored", {{false, 5}}, 10, 90},
                                           LimitCase{"Min6Taken", {{false, 6}}, 6, 90},
                                           LimitCase{"MaxBelowMinIgnored", {{false, 60}, {true, 50}}, 60, 90},
                                           LimitCase{"MaxEqualMinIgnored", {{false, 60}, {true, 60}}, 60, 90},
                                           LimitCase{"MinAboveMaxIgnored", {{true, 40}, {false, 45}}, 10, 40},
                                           LimitCase{"MinEqualMaxIgnored", {{true, 40}, {false, 40}}, 10, 40}),
                         [](const ::testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

// Before the first InitSplitter the layout is not attached. A repeat call resets the share to 70
// and the limits to 10 and 90, dropping earlier settings.
TEST(SplitterLayout, AttachingAgainRestoresTheDefaults)
{
    ctlSplitterExLayout layout;
    EXPECT_FALSE(layout.IsAttached());
    layout.InitSplitter();
    layout.SetTilePct(95);
    layout.setMinTilePercent(30);
    layout.setMaxTilePercent(60);
    layout.InitSplitter();
    EXPECT_TRUE(layout.IsAttached());
    EXPECT_EQ(layout.GetTilePct(), 70);
    EXPECT_EQ(layout.MinTilePercent(), 10);
    EXPECT_EQ(layout.MaxTilePercent(), 90);
}

TEST(SplitterLayout, BarIsStrictlyBetweenTheFirstTileAndOneHundredTwipsFurther)
{
    // The bar is the 100-twip gap after the first tile, with both edges excluded. For a first tile
    // ending at 2100, only 2101 to 2199 hit it. Side by side, x is tested against the first tile's
    // right edge instead.
    ctlSplitterExLayout layout;
    layout.InitSplitter();
    const ctlSplitterExRect first{0, 0, 4000, 2100};
    for (const int y : {2100, 2200, 0, 3000})
        EXPECT_FALSE(layout.isInsideBar({500, y}, first)) << y;
    for (const int y : {2101, 2150, 2199})
        EXPECT_TRUE(layout.isInsideBar({500, y}, first)) << y;

    layout.setTileMode(ctlSplitterExLayout::kSideBySide);
    const ctlSplitterExRect left{0, 0, 3500, 2000};
    EXPECT_FALSE(layout.isInsideBar({3500, 10}, left));
    EXPECT_TRUE(layout.isInsideBar({3550, 10}, left));
    EXPECT_FALSE(layout.isInsideBar({3600, 10}, left));
}

TEST(SplitterLayout, PressOnTheBarEdgesStartsNoDrag)
{
    // A drag starts only on a press strictly inside the bar. Once dragging, a press elsewhere does
    // not end it; only mouseUp does, returning the default pointer.
    ctlSplitterExLayout layout;
    layout.InitSplitter();
    const ctlSplitterExRect first{0, 0, 4000, 2100};
    layout.mouseDown({10, 2100}, first);
    EXPECT_FALSE(layout.IsDragging());
    layout.mouseDown({10, 2200}, first);
    EXPECT_FALSE(layout.IsDragging());
    layout.mouseDown({10, 2101}, first);
    EXPECT_TRUE(layout.IsDragging());
    // A press anywhere during a drag keeps it going; release ends it.
    layout.mouseDown({10, 10}, first);
    EXPECT_TRUE(layout.IsDragging());
    EXPECT_EQ(layout.mouseUp(), ctlSplitterExLayout::Pointer::Default);
    EXPECT_FALSE(layout.IsDragging());
}

struct DragCase {
    int y;
    qint32 expectedPercent; // 70 = unchanged
};

TEST(SplitterLayout, DragTakesOnlySharesStrictlyInsideTheLimits)
{
    // Height 2000: 100 / 2000 is exact, so the halves below are real halves.
    const ctlSplitterExRect own{0, 0, 1000, 2000};
    const ctlSplitterExRect first{0, 0, 1000, 1400};
    // The share is the pointer's position as a percent of the height, rounded half to even, and is
    // taken only strictly inside the limits. 220 of 2000 gives 11. 210 gives 10.5, which rounds to
    // 10 and is refused. 1790 gives 89.5, which rounds to 90 and is also refused. The pointer
    // stays north-south even when the share is refused, and changed reports whether the share
    // moved.
    const DragCase cases[] = {
        {200, 70},  // 10: on the lower limit
        {210, 70},  // 10.5 rounds to 10
        {220, 11},  // 11
        {230, 12},  // 11.5 rounds to 12
        {1780, 89}, // 89
        {1790, 70}, // 89.5 rounds to 90: on the upper limit
        {1800, 70}, // 90
        {-40, 70},  // dragged above the splitter
    };
    for (const DragCase &c : cases) {
        ctlSplitterExLayout layout;
        layout.InitSplitter();
        // Each case uses a fresh layout and presses at 1450, inside the bar from 1400 to 1500.
        layout.mouseDown({10, 1450}, first);
        bool changed = false;
        EXPECT_EQ(layout.mouseMove({10, c.y}, own, first, &changed), ctlSplitterExLayout::Pointer::SizeNorthSouth);
        EXPECT_EQ(layout.GetTilePct(), c.expectedPercent) << c.y;
        EXPECT_EQ(changed, c.expectedPercent != 70) << c.y;
    }
}

TEST(SplitterLayout, DragAfterAnOutOfBoundsShareStaysWithinTheLimits)
{
    ctlSplitterExLayout layout;
    layout.InitSplitter();
    // Setting 95 directly bypasses the limits, but a drag still checks them: 1940 of 2000 is 97
    // and is refused, leaving 95, while 1760 gives 88 and is taken.
    layout.SetTilePct(95);
    const ctlSplitterExRect own{0, 0, 1000, 2000};
    const ctlSplitterExRect first{0, 0, 1000, 1900};
    layout.mouseDown({10, 1950}, first);
    bool changed = false;
    layout.mouseMove({10, 1940}, own, first, &changed); // 97
    EXPECT_FALSE(changed);
    EXPECT_EQ(layout.GetTilePct(), 95);
    layout.mouseMove({10, 1760}, own, first, &changed); // 88
    EXPECT_TRUE(changed);
    EXPECT_EQ(layout.GetTilePct(), 88);
}

TEST(SplitterLayout, PointerShowsTheSizingArrowOnlyOverTheBarOrWhileDragging)
{
    ctlSplitterExLayout layout;
    layout.InitSplitter();
    // Without a drag, mouseMove only reports the pointer: the west-east arrow over the bar, the
    // default elsewhere. After a press on the bar, moving to x 2000 of 5000 sets 40 percent.
    layout.setTileMode(ctlSplitterExLayout::kSideBySide);
    const ctlSplitterExRect own{0, 0, 5000, 2000};
    const ctlSplitterExRect first{0, 0, 3500, 2000};
    // Starts true so the check proves mouseMove clears it.
    bool changed = true;
    EXPECT_EQ(layout.mouseMove({100, 10}, own, first, &changed), ctlSplitterExLayout::Pointer::Default);
    EXPECT_FALSE(changed);
    EXPECT_EQ(layout.mouseMove({3550, 10}, own, first, &changed), ctlSplitterExLayout::Pointer::SizeWestEast);
    EXPECT_FALSE(changed); // hovering moves nothing
    EXPECT_EQ(layout.GetTilePct(), 70);
    layout.mouseDown({3550, 10}, first);
    EXPECT_EQ(layout.mouseMove({2000, 10}, own, first, &changed), ctlSplitterExLayout::Pointer::SizeWestEast);
    EXPECT_EQ(layout.GetTilePct(), 40);
}

TEST(SplitterLayout, DragOverAnAreaWithoutExtentChangesNothing)
{
    ctlSplitterExLayout layout;
    layout.InitSplitter();
    // With zero height no share can be computed, so the move is ignored, even though the press at
    // 50 lies in the bar from 0 to 100 and started a drag.
    const ctlSplitterExRect own{0, 0, 1000, 0};
    const ctlSplitterExRect first{0, 0, 1000, 0};
    layout.mouseDown({10, 50}, first);
    ASSERT_TRUE(layout.IsDragging());
    bool changed = true;
    layout.mouseMove({10, 30}, own, first, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(layout.GetTilePct(), 70);
}

// The widget on a parent, converting with the screen's twips per pixel.
class SplitterWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The two tiles start at arbitrary small geometries so that a test can tell whether the
        // splitter moved them.
        parent.resize(600, 400);
        splitter = new ctlSplitterEx(&parent);
        upper = new QWidget(&parent);
        lower = new QWidget(&parent);
        upper->setGeometry(1, 1, 5, 5);
        lower->setGeometry(2, 2, 5, 5);
        parent.show(); // hidden widgets receive their resize events only when shown
        // The twips per pixel come from the splitter's screen and replace the default of 15; px
        // and tw use this ratio so that expected values go through the same conversion.
        f = ScreenTwips::twipsPerPixel(splitter);
    }

    int px(int twips) const { return ScreenTwips::toPixels(twips, f); }
    int tw(int pixels) const { return ScreenTwips::toTwips(pixels, f); }

    QWidget parent;
    ctlSplitterEx *splitter = nullptr;
    QWidget *upper = nullptr;
    QWidget *lower = nullptr;
    double f = 15;
};

TEST_F(SplitterWidget, ResizingBeforeAttachingMovesNothing)
{
    // Before AttachObjects the splitter leaves both widgets where they are and its info label
    // stays visible; attaching hides the labels.
    splitter->setGeometry(0, 0, 300, 200);
    splitter->Refresh();
    EXPECT_EQ(upper->geometry(), QRect(1, 1, 5, 5));
    EXPECT_EQ(lower->geometry(), QRect(2, 2, 5, 5));
    EXPECT_FALSE(splitter->lblInfo[0]->isHidden());
}

TEST_F(SplitterWidget, AttachArrangesAndResizeRearranges)
{
    splitter->setGeometry(0, 0, 300, 200);
    // This share is discarded, because attaching starts over at 70.
    splitter->SetTilePct(40);
    splitter->AttachObjects(upper, lower, true);
    EXPECT_EQ(splitter->GetTilePct(), 70); // attaching starts over
    EXPECT_TRUE(splitter->lblInfo[0]->isHidden());
    EXPECT_TRUE(splitter->lblInfo[1]->isHidden());

    // Expected pixels are derived through twips: 70 percent of the height, rounded half to even,
    // then back to pixels. The lower tile starts one 100-twip bar below the upper tile and ends at
    // the splitter's bottom edge.
    const int ownHeight = tw(200);
    const int firstHeight = int(ScreenTwips::roundHalfEven(ownHeight * 0.7));
    EXPECT_EQ(upper->geometry(), QRect(0, 0, 300, px(firstHeight)));
    EXPECT_EQ(lower->y(), px(tw(upper->height()) + ctlSplitterExLayout::kBarSize));
    EXPECT_EQ(lower->y() + lower->height(), 200);

    // Moving and resizing the splitter rearranges the tiles at once, in parent coordinates: the
    // upper tile follows to 20, 30 and the lower ends at 30 + 300 = 330.
    splitter->setGeometry(20, 30, 400, 300);
    EXPECT_EQ(upper->x(), 20);
    EXPECT_EQ(upper->y(), 30);
    EXPECT_EQ(upper->width(), 400);
    EXPECT_EQ(lower->y() + lower->height(), 330);

    // Changing the mode also rearranges at once: side by side, the upper tile takes the full 300
    // height and 70 percent of the width.
    splitter->setTileMode(ctlSplitterExLayout::kSideBySide);
    EXPECT_EQ(upper->height(), 300);
    EXPECT_EQ(upper->width(), px(int(ScreenTwips::roundHalfEven(tw(400) * 0.7))));
    EXPECT_EQ(lower->x() + lower->width(), 420);
}

TEST_F(SplitterWidget, NestedSplitterIsRefreshedWithItsOuterOne)
{
    // Widgets created after their parent is shown stay hidden until shown, so the list and the
    // outer splitter are shown explicitly.
    auto *list = new QWidget(&parent);
    list->show();
    splitter->setGeometry(0, 0, 300, 200);
    splitter->AttachObjects(upper, lower, true);
    splitter->setTileMode(0);

    auto *outer = new ctlSplitterEx(&parent);
    outer->show();
    outer->setGeometry(0, 0, 500, 200);
    // The inner splitter is a tile of the outer one. When the outer moves or resizes it, the inner
    // one rearranges its own tiles, so a new outer height reaches the lower inner tile.
    outer->AttachObjects(splitter, list, false);
    outer->setTileMode(ctlSplitterExLayout::kSideBySide);
    // The inner splitter now spans 70 percent of the outer width and its tiles follow.
    EXPECT_EQ(upper->width(), splitter->width());
    EXPECT_EQ(lower->width(), splitter->width());
    EXPECT_EQ(list->x() + list->width(), 500);

    outer->setGeometry(0, 0, 500, 300);
    EXPECT_EQ(lower->y() + lower->height(), 300);
}

TEST_F(SplitterWidget, DraggingTheBarWithTheMouseMovesIt)
{
    splitter->setGeometry(0, 0, 300, 200);
    splitter->AttachObjects(upper, lower, true);
    // The press lands 3 pixels below the upper tile, inside the bar. Moving to y 100 of a
    // 200-pixel splitter gives 50 percent, so the upper tile becomes 100 pixels high.
    const QPointF onBar(50, upper->height() + 3);
    const QPointF target(50, 100); // half of the height
    QMouseEvent press(QEvent::MouseButtonPress, onBar, splitter->mapToGlobal(onBar), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(splitter, &press);
    QMouseEvent move(QEvent::MouseMove, target, splitter->mapToGlobal(target), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(splitter, &move);
    EXPECT_EQ(splitter->GetTilePct(), 50);
    EXPECT_EQ(upper->height(), 100);
    // The cursor shows the vertical sizing arrow during the drag and goes back to the arrow on
    // release.
    EXPECT_EQ(splitter->cursor().shape(), Qt::SizeVerCursor);
    QMouseEvent release(QEvent::MouseButtonRelease, target, splitter->mapToGlobal(target), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(splitter, &release);
    EXPECT_FALSE(splitter->layoutState().IsDragging());
    EXPECT_EQ(splitter->cursor().shape(), Qt::ArrowCursor);
}

} // namespace
