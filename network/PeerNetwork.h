#pragma once

#include "AnswerBudget.h"
#include "ContactPictureRoom.h"
#include "PeerProtocol.h"
#include "PeerTransport.h"
#include "colGroups.h"
#include "colUsers.h"
#include "colWinsockMessages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>

struct AppSettings;
class MainWindowServices;
class NetworkPrompts;
class SettingsStore;

// One arriving datagram as the command handlers see it.
struct PeerDatagram {
    QByteArray bytes; // the datagram as it arrived (some answers carry raw file bytes)
    // The same bytes read as Windows-1252, one character per byte; left empty for a
    // command whose handler reads the bytes.
    QString text;
    QString sender;     // its source address: the peer it comes from
    QString ownAddress; // the own address it reached: the key of its scrambled fields
};

// The datagram spine of the program: the two sockets and the address list they are
// opened with, the outgoing queues and their timers, the own status, the contacts and
// groups, and the dispatcher that hands every arriving datagram to its command's
// handler. The main window owns one for the whole run.
class PeerNetwork : public QObject
{
    Q_OBJECT
public:
    // Handles one command: the datagram, and its fields (the text after the command)
    // for reading with GetNextToken.
    using CommandHandler = std::function<void(const PeerDatagram &datagram, QString &fields)>;
    // Handles one command from its bytes: for datagrams too large to be worth turning
    // into text (file pieces). fields are the bytes after the command.
    using RawCommandHandler = std::function<void(const PeerDatagram &datagram, QByteArrayView fields)>;
    // Told whether a queued datagram was handed to the socket when it leaves its queue.
    using SendReport = std::function<void(bool handedToSocket)>;
    // Asked, when a queued fetch's turn comes, whether it is still to be sent.
    using StillWanted = std::function<bool()>;

    // The version filter of SendWinsockMessageToMultiple.
    enum VersionFilter { AllVersions = 0, ReallyOldVersionsOnly = 1, NewerVersionsOnly = 2 };

    static constexpr int kSendQueueInterval = 50;   // milliseconds per queued datagram
    static constexpr int kImageQueueInterval = 500; // milliseconds per picture request
    // Datagrams handled in one turn of the event loop; the rest wait for the next turn.
    static constexpr int kDatagramsPerTurn = 100;

    PeerNetwork(PeerTransport &transport, AppSettings &settings, SettingsStore &store, MainWindowServices &mainWindow,
                NetworkPrompts &prompts, QObject *parent = nullptr);
    ~PeerNetwork() override;

    // Builds BroadcastAddresses from the settings, then opens the UDP socket and the
    // update listener, bound to LastKnownLocalIP when it is set. A failure is shown in
    // a message box; false when it ends the program (EndWithoutSaving has been called).
    bool StartWinsockControls();
    void StopWinsockControls();
    // Closes both sockets and opens them again, with the local address chosen now. Not
    // while offline: the sockets stay closed until this copy comes back. Bound to
    // another address than before, leavingLocalAddress comes first.
    void RestartWinsockControls();
    // What ReopenWinsockControls found.
    enum class Reopened {
        Open,
        NotYet,            // they cannot be opened now (the network is not back)
        ChosenAddressGone, // the chosen local address is not one of the machine's
    };
    // Closes both sockets and opens them again without asking the user anything; both
    // stay closed unless they could be opened (after a wake-up, before the network is
    // back, or at another network than the chosen address's).
    Reopened ReopenWinsockControls();
    // The chosen local address is not one of the machine's: asks the user, as the start
    // does, whether to clear the choice, and clears it on Yes. True for Yes.
    bool OfferToClearChosenAddress();
    // Makes address ("" for any) the chosen local address, LastKnownLocalIP, and
    // stores it in the settings at once. The sockets follow at their next start.
    void setChosenLocalIP(const QString &address);

    // Sends one datagram at once to the datagram port of host: text as its
    // Windows-1252 bytes, bytes as they are. False when the socket refused it.
    bool SendWinsockData(const QString &host, const QString &data);
    bool SendWinsockData(const QString &host, const QByteArray &data);
    // Sends the answer to a request of requester at once when it fits the bytes that
    // requester may still be answered with (AnswerBudget); false, nothing sent, when it
    // does not or the socket refused it.
    bool SendBoundedAnswer(const QString &requester, const QByteArray &answer);
    AnswerBudget &answerBudget() { return m_answerBudget; }

