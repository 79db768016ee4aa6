/*
 * Changes a window's stay-on-top flag, and optionally its visibility, while keeping its place and
 * not taking the focus.
 */
#include "SetOnTop.h"

#include <QWidget>

namespace {

void showWithoutActivating(QWidget *window)
{
    const bool before = window->testAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
    // The attribute is put back, so later ordinary show() calls activate the window as before.
    window->setAttribute(Qt::WA_ShowWithoutActivating, before);
}

} // namespace

void SetOnTop(QWidget *window, bool onTop, bool visible, bool changeVisibility)
{
    if (!window)
        return;
    const bool wasVisible = window->isVisible();
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop) {
        const QRect geometry = window->geometry();
        // Changing a window flag hides a shown window; it comes back where it was.
        window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        // A window that was shown is restored and shown again, unless this call is about to hide
        // it anyway: with changeVisibility true and visible false it stays hidden.
        if (wasVisible && !(changeVisibility && !visible)) {
            window->setGeometry(geometry);
            showWithoutActivating(window);
        }
    }
    if (!changeVisibility)
        return;
    if (visible)
        showWithoutActivating(window);
    else
        window->hide();
}
