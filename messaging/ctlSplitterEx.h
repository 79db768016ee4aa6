#pragma once

#include "ctlSplitterExLayout.h"

#include <QPointer>
#include <QWidget>

class QLabel;

// Divides the area it covers between two other widgets of the same parent (the tiles),
// one above the other or side by side, with a bar of 100 twips between them that the
// user drags. The tiles lie in front of the splitter, so only the bar shows it. A tile
// may be another splitter, which then arranges its own tiles in turn.
//
// Host order: place the splitter over the shared area, AttachObjects, set TileMode and
// SetTilePct (attaching resets the share to 70), then move or size the splitter when
// the layout changes; read GetTilePct to remember the share.
class ctlSplitterEx : public QWidget
{
    Q_OBJECT

public:
    explicit ctlSplitterEx(QWidget *parent = nullptr);

    void setMaxTilePercent(qint32 value) { m_layout.setMaxTilePercent(value); }
    void setMinTilePercent(qint32 value) { m_layout.setMinTilePercent(value); }
    // Stored as it is, then the tiles are arranged.
    void setTileMode(qint32 mode);
    // Stored without a bound check, then the tiles are arranged.
    void SetTilePct(qint32 tilePct);
    qint32 GetTilePct() const { return m_layout.GetTilePct(); }
    // Takes oLeft (upper or left) and oRight as tiles with the default limits and
    // share; with InitZOrder both are brought in front (oLeft first).
    void AttachObjects(QWidget *oLeft, QWidget *oRight, bool InitZOrder);
    // Arranges the tiles again.
    void Refresh();

    const ctlSplitterExLayout &layoutState() const { return m_layout; }

    // The hint labels shown until the splitter is attached.
    QLabel *lblInfo[2] = {nullptr, nullptr};

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void ArrangeTiles();
    ctlSplitterExRect ownRect() const;
    ctlSplitterExRect tileRect(const QWidget *tile) const;
    void setTileRect(QWidget *tile, const ctlSplitterExRect &rect);
    QPoint pointerTwips(const QMouseEvent *event) const;
    void showPointer(ctlSplitterExLayout::Pointer pointer);

    ctlSplitterExLayout m_layout;
    QPointer<QWidget> m_firstTile;
    QPointer<QWidget> m_secondTile;
};
