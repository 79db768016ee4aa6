#pragma once

#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

class ContactCommands;
class ContactList;

// Draws the rows of the contact list as the style does, keeping each row's size as the
// style measured it: a layout of the whole list (after every change of its rows)
// measures only rows it has not seen, not tens of thousands of texts each time.
class ContactRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The font, the picture size or the style changed: every row is measured anew.
    void forgetSizes() { m_sizes.clear(); }

private:
    mutable QHash<QString, QSize> m_sizes; // by what decides a row's size (see sizeHint)
};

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
    ContactRowDelegate m_delegate;
};
