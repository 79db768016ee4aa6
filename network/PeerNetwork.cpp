/*
 * Opens and reopens the transport's datagram socket and update listener, sends datagrams either at
 * once or through timed queues, dispatches incoming datagrams to per-command handlers, and answers
 * a few contact and picture lookups. Three queues (send, request, fetch) share one timer, and each
 * tick sends one entry, taking the first non-empty queue in that order. Image requests have a
 * timer of their own. m_queuedCounts counts each destination and datagram pair waiting in the
 * three shared-timer queues, which lets the unique adds skip duplicates. m_sendReports and
 * m_fetchesWanted hold callbacks keyed by queue entry until that entry leaves its queue. Incoming
 * datagrams are dropped while the status is Offline.
 */
#include "PeerNetwork.h"

#include "AppSettings.h"
#include "ClientVersion.h"
#include "LogCategories.h"
#include "MainWindowServices.h"
#include "NetworkAddresses.h"
#include "NetworkPrompts.h"
#include "ProgramFolders.h"
#include "SettingsStore.h"
#include "Windows1252.h"
#include "mdlCipher.h"
#include "mdlGlobals.h"
#include "mdlWinsock.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString applicationTitle()
{
    return kProductName;
}

// One destination and datagram as the send queue's count of its entries knows them.
QString queuedKey(const QString &destination, const QString &data)
{
    return destination + QChar(u'\n') + data;
}

} // namespace

// The status starts as Offline, so HandleDatagram ignores everything until the status is changed
// elsewhere.
PeerNetwork::PeerNetwork(PeerTransport &transport, AppSettings &settings, SettingsStore &store,
                         MainWindowServices &mainWindow, NetworkPrompts &prompts, QObject *parent)
    : QObject(parent),
      m_transport(transport),
      m_settings(settings),
      m_store(store),
      m_mainWindow(mainWindow),
      m_prompts(prompts),
      m_myStatus(StatusCode::Offline)
{
    // Each queue is drained at one datagram per interval: kSendQueueInterval for the three shared
    // lanes and kImageQueueInterval for image requests.
    tmrDelayedWinsockMsgSender.setInterval(kSendQueueInterval);
    tmrDelayedImageRequesting.setInterval(kImageQueueInterval);
    connect(&tmrDelayedWinsockMsgSender, &QTimer::timeout, this, &PeerNetwork::tmrDelayedWinsockMsgSender_Timer);
    connect(&tmrDelayedImageRequesting, &QTimer::timeout, this, &PeerNetwork::tmrDelayedImageRequesting_Timer);
    // Every pending signal from the transport leads to a bounded read in Broadcast_DataArrival.
    connect(&m_transport, &PeerTransport::datagramsPending, this, &PeerNetwork::Broadcast_DataArrival);
    // Both run from the start; an empty queue stops its timer on the first tick.
    tmrDelayedWinsockMsgSender.start();
    tmrDelayedImageRequesting.start();
    // Pictures leave "Images" the way the main window removes them.
    m_pictureRoom.setRemoveFile([this](const QString &fileName) { return m_mainWindow.RemoveImageFile(fileName); });
}

PeerNetwork::~PeerNetwork() = default;

// ---- sockets ------------------------------------------------------------------------

