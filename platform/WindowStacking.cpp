#include "WindowStacking.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Sets the transient parent when the window is about to be mapped: the native
// window exists then, and the window manager reads the relation before it places it.
class TransientParentOnShow : public QObject
{
public:
    TransientParentOnShow(QWidget &window, QWidget *owner)
        : QObject(&window)
        , m_owner(owner)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *window = static_cast<QWidget *>(watched);
        QWindow *native = window->windowHandle();
        if (!native || !m_owner)
            return false;
        const bool onTop = m_owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (onTop) {
            m_owner->winId(); // the owner needs a native window to be named as the parent
            native->setTransientParent(m_owner->windowHandle());
        } else if (native->transientParent() == m_owner->windowHandle()) {
            native->setTransientParent(nullptr);
        }

        return false;
    }

private:
    QPointer<QWidget> m_owner;
};

int clamped(int value, int low, int high)
{
    return high < low ? low : std::clamp(value, low, high);
}

} // namespace

namespace WindowStacking {

void keepAbove(QWidget &window, QWidget *owner)
{
    if (!owner || owner == &window)
        return;
    // Window managers differ in whether a transient window shares its owner's on-top
    // layer (openbox does not): while the owner is on top the window is put in that
    // layer itself, which it enters above the owner when it is shown.
    if (owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    new TransientParentOnShow(window, owner);
}

QPoint openingPosition(const QSize &frameSize, const QRect &available, const QRect &avoid,
                       const QList<QPoint> &taken, int step)
{
    QRect frame(QPoint(0, 0), frameSize);
    frame.moveCenter(available.center());
    if (!avoid.isEmpty() && frame.intersects(avoid)) {
        const int roomLeft = avoid.left() - available.left();
        const int roomRight = available.right() - avoid.right();
        if (roomRight >= roomLeft)
            frame.moveLeft(avoid.right() + 1);
        else
            frame.moveRight(avoid.left() - 1);
    }
    frame.moveLeft(clamped(frame.left(), available.left(), available.right() - frame.width() + 1));
    frame.moveTop(clamped(frame.top(), available.top(), available.bottom() - frame.height() + 1));

    // A taken spot moves on, within the area; after a full round the first spot stays.
    if (step > 0) {
        const QPoint first = frame.topLeft();
        for (int i = 0; i < taken.size() && taken.contains(frame.topLeft()); ++i) {
            QPoint next = frame.topLeft() + QPoint(step, step);
            if (next.x() + frame.width() - 1 > available.right() || next.y() + frame.height() - 1 > available.bottom())
                next = available.topLeft();
            frame.moveTopLeft(next);
        }
        if (taken.contains(frame.topLeft()))
            frame.moveTopLeft(first);
    }
    return frame.topLeft();
}

} // namespace WindowStacking
