#pragma once

// A bare peer of the chunked file transfer on a real UDP socket, with no program behind
// it: it serves one file from memory and fetches one file into memory, answering and
// asking at once from its readyRead. It does only what the wire needs (the scrambled
// name, Base64 in lines, the fields), so two of them measure the protocol's own bound,
// and one of them against a copy of the program is the fastest partner that copy can
// have. Used by the end-to-end tests and by bench/transfer. It may run in a thread of
// its own (a partner in another process, as far as the copy can tell): the progress
// it reports can be read from any thread.

#include "PeerProtocol.h"
#include "Windows1252.h"
#include "mdlCipher.h"
#include "mdlEnc64.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QString>
#include <QThread>
#include <QUdpSocket>

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

class MinimalFilePeer
{
public:
    static constexpr qsizetype kPiece = 4096;

    explicit MinimalFilePeer(const QString &address)
        : m_address(address)
    {
        m_socket.bind(QHostAddress(address), PeerProtocol::kDatagramPort);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { readAll(); });
    }

    bool isBound() const { return m_socket.state() == QAbstractSocket::BoundState; }
    QString address() const { return m_address; }

    // Serves content under the requested name (as the requester writes it) to anyone.
    void serve(const QString &name, const QByteArray &content)
    {
        m_servedName = name;
        m_served = content;
        m_namePeer.clear(); // the name each peer is answered with is worked out anew
    }

    // Asks peer for name ("FILES?") and fetches it piece by piece into received(), room
    // for which is taken once the length is known.
    void fetch(const QString &peer, const QString &name) { startFetch(peer, name, {}); }

    // Fetches as fetch() does, but checks each piece against expected at its place
    // instead of keeping it, so nothing grows while the pieces arrive: the fetch costs
    // what the exchange costs. A piece that differs, or an end before all of expected,
    // is a failed fetch; received() stays empty.
    void fetchExpecting(const QString &peer, const QString &name, const QByteArray &expected)
    {
        startFetch(peer, name, expected);
    }

    // Called with every datagram that is not one of the transfer's, before it is dropped.
    void setOtherDatagramHandler(std::function<void(const QNetworkDatagram &)> handler)
    {
        m_otherDatagrams = std::move(handler);
    }

    bool fetchDone() const { return m_fetchDone; }
    // From the first request of the last fetch to its end, timed where the fetch runs
    // (another thread that waits for it may learn of the end later); 0 until it ends.
    qint64 fetchNanoseconds() const { return m_fetchNanoseconds; }
    bool fetchFailed() const { return m_fetchFailed; }
    qint64 receivedSize() const { return m_receivedSize; }
    // Read once the fetch is done.
    const QByteArray &received() const { return m_received; }
    qint64 piecesServed() const { return m_piecesServed; }
    // Datagrams of that command this peer has heard, the pieces and their requests
    // aside (read in the peer's own thread).
    int heard(QByteArrayView command) const { return m_heard.value(command.toByteArray()); }

    // Sends raw bytes to the datagram port of peer (for tests that send by hand).
    void send(const QHostAddress &peer, const QByteArray &datagram)
    {
        m_socket.writeDatagram(datagram, peer, PeerProtocol::kDatagramPort);
    }

