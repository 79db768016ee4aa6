#pragma once

#include <QPoint>
#include <QtGlobal>

// A rectangle in the parent window's units (twips): what the splitter reads of itself
// and of its tiles, and what it sets on the tiles.
struct ctlSplitterExRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ctlSplitterExRect &) const = default;
};

// The rules of the splitter control without a widget: the share of the first tile,
// its limits, where the tiles go, where the bar is and what a drag does. All values
// are twips in the parent window's coordinates; pointer positions are twips in the
// splitter's own coordinates.
class ctlSplitterExLayout
{
public:
    static constexpr int kBarSize = 100;
    static constexpr qint32 kSideBySide = 1; // any other TileMode stacks the tiles
    static constexpr qint32 kDefaultMinTilePercent = 10;
    static constexpr qint32 kDefaultMaxTilePercent = 90;
    static constexpr qint32 kDefaultTilePercent = 70;

    // What the pointer over the splitter looks like.
    enum class Pointer { Default, SizeNorthSouth, SizeWestEast };

    // Back to the attached defaults: limits 10 and 90, share 70; attached from now on.
    void InitSplitter();
    bool IsAttached() const { return m_isAttached; }

    // Taken only when 5 < value < 98 and the value stays above MinTilePercent.
    void setMaxTilePercent(qint32 value);
    // Taken only when 5 < value < 98 and the value stays below MaxTilePercent.
    void setMinTilePercent(qint32 value);
    qint32 MaxTilePercent() const { return m_maxTilePercent; }
    qint32 MinTilePercent() const { return m_minTilePercent; }

    void setTileMode(qint32 mode) { m_tileMode = mode; }
    qint32 TileMode() const { return m_tileMode; }
    bool isSideBySide() const { return m_tileMode == kSideBySide; }

    // Any value, without a bound check.
    void SetTilePct(qint32 percent) { m_tilePercent = percent; }
    qint32 GetTilePct() const { return m_tilePercent; }

    // Where the first tile goes inside the area own. A negative size cannot be set, so
    // that value stays as current has it.
    ctlSplitterExRect firstTile(const ctlSplitterExRect &own, const ctlSplitterExRect &current) const;
    // Where the second tile goes, after the bar that follows the first tile as it
    // actually lies (first, read back after it was set).
    ctlSplitterExRect secondTile(const ctlSplitterExRect &own, const ctlSplitterExRect &first,
                                 const ctlSplitterExRect &current) const;

    // Whether a pointer position lies strictly inside the bar that follows the first
    // tile (its height when stacked, its width side by side).
    bool isInsideBar(QPoint position, const ctlSplitterExRect &first) const;

    // Mouse down: a drag starts when the position is inside the bar (or goes on).
    void mouseDown(QPoint position, const ctlSplitterExRect &first);
    // Mouse move. During a drag the share follows the pointer when it stays strictly
    // between the limits; *shareChanged tells whether the tiles need arranging.
    Pointer mouseMove(QPoint position, const ctlSplitterExRect &own, const ctlSplitterExRect &first,
                      bool *shareChanged);
    // Mouse up: the drag ends.
    Pointer mouseUp();
    bool IsDragging() const { return m_isDragging; }

private:
    qint32 m_tilePercent = kDefaultTilePercent;
    qint32 m_tileMode = 0;
    qint32 m_minTilePercent = kDefaultMinTilePercent;
    qint32 m_maxTilePercent = kDefaultMaxTilePercent;
    bool m_isDragging = false;
    bool m_isAttached = false;
};
