#pragma once

#include <QRect>

class QScreen;

namespace mdlMultiMon {

// The monitor's whole rectangle in screen pixels (not its work area); an empty
// rectangle for no monitor. Window placement uses it to keep a restored window on a
// monitor.
QRect GetMonitorRect(const QScreen *monitor);

} // namespace mdlMultiMon
