#pragma once

#include "mdlScreenDetection.h"

// The window in front as an X window manager describes it (the extended window
// manager hints). The display connection is opened at the first question and kept for
// the run.
namespace X11ForegroundWindow {

// True when the program's windows live on an X display that can be opened.
bool isAvailable();

// The active window's size, its monitor, its full-screen state and whether it is the
// desktop or a dock; no value when the window manager names no active window or the
// window went away while being asked about.
std::optional<mdlScreenDetection::ForegroundWindowSample> sample();

// Whether the managed window upper lies above the managed window lower in the window
// manager's stacking; no value when either is not in its list or nobody keeps one.
std::optional<bool> isStackedAbove(unsigned long upper, unsigned long lower);

} // namespace X11ForegroundWindow
