#pragma once

#include <QString>

// What the network layer needs of the message windows and the unread-message queue.
class MessageWindowServices
{
public:
    virtual ~MessageWindowServices() = default;

    // When a one-to-one message window with exactly this address as its recipient list
    // is open: adds text as a system line from address/name, refreshes its line about
    // the other side's status, shows it without activating it and flashes it when it
    // is minimized. Otherwise nothing: no window is opened for a notice.
    virtual void ShowContactNotice(const QString &address, const QString &name, const QString &text) = 0;
    // Every open message window refreshes its line about the other side's status.
    virtual void UpdateInfoTextOfOpenWindows() = 0;
    // The sender name of the first message waiting unread; "" when none waits.
    virtual QString FirstWaitingSenderName() const = 0;
};