bool PeerNetwork::StartWinsockControls()
{
    // Each pass recomputes the local address and the broadcast lists, because a retry has cleared
    // LastKnownLocalIP and LocalIP then answers with the transport's address. The loop ends only
    // with Continue (true) or EndProgram (false).
    while (true) {
        const QString localIP = LocalIP();
        m_defaultBroadcastAddress = NetworkAddresses::defaultBroadcastAddress(localIP);
        m_broadcastAddresses = NetworkAddresses::buildBroadcastAddresses(m_store, localIP);

        const QString bindAddress = m_settings.LastKnownLocalIP;
        // The steps run in order, datagram socket first. A failure whose outcome is not Continue
        // stops the remaining step.
        const std::function<SocketOpenError()> steps[] = {
            [&] { return m_transport.openDatagramSocket(bindAddress); },
            [&] { return m_transport.openUpdateListener(bindAddress); },
        };
        OpenOutcome outcome = OpenOutcome::Continue;
        for (const auto &step : steps) {
            const SocketOpenError error = step();
            if (!error.failed())
                continue;
            // A Yes to the generic error prompt returns Continue, so the update listener is still
            // tried and the start counts as done.
            outcome = handleOpenError(error, bindAddress);
            if (outcome != OpenOutcome::Continue)
                break;
        }
        switch (outcome) {
        // m_openedOn records the address the sockets were opened for, which may be empty.
        // RestartWinsockControls later compares it with the current choice.
        case OpenOutcome::Continue: m_openedOn = bindAddress; return true;
        case OpenOutcome::EndProgram:
            // Whatever opened before the failure is closed before the program ends without saving.
            m_transport.close();
            m_mainWindow.EndWithoutSaving();
            return false;
        // The sockets are closed and the loop runs again, now with the chosen address cleared.
        case OpenOutcome::RetryWithoutChosenAddress: m_transport.close(); break;
        }
    }
}

// Maps an opening error to an outcome and shows the matching prompt. An address in use always ends
// the program. A missing address either offers to clear a non-empty choice or ends. Any other
// error asks whether to carry on.
PeerNetwork::OpenOutcome PeerNetwork::handleOpenError(const SocketOpenError &error, const QString &bindAddress)
{
    const QString title = applicationTitle();
    switch (error.kind) {
    case SocketOpenError::None: return OpenOutcome::Continue;
    case SocketOpenError::AddressInUse:
        m_prompts.ShowInformation(title + QLatin1String(" port error"),
                                  title + QLatin1String("'s communication port is already in use.") + kCrLf
                                      + QLatin1String("Please ensure that there are no other copies of ") + title
                                      + QLatin1String(" running"));
        return OpenOutcome::EndProgram;
    case SocketOpenError::AddressNotAvailable:
        // A non-empty bind address means the user chose it, so clearing that choice can help. An
        // empty one leaves nothing to clear.
        if (!bindAddress.isEmpty()) {
            // The chosen address is gone (another network, a changed lease): offer the
            // way out instead of ending every start the same way.
            return OfferToClearChosenAddress() ? OpenOutcome::RetryWithoutChosenAddress : OpenOutcome::EndProgram;
        }
        m_prompts.ShowInformation(title + QLatin1String(" address error"),
                                  QLatin1String("Cannot reach broadcast address of ") + m_defaultBroadcastAddress
                                      + kCrLf
                                      + QLatin1String("from the current machine.  The address may be invalid."));
        return OpenOutcome::EndProgram;
    case SocketOpenError::Other: break;
    }
    // The error number and description come from the transport.
    const bool resume = m_prompts.AskAfterError(QStringLiteral("Error occured"),
                                                QLatin1String("Error Occured!") + kCrLf + QString::number(error.number)
                                                    + QLatin1String(": ") + error.description + kCrLf + kCrLf
                                                    + QLatin1String("Do you want to continue?"));
    return resume ? OpenOutcome::Continue : OpenOutcome::EndProgram;
}

void PeerNetwork::StopWinsockControls()
{
    m_transport.close();
}

// True only when the user agreed. The cleared choice is then in memory and written to the
// settings.
bool PeerNetwork::OfferToClearChosenAddress()
{
    const QString title = applicationTitle();
    const bool clear =
        m_prompts.AskQuestion(title + QLatin1String(" address error"),
                              QLatin1String("The chosen local address ") + m_settings.LastKnownLocalIP
                                  + QLatin1String(" is not an address of this computer.") + kCrLf
                                  + QLatin1String("Do you want to clear the choice and use any local address?"));
    if (clear)
        setChosenLocalIP(QString());
    return clear;
}

