#include "HeldInvitations.h"

#include <algorithm>

const HeldInvitations::Invitation *HeldInvitations::find(const QString &sessionId) const
{
    const auto it = std::find_if(m_held.cbegin(), m_held.cend(),
                                 [&](const Invitation &held) { return held.sessionId == sessionId; });
    return it == m_held.cend() ? nullptr : &*it;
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
    return it == m_held.cend() ? -1 : it - m_held.cbegin();
}

bool HeldInvitations::hold(Invitation invitation, int senderRoom, int room)
{
    senderRoom = std::min(senderRoom, kMaxPerSender);
    room = std::min(room, kMax);
    if (senderRoom <= 0 || room <= 0 || invitation.sessionId.isEmpty()
        || invitation.sessionId.size() > kMaxSessionIdLength || find(invitation.sessionId))
        return false;
    // A sender's newest conversation is likelier to be written in than its oldest.
    while (countFrom(invitation.sender) >= senderRoom)
        m_held.removeAt(oldest([&](const Invitation &held) { return held.sender == invitation.sender; }));
    while (count() >= room) {
        const qsizetype stranger = oldest([](const Invitation &held) { return !held.fromContact; });
        if (stranger < 0)
            return false;
        m_held.removeAt(stranger);
    }
    invitation.members.removeDuplicates();
    if (invitation.members.size() > kMaxMembers)
        invitation.members.resize(kMaxMembers);
    m_held.append(std::move(invitation));
    return true;
}

void HeldInvitations::addMembers(const QString &sessionId, const QStringList &members, const QString &ownAddress)
{
    const auto it =
        std::find_if(m_held.begin(), m_held.end(), [&](const Invitation &held) { return held.sessionId == sessionId; });
    if (it == m_held.end())
        return;
    for (const QString &member : members) {
        if (it->members.size() >= kMaxMembers)
            return;
        if (!member.isEmpty() && member != ownAddress && !it->members.contains(member))
            it->members.append(member);
    }
}

std::optional<HeldInvitations::Invitation> HeldInvitations::take(const QString &sessionId)
{
    const qsizetype index = oldest([&](const Invitation &held) { return held.sessionId == sessionId; });
    if (index < 0)
        return std::nullopt;
    return m_held.takeAt(index);
}
