#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>

class ContactCommands;

// The system menu (mnuTray): shown by a right click on the tray icon, on the window
// and on the own picture. Hide/Show and Exit are the main window's; the items between
// open windows through the contact commands.
class SystemMenu : public QObject
{
    Q_OBJECT
public:
    explicit SystemMenu(ContactCommands &commands, QObject *parent = nullptr);

    QMenu mnuTray;
    QAction *cmdHideShow;
    QAction *cmdHelp;
    QAction *cmdExit;

    // The item (or separator) with that object name; null when none.
    QAction *item(const QString &name) const;

private:
    QAction *addItem(const char *name, const QString &caption);
    void addSeparator(const char *name);
};
