#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The senders the user already had when a message of this run comes: the contacts in the
// list as this run started, the addresses with history from before this run, and the
// addresses the user writes to. Their waiting messages keep room of their own, which
// messages from other addresses (every address of a flood is new to the user, and so is
// one that first announced itself in this run) never take.
class KnownSenders
{
public:
    // At the start, once the contact list is read: its addresses, and every address
    // whose history file in historyFolder holds a record.
    void startRun(const QStringList &contacts, const QString &historyFolder);
    // The user wrote to the address (a message, an announcement, a question).
    void writtenTo(const QString &address);
    bool alreadyHad(const QString &address) const { return m_known.contains(address); }

private:
    QSet<QString> m_known;
};
