#pragma once

#include "BurstCoalescer.h"
#include "ContactReachability.h"
#include "PeerNetwork.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

class MessageStoreServices;
class MessageWindowServices;

// Who is present: the five presence commands ("ALIVE?", "ALIVE!", "STTUS!",
// "DYING!", "OFFMG?"), the probe sweep, the start-up-complete exchange, the presence
// display, and the own status with its status-menu commands.
class PresenceExchange : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStartupCompleteInterval = 5000; // milliseconds after start-up
    static constexpr int kStartupSettleInterval = 500;    // after the last presence message
    // The list and the status bar follow the peers' notices at most this often.
    static constexpr int kPresenceDisplayInterval = 250; // milliseconds

    PresenceExchange(PeerNetwork &network, MessageWindowServices &messageWindows, MessageStoreServices &messageStore,
                     QObject *parent = nullptr);
    ~PresenceExchange() override;

    // ---- own status ----
    // With messageWaiting false, makes status the own status: tray and status picture,
    // sockets, and what the peers are told. With messageWaiting true only the tray
    // blinks on (callers pass MyStatus).
    void SetMyStatus(qint32 status, bool messageWaiting);
    // The status menu.
    void cmdStatusOnline_Click();
    void cmdStatusAway_Click();
    void cmdStatusDND_Click();
    void cmdStatusInvisible_Click();
    void cmdStatusOffline_Click();

    // ---- presence ----
    void ProtocolSendRequestAlive(const QString &address);
    void ProtocolSendAnswerAlive(const QString &address);
    // "STTUS!" to every contact not marked offline.
    void SendMyStatusToAll();
    // "DYING!" to every contact not marked offline, unless the run ends without saving.
    void SendKillMessages();
    // The probe sweep: "ALIVE?" to every broadcast address and every offline contact.
    void RefreshServers();
    void ResetUsersToOffline();
    void RefreshListInOnlineMode();
    // Redraws the status bar count and the own name.
    void UpdateOnlineCount();
    static QString GetStatusText(qint32 status);
    QString GetMyVersion() const;
    // "online.wav", when the setting allows and start-up is over.
    void PlayOnlineSound();
    // The come-and-go line in the contact's open message window.
    void ShowUserOnlineChange(bool online, const QString &address);

    // ---- start-up complete ----
    bool StartupInProgress() const { return m_startupInProgress; }
    void setStartupInProgress(bool inProgress) { m_startupInProgress = inProgress; }
    // Enables tmrStartupComplete with the interval it last had. Presence messages make
    // it wait for more, but it fires at the latest kStartupSettleInterval after that
    // interval: messages that keep coming do not hold the start open.
    void EnableStartupCompleteTimer();
    void tmrStartupComplete_Timer();
    const QTimer &startupCompleteTimer() const { return tmrStartupComplete; }
    // The clock that bounds that wait (monotonic milliseconds); tests drive it.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // What the peers' going-offline and status notices change on the screen (the list,
    // its rows and order, the status bar, the open windows' status lines) and the
    // offline sound follow at once for the first notice of a burst and once more for
    // the rest of it when the interval ends, not once per datagram.
    BurstCoalescer &presenceDisplay() { return m_presenceDisplay; }

    // Whether the contacts messages are stored for are there: when they are probed,
    // what confirms the messages, and whether their requests are answered.
    ContactReachability &reachability() { return m_reachability; }

signals:
    // The start-up-complete exchange has asked the present contacts for their stored
    // messages; the contact-list comparison follows.
    void contactListComparisonDue();
    // A presence message ("ALIVE?" or "ALIVE!") has been taken in; its sender is in the
    // contact list with its new status. Wanted helper files are asked for again.
    void presenceHeard();
    // A presence message announced version for its sender: the self-update's check.
    void updateCheckDue(const QString &address, const QString &userName, const QString &version);
    // The user chose the own status from the status menu (after it was set).
    void statusChosen(qint32 status);

private:
    void handleAlive(const PeerDatagram &datagram, QString &fields, bool isRequest);
    void handleStatus(const PeerDatagram &datagram, QString &fields);
    void handleDying(const PeerDatagram &datagram);
    // The contact at address was found gone (its "DYING!", or no sign of it in time
    // after messages left for it) and marked offline: the list, the count, the sound and
    // the line in its window (not for a contact shown invisible until then).
    void showGone(const QString &address, bool wasInvisible);
    void handleOfflineMessages(const PeerDatagram &datagram);
    QString presenceDatagram(QLatin1String command) const;
    void changeSocketsAndTellPeers(qint32 oldStatus, qint32 status);
    // The sockets are about to move to another local address.
    void leaveLocalAddress();
    void setMenuStatus(qint32 status, bool manuallyAway);
    void showPresenceChanges();

    PeerNetwork &m_network;
    MessageWindowServices &m_messageWindows;
    MessageStoreServices &m_messageStore;
    bool m_startupInProgress = false;
    QTimer tmrStartupComplete;
    int m_startupInterval = kStartupCompleteInterval; // what the next enabling waits
    qint64 m_startupDeadline = 0;                     // the latest the enabled timer fires
    std::function<qint64()> m_clock;
    QString m_trayPicture; // the picture the tray shows, to alternate the unread blinking
    QString m_trayTip;

    // What the next showPresenceChanges redraws.
    QSet<QString> m_rowsDue; // contacts whose row shows a new status
    bool m_listDue = false;
    bool m_resortDue = false;
    bool m_countDue = false;
    bool m_infoTextsDue = false;
    bool m_offlineSoundDue = false;
    BurstCoalescer m_presenceDisplay{kPresenceDisplayInterval, [this] { showPresenceChanges(); }};
    ContactReachability m_reachability;
};
