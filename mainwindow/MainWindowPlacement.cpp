#include "MainWindowPlacement.h"

#include "mdlWindowsObjectSizes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace MainWindowPlacement {

namespace {

// Logical dots per inch of the window's screen (or the primary one), per axis.
QPointF dotsPerInch(const QWidget &window)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QPointF(96, 96);
    return QPointF(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
}

float toTwips(int pixels, qreal dpi)
{
    return float(mdlWindowsObjectSizes::pixelsToTwips(pixels, dpi));
}

int toPixels(float twips, qreal dpi)
{
    return int(std::lround(twips * dpi / mdlWindowsObjectSizes::kTwipsPerInch));
}

} // namespace

WindowPlacement capture(const QWidget &window)
{
    const QPointF dpi = dotsPerInch(window);
    // Left and Top are where the window's frame begins, the title bar included (the
    // window manager's frame lies outside the window's own geometry); Width and Height
    // are the window's own size.
    const QPoint frameOffset = window.frameGeometry().topLeft() - window.geometry().topLeft();
    QRect bounds = window.isMaximized() || window.isMinimized() ? window.normalGeometry() : window.geometry();
    bounds.moveTopLeft(bounds.topLeft() + frameOffset);
    WindowPlacement placement;
    placement.WindowState = window.isMinimized() ? 1 : window.isMaximized() ? 2 : 0;
    placement.Visible = window.isVisible();
    placement.Left = toTwips(bounds.x(), dpi.x());
    placement.Top = toTwips(bounds.y(), dpi.y());
    placement.Width = toTwips(bounds.width(), dpi.x());
    placement.Height = toTwips(bounds.height(), dpi.y());
    return placement;
}

void apply(QWidget &window, const WindowPlacement &placement)
{
    const QPointF dpi = dotsPerInch(window);
    QRect bounds(toPixels(placement.Left, dpi.x()), toPixels(placement.Top, dpi.y()),
                 toPixels(placement.Width, dpi.x()), toPixels(placement.Height, dpi.y()));
    if (bounds.width() > 0 && bounds.height() > 0) {
        QList<QRectF> monitors;
        for (const QScreen *screen : QGuiApplication::screens())
            monitors.append(QRectF(screen->geometry()));
        if (const std::optional<QPointF> moved = keepOnMonitor(QRectF(bounds), monitors, QPointF(window.pos())))
            bounds.moveTopLeft(moved->toPoint());
        // Placed by its frame: a window stored at 0,0 keeps its title bar on the screen.
        window.resize(bounds.size());
        window.move(bounds.topLeft());
    }
    if (!placement.Visible)
        return;
    switch (placement.WindowState) {
    case 1: window.showMinimized(); break;
    case 2: window.showMaximized(); break;
    default: window.showNormal(); break;
    }
}

} // namespace MainWindowPlacement
