#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// One running copy per user and data folder. The first copy holds a lock file and
// listens on a local socket in the user's runtime folder (XDG_RUNTIME_DIR), readable by
// the user only; a second copy hands it its command line or asks it to come forward,
// and ends.
//
// A request on the socket is an 8-byte header, the tag and the byte count (32-bit
// little-endian each), followed by that many bytes. Tag 3 carries a command line as
// Windows-1252 text; tag 1 asks the window to come forward. A request longer than
// kMaxRequestBytes is refused and its connection closed.
//
// The name of socket and lock derives from the data and settings folders, so copies
// run with different XDG_DATA_HOME or XDG_CONFIG_HOME are separate instances.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 kActivateTag = 1;
    static constexpr quint32 kCommandLineTag = 3;
    static constexpr qsizetype kMaxRequestBytes = 32 * 1024;

    explicit SingleInstance(QObject *parent = nullptr);
    SingleInstance(const QString &serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket path for this user's data and settings folders.
    static QString defaultServerName();
    const QString &serverName() const { return m_serverName; }

    // Makes this copy the running one: takes the lock, clears a socket left by a copy
    // that ended without cleaning up, and listens. False when another copy holds the
    // lock or the socket cannot be opened.
    bool listen();
    bool isListening() const;

    // True when a live copy holds the instance of that name.
    static bool isAnotherCopyRunning(const QString &serverName = defaultServerName());

    // The second copy's side. The command line goes to the running copy as Windows-1252
    // text; an empty one sends nothing. Both return true once the request has been
    // handed to the running copy's socket; the running copy handles it from its event
    // loop. False when nothing was sent.
    static bool SendCommandLineToWindow(const QString &commandLine, const QString &serverName = defaultServerName());
    static bool requestActivation(const QString &serverName = defaultServerName());

signals:
    // A second copy's command line, cut at its first NUL.
    void commandLineReceived(const QString &commandLine);
    // A second copy started without a command line: the window should come forward.
    void activationRequested();

private:
    void acceptConnections();
    void readRequest(QLocalSocket *socket, QByteArray &buffer);
    static bool sendRequest(const QString &serverName, quint32 tag, const QByteArray &payload);
    static QString lockFilePath(const QString &serverName);

    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
