#pragma once

#include <QSize>

#include <functional>
#include <optional>

// Whether a full-screen program is in front, so that the toast can stay hidden while
// the user watches a film or plays.
namespace mdlScreenDetection {

// What the window system tells about the window in front.
struct ForegroundWindowSample {
    QSize windowSize;
    // The whole size of the monitor the window is on (the primary one when it is on
    // none); no value when the system has no monitor at all.
    std::optional<QSize> monitorSize;
    // The window manager shows the window full-screen.
    bool fullScreenState = false;
    // The window is the desktop background or a panel/taskbar.
    bool desktopOrTaskbar = false;
};

// Asks the window system about the window in front; no value when none is in front.
using ForegroundWindowProbe = std::function<std::optional<ForegroundWindowSample>()>;

// True when the window is not the desktop or a taskbar and is full-screen: shown so
// by the window manager, or at least as wide and as high as its monitor (only sizes
// count, not positions). True as well when no monitor could be found.
bool IsForegroundWindowFullScreen(const ForegroundWindowSample &sample);

// True when a window system probe can answer: the program's windows are on an X
// display. False otherwise, e.g. offscreen or on Wayland alone.
bool hasForegroundWindowProbe();

// The answer of the probe for the window in front; false when there is no probe or
// no window in front.
bool IsFullScreenAppRunning();

// Replaces the window system probe (tests put a fake here); an empty function brings
// the system's probe back.
void setForegroundWindowProbe(ForegroundWindowProbe probe);

} // namespace mdlScreenDetection
