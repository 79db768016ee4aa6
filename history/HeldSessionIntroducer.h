#pragma once

#include <QString>

// What a hand-over of held messages to a recipient that may run anew (without the
// windows it had) asks before the first message of each session goes to it: whatever
// that recipient needs first to find the session's window (a conversation's members) is
// queued ahead of it, in the same queue.
class HeldSessionIntroducer
{
public:
    virtual ~HeldSessionIntroducer() = default;

    virtual void introduceSession(const QString &address, const QString &sessionId) = 0;
};
