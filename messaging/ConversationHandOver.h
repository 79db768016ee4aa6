#pragma once

#include "HeldSessionIntroducer.h"

class MessageWindows;

// Messages of a conversation held for a member that may run anew are handed over
// behind an invitation into the conversation ("MLTCT?" with the window's members), as
// the window's first message invites them: "MESSG!" names only the session, so a member
// whose copy lost the conversation (killed and started again) would otherwise show them
// as one-to-one messages of each sender. With the invitation it opens the
// conversation's window, and the messages that follow land there. Whether the member
// may run anew is the reachability's to say (the hand-over asks only then): a copy that
// only hung still has the window, which the invitation would minimize and flash.
//
// The members are those of this copy's open window of the session, while it is a
// conversation the recipient still belongs to. A window the user closed has left the
// conversation, and after a restart of this copy no window knows the members (the
// stored messages name only their session, as those of a message session to several
// contacts do, whose recipients must not learn of each other): such messages go
// without an invitation.
class ConversationHandOver : public HeldSessionIntroducer
{
public:
    explicit ConversationHandOver(MessageWindows &windows);

    void introduceSession(const QString &address, const QString &sessionId) override;

private:
    MessageWindows &m_windows;
};
