#pragma once

#include "PublisherSignature.h"
#include "SelfUpdate.h"
#include "UpdateChannel.h"
#include "UpdateSocket.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

#include <openssl/evp.h>

#include <memory>

namespace networktest {

// An Ed25519 key made for one test; never a publisher's key.
class TestSigningKey
{
public:
    TestSigningKey()
    {
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY *key = nullptr;
        if (context && EVP_PKEY_keygen_init(context) == 1)
            EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        m_key.reset(key);
    }

    QByteArray rawPublicKey() const
    {
        QByteArray raw(PublisherSignature::kPublicKeySize, '\0');
        size_t size = size_t(raw.size());
        if (!m_key || EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &size) != 1)
            return {};
        return raw;
    }
    // The value of the PublisherKey setting that accepts this key's signatures.
    QString publisherKey() const { return QString::fromLatin1(rawPublicKey().toBase64()); }

    // content followed by its trailer.
    QByteArray sign(const QByteArray &content) const
    {
        QByteArray signature(PublisherSignature::kSignatureSize, '\0');
        size_t size = size_t(signature.size());
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        const bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key.get()) == 1
            && EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                              reinterpret_cast<const unsigned char *>(content.constData()), size_t(content.size()))
                == 1;
        EVP_MD_CTX_free(context);
        if (!ok)
            return {};
        return content + PublisherSignature::kMagic.toByteArray() + PublisherSignature::keyId(rawPublicKey())
            + signature;
    }

private:
    struct Deleter {
        void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, Deleter> m_key;
};

// Content that looks like a program file: bytes of every value, and the frame
// markers inside, as a real program holds them among its texts.
inline QByteArray programLikeBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    const QByteArray marker("%BEGIN%FILELEN!12%END%");
    if (size > marker.size() * 2)
        bytes.replace(size / 2, marker.size(), marker);
    return bytes;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The update channel's connection as a recording; the test fires its events.
class RecordingUpdateSocket : public UpdateSocket
{
public:
    State currentState = Closed;
    int waiting = 0; // connections waiting on the listener
    QString peer = QStringLiteral("10.0.0.7");
    QStringList calls; // "accept", "refuse", "connect <address>", "close"
    QList<QByteArray> sends;
    QByteArray incoming;

    State state() const override { return currentState; }
    bool acceptPending() override
    {
        if (waiting == 0 || currentState != Closed)
            return false;
        --waiting;
        calls << QStringLiteral("accept");
        currentState = Connected;
        return true;
    }
    void refusePending() override
    {
        calls << QStringLiteral("refuse");
        waiting = 0;
    }
    void connectToHost(const QString &address) override
    {
        calls << QStringLiteral("connect ") + address;
        currentState = Connecting;
        peer = address;
    }
    void send(const QByteArray &bytes) override { sends << bytes; }
    QByteArray readAll() override { return std::exchange(incoming, QByteArray()); }
    QString peerAddress() const override { return peer; }
    void close() override
    {
        calls << QStringLiteral("close");
        currentState = Closed;
    }

    // ---- what the other end does ----
    void requestConnection()
    {
        ++waiting;
        emit connectionRequest();
    }
    void connectionMade()
    {
        currentState = Connected;
        emit connected();
    }
    void arrive(const QByteArray &bytes)
    {
        incoming += bytes;
        emit dataArrived();
    }
    void peerCloses()
    {
        currentState = Closed;
        emit closedByPeer();
    }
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
inline QByteArray lengthHeader(qint64 length)
{
    return QByteArray("%BEGIN%FILELEN!") + QByteArray::number(length) + QByteArray("%END%");
}

} // namespace networktest
