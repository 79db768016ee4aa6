/*
 * Builds the Select Contacts dialog, lays it out in twips, fills it with the contacts who may
 * still be invited and hands the ticked addresses to the owning message window. ShowFor reuses a
 * picker that is already a direct child of the message window, so each window keeps one. Each time
 * it is shown, the picker rebuilds its list from the window's Tag. OK reads the ticked rows'
 * addresses, drops those no longer in the user collection and passes the rest, comma-joined, to
 * the owner. resizeEvent re-places the list and buttons from the current size.
 */
#include "frmSelectContacts.h"

#include "PickerLists.h"
#include "RecipientLists.h"
#include "ScreenTwips.h"
#include "WindowStacking.h"
#include "colUsers.h"
#include "frmMessage.h"

#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace {

// Layout, twips: the list's left edge is the margin everywhere.
constexpr int kMargin = 120;
// Button size in twips; with kMargin these fix where resizeEvent puts OK and Cancel.
constexpr int kButtonWidth = 1095;
constexpr int kButtonHeight = 375;

} // namespace

frmSelectContacts::frmSelectContacts(colUsers &users, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      lstUsers(new QListWidget(this)),
      cmdOk(new QPushButton(QStringLiteral("&Ok"), this)),
      cmdCancel(new QPushButton(QStringLiteral("&Cancel"), this)),
      m_users(users)
{
    setObjectName(QStringLiteral("frmSelectContacts"));
    setWindowTitle(QStringLiteral("Select Contacts"));
    setFont(QFont(QStringLiteral("Tahoma")));
    lstUsers->setObjectName(QStringLiteral("lstUsers"));
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdOk->setDefault(true);
    cmdOk->setAutoDefault(true);
    cmdCancel->setAutoDefault(false);
    // The design size is converted from twips to this screen's pixels; the children themselves are
    // placed by resizeEvent.
    const double f = ScreenTwips::twipsPerPixel(this);
    resize(ScreenTwips::toPixels(kDesignWidth, f), ScreenTwips::toPixels(kDesignHeight, f));

    connect(cmdOk, &QPushButton::clicked, this, &frmSelectContacts::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelectContacts::cmdCancel_Click);
}

frmSelectContacts *frmSelectContacts::ShowFor(frmMessage &window, colUsers &users, const QIcon &icon, bool alwaysOnTop)
{
    // Only the window's direct children are searched; the picker is made with the window as
    // parent, so it lives and dies with the window and is found here on later calls.
    auto *picker = window.findChild<frmSelectContacts *>(QString(), Qt::FindDirectChildrenOnly);
    if (!picker) {
        picker = new frmSelectContacts(users, &window);
        picker->setWindowIcon(icon);
        if (alwaysOnTop)
            picker->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // The message window may itself be kept above an on-top contact list.
        WindowStacking::keepAbove(*picker, &window);
    }
    picker->OwnerMessage = &window;
    // The window's Tag holds its current recipients, so contacts already in the message are left
    // out.
    picker->RefreshContactList(window.Tag());
    picker->show();
    picker->raise();
    picker->activateWindow();
    return picker;
}

void frmSelectContacts::RefreshContactList(const QString &excludedUsers)
{
    // The list is rebuilt from scratch, so ticks from an earlier showing do not survive.
    lstUsers->clear();
    const QStringList excluded = RecipientLists::entries(excludedUsers);
    for (const colUsers::Pointer &contact : m_users) {
        // A contact already among the recipients is skipped by exact address.
        if (excluded.contains(contact->ipAddress))
            continue;
        if (contact->ActiveMode == StatusCode::Offline || contact->ActiveMode == StatusCode::Invisible)
            continue;
        AddItemToListInOrder(contact->Username, contact->ipAddress);
    }
    // The first row becomes the current row without being selected, so keyboard navigation starts
    // at the top with nothing chosen.
    if (lstUsers->count() > 0)
        lstUsers->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    lstUsers->setFocus();
}

void frmSelectContacts::AddItemToListInOrder(const QString &text, const QString &address)
{
    // The shared helper places the row by name and stores the address on it; here the row also
    // gets an unticked box.
    QListWidgetItem *item = PickerLists::AddItemToListInOrder(*lstUsers, text, address);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

void frmSelectContacts::cmdOk_Click()
{
    QStringList invited;
    // A contact deleted while the picker was open is not invited.
    for (const QString &address : PickerLists::chosenKeys(*lstUsers, true)) {
        // Each ticked address is looked up again in the user collection at the moment OK is
        // pressed.
        if (m_users.Item(address))
            invited.append(address);
    }
    // Nothing is sent when no box is ticked or the owning window is gone (the QPointer is then
    // null); two ticked contacts reach the window as one string of two addresses joined by a
    // comma.
    if (OwnerMessage && !invited.isEmpty())
        OwnerMessage->NotifyAddUsersToMessageWindow(invited.join(u','));
    // accept only hides the dialog; it stays the window's child for its next use.
    accept();
}

void frmSelectContacts::cmdCancel_Click()
{
    reject();
}

void frmSelectContacts::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Layout is computed in twips so the design constants apply at any screen density; the pixel
    // size is converted back first.
    const double f = ScreenTwips::twipsPerPixel(this);
    const int width = ScreenTwips::toTwips(this->width(), f);
    const int height = ScreenTwips::toTwips(this->height(), f);
    // At the design size 4590 by 5070: the list is 4590 - 240 = 4350 wide and 5070 - 360 - 375 =
    // 4335 tall, buttons sit at top 5070 - 120 - 375 = 4575, Cancel at left 3375 and OK at 3375 -
    // 120 - 1095 = 2160; std::max keeps the list's size at zero, not negative, in a very small
    // window.
    const int listHeight = std::max(0, height - 3 * kMargin - kButtonHeight);
    const int buttonTop = height - kMargin - kButtonHeight;
    const int cancelLeft = width - kMargin - kButtonWidth;
    ScreenTwips::setGeometry(lstUsers, kMargin, kMargin, std::max(0, width - 2 * kMargin), listHeight);
    ScreenTwips::setGeometry(cmdCancel, cancelLeft, buttonTop, kButtonWidth, kButtonHeight);
    ScreenTwips::setGeometry(cmdOk, cancelLeft - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
}
