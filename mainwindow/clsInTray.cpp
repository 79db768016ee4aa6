/*
 * Keeps the icon's picture, tip and added flag, and forwards add, modify and remove to a TrayPort:
 * the system tray by default, or any port handed in. The port's activations become MouseUp and
 * DblClick with button numbers. When the tray host reappears, the icon is added again, but only
 * while it counts as added.
 */
#include "clsInTray.h"

#include "SystemTrayPort.h"

clsInTray::clsInTray(QObject *parent)
    : clsInTray(std::make_unique<SystemTrayPort>(), parent)
{
}

clsInTray::clsInTray(std::unique_ptr<TrayPort> port, QObject *parent)
    : QObject(parent),
      m_port(std::move(port))
{
    connect(m_port.get(), &TrayPort::activated, this, &clsInTray::ProcessMessage);
    connect(m_port.get(), &TrayPort::trayHostAppeared, this, &clsInTray::RecreateIcon);
}

clsInTray::~clsInTray()
{
    if (m_added)
        RemoveIcon();
}

void clsInTray::setTip(const QString &text)
{
    m_tip = text.left(kTipLength);
}

void clsInTray::AddIcon()
{
    m_port->add(m_icon, m_tip);
    m_added = true;
}

void clsInTray::ModifyIcon()
{
    m_port->modify(m_icon, m_tip);
}

void clsInTray::RemoveIcon()
{
    m_port->remove();
    m_added = false;
}

void clsInTray::RecreateIcon()
{
    if (!m_added)
        return;
    // The flag is cleared first so AddIcon runs as a fresh add, and AddIcon sets it again.
    m_added = false;
    AddIcon();
}

QRect clsInTray::geometry() const
{
    return m_added ? m_port->geometry() : QRect();
}

void clsInTray::ProcessMessage(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger: emit MouseUp(kLeftButton); break;
    case QSystemTrayIcon::Context: emit MouseUp(kRightButton); break;
    case QSystemTrayIcon::MiddleClick: emit MouseUp(kMiddleButton); break;
    case QSystemTrayIcon::DoubleClick:
        // The second click of a double click is released like any other.
        emit MouseUp(kLeftButton);
        emit DblClick(kLeftButton);
        break;
    case QSystemTrayIcon::Unknown: break;
    }
}
