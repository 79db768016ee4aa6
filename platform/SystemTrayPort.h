#pragma once

#include "TrayPort.h"

#include <QSystemTrayIcon>

#include <memory>

class QDBusServiceWatcher;

// The tray through QSystemTrayIcon. A tray host that starts while the program runs is
// noticed on X11 by the announcement a new tray owner sends to every client (the
// "MANAGER" message for the screen's tray selection), and on desktops with the D-Bus
// notifier protocol by its watcher service appearing on the session bus.
class SystemTrayPort : public TrayPort
{
    Q_OBJECT
public:
    explicit SystemTrayPort(QObject *parent = nullptr);
    ~SystemTrayPort() override;

    void add(const QIcon &icon, const QString &tip) override;
    void modify(const QIcon &icon, const QString &tip) override;
    void remove() override;
    QRect geometry() const override;

private:
    class X11TrayWatch;

    QSystemTrayIcon m_icon;
    std::unique_ptr<X11TrayWatch> m_x11Watch;
    QDBusServiceWatcher *m_notifierWatch = nullptr;
};
