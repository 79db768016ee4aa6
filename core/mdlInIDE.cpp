/*
 * Reports whether VARLO_IN_IDE was defined at compile time.
 */
#include "mdlInIDE.h"

namespace mdlInIDE {

bool InIDE()
{
#ifdef VARLO_IN_IDE
    return true;
#else
    return false;
#endif
}

} // namespace mdlInIDE
