#pragma once

#include "WindowPlacement.h"

class QWidget;

// The main window's placement between the window and the stored form (twips, the
// window's normal bounds, its state and visibility). The stored position is that of
// the window's frame, the window manager's title bar included, so that a window
// stored at 0,0 opens with its title bar on the screen.
namespace MainWindowPlacement {

// The window's placement now; the bounds are its normal ones also while it is
// maximized or minimized.
WindowPlacement capture(const QWidget &window);

// Gives the window the stored bounds (moved onto a monitor when none shows any part
// of them) and shows it in the stored state when the placement is visible.
void apply(QWidget &window, const WindowPlacement &placement);

} // namespace MainWindowPlacement
