#include "frmManageGroup.h"

#include "ContactLookups.h"
#include "PickerLists.h"
#include "ScreenTwips.h"
#include "colUsers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

const QLatin1String kFont("Tahoma");

// The captions of the two arrow buttons: triangles that point the way the selected
// contacts move, from the group's list on the left to the available contacts on the
// right and back. They are ordinary text characters, drawn in the window's own font.
const QString kRightArrow = QStringLiteral("\u25B6");
const QString kLeftArrow = QStringLiteral("\u25C0");

QListWidget *makeList(QWidget *parent, const char *name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

} // namespace

frmManageGroup::frmManageGroup(colUsers &users, const ContactLookups &lookups, QWidget *parent)
    : QWidget(parent, Qt::Window),
      lblGroupContents(new QLabel(QStringLiteral("Users in Group:"), this)),
      lstGroupContents(makeList(this, "lstGroupContents")),
      cmdRemoveFromGroup(new QPushButton(kRightArrow, this)),
      cmdMoveToGroup(new QPushButton(kLeftArrow, this)),
      lblAvailableUsers(new QLabel(QStringLiteral("Available Users:"), this)),
      lstAvailableUsers(makeList(this, "lstAvailableUsers")),
      cmdCancel(new QPushButton(QStringLiteral("&Close"), this)),
      m_users(users),
      m_lookups(lookups)
{
    setObjectName(QStringLiteral("frmManageGroup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Manage Group"));
    setFont(QFont(kFont));
    cmdRemoveFromGroup->setObjectName(QStringLiteral("cmdRemoveFromGroup"));
    cmdRemoveFromGroup->setToolTip(QStringLiteral("Remove selected Users from this Group"));
    cmdMoveToGroup->setObjectName(QStringLiteral("cmdMoveToGroup"));
    cmdMoveToGroup->setToolTip(QStringLiteral("Add selected Users to this Group"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QLabel *label : {lblGroupContents, lblAvailableUsers})
        label->setTextFormat(Qt::PlainText);

    ScreenTwips::setGeometry(lblGroupContents, 120, 120, 2175, 255);
    ScreenTwips::setGeometry(lstGroupContents, 120, 360, 2175, 3765);
    ScreenTwips::setGeometry(cmdRemoveFromGroup, 2400, 1800, 495, 375);
    ScreenTwips::setGeometry(cmdMoveToGroup, 2400, 2280, 495, 375);
    ScreenTwips::setGeometry(lblAvailableUsers, 3000, 120, 2175, 255);
    ScreenTwips::setGeometry(lstAvailableUsers, 3000, 360, 2175, 3765);
    ScreenTwips::setGeometry(cmdCancel, 3840, 4320, 1335, 375);
    const double f = ScreenTwips::twipsPerPixel(this);
    setFixedSize(ScreenTwips::toPixels(kDesignWidth, f), ScreenTwips::toPixels(kDesignHeight, f));

    connect(cmdMoveToGroup, &QPushButton::clicked, this, &frmManageGroup::cmdMoveToGroup_Click);
    connect(cmdRemoveFromGroup, &QPushButton::clicked, this, &frmManageGroup::cmdRemoveFromGroup_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmManageGroup::cmdCancel_Click);
}

void frmManageGroup::Form_Load(const QIcon &icon, bool alwaysOnTop)
{
    setWindowIcon(icon);
    if (alwaysOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void frmManageGroup::LoadGroup(const colGroups::Pointer &group)
{
    m_group = group;
    RefreshGroupContents();
    RefreshAvailableUsers();
}

void frmManageGroup::RefreshGroupContents()
{
    lstGroupContents->clear();
    if (!m_group)
        return;
    // The name the contact list shows: the local name where the user gave one. A
    // member that is no contact any more (messages to the group still reach it) keeps
    // the name it had, or shows its address.
    for (const colUsers::Pointer &member : m_group->UsersInGroup)
        PickerLists::AddItemToListInOrder(*lstGroupContents, m_lookups.GetMemberName(*member), member->ipAddress);
}

void frmManageGroup::RefreshAvailableUsers()
{
    lstAvailableUsers->clear();
    for (const colUsers::Pointer &contact : m_users) {
        if (m_group && m_group->UsersInGroup.Item(contact->ipAddress))
            continue;
        // The name the peer announced for itself.
        PickerLists::AddItemToListInOrder(*lstAvailableUsers, contact->Username, contact->ipAddress);
    }
}

void frmManageGroup::cmdMoveToGroup_Click()
{
    QStringList grouped;
    if (m_group) {
        for (const QString &address : PickerLists::chosenKeys(*lstAvailableUsers)) {
            // A contact deleted while the editor was open adds nothing.
            if (m_users.Item(address)) {
                m_group->UsersInGroup.Add(address);
                grouped << address;
            }
        }
    }
    if (!grouped.isEmpty())
        emit contactsGrouped(grouped);
    RefreshGroupContents();
    RefreshAvailableUsers();
}

void frmManageGroup::cmdRemoveFromGroup_Click()
{
    if (m_group) {
        for (const QString &address : PickerLists::chosenKeys(*lstGroupContents))
            m_group->UsersInGroup.Remove(address);
    }
    RefreshGroupContents();
    RefreshAvailableUsers();
}

void frmManageGroup::cmdCancel_Click()
{
    close();
}

void frmManageGroup::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cmdCancel_Click();
        return;
    }
    QWidget::keyPressEvent(event);
}
