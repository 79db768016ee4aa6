/*
 * Builds the tray's system menu item by item, wiring most items straight to the contact commands,
 * while Hide/Show, Help and Exit are kept as members for the main window. It also builds the
 * waiting-messages menu from the unread queue. setWaitingMessages counts messages per sender
 * through waitingSenders, then replaces every entry of that menu with one per sender, each
 * emitting viewMessagesRequested with its address.
 */
#include "SystemMenu.h"

#include "ContactCommands.h"

#include <algorithm>

SystemMenu::SystemMenu(ContactCommands &commands, QObject *parent)
    : QObject(parent)
{
    mnuTray.setObjectName(QStringLiteral("mnuTray"));
    mnuTray.setTitle(QStringLiteral("&System"));
    using C = ContactCommands;
    cmdHideShow = addItem("cmdHideShow", QStringLiteral("Hide/&Show"));
    connect(addItem("cmdChangeMe", QStringLiteral("&Preferences")), &QAction::triggered, &commands,
            &C::cmdChangeMe_Click);
    addSeparator("break5");
    connect(addItem("cmdAddUserFromIP", QStringLiteral("&Manage Connections")), &QAction::triggered, &commands,
            &C::cmdAddUserFromIP_Click);
    addSeparator("break8");
    connect(addItem("cmdsubSend", QStringLiteral("Send Message to User")), &QAction::triggered, &commands,
            &C::cmdsubSend_Click);
    addSeparator("break6");
    connect(addItem("cmdShowLatestNews", QStringLiteral("&What's New?")), &QAction::triggered, &commands,
            &C::cmdShowLatestNews_Click);
    cmdHelp = addItem("cmdHelp", QStringLiteral("&Help"));
    connect(cmdHelp, &QAction::triggered, &commands, &C::cmdHelp_Click);
    // Shown only when the program's help file exists.
    cmdHelp->setVisible(false);
    addSeparator("break1");
    cmdExit = addItem("cmdExit", QStringLiteral("E&xit"));

    mnuMessagePopup.setObjectName(QStringLiteral("mnuMessagePopup"));
    mnuMessagePopup.setTitle(QStringLiteral("&MessagePopup"));
    // Builds the one blank entry the waiting-messages menu holds even when nothing waits.
    setWaitingMessages({});
}

QList<SystemMenu::WaitingSender> SystemMenu::waitingSenders(const QList<QueuedMessage> &waiting)
{
    struct Tally {
        QString address;
        QString name;
        int count = 0;
    };
    QList<Tally> tallies;
    for (const QueuedMessage &message : waiting) {
        // Messages without a sender address are neither counted nor listed.
        if (message.HostName.isEmpty())
            continue;
        // The linear search keeps first-seen order, so senders appear in the order of their first
        // message in the list.
        auto found =
            std::find_if(tallies.begin(), tallies.end(), [&](const Tally &t) { return t.address == message.HostName; });
        if (found == tallies.end())
            found = tallies.insert(tallies.end(), Tally{message.HostName, message.FromName});
        ++found->count;
    }
    QList<WaitingSender> senders;
    for (const Tally &t : std::as_const(tallies))
        senders.append({t.address, t.name + QLatin1String(" (") + QString::number(t.count) + u')'});
    return senders;
}

qsizetype SystemMenu::setWaitingMessages(const QList<QueuedMessage> &waiting)
{
    // Deleting an action also takes it out of the menu, so the old entries are gone before the new
    // ones are added.
    for (QAction *action : std::as_const(cmdViewMessages))
        delete action;
    cmdViewMessages.clear();
    const QList<WaitingSender> senders = waitingSenders(waiting);
    // At least one entry is built: with no senders, value(0) gives an empty WaitingSender, so the
    // entry has no caption and an empty address, while the returned count stays 0.
    for (qsizetype i = 0; i < std::max<qsizetype>(senders.size(), 1); ++i) {
        const WaitingSender sender = senders.value(i);
        // A peer's name is shown as it is: "&" is no shortcut mark here.
        QAction *action = mnuMessagePopup.addAction(QString(sender.caption).replace(u'&', QLatin1String("&&")));
        action->setObjectName(QStringLiteral("cmdViewMessages%1").arg(i));
        action->setData(sender.address);
        connect(action, &QAction::triggered, this,
                [this, address = sender.address] { emit viewMessagesRequested(address); });
        cmdViewMessages.append(action);
    }
    return senders.size();
}

QAction *SystemMenu::item(const QString &name) const
{
    for (QAction *action : mnuTray.actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

QAction *SystemMenu::addItem(const char *name, const QString &caption)
{
    QAction *action = mnuTray.addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

void SystemMenu::addSeparator(const char *name)
{
    mnuTray.addSeparator()->setObjectName(QLatin1String(name));
}
