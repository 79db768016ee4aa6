#pragma once

// Automatic away after a time without input. The start-up starts it when a timeout is
// set and the shut-down asks whether it is in force; the idle-time detection itself
// replaces this no-op class by a subclass of its own.
class IdleDetection
{
public:
    virtual ~IdleDetection() = default;

    // Starts watching the user's input.
    virtual void StartIdleHook() {}
    // Stops watching it (automatic away set to "never").
    virtual void StopIdleHook() {}
    // Whether the own status is Away because of idleness right now.
    virtual bool AutoAwayActive() const { return false; }
};
