/*
 * Keeps held conversations in m_held, oldest first, because new ones are always appended at the
 * end. hold makes room by removing entries before it appends, addMembers grows the member list of
 * a kept conversation, and take removes a conversation for its window. All lookups are linear
 * scans through oldest.
 */
#include "HeldInvitations.h"

#include <algorithm>

const HeldInvitations::Invitation *HeldInvitations::find(const QString &sessionId) const
{
    const qsizetype index = indexOf(sessionId);
    // The pointer refers into m_held and is valid only until the list next changes.
    return index < 0 ? nullptr : &m_held.at(index);
}

int HeldInvitations::countFrom(const QString &sender) const
{
    return int(
        std::count_if(m_held.cbegin(), m_held.cend(), [&](const Invitation &held) { return held.sender == sender; }));
}

template <typename Test>
qsizetype HeldInvitations::oldest(Test test) const
{
    const auto it = std::find_if(m_held.cbegin(), m_held.cend(), test);
    // Because entries are only ever appended, the first match found is the oldest.
    return it == m_held.cend() ? -1 : it - m_held.cbegin();
}

qsizetype HeldInvitations::indexOf(const QString &sessionId) const
{
    return oldest([&](const Invitation &held) { return held.sessionId == sessionId; });
}

bool HeldInvitations::hold(Invitation invitation, int senderRoom, int room)
{
    // For example, hold(inv, 8, 20) works with senderRoom 5 and room 10.
    senderRoom = std::min(senderRoom, kMaxPerSender);
    room = std::min(room, kMax);
    // A session that is already kept is refused, not replaced.
    if (senderRoom <= 0 || room <= 0 || invitation.sessionId.isEmpty()
        || invitation.sessionId.size() > kMaxSessionIdLength || find(invitation.sessionId))
        return false;
    // A sender's newest conversation is likelier to be written in than its oldest.
    while (countFrom(invitation.sender) >= senderRoom)
        m_held.removeAt(oldest([&](const Invitation &held) { return held.sender == invitation.sender; }));
    // If every remaining entry is a contact's, this returns false. The sender's own older entries
    // removed just above stay removed.
    while (count() >= room) {
        const qsizetype stranger = oldest([](const Invitation &held) { return !held.fromContact; });
        if (stranger < 0)
            return false;
        m_held.removeAt(stranger);
    }
    // Duplicates are removed before the cap, so the first 64 distinct members are kept.
    invitation.members.removeDuplicates();
    if (invitation.members.size() > kMaxMembers)
        invitation.members.resize(kMaxMembers);
    m_held.append(std::move(invitation));
    return true;
}

void HeldInvitations::addMembers(const QString &sessionId, const QStringList &members, const QString &ownAddress)
{
    const qsizetype index = indexOf(sessionId);
    if (index < 0)
        return;
    // The cap is checked before each addition; members that are empty, the own address or already
    // present are skipped.
    QStringList &known = m_held[index].members;
    for (const QString &member : members) {
        if (known.size() >= kMaxMembers)
            return;
        if (!member.isEmpty() && member != ownAddress && !known.contains(member))
            known.append(member);
    }
}

std::optional<HeldInvitations::Invitation> HeldInvitations::take(const QString &sessionId)
{
    const qsizetype index = indexOf(sessionId);
    if (index < 0)
        return std::nullopt;
    return m_held.takeAt(index);
}
