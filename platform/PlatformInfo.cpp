/*
 * Returns the fixed name of the platform layer this library supplies.
 */
#include "PlatformInfo.h"

namespace PlatformInfo {
const char *layerName()
{
    return "linux-qt";
}
}