void PeerNetwork::setChosenLocalIP(const QString &address)
{
    m_settings.LastKnownLocalIP = address;
    // The value is written to the "Me" section. A failed save is only logged, and the in-memory
    // choice stands either way.
    m_store.setValue(SettingsSection::Me, QStringLiteral("LastKnownLocalIP"), address);
    if (!m_store.save())
        qCDebug(lcNetwork) << "setChosenLocalIP: the choice is not stored yet";
}

void PeerNetwork::RestartWinsockControls()
{
    // While offline the sockets stay as they are.
    if (m_myStatus == StatusCode::Offline)
        return;
    // The signal is emitted before the sockets close, and only when the open socket was opened for
    // a different address from the current choice.
    if (m_transport.isDatagramSocketOpen() && m_openedOn != m_settings.LastKnownLocalIP)
        emit leavingLocalAddress();
    StopWinsockControls();
    // The result is ignored: StartWinsockControls has already shown its prompts and ended the
    // program when needed.
    StartWinsockControls();
}

// Reopens without any prompt. The result is Open, ChosenAddressGone (a non-empty chosen address is
// not available), or NotYet for any other failure, after which both sockets are closed.
PeerNetwork::Reopened PeerNetwork::ReopenWinsockControls()
{
    StopWinsockControls();
    const QString localIP = LocalIP();
    m_defaultBroadcastAddress = NetworkAddresses::defaultBroadcastAddress(localIP);
    m_broadcastAddresses = NetworkAddresses::buildBroadcastAddresses(m_store, localIP);
    const QString bindAddress = m_settings.LastKnownLocalIP;
    SocketOpenError error = m_transport.openDatagramSocket(bindAddress);
    // The update listener is opened only once the datagram socket opened.
    if (!error.failed())
        error = m_transport.openUpdateListener(bindAddress);
    if (!error.failed()) {
        m_openedOn = bindAddress;
        return Reopened::Open;
    }
    m_transport.close();
    return error.kind == SocketOpenError::AddressNotAvailable && !bindAddress.isEmpty() ? Reopened::ChosenAddressGone
                                                                                        : Reopened::NotYet;
}

// Returns the chosen address while the datagram socket is closed and a choice exists; otherwise
// the transport's local address.
QString PeerNetwork::LocalIP() const
{
    // Before the socket is bound, the address it is going to be bound to.
    if (!m_transport.isDatagramSocketOpen() && !m_settings.LastKnownLocalIP.isEmpty())
        return m_settings.LastKnownLocalIP;
    return m_transport.localAddress();
}

QString PeerNetwork::LocalHostName() const
{
    return m_transport.localHostName();
}

// ---- sending ------------------------------------------------------------------------

bool PeerNetwork::SendWinsockData(const QString &host, const QString &data)
{
    // The text goes out as Windows-1252 bytes.
    return SendWinsockData(host, Windows1252::fromUnicode(data));
}

bool PeerNetwork::SendWinsockData(const QString &host, const QByteArray &data)
{
    // datagramSent is emitted only when the transport took the datagram; a refused one is only
    // logged.
    const bool sent = m_transport.sendDatagram(host, data);
    qCDebug(lcNetwork).noquote().nospace()
        << "SendWinsockData: WSOCK Send: " << host << " - " << LogCategories::datagramSummary(data);
    if (sent)
        emit datagramSent(host, data);
    return sent;
}

bool PeerNetwork::SendBoundedAnswer(const QString &requester, const QByteArray &answer)
{
    // m_answerBudget decides, by bytes per requester, whether this answer may go. When it refuses,
    // nothing is sent and false is returned.
    if (!m_answerBudget.spend(requester, answer.size())) {
        qCDebug(lcNetwork).noquote().nospace()
            << "SendBoundedAnswer: not answering " << requester << ", beyond the bytes it may be answered with";
        return false;
    }
    return SendWinsockData(requester, answer);
}

