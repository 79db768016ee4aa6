/*
 * Measures caption and frame thickness in pixels, from a visible decorated top-level window's
 * frame against its inner rectangle or else from the style's metrics, and converts the totals to
 * twips at the primary screen's logical DPI for that axis.
 */
#include "mdlWindowsObjectSizes.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace mdlWindowsObjectSizes {

namespace {

// What the screen reports when there is none to ask.
constexpr qreal kFallbackDpi = 96.0;

qreal logicalDpiX()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : kFallbackDpi;
}

qreal logicalDpiY()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : kFallbackDpi;
}

} // namespace

int pixelsToTwips(int pixels, qreal logicalDpi)
{
    // A zero or negative DPI would divide by zero or flip the sign. Example: 30 pixels at 96 DPI
    // gives 30 * 1440 / 96 = 450 twips.
    if (logicalDpi <= 0)
        logicalDpi = kFallbackDpi;
    return int(std::lround(pixels * kTwipsPerInch / logicalDpi));
}

FrameMetrics frameMetricsFromGeometry(const QRect &frame, const QRect &inner)
{
    FrameMetrics m;
    m.frameWidth = qMax(0, inner.left() - frame.left());
    m.frameHeight = qMax(0, frame.bottom() - inner.bottom());
    // Example: frame top 0, inner top 30 and a bottom frame of 4 give a caption of 26, since the
    // top edge holds the caption plus one frame's thickness.
    m.captionHeight = qMax(0, inner.top() - frame.top() - m.frameHeight);
    return m;
}

FrameMetrics currentFrameMetrics()
{
    for (const QWidget *w : QApplication::topLevelWidgets()) {
        // Hidden, minimized, popup, tooltip and frameless windows carry no window manager
        // decoration to measure.
        if (!w->isVisible() || w->isMinimized() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip
            || (w->windowFlags() & Qt::FramelessWindowHint))
            continue;
        const QRect frame = w->frameGeometry();
        const QRect inner = w->geometry();
        // Equal rectangles mean the window has no decoration yet, so the search goes on.
        if (frame != inner)
            return frameMetricsFromGeometry(frame, inner);
    }
    FrameMetrics m;
    if (const QStyle *style = QApplication::style()) {
        m.captionHeight = style->pixelMetric(QStyle::PM_TitleBarHeight);
        m.frameWidth = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
        m.frameHeight = m.frameWidth;
    }
    return m;
}

int GetCaptionAndFrameHeight()
{
    const FrameMetrics m = currentFrameMetrics();
    return pixelsToTwips(m.captionHeight + 2 * m.frameHeight, logicalDpiY());
}

int GetFrameWidth()
{
    return pixelsToTwips(2 * currentFrameMetrics().frameWidth, logicalDpiX());
}

int GetFrameHeight()
{
    return pixelsToTwips(2 * currentFrameMetrics().frameHeight, logicalDpiY());
}

} // namespace mdlWindowsObjectSizes
