/*
 * Gives the connections editor its ConnectionsHost by forwarding each call to the running
 * program's network, presence exchange, settings store, settings or main window. All of these are
 * held by reference and must outlive the link. The input box and message boxes are parented to the
 * widget set through setDialogOwner, which is null until that call. The local-address list
 * combines the injected address function with the socket's bound address.
 */
#include "ConnectionsLink.h"

#include "AppSettings.h"
#include "LogCategories.h"
#include "MainWindowServices.h"
#include "MySettings.h"
#include "PeerNetwork.h"
#include "PeerTransport.h"
#include "PresenceExchange.h"
#include "ProgramLifecycle.h"
#include "mdlGlobals.h"
#include "mdlIPAddressTable.h"

#include <QHostAddress>
#include <QInputDialog>
#include <QMessageBox>

ConnectionsLink::ConnectionsLink(PeerNetwork &network, PresenceExchange &presence, SettingsStore &store,
                                 AppSettings &settings, MainWindowServices &mainWindow,
                                 std::function<QStringList()> localAddresses)
    : m_network(network),
      m_presence(presence),
      m_store(store),
      m_settings(settings),
      m_mainWindow(mainWindow),
      m_localAddresses(std::move(localAddresses))
{
}

QStringList ConnectionsLink::BroadcastAddresses() const
{
    return m_network.BroadcastAddresses();
}

void ConnectionsLink::setBroadcastAddresses(const QStringList &addresses)
{
    // Assigns through the list the network returns, replacing it in place.
    m_network.BroadcastAddresses() = addresses;
}

QString ConnectionsLink::SocketLocalIP() const
{
    // Gives an empty string while the datagram socket is closed.
    return m_network.transport().isDatagramSocketOpen() ? m_network.transport().localAddress() : QString();
}

QString ConnectionsLink::ChosenLocalIP() const
{
    // Read straight from the settings, not from the network.
    return m_settings.LastKnownLocalIP;
}

void ConnectionsLink::setChosenLocalIP(const QString &address)
{
    // Set through the network rather than by writing the settings field directly.
    m_network.setChosenLocalIP(address);
}

QStringList ConnectionsLink::LocalIpAddresses() const
{
    // The address the socket is bound to is one of this machine's even when no
    // interface carries it (127.0.0.2, 127.0.0.3, ... of copies sharing a machine), so
    // the editor can keep it.
    QList<QHostAddress> table;
    // The injected function is called on every request, so the list reflects the current
    // addresses.
    for (const QString &address : m_localAddresses())
        table.append(QHostAddress(address));
    const QString bound = SocketLocalIP();
    const QHostAddress boundAddress(bound);
    if (!bound.isEmpty() && boundAddress.protocol() == QAbstractSocket::IPv4Protocol
        && boundAddress != QHostAddress(QHostAddress::AnyIPv4) && !table.contains(boundAddress))
        table.append(boundAddress);
    return mdlIPAddressTable::LocalIpAddresses(table);
}

void ConnectionsLink::WriteConnections(const QStringList &addresses)
{
    // A settings file that cannot be written does not stop the restart.
    if (!writeBroadcastAddresses(m_store, addresses))
        qCDebug(lcUi) << "cmdSave_Click: connections not saved";
}

void ConnectionsLink::RestartWinsockControls()
{
    m_network.RestartWinsockControls();
}

void ConnectionsLink::RefreshServers()
{
    m_presence.RefreshServers();
}

void ConnectionsLink::RefreshUsersList()
{
    m_mainWindow.RefreshUsersList();
}

QString ConnectionsLink::InputBox(const QString &prompt, const QString &defaultAnswer)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_owner, ProgramLifecycle::kApplicationTitle, prompt,
                                                 QLineEdit::Normal, defaultAnswer, &ok);
    // A cancelled box and an accepted empty answer both come back as "".
    return ok ? answer : QString();
}

void ConnectionsLink::ShowMessage(const QString &text, Icon icon)
{
    // Icon::None maps to QMessageBox::NoIcon.
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    ProgramLifecycle::kApplicationTitle, text, QMessageBox::Ok, m_owner);
    // The text is shown literally, so markup-like characters in it are never interpreted.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
