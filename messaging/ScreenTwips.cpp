#include "ScreenTwips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ScreenTwips {

namespace {
constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackTwipsPerPixel = 15.0; // 96 dpi

int toInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

double twipsPerPixel(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || screen->logicalDotsPerInchX() <= 0)
        return kFallbackTwipsPerPixel;
    return kTwipsPerInch / screen->logicalDotsPerInchX();
}

qint64 roundHalfEven(double value)
{
    // The default rounding mode rounds halves to the even neighbour. A value that is
    // no number (a division by a zero size) gives 0 rather than an undefined cast.
    if (!std::isfinite(value))
        return 0;
    constexpr double kLimit = 9.0e18;
    return qint64(std::nearbyint(qBound(-kLimit, value, kLimit)));
}

int toPixels(double twips, double twipsPerPixel)
{
    if (twipsPerPixel <= 0)
        twipsPerPixel = kFallbackTwipsPerPixel;
    return toInt(roundHalfEven(twips / twipsPerPixel));
}

int toTwips(double pixels, double twipsPerPixel)
{
    if (twipsPerPixel <= 0)
        twipsPerPixel = kFallbackTwipsPerPixel;
    return toInt(roundHalfEven(pixels * twipsPerPixel));
}

void setGeometry(QWidget *widget, int left, int top, int width, int height)
{
    const double f = twipsPerPixel(widget);
    widget->setGeometry(toPixels(left, f), toPixels(top, f), toPixels(width, f), toPixels(height, f));
}

} // namespace ScreenTwips
