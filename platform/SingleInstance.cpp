#include "SingleInstance.h"

#include "ProgramFolders.h"
#include "SettingsStore.h"
#include "Windows1252.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <memory>

namespace {

constexpr qsizetype kHeaderBytes = 8;
// A copy that is alive answers a local connection at once; this only bounds a hang.
constexpr int kConnectTimeoutMs = 2000;
constexpr int kWriteTimeoutMs = 2000;

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : SingleInstance(defaultServerName(), parent)
{
}

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent),
      m_serverName(serverName)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file before the lock goes
}

QString SingleInstance::defaultServerName()
{
    const QByteArray identity =
        QFileInfo(PersonalPath()).absoluteFilePath().toUtf8() + '\n' + SettingsStore::defaultFilePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' + QString(kProductName).toLower()
        + u'-' + QString::fromLatin1(hash) + QLatin1String(".socket");
}

QString SingleInstance::lockFilePath(const QString &serverName)
{
    return serverName + QLatin1String(".lock");
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    auto lock = std::make_unique<QLockFile>(lockFilePath(m_serverName));
    // Only a lock of a process that has ended counts as stale, never an old one.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    // Holding the lock, any socket file at the name is a leftover of a copy that ended
    // without removing it: nobody answers on it.
    QLocalServer::removeServer(m_serverName);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    m_lock = std::move(lock);
    m_server = server;
    return true;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::isAnotherCopyRunning(const QString &serverName)
{
    QLockFile lock(lockFilePath(serverName));
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    return lock.error() == QLockFile::LockFailedError;
}

bool SingleInstance::SendCommandLineToWindow(const QString &commandLine, const QString &serverName)
{
    if (commandLine.isEmpty())
        return false;
    return sendRequest(serverName, kCommandLineTag, Windows1252::fromUnicode(commandLine));
}

bool SingleInstance::requestActivation(const QString &serverName)
{
    return sendRequest(serverName, kActivateTag, {});
}

bool SingleInstance::sendRequest(const QString &serverName, quint32 tag, const QByteArray &payload)
{
    if (payload.size() > kMaxRequestBytes)
        return false;
    QByteArray request(kHeaderBytes, '\0');
    qToLittleEndian<quint32>(tag, request.data());
    qToLittleEndian<quint32>(quint32(payload.size()), request.data() + 4);
    request += payload;

    // The second copy has no event loop running yet and ends right after: blocking
    // socket calls with a bound are the plain way here.
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    if (socket.write(request) != request.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWriteTimeoutMs))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] { readRequest(socket, *buffer); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            readRequest(socket, *buffer);
    }
}

void SingleInstance::readRequest(QLocalSocket *socket, QByteArray &buffer)
{
    // Never more than one request's worth is kept.
    buffer += socket->read(kHeaderBytes + kMaxRequestBytes + 1 - buffer.size());
    if (buffer.size() < kHeaderBytes)
        return;
    const quint32 tag = qFromLittleEndian<quint32>(buffer.constData());
    const quint32 count = qFromLittleEndian<quint32>(buffer.constData() + 4);
    if (count > quint32(kMaxRequestBytes)) {
        buffer.clear();
        socket->disconnect(this);
        socket->abort();
        return;
    }
    if (buffer.size() < kHeaderBytes + qsizetype(count))
        return;
    const QByteArray payload = buffer.mid(kHeaderBytes, count);
    // One request per connection; anything after it is ignored.
    socket->disconnect(this);
    socket->abort();

    if (tag == kCommandLineTag) {
        QString text = Windows1252::toUnicode(payload);
        const qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0)
            text.truncate(nul);
        emit commandLineReceived(text);
    } else if (tag == kActivateTag) {
        emit activationRequested();
    }
}
