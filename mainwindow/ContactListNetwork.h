#pragma once

#include <QString>
#include <QtGlobal>

// What the contact list and its commands need from the peer network. The main window
// implements it by forwarding to the network layer; tests put a recording fake in its
// place.
class ContactListNetwork
{
public:
    virtual ~ContactListNetwork() = default;

    // The own address as dotted text (the UDP socket's local address): the first field
    // of every datagram built here.
    virtual QString LocalIP() const = 0;

    // Appends a picture request to the second lane of the outgoing queue, which the
    // 50 ms send timer serves only when none of the user's own datagrams waits.
    virtual void AddDelayedFetchRequest(const QString &address, const QString &datagram) = 0;

    // Appends a datagram to the picture-request queue (sent by its 500 ms timer).
    virtual void AddDelayedImageRequest(const QString &address, const QString &datagram) = 0;

    // Sends the presence request "ALIVE?" with the own details to one address.
    virtual void ProtocolSendRequestAlive(const QString &address) = 0;

    // Sends the going-offline notice "DYING!" to one address at once, in the form the
    // program uses when it goes offline itself.
    virtual void SendDyingNotice(const QString &address) = 0;

    // Changes the own status (status code; messageWaiting false applies it).
    virtual void SetMyStatus(qint32 status, bool messageWaiting) = 0;

    // The status menu's choice, through the network layer's status commands: they set
    // ManuallySetAway with it, and choosing Online asks the contacts again for what
    // they hold, as at start-up.
    virtual void ChooseMyStatus(qint32 status) = 0;

    // True while the start-up-complete timer is armed: the list refresh that follows a
    // presence message is left to that timer then.
    virtual bool StartupCompletePending() const = 0;

    // Plays the online sound when the settings ask for it and the start-up is over.
    virtual void PlayOnlineSound() = 0;

    // Tells an open message window of that contact that it came online or went away.
    virtual void ShowUserOnlineChange(bool online, const QString &address) = 0;

    // Writes the online count into the status bar and refreshes the own picture and name.
    virtual void UpdateOnlineCount() = 0;
};
