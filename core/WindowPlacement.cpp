/*
 * Moves the main window's placement between the "Settings" section and a WindowPlacement, one key
 * per field, and saves the store once after writing. keepOnMonitor works only on rectangles and
 * decides whether a restored window must move.
 */
#include "WindowPlacement.h"

#include "SettingsStore.h"

#include <cmath>
#include <limits>

namespace {

const QLatin1String kWindowState("WindowState");
const QLatin1String kVisible("Visible");
const QLatin1String kLeft("Left");
const QLatin1String kTop("Top");
const QLatin1String kWidth("Width");
const QLatin1String kHeight("Height");

// Distance between two rectangles; 0 when they touch or overlap.
double distance(const QRectF &a, const QRectF &b)
{
    // Gap along each axis, or 0 where the two spans overlap; example: a spanning 0..10 both ways
    // and b starting at (13, 14) give dx 3, dy 4, distance 5.
    const double dx = std::max({0.0, b.left() - a.right(), a.left() - b.right()});
    const double dy = std::max({0.0, b.top() - a.bottom(), a.top() - b.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

WindowPlacement readWindowPlacement(const SettingsStore &store, const WindowPlacement &current)
{
    const QString section = SettingsSection::Settings;
    WindowPlacement placement;
    placement.WindowState = store.readInteger(section, kWindowState, 0);
    placement.Left = store.readSingle(section, kLeft, current.Left);
    placement.Top = store.readSingle(section, kTop, current.Top);
    placement.Width = store.readSingle(section, kWidth, current.Width);
    placement.Height = store.readSingle(section, kHeight, current.Height);
    // A missing "Visible" reads as shown.
    placement.Visible = store.readBoolean(section, kVisible, true);
    return placement;
}

bool writeWindowPlacement(SettingsStore &store, const WindowPlacement &placement)
{
    const QString section = SettingsSection::Settings;
    store.writeInteger(section, kWindowState, placement.WindowState);
    store.writeBoolean(section, kVisible, placement.Visible);
    store.writeSingle(section, kLeft, placement.Left);
    store.writeSingle(section, kTop, placement.Top);
    store.writeSingle(section, kWidth, placement.Width);
    store.writeSingle(section, kHeight, placement.Height);
    // Every key is set first and the file is written once, so a failed save leaves the file as it
    // was on disk.
    return store.save();
}

std::optional<QPointF> keepOnMonitor(const QRectF &window, const QList<QRectF> &monitors,
                                     const QPointF &rememberedTopLeft)
{
    // With no monitor known there is nothing to measure against.
    if (monitors.isEmpty())
        return rememberedTopLeft;
    const QRectF *nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const QRectF &monitor : monitors) {
        // Any monitor that overlaps the window ends the search at once.
        if (monitor.intersects(window))
            return std::nullopt;
        const double d = distance(window, monitor);
        // The strict comparison keeps the first monitor among equally near ones.
        if (d < best) {
            best = d;
            nearest = &monitor;
        }
    }
    // nearest is set on the first pass, since every distance is finite and below the starting
    // infinity.
    return nearest->topLeft();
}
