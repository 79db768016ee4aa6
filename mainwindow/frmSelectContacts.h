#pragma once

#include <QDialog>
#include <QPointer>

class QListWidget;
class QPushButton;
class colUsers;
class frmMessage;

// "Select Contacts": the contacts that are present and not yet in a message window's
// recipient list, each with a box to tick, in alphabetical order; OK invites the ticked
// ones to the window's session. Each message window keeps one picker, created at its
// first use and destroyed with the window; OK and Cancel only hide it.
// Each row keeps its contact's address, so a contact list that changes while the picker
// is open never makes a row stand for someone else.
class frmSelectContacts : public QDialog
{
    Q_OBJECT
public:
    // The design client size, twips.
    static constexpr int kDesignWidth = 4590;
    static constexpr int kDesignHeight = 5070;

    frmSelectContacts(colUsers &users, QWidget *owner);

    // The message window's picker (made on first use) gets the window as its owner,
    // is filled with the contacts not in its recipient list and shown.
    static frmSelectContacts *ShowFor(frmMessage &window, colUsers &users, const QIcon &icon, bool alwaysOnTop);

    // The message window that receives the invitation on OK.
    QPointer<frmMessage> OwnerMessage;

    // Fills the list with every contact whose address is not among the comma-separated
    // excludedUsers and whose status is neither offline (1) nor invisible (4), by the
    // name the peer chose.
    void RefreshContactList(const QString &excludedUsers);
    // Inserts a row in alphabetical order (letter case ignored; equal names keep the
    // order they came in), keeping the contact's address with it.
    void AddItemToListInOrder(const QString &text, const QString &address);

    // Invites the ticked contacts, in list order, when there are any; then hides.
    void cmdOk_Click();
    void cmdCancel_Click();

    QListWidget *lstUsers;
    QPushButton *cmdOk;
    QPushButton *cmdCancel;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    colUsers &m_users;
};
