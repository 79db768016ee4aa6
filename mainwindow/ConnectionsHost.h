#pragma once

#include <QString>
#include <QStringList>

// What the connections editor and the start-up's address question need of the rest of
// the program: the broadcast-address list, the local address, the settings and the
// restart of the sockets. The main window provides it; tests record it.
class ConnectionsHost
{
public:
    enum class Icon { None, Information };

    virtual ~ConnectionsHost() = default;

    virtual QStringList BroadcastAddresses() const = 0;
    virtual void setBroadcastAddresses(const QStringList &addresses) = 0;
    // The address the UDP socket is bound to; "" while it is closed.
    virtual QString SocketLocalIP() const = 0;
    // LastKnownLocalIP of the settings: the chosen local address, "" for none.
    virtual QString ChosenLocalIP() const = 0;
    // Chooses the local address and stores the choice in the settings at once.
    virtual void setChosenLocalIP(const QString &address) = 0;
    // The machine's local addresses, as mdlIPAddressTable lists them.
    virtual QStringList LocalIpAddresses() const = 0;
    // Writes the section "Connections" of the settings store.
    virtual void WriteConnections(const QStringList &addresses) = 0;
    // The sockets follow the list and the local address (not while offline; a move to
    // another address says goodbye from the old one), and the peers are asked again
    // (not while offline or invisible).
    virtual void RestartWinsockControls() = 0;
    virtual void RefreshServers() = 0;
    virtual void RefreshUsersList() = 0;

    // The editor's input box and notices, with the application's title.
    // The answer, or "" when the box is cancelled.
    virtual QString InputBox(const QString &prompt, const QString &defaultAnswer) = 0;
    virtual void ShowMessage(const QString &text, Icon icon) = 0;
};
