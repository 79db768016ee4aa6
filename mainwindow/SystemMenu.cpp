#include "SystemMenu.h"

#include "ContactCommands.h"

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