    // Appends a datagram to the send queue and enables its timer. False (nothing
    // queued) while the sockets are closed or without destination. report, when
    // given, learns whether the socket took the datagram once it leaves the queue.
    bool AddDelayedWinsockMsg(const QString &destination, const QString &data, SendReport report = {});
    // As AddDelayedWinsockMsg, unless the send queue holds this very datagram for this
    // destination already, in any lane (then true, nothing added).
    bool AddUniqueDelayedWinsockMsg(const QString &destination, const QString &data);
    // A request that a peer's datagram made this copy send (the "OFFMG?" that follows its
    // probe), unless the send queue holds this very datagram for this destination
    // already (then true, nothing added). It waits in a lane of its own, served once the
    // user's own datagrams are out and before the fetches, so that probes from however
    // many addresses never hold up the user's datagrams, nor fetches the requests.
    bool AddUniqueDelayedRequest(const QString &destination, const QString &data);
    // Appends a request for work a peer caused (a picture or emoticon fetch) to the
    // last lane of the send queue: a tick of the send timer serves it only when the
    // others (everything AddDelayedWinsockMsg queues: the user's messages, the answers
    // to presence; then the requests) are empty, so the user's own traffic never waits
    // behind it.
    // When its turn comes, wanted (when given) decides whether it still leaves; one no
    // longer wanted is dropped unsent and the tick goes on to the next. False (nothing
    // queued) while the sockets are closed or without destination.
    bool AddDelayedFetchRequest(const QString &destination, const QString &data, SendReport report = {},
                                StillWanted wanted = {});
    // Appends a datagram to the picture-request queue and enables its timer.
    bool AddDelayedImageRequest(const QString &destination, const QString &data);
    // Queues message to every address of the comma-separated list, skipping empty
    // entries and "unknown", filtered by the peers' versions; a non-empty tail is
    // appended scrambled with each recipient's own address.
    void SendWinsockMessageToMultiple(const QString &addressList, const QString &message, const QString &tail,
                                      int versionFilter);

    // The queue timers' ticks: one datagram leaves per tick, in order of arrival (the
    // send queue's first lane, then its requests, then its fetches); an empty queue
    // stops its timer.
    void tmrDelayedWinsockMsgSender_Timer();
    void tmrDelayedImageRequesting_Timer();
    // What SendQueuedDatagramsNow does with the user's stored messages (the datagrams
    // queued with a send report).
    enum class StoredMessages {
        Send, // they leave with the rest
        Keep, // they stay in their files, held, and go when their contacts next ask
    };
    // Sends everything left in the send queue's first lane at once, in order, and drops
    // its requests and fetches (before the sockets close at exit or when going offline:
    // no answer to them could come in).
    void SendQueuedDatagramsNow(StoredMessages stored = StoredMessages::Send);

    // Takes and handles the datagrams the transport holds, at most kDatagramsPerTurn
    // of them (an unreadable one is dropped); when more wait, the next turn of the
    // event loop goes on with them.
    void Broadcast_DataArrival();
    // Handles one datagram: dropped while offline, else dispatched by its command.
    void HandleDatagram(const ReceivedDatagram &received);
    // Sets the handler of one command of the table; false for a command not in it.
    bool setCommandHandler(QLatin1String command, CommandHandler handler);
    // As setCommandHandler, for a handler that reads the bytes; it takes the place of a
    // text handler of that command and the other way round.
    bool setRawCommandHandler(QLatin1String command, RawCommandHandler handler);

    // The own address: the one the UDP socket is bound to, else the machine's.
    QString LocalIP() const;
    QString LocalHostName() const;
    // The broadcast address the last StartWinsockControls worked out.
    QString DefaultBroadcastAddress() const { return m_defaultBroadcastAddress; }

    // MyName for the own address; a contact's local name, else its nickname; "" for
    // an address that is no contact.
    QString GetNameFromIP(const QString &address) const;
    // Whether the contact runs one of the oldest releases; false for an address that
    // is no contact and for a version text that cannot be read.
    bool GetIsReallyOldVersionFromIP(const QString &address) const;

    // Room in "Images" for a contact picture of size bytes about to be fetched from
    // peer as fileName; false when there is none (ContactPictureRoom). Held until the
    // picture arrives or PictureNotArrived.
    bool ReservePictureRoom(const QString &peer, const QString &fileName, qint64 size);
    void PictureNotArrived(const QString &peer, const QString &fileName);
    // A contact picture of size bytes fetched from peer has been stored in "Images" as
    // fileName: the pictures fetched from peer before it are removed, unless still of
    // use (ContactPictureRoom).
    void PictureArrived(const QString &peer, const QString &fileName, qint64 size);
    // A message window drew the picture of "Images" of that file name: a fetched one
    // counts as used now.
    void PictureShown(const QString &fileName);
    ContactPictureRoom &pictureRoom() { return m_pictureRoom; }

