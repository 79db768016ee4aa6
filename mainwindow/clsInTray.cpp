#include "clsInTray.h"

clsInTray::clsInTray(QObject *parent)
    : QObject(parent)
{
    connect(&m_systemIcon, &QSystemTrayIcon::activated, this, &clsInTray::ProcessMessage);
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
    m_systemIcon.setIcon(m_icon);
    m_systemIcon.setToolTip(m_tip);
    m_systemIcon.show();
    m_added = true;
}

void clsInTray::ModifyIcon()
{
    m_systemIcon.setIcon(m_icon);
    m_systemIcon.setToolTip(m_tip);
}

void clsInTray::RemoveIcon()
{
    m_systemIcon.hide();
    m_added = false;
}

QRect clsInTray::geometry() const
{
    return m_added ? m_systemIcon.geometry() : QRect();
}

void clsInTray::ProcessMessage(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        emit MouseUp(kLeftButton);
        break;
    case QSystemTrayIcon::Context:
        emit MouseUp(kRightButton);
        break;
    case QSystemTrayIcon::MiddleClick:
        emit MouseUp(kMiddleButton);
        break;
    case QSystemTrayIcon::DoubleClick:
        emit DblClick(kLeftButton);
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}
