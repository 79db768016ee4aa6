#pragma once

#include <QHash>
#include <QLatin1String>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The senders the user acted on: wrote to (a message or an announcement the user typed
// and sent), added by hand, renamed or put in a group. Their waiting messages, their
// history and what is fetched from them keep room of their own, which other senders never
// take. Only the user's acts make a sender one of them, and only where the user acts
// (actedOn is called by the message window's send of typed text, the announcement's send
// and the contact list's add, rename and group commands): a datagram, a message received
// (and read), an address announcing itself, what the program sends on its own (its
// answer to a click on an offer or a question, a file's notices) or any number of
// restarts make nobody one. Nothing is inferred from what got stored while the program
// runs.
//
// They are kept in "owncontacts.dat" in the data folder, written anew through a
// temporary file each time one is added: a version line, then one line per address. A
// line "<address> <bytes>" instead tells what the history of an address the user had
// not acted on held when the file was first made: an earlier build kept it, so it is
// the user's, and the room that such senders' history shares counts only what came
// after it.
//
// At the first start with no such file (the first start after an update), the senders
// are found in what only the user's acts write: the messages the user typed, in "History"
// and in "Outgoing" (not what the program sends on its own, its answers to a click and
// its file offers, which it logs and keeps as sent too), and the names (also one equal to
// the name the contact announces) and groups of the contact lists that startRun is given.
// As at any other time, a typed message makes its recipient one only when it went to that
// recipient alone: one sent in a conversation or a window for several is logged for each
// member within a few seconds and held under one session id for each, and whom the user
// picked for it is nowhere recorded, so it makes none of them one. A window for one
// recipient alone is one the user opened from the contact list or one a message of that
// recipient opened: an address neither listed nor ever heard from in the history was
// written to in a conversation (one that another copy brought it into), and no text makes
// it one.
class KnownSenders
{
public:
    static constexpr QLatin1String kFileName{"owncontacts.dat"};
    static constexpr QLatin1String kVersion{"version1.0"};
    // Lines read at most; the user acts on far fewer addresses.
    static constexpr int kMaxLines = 100000;

    // At the start, once the contact and group lists are read: reads the file in
    // dataFolder (an empty one keeps nothing on disk), or makes it when there is none
    // (see above). Every address of actedOnInLists (the contacts with a name the user
    // gave, the groups' members) is one, also when the file had it not. typedByUser
    // tells the messages the user typed from what the program sent on its own; the
    // history key reads the enciphered texts. Without typedByUser every sent text
    // counts, and without the key every enciphered one. listed tells the addresses of
    // the contact list; without it every address counts as listed.
    using TypedByUser = std::function<bool(const QString &)>;
    using Listed = std::function<bool(const QString &)>;
    void startRun(const QString &dataFolder, const QStringList &actedOnInLists, const QString &historyKey = QString(),
                  const TypedByUser &typedByUser = {}, const Listed &listed = {});

    // The user acted on the address: wrote to it, added it, renamed it or put it in a
    // group. Kept at once; the listener hears of a sender that was not one before.
    void actedOn(const QString &address);
    bool alreadyHad(const QString &address) const { return m_actedOn.contains(address); }
    // Told of each sender that becomes one of the user's.
    void setListener(std::function<void(const QString &)> listener) { m_listener = std::move(listener); }

    // What the address's history held when this standing was first recorded, for an
    // address the user had not acted on then; 0 for any other.
    qint64 historyKeptBefore(const QString &address) const { return m_historyBefore.value(address); }
    // The history of the address was written anew (converted to the encrypted form): what
    // it held before is now this much of it.
    void setHistoryKeptBefore(const QString &address, qint64 bytes);

    // The file in the data folder.
    static QString filePath(const QString &dataFolder);

private:
    // Reads the file; *found tells whether it was there and as written (one that is not
    // was kept aside). False when it could neither be read nor kept aside.
    bool read(const QString &path, bool *found);
    // Finds the senders in the data folder's message files (the first start).
    void derive(const QString &dataFolder, const QString &historyKey, const TypedByUser &typedByUser,
                const Listed &listed);
    bool save() const;

    QString m_path;
    QSet<QString> m_actedOn;
    QHash<QString, qint64> m_historyBefore;
    std::function<void(const QString &)> m_listener;
};
