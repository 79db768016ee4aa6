#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <optional>

class SettingsStore;

// The main window's placement as the section "Settings" keeps it: the window state
// (0 normal, 1 minimized, 2 maximized), the normal bounds in twips and the visibility.
struct WindowPlacement {
    qint16 WindowState = 0;
    float Left = 0;
    float Top = 0;
    float Width = 0;
    float Height = 0;
    bool Visible = true;

    bool operator==(const WindowPlacement &) const = default;
};

// The stored placement; every missing or unreadable key keeps the value of current
// (the window's state, bounds and visibility at the time), "Visible" defaults to true.
WindowPlacement readWindowPlacement(const SettingsStore &store, const WindowPlacement &current);

// Stores the placement ("WindowState", "Visible", "Left", "Top", "Width", "Height";
// the bounds must be the normal ones) and saves the store. False when not written.
bool writeWindowPlacement(SettingsStore &store, const WindowPlacement &placement);

// Keeps a restored window on a screen. When some monitor holds any part of window,
// nothing is to be done (nullopt). Otherwise the window goes to the top-left corner of
// the nearest monitor, or back to rememberedTopLeft when there is no monitor at all.
// All rectangles in one unit.
std::optional<QPointF> keepOnMonitor(const QRectF &window, const QList<QRectF> &monitors,
                                     const QPointF &rememberedTopLeft);