    // The own status (a status code). Changed by PresenceExchange::SetMyStatus.
    qint32 MyStatus() const { return m_myStatus; }
    void setMyStatusValue(qint32 status) { m_myStatus = status; }

    QStringList &BroadcastAddresses() { return m_broadcastAddresses; }
    const QStringList &BroadcastAddresses() const { return m_broadcastAddresses; }
    // Whether address is one of the contacts: a copy this one has heard from.
    bool isContact(const QString &address) const { return m_userCollection.Item(address) != nullptr; }
    colUsers &userCollection() { return m_userCollection; }
    const colUsers &userCollection() const { return m_userCollection; }
    colGroups &groupCollection() { return m_groupCollection; }
    const colWinsockMessages &sendQueue() const { return m_sendQueue; }
    const colWinsockMessages &requestQueue() const { return m_requestQueue; }
    const colWinsockMessages &fetchQueue() const { return m_fetchQueue; }
    const colWinsockMessages &imageRequestQueue() const { return m_imageRequestQueue; }
    const QTimer &sendQueueTimer() const { return tmrDelayedWinsockMsgSender; }
    const QTimer &imageRequestTimer() const { return tmrDelayedImageRequesting; }

    AppSettings &settings() const { return m_settings; }
    MainWindowServices &mainWindow() const { return m_mainWindow; }
    PeerTransport &transport() const { return m_transport; }

signals:
    // The socket took a datagram for host, whichever path it came by (at once or from
    // a queue). The transfers learn from it which files this copy has asked for.
    void datagramSent(const QString &host, const QByteArray &data);
    // The sockets are about to leave the local address they are bound to for another
    // one (RestartWinsockControls); they still send from the old one.
    void leavingLocalAddress();

private:
    enum class OpenOutcome { Continue, RetryWithoutChosenAddress, EndProgram };

    OpenOutcome handleOpenError(const SocketOpenError &error, const QString &bindAddress);
    // Sends the first entry of a queue and removes it, whether the socket took it or not.
    bool sendFirst(colWinsockMessages &queue, const QString &procedure, const QString &tracePrefix);
    // Removes the first entry of a queue unsent; its report learns that.
    void dropFirst(colWinsockMessages &queue);
    // Takes the entry at position out of one of the send queue's lanes.
    void removeQueued(colWinsockMessages &queue, int position);
    bool addUnique(colWinsockMessages &queue, const QString &destination, const QString &data);
    // The entry queued; null when nothing was.
    colWinsockMessages::Pointer enqueue(colWinsockMessages &queue, QTimer &timer, const QString &destination,
                                        const QString &data, SendReport report);
    bool isOwnAddress(const QString &address, const PeerDatagram &datagram) const;

    PeerTransport &m_transport;
    AppSettings &m_settings;
    SettingsStore &m_store;
    MainWindowServices &m_mainWindow;
    NetworkPrompts &m_prompts;

    qint32 m_myStatus;
    colUsers m_userCollection;
    colGroups m_groupCollection;
    QStringList m_broadcastAddresses;
    QString m_defaultBroadcastAddress;
    QString m_openedOn; // the chosen local address the open sockets are bound to ("" any)

    colWinsockMessages m_sendQueue;    // drained by tmrDelayedWinsockMsgSender
    colWinsockMessages m_requestQueue; // its second lane, served when the first is empty
    colWinsockMessages m_fetchQueue;   // its last lane, served when the others are empty
    QHash<const clsWinsockMessage *, StillWanted> m_fetchesWanted;
    // How many entries of the send queue's lanes hold each destination and datagram
    // (queuedKey), so that a unique add asks once instead of walking both lanes.
    QHash<QString, int> m_queuedCounts;
    colWinsockMessages m_imageRequestQueue; // drained by tmrDelayedImageRequesting
    QHash<const clsWinsockMessage *, SendReport> m_sendReports;
    QTimer tmrDelayedWinsockMsgSender;
    QTimer tmrDelayedImageRequesting;

    AnswerBudget m_answerBudget;
    ContactPictureRoom m_pictureRoom;

    std::array<CommandHandler, PeerProtocol::kCommands.size()> m_handlers;
    std::array<RawCommandHandler, PeerProtocol::kCommands.size()> m_rawHandlers;
    bool m_arrivalQueued = false; // a later turn will read the datagrams still waiting
};
