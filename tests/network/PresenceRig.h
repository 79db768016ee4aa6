#pragma once

#include "ContactListSync.h"
#include "NetworkFakes.h"
#include "PresenceExchange.h"

namespace networktest {

// A network layer on a recording transport with presence and contact-list
// comparison, a clock the test moves (timers are fired by hand), and recording
// neighbours.
struct PresenceRig : NetworkRig {
    RecordingMessageWindows messageWindows;
    RecordingMessageStore messageStore;
    PresenceExchange presence{network, messageWindows, messageStore};
    ContactListSync sync{network, presence};
    qint64 now = 1000;

    PresenceRig()
    {
        sync.setClock([this] { return now; });
        presence.reachability().setClock([this] { return now; });
        mainWindow.onComesOnline = [this](const std::shared_ptr<clsUser> &user) {
            presence.PlayOnlineSound();
            presence.ShowUserOnlineChange(true, user->ipAddress);
        };
    }

    // The datagrams sent at once, as "<host> <text>".
    QStringList sentTexts() const
    {
        QStringList texts;
        for (const SentDatagram &d : transport.sent)
            texts << d.host + QLatin1Char(' ') + d.text;
        return texts;
    }

    void clearRecords()
    {
        transport.sent.clear();
        mainWindow.calls.clear();
        mainWindow.sounds.clear();
        messageWindows.notices.clear();
        messageStore.calls.clear();
    }

    // The presence display's interval ends: what the notices since its start changed
    // is shown.
    void endDisplayInterval() { presence.presenceDisplay().intervalEnded(); }

    // The stored messages handed to the send queue for address leave it, taken by the
    // socket: the store then tells the delivery, as the program's store link does.
    void messagesLeave(const QString &address)
    {
        if (messageStore.queued.remove(address))
            messageStore.left.insert(address);
        presence.reachability().messageLeft(address, false);
    }

    // Sends what waits in the send queue, tick by tick.
    void drainSendQueue()
    {
        while (network.sendQueue().Count() > 0)
            network.tmrDelayedWinsockMsgSender_Timer();
    }
};

} // namespace networktest