// Returns the new entry, or null when the destination is empty, the socket is closed, or the
// queue's Add refuses. The report and still-wanted callbacks stay keyed by the entry's pointer
// until removeQueued or sendFirst takes it out.
colWinsockMessages::Pointer PeerNetwork::enqueue(colWinsockMessages &queue, QTimer &timer, const QString &destination,
                                                 const QString &data, SendReport report)
{
    // A datagram queued while the sockets are closed would only fail at its tick; the
    // caller learns it now and can keep what it wanted to send.
    if (destination.isEmpty() || !m_transport.isDatagramSocketOpen())
        return nullptr;
    colWinsockMessages::Pointer entry = queue.Add(data, destination);
    if (!entry)
        return nullptr;
    // Image requests are not counted, which matches removeQueued, so the unique adds never see
    // them. For example, the same pair queued twice counts 2, and its key is erased when the
    // second copy leaves.
    if (&queue != &m_imageRequestQueue)
        ++m_queuedCounts[queuedKey(destination, data)];
    if (report)
        m_sendReports.insert(entry.get(), std::move(report));
    // A timer stopped by an empty queue is started again here.
    if (!timer.isActive())
        timer.start();
    return entry;
}

bool PeerNetwork::AddDelayedWinsockMsg(const QString &destination, const QString &data, SendReport report)
{
    return enqueue(m_sendQueue, tmrDelayedWinsockMsgSender, destination, data, std::move(report)) != nullptr;
}

bool PeerNetwork::AddUniqueDelayedWinsockMsg(const QString &destination, const QString &data)
{
    return addUnique(m_sendQueue, destination, data);
}

bool PeerNetwork::AddUniqueDelayedRequest(const QString &destination, const QString &data)
{
    return addUnique(m_requestQueue, destination, data);
}

// The counts are shared by the send, request and fetch queues. A pair already waiting in any of
// them is not added again, and the call still returns true.
bool PeerNetwork::addUnique(colWinsockMessages &queue, const QString &destination, const QString &data)
{
    if (m_queuedCounts.contains(queuedKey(destination, data)))
        return true;
    return enqueue(queue, tmrDelayedWinsockMsgSender, destination, data, {}) != nullptr;
}

bool PeerNetwork::AddDelayedFetchRequest(const QString &destination, const QString &data, SendReport report,
                                         StillWanted wanted)
{
    // The still-wanted check is consulted at the fetch's tick. A fetch without one is always sent.
    const colWinsockMessages::Pointer entry =
        enqueue(m_fetchQueue, tmrDelayedWinsockMsgSender, destination, data, std::move(report));
    if (entry && wanted)
        m_fetchesWanted.insert(entry.get(), std::move(wanted));
    return entry != nullptr;
}

bool PeerNetwork::AddDelayedImageRequest(const QString &destination, const QString &data)
{
    return enqueue(m_imageRequestQueue, tmrDelayedImageRequesting, destination, data, {}) != nullptr;
}

// Sends message to each comma-separated address of addressList through the send queue. Empty
// entries and "unknown" are skipped, and versionFilter can keep only really old or only newer
// peers. An empty list yields one empty token and sends nothing.
void PeerNetwork::SendWinsockMessageToMultiple(const QString &addressList, const QString &message, const QString &tail,
                                               int versionFilter)
{
    QString rest = addressList;
    do {
        const QString address = mdlWinsock::GetNextToken(rest, u",");
        if (address.isEmpty() || address == QLatin1String("unknown"))
            continue;
        if (versionFilter == ReallyOldVersionsOnly && !GetIsReallyOldVersionFromIP(address))
            continue;
        if (versionFilter == NewerVersionsOnly && GetIsReallyOldVersionFromIP(address))
            continue;
        QString datagram = message;
        // The tail is encrypted separately for each recipient, with that address as its first
        // argument, so each copy can differ.
        if (!tail.isEmpty())
            datagram += mdlCipher::EncryptText(address, tail);
        AddDelayedWinsockMsg(address, datagram);
    } while (!rest.isEmpty());
}

