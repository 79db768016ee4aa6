#include "MessageCommands.h"

#include "Ipv4.h"
#include "LogCategories.h"
#include "MessageWindowHandle.h"
#include "MessageWindowServices.h"
#include "mdlCipher.h"
#include "mdlGlobals.h"
#include "mdlWinsock.h"

#include <limits>

using mdlWinsock::GetNextToken;

namespace {

const QString kSeparator = PeerProtocol::kFieldSeparator;

// A whole-number field; 0 when it is missing or not a number.
qint32 readNumber(const QString &field)
{
    return mdlWinsock::ReadWholeNumber(field).value_or(0);
}

// The answer mode of a question; 0 when it is not a 16-bit number.
qint16 readMode(const QString &field)
{
    const qint32 mode = readNumber(field);
    const bool fits = mode >= std::numeric_limits<qint16>::min() && mode <= std::numeric_limits<qint16>::max();
    return fits ? qint16(mode) : 0;
}

// A member list of an invitation: IPv4 addresses (empty entries aside), at least one
// (the invited copy is a member) and not too many.
bool isMemberList(const QString &list)
{
    const QStringList members = list.split(u',');
    if (members.size() > MessageCommands::kMaxConversationMembers)
        return false;
    bool any = false;
    for (const QString &member : members) {
        if (!member.isEmpty() && !isCanonicalIpv4(member))
            return false;
        any = any || !member.isEmpty();
    }
    return any;
}

} // namespace

MessageCommands::MessageCommands(PeerNetwork &network, MessageWindowServices &messageWindows, QObject *parent)
    : QObject(parent),
      m_network(network),
      m_messageWindows(messageWindows)
{
    using namespace PeerProtocol::Command;
    m_network.setCommandHandler(Message, [this](const PeerDatagram &d, QString &f) { handleMessage(d, f); });
    m_network.setCommandHandler(Announcement, [this](const PeerDatagram &d, QString &f) { handleAnnouncement(d, f); });
    m_network.setCommandHandler(Question, [this](const PeerDatagram &d, QString &f) { handleQuestion(d, f); });
    m_network.setCommandHandler(QuestionAnswer,
                                [this](const PeerDatagram &d, QString &f) { handleQuestionAnswer(d, f); });
    m_network.setCommandHandler(Typing, [this](const PeerDatagram &d, QString &f) { handleTyping(d, f, false); });
    m_network.setCommandHandler(StoppedTyping, [this](const PeerDatagram &d, QString &f) { handleTyping(d, f, true); });
    m_network.setCommandHandler(ConversationInvite,
                                [this](const PeerDatagram &d, QString &f) { handleConversationInvite(d, f); });
    m_network.setCommandHandler(ConversationJoined,
                                [this](const PeerDatagram &d, QString &f) { handleConversationJoined(d, f); });
    m_network.setCommandHandler(ConversationLeft,
                                [this](const PeerDatagram &d, QString &f) { handleConversationLeft(d, f); });
}

MessageCommands::~MessageCommands()
{
    using namespace PeerProtocol::Command;
    for (QLatin1String command : {Message, Announcement, Question, QuestionAnswer, Typing, StoppedTyping,
                                  ConversationInvite, ConversationJoined, ConversationLeft})
        m_network.setCommandHandler(command, {});
}

bool MessageCommands::listHoldsAddress(const QString &list, const QString &address)
{
    return !address.isEmpty() && list.split(u',').contains(address);
}

void MessageCommands::handleMessage(const PeerDatagram &datagram, QString &fields)
{
    qCDebug(lcNetwork) << "Broadcast_DataArrival: MSG_ANSWER_MESSG";
    GetNextToken(fields, kSeparator); // the sender's own address: the source counts
    const QString scrambled = GetNextToken(fields, kSeparator);
    const QString sessionId = GetNextToken(fields, kSeparator);
    const QString recipient = GetNextToken(fields, kSeparator);
    // The sender names the key it scrambled with: the address it sent to.
    const QString key = recipient.isEmpty() ? datagram.ownAddress : recipient;
    m_messageWindows.ReceiveIncomingMessage(datagram.sender, mdlCipher::DecryptText(key, scrambled), sessionId,
                                            QString(), QString());
}

