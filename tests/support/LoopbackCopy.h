#pragma once

#include "MySettings.h"
#include "NetworkFakes.h"
#include "UdpPeerTransport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

namespace networktest {

// One copy of the program's network layer on real sockets, bound to its loopback
// address, with the other copy as its only broadcast address and recording neighbours.
struct LoopbackCopy {
    TempSettings settingsFile;
    AppSettings settings;
    UdpPeerTransport transport;
    RecordingMainWindow mainWindow;
    RecordingPrompts prompts;
    RecordingMessageWindows messageWindows;
    PeerNetwork network{transport, settings, settingsFile.store, mainWindow, prompts};

    LoopbackCopy(const QString &address, const QString &other, const QString &name);
};

// Runs the event loop until done() holds or the time is up. Each round blocks until
// something arrives, so an exchange of many datagrams is not slowed by polling.
bool waitUntil(const std::function<bool()> &done, int milliseconds);

} // namespace networktest
