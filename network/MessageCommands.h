#pragma once

#include "PeerNetwork.h"

#include <QObject>
#include <QString>

class MessageWindowServices;

// The messaging commands: a message ("MESSG!"), an announcement ("ANNCE!"), a question
// and its answer ("ANNCR?", "ANNCR!"), typing notices ("TYPNG!", "STPTP!") and the
// conversation notices ("MLTCT?", "MLTCT!", "CLSCH!"). Each reads its fields,
// unscrambles its text and hands it to the message windows; none keeps state.
//
// A notice that changes an open window is taken only from a peer the window knows: a
// typing notice from the contact of the one-to-one window, a departure from a member
// of the conversation; the asking window counts answers from its recipients only; the
// message windows take invitations and joins into a conversation from its members
// only. The member lists of invitations must be IPv4 addresses, at least one and at
// most kMaxConversationMembers of them, and a join must name its inviter's address: a
// malformed invitation or join opens nothing.
class MessageCommands : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxConversationMembers = 64;

    MessageCommands(PeerNetwork &network, MessageWindowServices &messageWindows, QObject *parent = nullptr);
    ~MessageCommands() override;

    // Whether address is one of the comma-separated list's entries.
    static bool listHoldsAddress(const QString &list, const QString &address);

private:
    void handleMessage(const PeerDatagram &datagram, QString &fields);
    void handleAnnouncement(const PeerDatagram &datagram, QString &fields);
    void handleQuestion(const PeerDatagram &datagram, QString &fields);
    void handleQuestionAnswer(const PeerDatagram &datagram, QString &fields);
    void handleTyping(const PeerDatagram &datagram, QString &fields, bool stopped);
    void handleConversationInvite(const PeerDatagram &datagram, QString &fields);
    void handleConversationJoined(const PeerDatagram &datagram, QString &fields);
    void handleConversationLeft(const PeerDatagram &datagram, QString &fields);

    PeerNetwork &m_network;
    MessageWindowServices &m_messageWindows;
};
