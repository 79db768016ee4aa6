#pragma once

#include <QtGlobal>

class QWidget;

// Drawing the user's attention to a window: the window system's attention request
// (on X11 the "demands attention" state, which task bars show by flashing or
// highlighting the window's button).
namespace mdlWindowFlash {

// Asks for attention until the window is activated or FlashWindowStop is called. The
// window manager decides how the request looks and how often it blinks, so the count
// is not used. An active window, or one that has never been shown, is left alone.
void FlashWindowStart(QWidget *window, qint16 count);

// Withdraws the request; a window that is not asking for attention stays as it is.
void FlashWindowStop(QWidget *window);

} // namespace mdlWindowFlash
