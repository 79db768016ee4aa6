/*
 * Keeps one session notifier, made on the first registration and owned by the application, and
 * routes registering, unregistering and the sleep hold to it.
 */
#include "mdlSessionNotify.h"

#include "SessionNotifier.h"

#include <QCoreApplication>
#include <QPointer>

namespace mdlSessionNotify {

namespace {

QPointer<SessionNotifier> &notifier()
{
    static QPointer<SessionNotifier> instance;
    return instance;
}

} // namespace

void RegisterSessionNotification(QWidget *window, int /*flags*/)
{
    if (!window)
        return;
    // The QPointer turns null if the notifier is destroyed, so a later registration makes a new
    // one.
    if (!notifier())
        notifier() = new SessionNotifier(qApp);
    notifier()->start(window);
}

void UnregisterSessionNotification(QWidget *window)
{
    if (notifier() && window && notifier()->window() == window)
        notifier()->stop();
}

void HoldSleepDelay(bool hold)
{
    if (notifier() && notifier()->window())
        notifier()->holdSleepDelay(hold);
}

} // namespace mdlSessionNotify