bool PeerNetwork::sendFirst(colWinsockMessages &queue, const QString &procedure, const QString &tracePrefix)
{
    // Queue positions start at 1. False means the queue is empty.
    const colWinsockMessages::Pointer entry = queue.Item(1);
    if (!entry)
        return false;
    qCDebug(lcNetwork).noquote().nospace()
        << procedure << ": " << tracePrefix << queue.Count()
        << "): " << LogCategories::datagramSummary(Windows1252::fromUnicode(entry->Key));
    // Removed whatever the socket says: a datagram it refuses must not hold up the
    // ones behind it.
    removeQueued(queue, 1);
    const bool sent = SendWinsockData(entry->DestinationIp, entry->Key);
    // take() removes the report, so each report is told exactly once.
    if (const SendReport report = m_sendReports.take(entry.get()))
        report(sent);
    return true;
}

// The first entry leaves unsent, and its report, if any, is told false.
void PeerNetwork::dropFirst(colWinsockMessages &queue)
{
    const colWinsockMessages::Pointer entry = queue.Item(1);
    if (!entry)
        return;
    removeQueued(queue, 1);
    if (const SendReport report = m_sendReports.take(entry.get()))
        report(false);
}

// Removing an entry also forgets its still-wanted check and lowers its pair count. The image queue
// has no count to lower.
void PeerNetwork::removeQueued(colWinsockMessages &queue, int position)
{
    const colWinsockMessages::Pointer entry = queue.Item(position);
    if (!entry)
        return;
    queue.Remove(position);
    m_fetchesWanted.remove(entry.get());
    if (&queue == &m_imageRequestQueue)
        return;
    const auto counted = m_queuedCounts.find(queuedKey(entry->DestinationIp, entry->Key));
    if (counted != m_queuedCounts.end() && --counted.value() <= 0)
        m_queuedCounts.erase(counted);
}

// One datagram per tick: the send queue goes first, then requests, then fetches. When all three
// are empty the timer stops until enqueue starts it again.
void PeerNetwork::tmrDelayedWinsockMsgSender_Timer()
{
    const QString procedure = QStringLiteral("tmrDelayedWinsockMsgSender_Timer()");
    if (const colWinsockMessages::Pointer first = m_sendQueue.Item(1)) {
        sendFirst(m_sendQueue, procedure,
                  QLatin1String("Sending Delayed msg to ") + first->DestinationIp + QLatin1String(" (of "));
        return;
    }
    if (const colWinsockMessages::Pointer first = m_requestQueue.Item(1)) {
        sendFirst(m_requestQueue, procedure,
                  QLatin1String("Sending Delayed request to ") + first->DestinationIp + QLatin1String(" (of "));
        return;
    }
    // The last lane, once the rest is out: a fetch whose picture came meanwhile is
    // dropped and the next one takes the tick.
    while (const colWinsockMessages::Pointer first = m_fetchQueue.Item(1)) {
        // No registered check counts as still wanted.
        const StillWanted wanted = m_fetchesWanted.value(first.get());
        if (wanted && !wanted()) {
            dropFirst(m_fetchQueue);
            continue;
        }
        sendFirst(m_fetchQueue, procedure,
                  QLatin1String("Sending Delayed fetch to ") + first->DestinationIp + QLatin1String(" (of "));
        return;
    }
    tmrDelayedWinsockMsgSender.stop();
}

void PeerNetwork::tmrDelayedImageRequesting_Timer()
{
    // The image lane stops its own timer once empty, and otherwise sends one request per tick.
    if (m_imageRequestQueue.Count() == 0) {
        tmrDelayedImageRequesting.stop();
        return;
    }
    sendFirst(m_imageRequestQueue, QStringLiteral("tmrDelayedImageRequesting_Timer()"),
              QStringLiteral("Sending Delayed msg (of "));
}

