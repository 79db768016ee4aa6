#pragma once

#include <QRect>

// Thickness of window captions and frames, in twips (1/1440 inch), which callers add
// to a window's inner size to get its outer size.
namespace mdlWindowsObjectSizes {

constexpr int kTwipsPerInch = 1440;

// Pixels along one axis to twips at that axis's logical dots per inch, rounded to the
// nearest whole twip.
int pixelsToTwips(int pixels, qreal logicalDpi);

// Frame parts of a top-level window in pixels: the caption's height and the frame's
// thickness on one side, across and down.
struct FrameMetrics {
    int captionHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;
};

// The parts as a decorated window shows them: its outer (frame) rectangle against its
// inner one. The caption is what the top edge holds beyond the bottom frame's height.
FrameMetrics frameMetricsFromGeometry(const QRect &frame, const QRect &inner);

// The window manager's frame as a visible decorated top-level window of this program
// shows it; until one is shown (or without a window manager), the style's figures for
// a window title bar and frame.
FrameMetrics currentFrameMetrics();

// Caption height + 2 x frame height, vertical twips.
int GetCaptionAndFrameHeight();
// 2 x frame width, horizontal twips.
int GetFrameWidth();
// 2 x frame height, vertical twips.
int GetFrameHeight();

} // namespace mdlWindowsObjectSizes
