#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Keeping the program's own windows in view of its contact list, which may be kept
// above every other window.
namespace WindowStacking {

// While owner is kept on top (Qt::WindowStaysOnTopHint), the window is kept on top as
// well and shown as the owner's transient window, which window managers keep above the
// owner; so the list never covers a window the program opens. Call it when the
// window's own flags are set, before it is shown; a null owner changes nothing. A
// window that is open when the owner is shown on top later (a window opened during the
// start-up, before the list comes up) is put on top then, without taking the focus;
// an owner that the user raises goes back under the shown window and keeps the focus.
void keepAbove(QWidget &window, QWidget *owner);

// Where a new window with the given frame size opens on the available area: centred,
// unless that would put it under the window to avoid (the contact list's frame; empty
// when the list is not shown), then beside that window on the side with more room, as
// far as the area allows. A spot that an open window already took (its frame's top
// left) moves on by step down and right, so that windows opened one after another do
// not hide each other exactly.
QPoint openingPosition(const QSize &frameSize, const QRect &available, const QRect &avoid, const QList<QPoint> &taken,
                       int step);

// How far, in twips, a window opened on a spot another one took moves on.
inline constexpr int kCascadeStepTwips = 360;

// Moves a window that has not been shown yet to its opening position on the available
// area of the list's screen, beside the list while the list is shown. Its frame is not
// known before the window manager draws one; the list's frame, which the same window
// manager drew, gives its size. So the window opens with its whole frame, title bar and
// borders included, on the available area, wherever the list is.
void placeOnOpening(QWidget &window, const QWidget *list, const QList<QPoint> &taken = {}, int step = 0);

} // namespace WindowStacking