void MessageCommands::handleAnnouncement(const PeerDatagram &datagram, QString &fields)
{
    GetNextToken(fields, kSeparator);
    const QString text = mdlCipher::DecryptText(datagram.ownAddress, GetNextToken(fields, kSeparator));
    m_messageWindows.ShowAnnouncementToUser(datagram.sender, text, 1, 0);
}

void MessageCommands::handleQuestion(const PeerDatagram &datagram, QString &fields)
{
    GetNextToken(fields, kSeparator);
    const qint32 askerHandle = readNumber(GetNextToken(fields, kSeparator));
    const QString text = mdlCipher::DecryptText(datagram.ownAddress, GetNextToken(fields, kSeparator));
    // A question without a mode field is a plain yes/no question.
    const qint16 mode = fields.isEmpty() ? 0 : readMode(GetNextToken(fields, kSeparator));
    m_messageWindows.ShowAnnouncementToUser(datagram.sender, text, mode, askerHandle);
}

void MessageCommands::handleQuestionAnswer(const PeerDatagram &datagram, QString &fields)
{
    GetNextToken(fields, kSeparator);
    // A handle that is no number reads as 0, which no asking window has.
    const qint32 handle = readNumber(GetNextToken(fields, kSeparator));
    const QString answer = GetNextToken(fields, kSeparator);
    m_messageWindows.ReceiveAnnouncementAnswer(handle, datagram.sender, answer);
}

void MessageCommands::handleTyping(const PeerDatagram &datagram, QString &fields, bool stopped)
{
    GetNextToken(fields, kSeparator);
    const QString flag = GetNextToken(fields, kSeparator);
    // Only the one-to-one window of the sender: its recipient list is the sender alone.
    MessageWindowHandle *window = m_messageWindows.GetMessageWindowByTag(datagram.sender, false);
    if (!window)
        return;
    if (stopped)
        window->HostStoppedTyping(datagram.sender, flag);
    else
        window->HostIsTyping(datagram.sender);
}

void MessageCommands::handleConversationInvite(const PeerDatagram &datagram, QString &fields)
{
    const QString sessionId = GetNextToken(fields, kSeparator);
    const QString members = GetNextToken(fields, kSeparator);
    if (!isMemberList(members))
        return;
    // The inviter leaves itself out of the list it sends.
    m_messageWindows.SendMultiChatAnswers(sessionId, members + u',' + datagram.sender, datagram.sender);
}

void MessageCommands::handleConversationJoined(const PeerDatagram &datagram, QString &fields)
{
    const QString sessionId = GetNextToken(fields, kSeparator);
    const QString inviter = GetNextToken(fields, kSeparator);
    // Every copy that joins names the inviter whose invitation it followed: the address
    // that invitation came from, so never empty.
    if (!isCanonicalIpv4(inviter))
        return;
    m_messageWindows.AddUserToExistingMultiChatSession(datagram.sender, sessionId, inviter);
}

void MessageCommands::handleConversationLeft(const PeerDatagram &datagram, QString &fields)
{
    const QString sessionId = GetNextToken(fields, kSeparator);
    const QString leaver = GetNextToken(fields, kSeparator);
    // Only a member of the conversation reports who left it: the window is the one the
    // sender finds by the session, so that no one else's notice touches a window, not
    // even to give it a session id.
    MessageWindowHandle *window = m_messageWindows.GetMessageWindow(sessionId, datagram.sender, false);
    if (!window || !listHoldsAddress(window->Tag(), datagram.sender))
        return;
    window->HostClosedTheirWindow(leaver);
}