// Runs before the sockets close. With Keep, entries carrying a report are taken out unsent and
// their reports told false, while the rest of the send queue is sent at once. Requests and fetches
// are dropped. Image requests are left queued.
void PeerNetwork::SendQueuedDatagramsNow(StoredMessages stored)
{
    if (stored == StoredMessages::Keep) {
        // Taken out unsent, in their order; their reports are told once the queue is
        // settled, as a report may act on it.
        QList<SendReport> kept;
        // The walk goes backwards so a removal does not shift positions not yet visited.
        // Prepending keeps the reports in queue order.
        for (int position = m_sendQueue.Count(); position >= 1; --position) {
            const colWinsockMessages::Pointer entry = m_sendQueue.Item(position);
            if (SendReport report = m_sendReports.take(entry.get())) {
                kept.prepend(std::move(report));
                removeQueued(m_sendQueue, position);
            }
        }
        for (const SendReport &report : kept)
            report(false);
    }
    // Sending removes each entry first, so this loop empties the send queue.
    while (const colWinsockMessages::Pointer first = m_sendQueue.Item(1)) {
        sendFirst(m_sendQueue, QStringLiteral("Form_Unload"),
                  QLatin1String("PURGE-> Sending Delayed msg to ") + first->DestinationIp + QLatin1String(" (of "));
    }
    // A request or a fetch is of no use once the sockets close: its answer could not
    // come in.
    while (m_requestQueue.Count() > 0)
        dropFirst(m_requestQueue);
    // Dropping tells each fetch's report false. The still-wanted checks are not asked.
    while (m_fetchQueue.Count() > 0)
        dropFirst(m_fetchQueue);
}

// ---- receiving ----------------------------------------------------------------------

void PeerNetwork::Broadcast_DataArrival()
{
    // A peer that sends faster than its datagrams are handled must not keep the event
    // loop (windows, timers) from its turn: the rest waits for the next turn. The
    // transport keeps what it has read, so nothing here depends on another signal.
    // One that cannot be read is dropped and the next one read.
    for (int handled = 0; handled < kDatagramsPerTurn && m_transport.hasPendingDatagrams(); ++handled) {
        // An unreadable datagram still counts toward the per-turn limit.
        if (const std::optional<ReceivedDatagram> received = m_transport.receiveDatagram())
            HandleDatagram(*received);
    }
    // m_arrivalQueued keeps at most one queued continuation. The flag is cleared before the
    // continuation reads, so a later turn can queue another.
    if (m_transport.hasPendingDatagrams() && !m_arrivalQueued) {
        m_arrivalQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_arrivalQueued = false;
                Broadcast_DataArrival();
            },
            Qt::QueuedConnection);
    }
}

// A match is the address the datagram reached or the current local address.
bool PeerNetwork::isOwnAddress(const QString &address, const PeerDatagram &datagram) const
{
    return address == datagram.ownAddress || address == LocalIP();
}

void PeerNetwork::HandleDatagram(const ReceivedDatagram &received)
{
    PeerDatagram datagram;
    datagram.bytes = received.data;
    datagram.sender = received.sender;
    // Without an own address from the transport, the current local address stands in.
    datagram.ownAddress = received.ownAddress.isEmpty() ? LocalIP() : received.ownAddress;

    const QString procedure = QStringLiteral("Broadcast_DataArrival");
    if (m_myStatus == StatusCode::Offline) {
        qCDebug(lcNetwork).noquote().nospace()
            << procedure << ": Received Data IN OFFLINE MODE!: " << LogCategories::datagramSummary(received.data);
        return;
    }
    qCDebug(lcNetwork).noquote().nospace()
        << procedure << ": Receiving Data: " << LogCategories::datagramSummary(received.data);
    if (datagram.sender.isEmpty())
        return;

    // The command's characters are ASCII, which Windows-1252 keeps as they are: the
    // bytes compare as the text would.
    const QByteArrayView command =
        QByteArrayView(received.data).first(qMin<qsizetype>(PeerProtocol::kCommandLength, received.data.size()));
    // The first entry of PeerProtocol::kCommands whose text matches the prefix handles the
    // datagram. A datagram shorter than the command length is compared whole. A datagram with no
    // matching command is ignored.
    for (std::size_t i = 0; i < PeerProtocol::kCommands.size(); ++i) {
        const PeerProtocol::CommandInfo &info = PeerProtocol::kCommands[i];
        if (command != QByteArrayView(info.command.data(), info.command.size()))
            continue;
        // For commands flagged this way, datagrams sent from one of this copy's own addresses are
        // dropped.
        if (info.ignoresOwnAddress && isOwnAddress(datagram.sender, datagram))
            return;
        // Copies: the handler may replace the table's entry while it runs.
        if (const RawCommandHandler rawHandler = m_rawHandlers[i]) {
            // The raw handler gets the bytes after the command, without any decoding.
            rawHandler(datagram, QByteArrayView(datagram.bytes).sliced(PeerProtocol::kCommandLength));
        } else if (const CommandHandler handler = m_handlers[i]) {
            // Only text handlers cost a decode. The whole datagram goes into datagram.text, and
            // fields, the text after the command, is passed by reference so the handler can
            // consume it.
            datagram.text = Windows1252::toUnicode(received.data);
            QString fields = datagram.text.mid(PeerProtocol::kCommandLength);
            handler(datagram, fields);
        }
        return;
    }
}

