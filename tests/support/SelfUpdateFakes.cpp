/*
 * Test doubles for self-update: a throwaway Ed25519 key that signs content together with the
 * publisher trailer, helpers that make program-like bytes and read and write files, and a
 * recording update port whose connections log what the channel does while the test plays the far
 * end. Each connection also writes its sends and its close or abort calls into the port that made
 * it, so the port holds one ordered record across all connections. The port keeps incoming
 * connections that are still waiting as guarded pointers. It remembers the latest connection
 * accepted or opened, and its forwarding helpers act on that one.
 */
#include "SelfUpdateFakes.h"

#include <QFile>

#include <openssl/evp.h>

#include <utility>

namespace networktest {

TestSigningKey::TestSigningKey()
{
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY *key = nullptr;
    // When the context or key generation fails, key stays null, so m_key is empty and
    // rawPublicKey() and sign() then return empty arrays.
    if (context && EVP_PKEY_keygen_init(context) == 1)
        EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    m_key.reset(key);
}

QByteArray TestSigningKey::rawPublicKey() const
{
    // The buffer is sized to the expected key length; size goes in as the capacity and comes back
    // as the number of bytes written.
    QByteArray raw(PublisherSignature::kPublicKeySize, '\0');
    size_t size = size_t(raw.size());
    if (!m_key || EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &size) != 1)
        return {};
    return raw;
}

QByteArray TestSigningKey::sign(const QByteArray &content, const QString &version) const
{
    const QByteArray head = PublisherSignature::signedTrailerHead(rawPublicKey(), version);
    // An empty head, as when rawPublicKey() failed, makes the whole result empty instead of
    // content that carries no signature.
    if (head.isEmpty())
        return {};
    const QByteArray signedPart = content + head;
    QByteArray signature(PublisherSignature::kSignatureSize, '\0');
    size_t size = size_t(signature.size());
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Ed25519 is signed in one shot with EVP_DigestSign and no digest given; the signature covers
    // the content and the trailer head together.
    const bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key.get()) == 1
        && EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                          reinterpret_cast<const unsigned char *>(signedPart.constData()), size_t(signedPart.size()))
            == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        return {};
    // The result is the content, then the trailer head, then the signature, in that order.
    return signedPart + signature;
}

void TestSigningKey::Deleter::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

QByteArray programLikeBytes(int size)
{
    QByteArray bytes(size, '\0');
    // Each byte is (i*131 + i/7) & 0xff; for example index 7 gives (917 + 1) & 0xff = 150.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    const QByteArray marker("%BEGIN%FILELEN!12%END%");
    // The marker has the form lengthHeader(12) produces and is written over the middle only when
    // size exceeds twice its length, so short buffers hold none.
    if (size > marker.size() * 2)
        bytes.replace(size / 2, marker.size(), marker);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RecordingUpdateConnection::RecordingUpdateConnection(RecordingUpdateSocket &port, const QString &from, State state)
    : currentState(state),
      peer(from),
      m_port(port)
{
}

void RecordingUpdateConnection::send(const QByteArray &bytes)
{
    // Kept both on the connection and on the port, so the port's sends show the order across all
    // connections.
    sends << bytes;
    m_port.sends << bytes;
}

void RecordingUpdateConnection::close()
{
    m_port.calls << QStringLiteral("close");
    currentState = Closed;
    // ended marks a close or abort by the channel; peerCloses() and fails() also set Closed but
    // leave ended false.
    ended = true;
}

void RecordingUpdateConnection::abort()
{
    m_port.calls << QStringLiteral("abort");
    currentState = Closed;
    ended = true;
}

void RecordingUpdateConnection::connectionMade()
{
    currentState = Connected;
    emit connected();
}

void RecordingUpdateConnection::arrive(const QByteArray &bytes)
{
    incoming += bytes;
    emit dataArrived();
}

void RecordingUpdateConnection::peerCloses()
{
    currentState = Closed;
    emit closedByPeer();
}

void RecordingUpdateConnection::sendsGoOut()
{
    emit progress();
    emit sendComplete();
}

void RecordingUpdateConnection::someGoesOut()
{
    emit progress();
}

void RecordingUpdateConnection::fails()
{
    currentState = Closed;
    emit errorOccurred();
}

UpdateConnection *RecordingUpdateSocket::acceptPending()
{
    // Entries whose connection was deleted come back null and are skipped; the first live one
    // becomes Connected and latest.
    while (!waiting.isEmpty()) {
        RecordingUpdateConnection *connection = waiting.takeFirst();
        if (!connection)
            continue;
        calls << QStringLiteral("accept");
        connection->currentState = UpdateConnection::Connected;
        latest = connection;
        return connection;
    }
    return nullptr;
}

void RecordingUpdateSocket::refusePending()
{
    calls << QStringLiteral("refuse");
    // Connections already deleted give null pointers here, and deleting null does nothing.
    for (const QPointer<RecordingUpdateConnection> &connection : std::as_const(waiting))
        delete connection.data();
    waiting.clear();
}

UpdateConnection *RecordingUpdateSocket::connectToHost(const QString &address)
{
    calls << QStringLiteral("connect ") + address;
    // The new connection starts in Connecting; the test calls connectionMade() to complete it.
    auto *connection = new RecordingUpdateConnection(*this, address, UpdateConnection::Connecting);
    latest = connection;
    return connection;
}

RecordingUpdateConnection *RecordingUpdateSocket::requestConnection(const QString &from)
{
    auto *connection = new RecordingUpdateConnection(*this, from, UpdateConnection::Closed);
    // The port's until the channel takes it.
    connection->setParent(this);
    waiting << connection;
    const QPointer<RecordingUpdateConnection> guard = connection;
    emit connectionRequest();
    // The connection is returned only if it survived the signal and something gave it another
    // parent meanwhile; if it was deleted or still belongs to the port, the result is null.
    return guard && guard->parent() != this ? guard.data() : nullptr;
}

QByteArray lengthHeader(qint64 length)
{
    // For example, length 12 gives %BEGIN%FILELEN!12%END%.
    return QByteArray("%BEGIN%FILELEN!") + QByteArray::number(length) + QByteArray("%END%");
}

} // namespace networktest
