#include "WindowStacking.h"
#include "X11ForegroundWindow.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Ties a window to its owner while the owner is kept on top. The transient parent is
// set when the window is about to be mapped: the native window exists then, and the
// window manager reads the relation before it places it (Qt hands it on for dialogs;
// an ordinary window keeps its place above the owner by the two steps below). An owner
// that is shown on top after the window (the contact list comes up, or is put on top,
// after a window the start-up opened) takes the shown window into its on-top layer;
// an owner raised within that layer goes back under the window.
class KeepAboveOwner : public QObject
{
public:
    KeepAboveOwner(QWidget &window, QWidget &owner)
        : QObject(&window),
          m_window(&window),
          m_owner(&owner)
    {
        window.installEventFilter(this);
        owner.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_owner)
            return false;
        if (watched == m_owner->windowHandle() && event->type() == QEvent::Expose && !m_lowerPending) {
            // The list shows more of itself: the user may have raised it (a click on
            // it raises it, whether or not it had the focus). Within the on-top layer
            // it goes back under the program's own windows, whose order among
            // themselves stays, and keeps the focus.
            m_lowerPending = true;
            QTimer::singleShot(0, this, [this] {
                m_lowerPending = false;
                lowerOwner();
            });
            return false;
        }
        if (event->type() != QEvent::Show)
            return false;
        if (watched == m_window) {
            tieToOwner();
        } else if (watched == m_owner && !m_followPending) {
            // Not within the owner's own show: changing the window's flags hides and
            // shows it again.
            m_followPending = true;
            QTimer::singleShot(0, this, [this] {
                m_followPending = false;
                followOwner();
            });
        }
        return false;
    }

private:
    bool ownerOnTop() const { return m_owner && m_owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

    void tieToOwner()
    {
        QWindow *native = m_window->windowHandle();
        if (!native)
            return;
        if (ownerOnTop()) {
            m_owner->winId(); // the owner needs a native window to be named as the parent
            native->setTransientParent(m_owner->windowHandle());
            if (m_watchedOwnerWindow != m_owner->windowHandle()) {
                m_watchedOwnerWindow = m_owner->windowHandle();
                m_watchedOwnerWindow->installEventFilter(this);
            }
        } else if (native->transientParent() == m_owner->windowHandle()) {
            native->setTransientParent(nullptr);
        }
    }

    void lowerOwner()
    {
        if (!m_owner || !ownerOnTop() || !m_window->isVisible() || m_window->isMinimized())
            return;
        // The list also shows more of itself when a window above it goes lower, for
        // example another program's list on top that goes under its own windows in
        // turn. Lowering it then would uncover that list, and the two would pass the
        // lowest place back and forth for ever; it is lowered only while it really lies
        // above the window.
        const QWindow *owner = m_owner->windowHandle();
        const QWindow *window = m_window->windowHandle();
        if (owner && window && X11ForegroundWindow::isStackedAbove(owner->winId(), window->winId()) == false)
            return;
        m_owner->lower();
    }

    void followOwner()
    {
        if (!m_owner || !m_owner->isVisible() || !ownerOnTop() || !m_window->isVisible()
            || m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return;
        // The change of flags hides the window and may give it a new native window. It
        // comes back with its frame where it was; one that the window manager has not
        // framed yet (its place is not known) is placed by the window manager again,
        // not at the window's provisional 0,0 with its title bar off the screen.
        const QRect frame = m_window->frameGeometry();
        const bool placed = frame != m_window->geometry() || m_window->testAttribute(Qt::WA_Moved);
        const QSize size = m_window->size();
        m_window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        m_window->resize(size);
        if (placed)
            m_window->move(frame.topLeft());
        const bool withoutActivating = m_window->testAttribute(Qt::WA_ShowWithoutActivating);
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        m_window->show();
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating);
    }

    QWidget *m_window;
    QPointer<QWidget> m_owner;
    bool m_followPending = false;
    bool m_lowerPending = false;
    QPointer<QWindow> m_watchedOwnerWindow;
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
    new KeepAboveOwner(window, *owner);
}

QPoint openingPosition(const QSize &frameSize, const QRect &available, const QRect &avoid, const QList<QPoint> &taken,
                       int step)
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

void placeOnOpening(QWidget &window, const QWidget *list, const QList<QPoint> &taken, int step)
{
    const QScreen *shown = list ? list->screen() : window.screen();
    if (!shown)
        return;
    QRect avoid;
    QSize frame = window.size();
    if (list) {
        // A list the window manager has not framed yet has no frame beyond its own size.
        frame += list->frameGeometry().size() - list->size();
        if (list->isVisible() && !list->isMinimized())
            avoid = list->frameGeometry();
    }
    window.move(openingPosition(frame, shown->availableGeometry(), avoid, taken, step));
}

} // namespace WindowStacking