private:
    static inline const QByteArray kSeparator{"~!@~"};

    void startFetch(const QString &peer, const QString &name, const QByteArray &expected)
    {
        m_fetchPeer = QHostAddress(peer);
        m_fetchName = mdlCipher::EncryptText(peer, name).toLatin1();
        m_expected = expected;
        m_checking = !expected.isNull();
        m_received.clear();
        m_receivedSize = 0;
        m_fetchDone = false;
        m_fetchFailed = false;
        m_fetchNanoseconds = 0;
        m_fetchClock.start();
        send(m_fetchPeer, QByteArray("FILES?") + m_address.toLatin1() + kSeparator + m_fetchName);
    }

    static QList<QByteArrayView> fieldsOf(QByteArrayView datagram)
    {
        QList<QByteArrayView> fields;
        QByteArrayView rest = datagram.sliced(PeerProtocol::kCommandLength);
        while (true) {
            // The standard search passes over a piece's Base64 at memory speed.
            const std::size_t at = std::string_view(rest.data(), std::size_t(rest.size())).find("~!@~");
            if (at == std::string_view::npos) {
                fields.append(rest);
                return fields;
            }
            fields.append(rest.first(qsizetype(at)));
            rest = rest.sliced(qsizetype(at) + kSeparator.size());
        }
    }

    void readAll()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_socket.receiveDatagram();
            const QByteArray &bytes = datagram.data();
            if (bytes.size() < PeerProtocol::kCommandLength)
                continue;
            const QByteArrayView command = QByteArrayView(bytes).first(PeerProtocol::kCommandLength);
            const QList<QByteArrayView> fields = fieldsOf(bytes);
            if (command == "FLCNK?") {
                answerPiece(datagram.senderAddress(), fields);
                continue;
            }
            if (command == "FLCNK!") {
                storePiece(fields);
                continue;
            }
            ++m_heard[command.toByteArray()];
            if (command == "FILES?")
                answerSize(datagram.senderAddress());
            else if (command == "FILES!")
                startPieces(fields.value(1).toByteArray());
            else if (m_otherDatagrams)
                m_otherDatagrams(datagram);
        }
    }

    // The served name scrambled for peer, worked out once per peer.
    const QByteArray &nameFor(const QHostAddress &peer)
    {
        if (peer != m_namePeer) {
            m_namePeer = peer;
            m_nameForPeer = Windows1252::fromUnicode(mdlCipher::EncryptText(peer.toString(), m_servedName));
        }
        return m_nameForPeer;
    }

    void answerSize(const QHostAddress &peer)
    {
        send(peer, QByteArray("FILES!") + nameFor(peer) + kSeparator + QByteArray::number(m_served.size()));
    }

    void answerPiece(const QHostAddress &peer, const QList<QByteArrayView> &fields)
    {
        const qint64 position = fields.value(2).toLongLong();
        QByteArray answer = QByteArray("FLCNK!") + nameFor(peer) + kSeparator;
        if (position < 1 || position > m_served.size())
            answer += "EOF";
        else
            answer += mdlEnc64::MyEncode(m_served.mid(position - 1, kPiece));
        answer += kSeparator;
        answer += fields.value(3);
        send(peer, answer);
        ++m_piecesServed;
    }

    // The length is known: what is kept gets its whole room at once, so keeping a piece
    // costs a copy and no growth.
    void startPieces(const QByteArray &total)
    {
        if (!m_checking)
            m_received.reserve(qBound<qint64>(0, total.toLongLong(), qint64(1) << 30));
        requestPiece(total);
    }

    void requestPiece(const QByteArray &total)
    {
        m_total = total;
        send(m_fetchPeer,
             QByteArray("FLCNK?") + m_address.toLatin1() + kSeparator + m_fetchName + kSeparator
                 + QByteArray::number(m_receivedSize + 1) + kSeparator + m_total);
    }

    void storePiece(const QList<QByteArrayView> &fields)
    {
        const QByteArrayView chunk = fields.value(1);
        if (chunk.isEmpty() || chunk == "EOF") {
            m_fetchNanoseconds = m_fetchClock.nsecsElapsed();
            if (m_checking && m_receivedSize != m_expected.size())
                m_fetchFailed = true;
            else
                m_fetchDone = true;
            return;
        }
        if (chunk == "FNF") {
            m_fetchFailed = true;
            return;
        }
        QByteArray bytes;
        if (!mdlEnc64::MyDecode(chunk.toByteArray(), &bytes)) {
            m_fetchFailed = true;
            return;
        }
        const qint64 at = m_receivedSize;
        if (m_checking) {
            if (at + bytes.size() > m_expected.size()
                || QByteArrayView(m_expected).sliced(at, bytes.size()) != QByteArrayView(bytes)) {
                m_fetchFailed = true;
                return;
            }
        } else {
            m_received += bytes;
        }
        m_receivedSize = at + bytes.size();
        requestPiece(m_total);
    }

    QUdpSocket m_socket;
    QString m_address;

    QString m_servedName;
    QByteArray m_served;
    QHostAddress m_namePeer;
    QByteArray m_nameForPeer;
    std::atomic<qint64> m_piecesServed = 0;
    QHash<QByteArray, int> m_heard;

    QHostAddress m_fetchPeer;
    QByteArray m_fetchName;
    QByteArray m_total;
    QByteArray m_received;
    QByteArray m_expected;
    bool m_checking = false;
    std::atomic<qint64> m_receivedSize = 0;
    QElapsedTimer m_fetchClock;
    std::atomic<qint64> m_fetchNanoseconds = 0;
    std::atomic<bool> m_fetchDone = false;
    std::atomic<bool> m_fetchFailed = false;
    std::function<void(const QNetworkDatagram &)> m_otherDatagrams;
};

// A MinimalFilePeer in a thread of its own, with its own event loop: a partner as fast
// and as independent of the copy's event loop as another process.
class ThreadedFilePeer
{
public:
    explicit ThreadedFilePeer(const QString &address)
    {
        m_thread.start();
        m_context = std::make_unique<QObject>();
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context.get(), [&] { m_peer = std::make_unique<MinimalFilePeer>(address); },
            Qt::BlockingQueuedConnection);
    }

    ~ThreadedFilePeer()
    {
        QMetaObject::invokeMethod(
            m_context.get(), [&] { m_peer.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // Runs work on the peer in its thread and returns when it is done.
    void run(const std::function<void(MinimalFilePeer &)> &work)
    {
        QMetaObject::invokeMethod(
            m_context.get(),
            [&] {
                if (m_peer)
                    work(*m_peer);
            },
            Qt::BlockingQueuedConnection);
    }

    // For the thread-safe progress calls only.
    const MinimalFilePeer &peer() const { return *m_peer; }

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<MinimalFilePeer> m_peer;
};
