/*
 * Decides full-screen from one sample of the window in front, taken from the test probe when one
 * is set and otherwise from the X11 query when that is available.
 */
#include "mdlScreenDetection.h"

#include "X11ForegroundWindow.h"

namespace mdlScreenDetection {

namespace {

ForegroundWindowProbe &replacementProbe()
{
    static ForegroundWindowProbe probe;
    return probe;
}

} // namespace

bool IsForegroundWindowFullScreen(const ForegroundWindowSample &sample)
{
    // Without any monitor there is nothing to compare against, so the window counts as
    // full-screen.
    if (!sample.monitorSize)
        return true;
    if (sample.desktopOrTaskbar)
        return false;
    if (sample.fullScreenState)
        return true;
    // Example: a 1920x1080 window on a 1920x1080 monitor counts, a 1920x1050 one does not.
    return sample.windowSize.width() >= sample.monitorSize->width()
        && sample.windowSize.height() >= sample.monitorSize->height();
}

bool hasForegroundWindowProbe()
{
    return replacementProbe() || X11ForegroundWindow::isAvailable();
}

bool IsFullScreenAppRunning()
{
    std::optional<ForegroundWindowSample> sample;
    if (replacementProbe())
        sample = replacementProbe()();
    else if (X11ForegroundWindow::isAvailable())
        sample = X11ForegroundWindow::sample();
    return sample && IsForegroundWindowFullScreen(*sample);
}

void setForegroundWindowProbe(ForegroundWindowProbe probe)
{
    replacementProbe() = std::move(probe);
}

} // namespace mdlScreenDetection
