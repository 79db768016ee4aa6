#pragma once

#include "MessageWindowHandle.h"

// A message window as the unread-message queue shows waiting messages in it: the
// network's handle plus how the window is brought to the user. A message window
// implements it; a pointer is used at once and not kept.
class UnreadMessageWindow : public MessageWindowHandle
{
public:
    // The caption after new messages were added.
    virtual void UpdateCaption() = 0;
    // The window closes once the user has sent a reply (when that is the user's choice).
    virtual void setUnloadWhenDone(bool unload) = 0;

    // The window is shown on the screen (not hidden).
    virtual bool isShownOnScreen() const = 0;
    // The window is the active window in front and not minimized.
    virtual bool isInFront() const = 0;
    // Makes the window the one in front.
    virtual void bringToFront() = 0;
    // Shows the window without taking the focus from the window the user works in.
    virtual void showWithoutActivating() = 0;
    // Asks for the user's attention (the taskbar button flashes, five times where the
    // desktop counts) until the window comes in front; the window's focus check stops
    // it then.
    virtual void requestAttention() = 0;
};
