#include "LoopbackCopy.h"

namespace networktest {

LoopbackCopy::LoopbackCopy(const QString &address, const QString &other, const QString &name)
{
    settings.LastKnownLocalIP = address;
    settings.MyName = name;
    writeBroadcastAddresses(settingsFile.store, {other});
    mainWindow.users = &network.userCollection();
}

bool waitUntil(const std::function<bool()> &done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    QTimer wakeUp; // so the deadline is seen when nothing arrives
    wakeUp.start(100);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace networktest
