/*
 * Implements the splitter's rules without a widget: bounded setters for the share limits, where
 * the two tiles go around the bar, and the drag driven by mouseDown, mouseMove and mouseUp.
 * firstTile is worked out from the share, while secondTile follows the first tile as it actually
 * lies, so the host sets the first tile and reads it back before asking for the second. The three
 * mouse methods share m_isDragging: a press inside the bar sets it, and only mouseUp clears it.
 */
#include "ctlSplitterExLayout.h"

#include "ScreenTwips.h"

namespace {

constexpr qint32 kLowestLimit = 5;   // limits must lie strictly above this
constexpr qint32 kHighestLimit = 98; // and strictly below this

// The extent's part for a percentage, rounded with ScreenTwips::roundHalfEven; for example, extent
// 3000 at 70 gives 2100.
int shareOf(int extent, qint32 percent)
{
    return int(ScreenTwips::roundHalfEven(double(extent) * percent / 100.0));
}

// A size that cannot be set keeps the tile's current one.
int sizeOrCurrent(int wanted, int current)
{
    return wanted < 0 ? current : wanted;
}

} // namespace

void ctlSplitterExLayout::InitSplitter()
{
    m_minTilePercent = kDefaultMinTilePercent;
    m_maxTilePercent = kDefaultMaxTilePercent;
    m_tilePercent = kDefaultTilePercent;
    m_isAttached = true;
}

void ctlSplitterExLayout::setMaxTilePercent(qint32 value)
{
    // A new maximum must also stay above the current minimum, and the next setter mirrors this, so
    // the order of calls matters: with limits 10 and 90, a minimum of 92 is refused until the
    // maximum has been raised past it.
    if (value > kLowestLimit && value < kHighestLimit && value > m_minTilePercent)
        m_maxTilePercent = value;
}

void ctlSplitterExLayout::setMinTilePercent(qint32 value)
{
    if (value > kLowestLimit && value < kHighestLimit && value < m_maxTilePercent)
        m_minTilePercent = value;
}

// The first tile always starts at the area's corner, and only its extent along the split axis is
// the share; side by side with own.width 5000 at 70, its width is 3500 and its height is the
// area's.
ctlSplitterExRect ctlSplitterExLayout::firstTile(const ctlSplitterExRect &own, const ctlSplitterExRect &current) const
{
    ctlSplitterExRect r;
    r.left = own.left;
    r.top = own.top;
    if (isSideBySide()) {
        r.height = sizeOrCurrent(own.height, current.height);
        r.width = sizeOrCurrent(shareOf(own.width, m_tilePercent), current.width);
    } else {
        r.width = sizeOrCurrent(own.width, current.width);
        r.height = sizeOrCurrent(shareOf(own.height, m_tilePercent), current.height);
    }
    return r;
}

ctlSplitterExRect ctlSplitterExLayout::secondTile(const ctlSplitterExRect &own, const ctlSplitterExRect &first,
                                                  const ctlSplitterExRect &current) const
{
    ctlSplitterExRect r;
    if (isSideBySide()) {
        r.top = own.top;
        r.height = sizeOrCurrent(own.height, current.height);
        // Uses the first tile as read back, so the bar and the second tile follow it even when it
        // kept a size other than the one asked; with a width of 3500 in an area 5000 wide at left
        // 0, the second tile starts at 3600 and is 1400 wide.
        r.left = first.left + first.width + kBarSize;
        r.width = sizeOrCurrent((own.left + own.width) - r.left, current.width);
    } else {
        r.left = own.left;
        r.width = sizeOrCurrent(own.width, current.width);
        r.top = first.top + first.height + kBarSize;
        r.height = sizeOrCurrent((own.top + own.height) - r.top, current.height);
    }
    return r;
}

bool ctlSplitterExLayout::isInsideBar(QPoint position, const ctlSplitterExRect &first) const
{
    const int at = isSideBySide() ? position.x() : position.y();
    // The position is in the splitter's own coordinates while first gives a size, which matches
    // because firstTile puts the first tile at the splitter's corner.
    const int barStart = isSideBySide() ? first.width : first.height;
    // Both ends are excluded: with first.height 2100, only a y from 2101 to 2199 counts.
    return at > barStart && at < barStart + kBarSize;
}

void ctlSplitterExLayout::mouseDown(QPoint position, const ctlSplitterExRect &first)
{
    // A press outside the bar does not end a drag that is already going on.
    m_isDragging = isInsideBar(position, first) || m_isDragging;
}

ctlSplitterExLayout::Pointer ctlSplitterExLayout::mouseMove(QPoint position, const ctlSplitterExRect &own,
                                                            const ctlSplitterExRect &first, bool *shareChanged)
{
    if (shareChanged)
        *shareChanged = false;
    Pointer pointer = Pointer::Default;
    // During a drag the sizing pointer stays even when the pointer leaves the bar.
    if (isInsideBar(position, first) || m_isDragging)
        pointer = isSideBySide() ? Pointer::SizeWestEast : Pointer::SizeNorthSouth;
    if (!m_isDragging)
        return pointer;

    const int extent = isSideBySide() ? own.width : own.height;
    // Without an extent there is no share to work out; the bar stays where it is.
    if (extent <= 0)
        return pointer;
    const int at = isSideBySide() ? position.x() : position.y();
    // The share is the pointer's place along the extent; with extent 3000 and y 1500 it is 50.
    // With limits 10 and 90, a y of 2700 gives 90, which is refused, so the share stays as it was.
    const qint64 pct = ScreenTwips::roundHalfEven(100.0 / extent * at);
    if (pct > m_minTilePercent && pct < m_maxTilePercent) {
        m_tilePercent = qint32(pct);
        if (shareChanged)
            *shareChanged = true;
    }
    return pointer;
}

ctlSplitterExLayout::Pointer ctlSplitterExLayout::mouseUp()
{
    // Ends the drag wherever the pointer is; the share keeps its last accepted value.
    m_isDragging = false;
    return Pointer::Default;
}
