/*
 * Builds the contact and status pop-up menus, names every item after its command and connects each
 * item's triggered signal to that ContactCommands slot. The contact list decides which items show.
 * Its menuItemsChanged signal runs applyItems, which copies ContactMenuItems onto the actions, and
 * so does one call at the end of construction. The commands in turn ask for a menu at a screen
 * point, and the menu pops up there.
 */
#include "ContactMenus.h"

#include "ContactCommands.h"
#include "ContactList.h"

ContactMenus::ContactMenus(ContactList &list, ContactCommands &commands, QObject *parent)
    : QObject(parent),
      m_list(list),
      m_commands(commands)
{
    mnuUsers.setObjectName(QStringLiteral("mnuUsers"));
    mnuUsers.setTitle(QStringLiteral("&Contact"));
    using C = ContactCommands;
    addItem(mnuUsers, "cmdSendMessage", QStringLiteral("&Message"), &C::cmdSendMessage_Click);
    addItem(mnuUsers, "cmdConversation", QStringLiteral("&Conversation"), &C::cmdConversation_Click);
    addItem(mnuUsers, "cmdSendBrew", QStringLiteral("&Annoucement"), &C::cmdSendBrew_Click);
    addItem(mnuUsers, "cmdSendFile", QStringLiteral("&File"), &C::cmdSendFile_Click);
    addSeparator(mnuUsers, "break3");
    addItem(mnuUsers, "cmdHistory", QStringLiteral("&View History"), &C::cmdHistory_Click);
    addSeparator(mnuUsers, "break2");
    addItem(mnuUsers, "cmdAdd", QStringLiteral("&Add"), &C::cmdAdd_Click);
    addItem(mnuUsers, "cmdRename", QStringLiteral("&Rename"), &C::cmdRename_Click);
    addItem(mnuUsers, "cmdDelete", QStringLiteral("&Delete"), &C::cmdDelete_Click);
    addSeparator(mnuUsers, "break4");
    addItem(mnuUsers, "cmdMoveToGroup", QStringLiteral("&Add to Group..."), &C::cmdMoveToGroup_Click);
    addItem(mnuUsers, "cmdNewGroup", QStringLiteral("&New Group"), &C::cmdNewGroup_Click);
    addItem(mnuUsers, "cmdManageGroup", QStringLiteral("&Manage Group"), &C::cmdManageGroup_Click);

    mnuStatus.setObjectName(QStringLiteral("mnuStatus"));
    mnuStatus.setTitle(QStringLiteral("&Status"));
    addItem(mnuStatus, "cmdStatusOnline", QStringLiteral("&Online"), &C::cmdStatusOnline_Click);
    addItem(mnuStatus, "cmdStatusAway", QStringLiteral("&Away"), &C::cmdStatusAway_Click);
    addItem(mnuStatus, "cmdStatusDND", QStringLiteral("&DND"), &C::cmdStatusDND_Click);
    addItem(mnuStatus, "cmdStatusInvisible", QStringLiteral("&Invisible"), &C::cmdStatusInvisible_Click);
    addItem(mnuStatus, "cmdStatusOffline", QStringLiteral("O&ffline"), &C::cmdStatusOffline_Click);

    connect(&m_list, &ContactList::menuItemsChanged, this, &ContactMenus::applyItems);
    // The position comes from the commands; the menus have no parent window to place themselves
    // against.
    connect(&m_commands, &ContactCommands::contactMenuRequested, this,
            [this](const QPoint &pos) { mnuUsers.popup(pos); });
    connect(&m_commands, &ContactCommands::statusMenuRequested, this,
            [this](const QPoint &pos) { mnuStatus.popup(pos); });
    // Run once here so the menus match the list before its first change signal arrives.
    applyItems();
}

QAction *ContactMenus::item(const QString &name) const
{
    // Searches the contact menu first, then the status menu; the first action with that name wins,
    // so names must differ across both menus.
    for (const QMenu *menu : {&mnuUsers, &mnuStatus}) {
        for (QAction *action : menu->actions()) {
            if (action->objectName() == name)
                return action;
        }
    }
    return nullptr;
}

QAction *ContactMenus::addItem(QMenu &menu, const char *name, const QString &caption,
                               void (ContactCommands::*handler)())
{
    QAction *action = menu.addAction(caption);
    action->setObjectName(QLatin1String(name));
    // The handler is a ContactCommands member; triggering the item calls it on m_commands.
    connect(action, &QAction::triggered, &m_commands, handler);
    return action;
}

QAction *ContactMenus::addSeparator(QMenu &menu, const char *name)
{
    QAction *separator = menu.addSeparator();
    separator->setObjectName(QLatin1String(name));
    return separator;
}

void ContactMenus::applyItems()
{
    const ContactMenuItems items = m_list.menuItems();
    // Only these seven actions change visibility; every other item keeps the visibility it was
    // added with.
    const struct {
        const char *name;
        bool visible;
    } states[] = {
        {"break3", items.break3},
        {"cmdHistory", items.cmdHistory},
        {"cmdAdd", items.cmdAdd},
        {"break4", items.break4},
        {"cmdMoveToGroup", items.cmdMoveToGroup},
        {"cmdNewGroup", items.cmdNewGroup},
        {"cmdManageGroup", items.cmdManageGroup},
    };
    for (const auto &state : states) {
        // A name with no action is skipped, so a flag without a matching item has no effect.
        if (QAction *action = item(QLatin1String(state.name)))
            action->setVisible(state.visible);
    }
    // An empty list still offers Add (and New Group); what needs a contact is greyed.
    for (const char *name : {"cmdSendMessage", "cmdConversation", "cmdSendBrew", "cmdSendFile", "cmdHistory",
                             "cmdRename", "cmdDelete", "cmdMoveToGroup"}) {
        // cmdHistory and cmdMoveToGroup are shown or hidden above and greyed here; greying does
        // not change visibility, so a hidden item stays hidden whatever contactCommands says.
        if (QAction *action = item(QLatin1String(name)))
            action->setEnabled(items.contactCommands);
    }
}
