/*
 * Builds the datagram record and leaves the sKey check and the appending to addMember.
 */
#include "colWinsockMessages.h"

colWinsockMessages::Pointer colWinsockMessages::Add(const QString &Key, const QString &RemoteIp, const QString &sKey)
{
    auto message = std::make_shared<clsWinsockMessage>();
    message->Key = Key;
    message->DestinationIp = RemoteIp;
    return addMember(message, sKey);
}
