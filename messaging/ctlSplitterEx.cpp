/*
 * Lays out two sibling tiles beside a draggable bar, keeping the arithmetic in ctlSplitterExLayout
 * and working in twips. Each arrangement reads the splitter's and tiles' pixel geometry, converts
 * it to twips, lets the layout compute new rectangles and writes them back as pixels. Mouse events
 * pass the pointer to the layout, which reports the cursor shape and whether the share moved.
 * AttachObjects must come before any arrangement takes effect, and nested splitters among the
 * tiles are refreshed after their own tile moves.
 */
#include "ctlSplitterEx.h"

#include "ScreenTwips.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

ctlSplitterEx::ctlSplitterEx(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true); // the pointer changes over the bar without a button held
    auto *box = new QVBoxLayout(this);
    // Placeholder captions that are shown until tiles are attached.
    const QString hints[2] = {QStringLiteral("SplitterEx"), QStringLiteral("(must be behind its attached objects)")};
    for (int i = 0; i < 2; ++i) {
        lblInfo[i] = new QLabel(hints[i], this);
        lblInfo[i]->setTextFormat(Qt::PlainText);
        lblInfo[i]->setAlignment(Qt::AlignCenter);
        // The labels let mouse events through, so the splitter itself receives presses and drags
        // over them.
        lblInfo[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->addWidget(lblInfo[i]);
    }
}

void ctlSplitterEx::setTileMode(qint32 mode)
{
    m_layout.setTileMode(mode);
    ArrangeTiles();
}

void ctlSplitterEx::SetTilePct(qint32 tilePct)
{
    m_layout.SetTilePct(tilePct);
    ArrangeTiles();
}

void ctlSplitterEx::AttachObjects(QWidget *oLeft, QWidget *oRight, bool InitZOrder)
{
    m_firstTile = oLeft;
    m_secondTile = oRight;
    // The layout is initialised before the arrangement below, which does nothing until the layout
    // reports being attached.
    m_layout.InitSplitter();
    for (QLabel *label : lblInfo)
        label->hide();
    // Raising the tiles puts them above the splitter, which must stay behind them.
    if (InitZOrder) {
        if (oLeft)
            oLeft->raise();
        if (oRight)
            oRight->raise();
    }
    ArrangeTiles();
}

void ctlSplitterEx::Refresh()
{
    ArrangeTiles();
}

void ctlSplitterEx::ArrangeTiles()
{
    // The tiles share the splitter's parent coordinates; without a parent there is
    // nothing the splitter's own position could be measured against.
    if (!m_layout.IsAttached() || !parentWidget())
        return;
    const ctlSplitterExRect own = ownRect();
    if (m_firstTile)
        setTileRect(m_firstTile, m_layout.firstTile(own, tileRect(m_firstTile)));
    if (m_secondTile) {
        // The bar follows the first tile as it really lies, minimum sizes included.
        const ctlSplitterExRect first = m_firstTile ? tileRect(m_firstTile) : ctlSplitterExRect{};
        setTileRect(m_secondTile, m_layout.secondTile(own, first, tileRect(m_secondTile)));
    }
    // A tile that is itself a splitter lays out its own tiles for its new size.
    for (QWidget *tile : {m_firstTile.data(), m_secondTile.data()}) {
        if (auto *inner = qobject_cast<ctlSplitterEx *>(tile))
            inner->Refresh();
    }
}

ctlSplitterExRect ctlSplitterEx::ownRect() const
{
    return tileRect(this);
}

ctlSplitterExRect ctlSplitterEx::tileRect(const QWidget *tile) const
{
    // The factor of the screen this splitter is on; positions are relative to the parent, so one
    // factor serves for every tile.
    const double f = ScreenTwips::twipsPerPixel(this);
    const QRect g = tile->geometry();
    return {ScreenTwips::toTwips(g.x(), f), ScreenTwips::toTwips(g.y(), f), ScreenTwips::toTwips(g.width(), f),
            ScreenTwips::toTwips(g.height(), f)};
}

void ctlSplitterEx::setTileRect(QWidget *tile, const ctlSplitterExRect &rect)
{
    ScreenTwips::setGeometry(tile, rect.left, rect.top, rect.width, rect.height);
}

QPoint ctlSplitterEx::pointerTwips(const QMouseEvent *event) const
{
    const double f = ScreenTwips::twipsPerPixel(this);
    const QPointF p = event->position();
    return {ScreenTwips::toTwips(p.x(), f), ScreenTwips::toTwips(p.y(), f)};
}

void ctlSplitterEx::showPointer(ctlSplitterExLayout::Pointer pointer)
{
    switch (pointer) {
    case ctlSplitterExLayout::Pointer::SizeNorthSouth: setCursor(Qt::SizeVerCursor); break;
    case ctlSplitterExLayout::Pointer::SizeWestEast: setCursor(Qt::SizeHorCursor); break;
    case ctlSplitterExLayout::Pointer::Default: unsetCursor(); break;
    }
}

void ctlSplitterEx::mousePressEvent(QMouseEvent *event)
{
    // The layout needs the first tile's current rectangle to tell whether the press lies on the
    // bar.
    const ctlSplitterExRect first = m_firstTile ? tileRect(m_firstTile) : ctlSplitterExRect{};
    m_layout.mouseDown(pointerTwips(event), first);
    event->accept();
}

void ctlSplitterEx::mouseMoveEvent(QMouseEvent *event)
{
    const ctlSplitterExRect first = m_firstTile ? tileRect(m_firstTile) : ctlSplitterExRect{};
    bool shareChanged = false;
    // The cursor is updated on each move, and the tiles are rearranged only when the drag changed
    // the share.
    showPointer(m_layout.mouseMove(pointerTwips(event), ownRect(), first, &shareChanged));
    if (shareChanged)
        ArrangeTiles();
    event->accept();
}

void ctlSplitterEx::mouseReleaseEvent(QMouseEvent *event)
{
    // Ending a drag returns the cursor the layout chooses for the pointer's rest position.
    showPointer(m_layout.mouseUp());
    event->accept();
}

void ctlSplitterEx::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new size changes the room to share, so the tiles are laid out again.
    ArrangeTiles();
}

void ctlSplitterEx::moveEvent(QMoveEvent *event)
{
    // The tiles lie over the splitter, so they follow it when it only moves as well.
    QWidget::moveEvent(event);
    ArrangeTiles();
}
