/*
 * Sets up the real-socket test partners. A LoopbackCopy points its settings at its own loopback
 * address and name, and names the other copy as its only broadcast address. RawDatagramSender
 * opens a plain UDP socket bound to one address and aimed at the datagram port. waitUntil drives
 * the Qt event loop until a condition holds or a deadline passes.
 */
#include "LoopbackCopy.h"

#include "PeerProtocol.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace networktest {

LoopbackCopy::LoopbackCopy(const QString &address, const QString &other, const QString &name)
{
    settings.LastKnownLocalIP = address;
    settings.MyName = name;
    writeBroadcastAddresses(settingsFile.store, {other});
    // The main-window fake reads contacts from the network's own user collection, so both see the
    // same users.
    mainWindow.users = &network.userCollection();
}

RawDatagramSender::RawDatagramSender(const QByteArray &fromAddress, const QByteArray &toAddress)
    : m_fd(::socket(AF_INET, SOCK_DGRAM, 0))
{
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, fromAddress.constData(), &source.sin_addr);
    ::bind(m_fd, reinterpret_cast<sockaddr *>(&source), sizeof source);
    m_target.sin_family = AF_INET;
    m_target.sin_port = htons(PeerProtocol::kDatagramPort);
    ::inet_pton(AF_INET, toAddress.constData(), &m_target.sin_addr);
}

RawDatagramSender::~RawDatagramSender()
{
    ::close(m_fd);
}

void RawDatagramSender::send(const QByteArray &bytes) const
{
    ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr *>(&m_target),
             sizeof m_target);
}

bool waitUntil(const std::function<bool()> &done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    QTimer wakeUp; // so the deadline is seen when nothing arrives
    // Each 100 ms tick wakes WaitForMoreEvents. Without it, a quiet socket would leave
    // processEvents blocked past the deadline.
    wakeUp.start(100);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace networktest
