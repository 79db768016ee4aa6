#pragma once

#include "QueuedMessage.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>

class ContactCommands;

// The system menu (mnuTray): shown by a right click on the tray icon, on the window
// and on the own picture. Hide/Show and Exit are the main window's; the items between
// open windows through the contact commands.
//
// The menu of waiting messages (mnuMessagePopup): a left click on the tray icon while
// messages of several senders wait offers one entry per sender (cmdViewMessages).
class SystemMenu : public QObject
{
    Q_OBJECT
public:
    // One sender with waiting messages.
    struct WaitingSender {
        QString address;
        QString caption; // the sender's name, a blank and the count in parentheses
    };

    explicit SystemMenu(ContactCommands &commands, QObject *parent = nullptr);

    QMenu mnuTray;
    QAction *cmdHideShow;
    QAction *cmdHelp;
    QAction *cmdExit;

    QMenu mnuMessagePopup;
    // One entry per waiting sender; the first always exists.
    QList<QAction *> cmdViewMessages;

    // The item (or separator) with that object name; null when none.
    QAction *item(const QString &name) const;

    // The senders of the waiting messages (given oldest first), in the order of their
    // oldest message, each with how many of its messages wait.
    static QList<WaitingSender> waitingSenders(const QList<QueuedMessage> &waiting);
    // Rebuilds cmdViewMessages for the waiting messages; returns how many senders wait.
    qsizetype setWaitingMessages(const QList<QueuedMessage> &waiting);

signals:
    // An entry of the waiting-messages menu was chosen: that sender's messages.
    void viewMessagesRequested(const QString &address);

private:
    QAction *addItem(const char *name, const QString &caption);
    void addSeparator(const char *name);
};
