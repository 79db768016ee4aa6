#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Conversations that peers brought this copy into (an invitation, or a member's join
// notice for a conversation no window shows yet) while the windows peers may open were
// all taken: no window is shown for them, but each is kept with its members, so that
// the window its first message opens later sends to every member rather than to the
// one who wrote.
//
// What is kept stays bounded. Each sender keeps at most kMaxPerSender (its newest) and
// all of them at most kMax, each within the room its caller leaves; a stranger's (an
// address that is no contact) gives way to a newer one, never a contact's to a
// stranger's. A conversation is kept with at most kMaxMembers members and a session id
// of at most kMaxSessionIdLength characters.
class HeldInvitations
{
public:
    static constexpr int kMaxPerSender = 5;
    static constexpr int kMax = 10;
    static constexpr int kMaxMembers = 64;
    // The ids this program makes have 16 characters; other copies often make shorter ones.
    static constexpr int kMaxSessionIdLength = 32;

    struct Invitation {
        QString sessionId;
        QString sender;      // whose notice brought it; it is counted against this sender
        QStringList members; // the other members; this copy is none of them
        bool fromContact = false;
    };

    const Invitation *find(const QString &sessionId) const;
    int count() const { return int(m_held.size()); }
    int countFrom(const QString &sender) const;

    // Keeps a conversation not kept yet, the sender holding at most senderRoom and all at
    // most room (each no more than the limits above): the sender's oldest gives way to
    // it, then strangers' oldest. False when it is not kept.
    bool hold(Invitation invitation, int senderRoom, int room);
    // More members of a kept conversation, those it has and the own address left out.
    void addMembers(const QString &sessionId, const QStringList &members, const QString &ownAddress);
    // Takes a kept conversation out, for the window that shows it now.
    std::optional<Invitation> take(const QString &sessionId);

private:
    // The oldest kept one that the test picks; -1 when none.
    template <typename Test>
    qsizetype oldest(Test test) const;
    // Where the conversation of the session is kept; -1 when it is not.
    qsizetype indexOf(const QString &sessionId) const;

    QList<Invitation> m_held; // oldest first
};
