#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>

class ContactCommands;
class ContactList;

// The contact menu and the status menu of the main window, shown as pop-ups only (the
// menus have no parent window).
// Items keep the names of their commands; the contact menu shows the items the
// contact list decides.
class ContactMenus : public QObject
{
    Q_OBJECT
public:
    ContactMenus(ContactList &list, ContactCommands &commands, QObject *parent = nullptr);

    QMenu mnuUsers;
    QMenu mnuStatus;

    // The item (or separator) of either menu with that object name; null when none.
    QAction *item(const QString &name) const;

private:
    QAction *addItem(QMenu &menu, const char *name, const QString &caption, void (ContactCommands::*handler)());
    QAction *addSeparator(QMenu &menu, const char *name);
    void applyItems();

    ContactList &m_list;
    ContactCommands &m_commands;
};
