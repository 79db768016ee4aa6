#pragma once

// Whether mdlGlobals::DebugLog writes anything (the program compiled with
// VARLO_DEBUG_TRACE defined). Where building a trace message costs, a whole datagram
// turned into text for instance, the caller builds it only when it is written.
namespace mdlGlobals {

#ifdef VARLO_DEBUG_TRACE
inline constexpr bool kDebugTrace = true;
#else
inline constexpr bool kDebugTrace = false;
#endif

} // namespace mdlGlobals
