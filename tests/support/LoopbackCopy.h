#pragma once

#include "MySettings.h"
#include "NetworkFakes.h"
#include "UdpPeerTransport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

#include <netinet/in.h>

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

// A plain UDP socket bound to one loopback address and aimed at a copy's datagram
// port, for senders that run in a thread of their own, outside the event loop.
class RawDatagramSender
{
public:
    RawDatagramSender(const QByteArray &fromAddress, const QByteArray &toAddress);
    ~RawDatagramSender();
    RawDatagramSender(const RawDatagramSender &) = delete;
    RawDatagramSender &operator=(const RawDatagramSender &) = delete;

    void send(const QByteArray &bytes) const;

private:
    int m_fd = -1;
    sockaddr_in m_target{};
};

// Runs the event loop until done() holds or the time is up. Each round blocks until
// something arrives, so an exchange of many datagrams is not slowed by polling.
bool waitUntil(const std::function<bool()> &done, int milliseconds);

} // namespace networktest
