/*
 * Gives a screen's full geometry, or an empty rectangle for null.
 */
#include "mdlMultiMon.h"

#include <QScreen>

namespace mdlMultiMon {

QRect GetMonitorRect(const QScreen *monitor)
{
    return monitor ? monitor->geometry() : QRect();
}

} // namespace mdlMultiMon
