#pragma once

#include <QListView>

class ContactCommands;
class ContactList;
class ContactLabelDelegate;

// The contact list control of the main window (LVUsers): shows the rows of the
// contact list and hands clicks, keys and renames to the commands.
class ContactListView : public QListView
{
    Q_OBJECT
public:
    ContactListView(ContactList &list, ContactCommands &commands, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applySetup();

    ContactList &m_list;
    ContactCommands &m_commands;
    ContactLabelDelegate *m_delegate;
};
