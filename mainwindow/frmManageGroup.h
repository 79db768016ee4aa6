#pragma once

#include "colGroups.h"

#include <QIcon>
#include <QWidget>

class ContactLookups;
class QLabel;
class QListWidget;
class QPushButton;
class colUsers;

// "Manage Group": the members of one group on the left, every other contact on the
// right, both in alphabetical order, and two arrows that move the selected entries
// across. Every move changes the group at once; groups.dat is written at shut-down.
// Each entry keeps the address of its contact, so contacts added or deleted in the
// main window while the editor is open never make an entry stand for someone else.
class frmManageGroup : public QWidget
{
    Q_OBJECT
public:
    // The window's design client size, twips.
    static constexpr int kDesignWidth = 5295;
    static constexpr int kDesignHeight = 4815;

    frmManageGroup(colUsers &users, const ContactLookups &lookups, QWidget *parent = nullptr);

    // Takes the main window's icon and stays on top when asked.
    void Form_Load(const QIcon &icon, bool alwaysOnTop);
    // Remembers the group and fills both lists.
    void LoadGroup(const colGroups::Pointer &group);
    void RefreshGroupContents();
    void RefreshAvailableUsers();

    // The left-pointing arrow: the selected available contacts join the group.
    void cmdMoveToGroup_Click();
    // The right-pointing arrow: the selected members leave the group.
    void cmdRemoveFromGroup_Click();
    // "&Close".
    void cmdCancel_Click();

    QLabel *lblGroupContents;
    QListWidget *lstGroupContents;
    QPushButton *cmdRemoveFromGroup;
    QPushButton *cmdMoveToGroup;
    QLabel *lblAvailableUsers;
    QListWidget *lstAvailableUsers;
    QPushButton *cmdCancel;

signals:
    // The user put these contacts in the group.
    void contactsGrouped(const QStringList &addresses);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    colUsers &m_users;
    const ContactLookups &m_lookups;
    colGroups::Pointer m_group;
};
