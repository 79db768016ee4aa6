#pragma once

#include "ConnectionsHost.h"

#include <functional>

struct AppSettings;
class MainWindowServices;
class PeerNetwork;
class PresenceExchange;
class QWidget;
class SettingsStore;

// The connections editor's view of the running program: the network's broadcast
// addresses and sockets, the settings, the contact list, and dialogs over the editor.
class ConnectionsLink : public ConnectionsHost
{
public:
    ConnectionsLink(PeerNetwork &network, PresenceExchange &presence, SettingsStore &store, AppSettings &settings,
                    MainWindowServices &mainWindow, std::function<QStringList()> localAddresses);

    // The window the input box and notices belong to.
    void setDialogOwner(QWidget *owner) { m_owner = owner; }

    QStringList BroadcastAddresses() const override;
    void setBroadcastAddresses(const QStringList &addresses) override;
    QString SocketLocalIP() const override;
    QString ChosenLocalIP() const override;
    void setChosenLocalIP(const QString &address) override;
    QStringList LocalIpAddresses() const override;
    void WriteConnections(const QStringList &addresses) override;
    void RestartWinsockControls() override;
    void RefreshServers() override;
    void RefreshUsersList() override;
    QString InputBox(const QString &prompt, const QString &defaultAnswer) override;
    void ShowMessage(const QString &text, Icon icon) override;

private:
    PeerNetwork &m_network;
    PresenceExchange &m_presence;
    SettingsStore &m_store;
    AppSettings &m_settings;
    MainWindowServices &m_mainWindow;
    std::function<QStringList()> m_localAddresses;
    QWidget *m_owner = nullptr;
};
