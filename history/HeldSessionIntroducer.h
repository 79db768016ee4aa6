#pragma once

#include <QString>

// What a hand-over of held messages asks before the first message of each session goes
// to a recipient: whatever that recipient needs first to find the session's window (a
// conversation's members) is queued ahead of it, in the same queue.
class HeldSessionIntroducer
{
public:
    virtual ~HeldSessionIntroducer() = default;

    virtual void introduceSession(const QString &address, const QString &sessionId) = 0;
};
