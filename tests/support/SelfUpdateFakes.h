#pragma once

#include "PublisherSignature.h"
#include "SelfUpdate.h"
#include "UpdateChannel.h"
#include "UpdateSocket.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QStringList>

#include <openssl/types.h>

#include <memory>
#include <utility>

namespace networktest {

// An Ed25519 key made for one test; never a publisher's key.
class TestSigningKey
{
public:
    TestSigningKey();

    QByteArray rawPublicKey() const;
    // The value of the PublisherKey setting that accepts this key's signatures.
    QString publisherKey() const { return QString::fromLatin1(rawPublicKey().toBase64()); }

    // content followed by its trailer, signed for version.
    QByteArray sign(const QByteArray &content, const QString &version = kNewerVersion) const;

    // The version the tests' newer builds are signed for and announced as.
    static inline const QString kNewerVersion = QStringLiteral("1.0.1033");

private:
    struct Deleter {
        void operator()(EVP_PKEY *key) const;
    };
    std::unique_ptr<EVP_PKEY, Deleter> m_key;
};

// Content that looks like a program file: bytes of every value, and the frame
// markers inside, as a real program holds them among its texts.
QByteArray programLikeBytes(int size);

bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

class RecordingUpdateSocket;

// One connection of the update channel as a recording; the test plays the other end.
class RecordingUpdateConnection : public UpdateConnection
{
public:
    RecordingUpdateConnection(RecordingUpdateSocket &port, const QString &peer, State state);

    State currentState;
    QString peer;
    QByteArray incoming;
    QList<QByteArray> sends;
    bool ended = false; // closed or aborted by the channel

    State state() const override { return currentState; }
    void send(const QByteArray &bytes) override;
    QByteArray readAll() override { return std::exchange(incoming, QByteArray()); }
    QString peerAddress() const override { return peer; }
    void close() override;
    void abort() override;

    // ---- what the other end (and the system) does ----
    void connectionMade();
    void arrive(const QByteArray &bytes);
    void peerCloses();
    void sendsGoOut();  // progress, then the send completion
    void someGoesOut(); // progress only
    void fails();

private:
    RecordingUpdateSocket &m_port;
};

// The update port as a recording: its listener and every connection it handed out.
// The helpers without a connection act on the latest one (accepted or opened).
class RecordingUpdateSocket : public UpdateSocket
{
public:
    bool listening = true;                              // whether the listener takes connections
    QStringList calls;                                  // "accept", "refuse", "connect <address>", "close", "abort"
    QList<QByteArray> sends;                            // of every connection, in order
    QList<QPointer<RecordingUpdateConnection>> waiting; // on the listener
    QPointer<RecordingUpdateConnection> latest;

    UpdateConnection *acceptPending() override;
    void refusePending() override;
    void setListening(bool on) override { listening = on; }
    UpdateConnection *connectToHost(const QString &address) override;

    // A peer at from connects; the connection, once the channel has taken it.
    RecordingUpdateConnection *requestConnection(const QString &from = QStringLiteral("10.0.0.7"));
    // The latest connection's state; Closed when there is none.
    UpdateConnection::State state() const { return latest ? latest->state() : UpdateConnection::Closed; }

    // ---- what the other end does, on the latest connection ----
    void connectionMade() { latest->connectionMade(); }
    void arrive(const QByteArray &bytes) { latest->arrive(bytes); }
    void peerCloses() { latest->peerCloses(); }
    void sendComplete() { latest->sendsGoOut(); }
    void progress() { latest->someGoesOut(); }
    void errorOccurred() { latest->fails(); }
};

struct RecordingChannelHost : SelfUpdateHost {
    QStringList captions;
    QString publisherKey;
    bool mustQuit = false;
    int exits = 0;

    void SetMainCaption(const QString &caption) override { captions << caption; }
    QString GetNameFromIP(const QString &address) const override
    {
        return address == QLatin1String("10.0.0.7") ? QStringLiteral("Alice") : QString();
    }
    bool MustQuit() const override { return mustQuit; }
    QString PublisherKey() const override { return publisherKey; }
    void ExitForRestart() override { ++exits; }
};

struct RecordingReports : UpdateChannelReports {
    QStringList events; // "status <text>", "stop", "start", "complete", "bad <reason>"
    void SetCurrentHostStatus(const QString &text) override { events << QStringLiteral("status ") + text; }
    void StopConnectionCheck() override { events << QStringLiteral("stop"); }
    void StartConnectionCheck() override { events << QStringLiteral("start"); }
    void UpdateComplete() override { events << QStringLiteral("complete"); }
    void BadDownloadStartNext(const QString &reason) override { events << QStringLiteral("bad ") + reason; }
};

// The frame that opens the served bytes.
QByteArray lengthHeader(qint64 length);

} // namespace networktest
