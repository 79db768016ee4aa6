#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

class TrayPort;

// The program's icon in the desktop's notification area: one picture and one tip,
// added, changed and removed by the main window, and the mouse on it turned into
// events. Buttons are numbered 1 left, 2 right, 4 middle. When a tray host starts
// anew while the icon is shown, the icon is added to it again.
class clsInTray : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLeftButton = 1;
    static constexpr int kRightButton = 2;
    static constexpr int kMiddleButton = 4;
    // The tip holds at most this many characters.
    static constexpr qsizetype kTipLength = 64;

    // On the desktop's real tray.
    explicit clsInTray(QObject *parent = nullptr);
    // On the given tray.
    explicit clsInTray(std::unique_ptr<TrayPort> port, QObject *parent = nullptr);
    ~clsInTray() override;

    QIcon hIcon() const { return m_icon; }
    // Stores the picture; AddIcon or ModifyIcon then shows it.
    void setHIcon(const QIcon &icon) { m_icon = icon; }
    QString Tip() const { return m_tip; }
    // Stores the tip, cut to kTipLength characters.
    void setTip(const QString &text);

    // Sets the added flag whatever the tray does with the icon.
    void AddIcon();
    void ModifyIcon();
    void RemoveIcon();
    bool isAdded() const { return m_added; }
    // Adds the icon again when it was added; nothing when it was removed.
    void RecreateIcon();
    // Where the icon is on the screen, in global pixels; an empty rectangle when it is
    // not shown or the desktop does not tell.
    QRect geometry() const;

    // Turns one activation of the icon into its events.
    void ProcessMessage(QSystemTrayIcon::ActivationReason reason);

signals:
    void MouseUp(int button);
    void DblClick(int button);

private:
    std::unique_ptr<TrayPort> m_port;
    QIcon m_icon;
    QString m_tip;
    bool m_added = false;
};
