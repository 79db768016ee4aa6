#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

// The desktop's notification area ("tray") as the program's tray icon sees it: one
// icon with a tip that is added, changed and removed, the clicks on it, and the notice
// that a tray host has (re)started, after which an icon that was shown must be added
// again. SystemTrayPort is the real one; tests use a fake.
class TrayPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayPort() override = default;

    virtual void add(const QIcon &icon, const QString &tip) = 0;
    virtual void modify(const QIcon &icon, const QString &tip) = 0;
    virtual void remove() = 0;
    // Where the icon is on the screen, in global pixels; empty when unknown.
    virtual QRect geometry() const = 0;

signals:
    void activated(QSystemTrayIcon::ActivationReason reason);
    // A tray host appeared on the desktop (started anew, or for the first time).
    void trayHostAppeared();
};
