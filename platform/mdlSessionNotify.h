#pragma once

class QWidget;

// Registration of the main window for session notices: the window receives a
// SessionChangeEvent when the user's session is locked or unlocked, or loses or
// regains its seat to another user's session, and a PowerBroadcastEvent before the
// machine sleeps and after it wakes. Where the system offers no login
// manager on the system bus, registering and unregistering do nothing and report
// nothing.
namespace mdlSessionNotify {

// Notices of this session only; the only kind the program asks for.
constexpr int kThisSessionOnly = 0;

void RegisterSessionNotification(QWidget *window, int flags);
// Ends the notices to that window; a window that is not registered changes nothing.
void UnregisterSessionNotification(QWidget *window);

// While held, the machine waits a little before it sleeps, so the program can tell its
// peers that it goes (held while the own status is not Offline). Nothing without a
// login manager.
void HoldSleepDelay(bool hold);

} // namespace mdlSessionNotify
