#include "mdlWindowFlash.h"

#include <QWidget>
#include <QWindow>

namespace mdlWindowFlash {

namespace {

QWindow *topLevelWindowOf(QWidget *widget)
{
    return widget ? widget->window()->windowHandle() : nullptr;
}

// QWindow has no public call to withdraw an attention request before the window is
// activated; its own timed withdrawal is a meta-object slot we can invoke by name.
// When the slot is missing the call fails quietly and the request stays until the
// window is activated.
void clearAttention(QWindow *window)
{
    QMetaObject::invokeMethod(window, "_q_clearAlert", Qt::DirectConnection);
}

} // namespace

void FlashWindowStart(QWidget *window, qint16 /*count*/)
{
    QWindow *handle = topLevelWindowOf(window);
    if (!handle || handle->isActive())
        return;
    // Qt ignores a new request while it believes an earlier one stands, which it may
    // still do after the window manager dropped it on activation: start afresh.
    clearAttention(handle);
    handle->alert(0);
}

void FlashWindowStop(QWidget *window)
{
    if (QWindow *handle = topLevelWindowOf(window))
        clearAttention(handle);
}

} // namespace mdlWindowFlash