// Setting one kind of handler clears the other, so each command has at most one. An empty handler
// leaves the command unhandled. False when no entry of the table names the command.
bool PeerNetwork::setCommandHandler(QLatin1String command, CommandHandler handler)
{
    for (std::size_t i = 0; i < PeerProtocol::kCommands.size(); ++i) {
        if (PeerProtocol::kCommands[i].command == command) {
            m_handlers[i] = std::move(handler);
            m_rawHandlers[i] = {};
            return true;
        }
    }
    return false;
}

bool PeerNetwork::setRawCommandHandler(QLatin1String command, RawCommandHandler handler)
{
    for (std::size_t i = 0; i < PeerProtocol::kCommands.size(); ++i) {
        if (PeerProtocol::kCommands[i].command == command) {
            m_rawHandlers[i] = std::move(handler);
            m_handlers[i] = {};
            return true;
        }
    }
    return false;
}

// ---- contacts -----------------------------------------------------------------------

QString PeerNetwork::GetNameFromIP(const QString &address) const
{
    // The own address gives the user's name. For a contact, the local name wins over the name the
    // peer reports. An unknown address gives "".
    if (address == LocalIP())
        return m_settings.MyName;
    for (const colUsers::Pointer &user : m_userCollection) {
        if (user->ipAddress == address)
            return user->LocalUserName.isEmpty() ? user->Username : user->LocalUserName;
    }
    return QString();
}

bool PeerNetwork::ReservePictureRoom(const QString &peer, const QString &fileName, qint64 size)
{
    // The room check weighs the picture against the user and group collections and the user's own
    // image.
    return m_pictureRoom.reserve(peer, fileName, size, m_userCollection, m_groupCollection, m_settings.MyImage);
}

void PeerNetwork::PictureNotArrived(const QString &peer, const QString &fileName)
{
    m_pictureRoom.release(peer, fileName);
}

void PeerNetwork::PictureArrived(const QString &peer, const QString &fileName, qint64 size)
{
    // arrived() returns the names of this peer's older pictures it removed, and they are only
    // logged here.
    const QStringList older =
        m_pictureRoom.arrived(peer, fileName, size, m_userCollection, m_groupCollection, m_settings.MyImage);
    for (const QString &name : older) {
        qCDebug(lcTransfer).noquote().nospace()
            << "PictureArrived: removed " << name << ", a picture of " << peer << " before " << fileName;
    }
}

void PeerNetwork::PictureShown(const QString &fileName)
{
    m_pictureRoom.shown(fileName, m_groupCollection, m_settings.MyImage);
}

bool PeerNetwork::GetIsReallyOldVersionFromIP(const QString &address) const
{
    // A contact unknown at this address counts as not really old.
    const colUsers::Pointer user = m_userCollection.Item(address);
    return user && IsReallyOldVersion(user->ClientVersion);
}
