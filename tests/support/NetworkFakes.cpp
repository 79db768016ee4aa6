/*
 * Implements the recording fakes a PeerNetwork test runs against: the socket layer, the main
 * window, the prompts and the offline message store, each logging what it is asked in plain lists
 * a test can compare. RecordingTransport keeps a udpOpen flag that gates sending, and it logs each
 * open and close in order. Datagrams a test pushes with arrive are queued, signalled, and drained
 * oldest first by receiveDatagram. RecordingMessageStore moves each address between its held,
 * queued, left, probed and returned sets. NetworkRig wires one PeerNetwork to these fakes and
 * points the main window at the network's own user collection, so AddUserToList edits the records
 * the network reads.
 */
#include "NetworkFakes.h"

namespace networktest {

SocketOpenError RecordingTransport::openDatagramSocket(const QString &bindAddress)
{
    // The open is logged before the error is looked up, so failed opens appear in opens too.
    opens << QStringLiteral("udp ") + bindAddress;
    const SocketOpenError error = datagramOpenError(bindAddress);
    // udpOpen follows the outcome of the latest open, so a failed reopen also stops sendDatagram.
    udpOpen = !error.failed();
    if (udpOpen && !bindAddress.isEmpty())
        address = bindAddress;
    return error;
}

SocketOpenError RecordingTransport::openUpdateListener(const QString &bindAddress)
{
    opens << QStringLiteral("tcp ") + bindAddress;
    // Opening the listener touches neither udpOpen nor address; only the log and the configured
    // error matter.
    return listenerOpenError(bindAddress);
}

void RecordingTransport::close()
{
    opens << QStringLiteral("close");
    // Only the datagram flag is cleared; address, pending and the recordings stay.
    udpOpen = false;
}

bool RecordingTransport::sendDatagram(const QString &host, const QByteArray &data)
{
    // A refused or closed send is not recorded, so sent and sentBytes hold only datagrams that
    // went out.
    if (!udpOpen || refusedHosts.contains(host))
        return false;
    // sent keeps the bytes decoded as Windows-1252 for easy comparison, and sentBytes keeps the
    // raw bytes at the same index.
    sent.append({host, Windows1252::toUnicode(data)});
    sentBytes.append(data);
    return true;
}

std::optional<ReceivedDatagram> RecordingTransport::receiveDatagram()
{
    if (pending.isEmpty())
        return std::nullopt;
    // takeFirst keeps arrival order.
    return pending.takeFirst();
}

void RecordingTransport::arrive(const QString &sender, const QString &text)
{
    // The text is encoded with the same code page sendDatagram decodes, and the third field takes
    // the current address, so a datagram arriving after a rebind carries the new one.
    pending.append({Windows1252::fromUnicode(text), sender, address});
    // The signal comes after queueing, so a slot that reads at once finds the datagram.
    emit datagramsPending();
}

QStringList RecordingTransport::sentTo(const QString &host) const
{
    QStringList texts;
    for (const SentDatagram &d : sent) {
        if (d.host == host)
            texts << d.text;
    }
    return texts;
}

QStringList RecordingTransport::sentTexts() const
{
    QStringList texts;
    for (const SentDatagram &d : sent)
        texts << d.text;
    return texts;
}

void RecordingMainWindow::AddUserToList(const std::shared_ptr<clsUser> &user, bool refreshList, bool requestPicture)
{
    // The call is logged before the collection check, so it shows up even when no collection is
    // set.
    calls << QStringLiteral("AddUserToList ") + user->ipAddress;
    if (!users)
        return;
    std::shared_ptr<clsUser> stored = users->Item(user->ipAddress);
    // A new address stores the passed object itself. A different object at a known address has
    // these five fields copied onto the stored record, so holders of that record see the change.
    // Passing the stored object itself copies nothing.
    if (!stored) {
        stored = users->AddExisting(user);
    } else if (stored != user) {
        stored->Username = user->Username;
        stored->IconName = user->IconName;
        stored->ClientVersion = user->ClientVersion;
        stored->LastActiveMode = user->LastActiveMode;
        stored->ActiveMode = user->ActiveMode;
    }
    // Offline and Invisible both count as not visible to others.
    const auto hidden = [](qint32 mode) { return mode == StatusCode::Offline || mode == StatusCode::Invisible; };
    // The callback fires only on a move from a hidden LastActiveMode to a visible ActiveMode:
    // Offline to Online fires, Invisible to Offline does not.
    if (stored && onComesOnline && hidden(stored->LastActiveMode) && !hidden(stored->ActiveMode))
        onComesOnline(stored);
}

void RecordingMainWindow::RefreshUsersList()
{
    calls << QStringLiteral("RefreshUsersList");
}

void RecordingMainWindow::RefreshUserStatus(const QString &address)
{
    calls << QStringLiteral("RefreshUserStatus ") + address;
}

void RecordingMainWindow::UserListResetSorting()
{
    calls << QStringLiteral("UserListResetSorting");
}

void RecordingMainWindow::ShowPresence(const QString &statusBarText, const QString &ownName)
{
    statusBarTexts << statusBarText;
    ownNames << ownName;
}

void RecordingMainWindow::ShowOwnStatus(const QString &trayPictureKey, const QString &trayTip,
                                        const QString &statusPictureKey)
{
    trayPictures << trayPictureKey;
    trayTips << trayTip;
    statusPictures << statusPictureKey;
}

void RecordingMainWindow::PlaySoundFile(const QString &fileName)
{
    sounds << fileName;
}

bool RecordingMainWindow::ReadImageFileBytes(const QString &fileName, QByteArray &bytes)
{
    return readFrom(imageFiles, fileName, bytes);
}

bool RecordingMainWindow::ReadProgramFileBytes(const QString &fileName, QByteArray &bytes)
{
    return readFrom(programFiles, fileName, bytes);
}

bool RecordingMainWindow::WriteImageFileBytes(const QString &fileName, const QByteArray &bytes)
{
    calls << QStringLiteral("WriteImageFileBytes ") + fileName;
    // Writing replaces any file of the same name and always reports success.
    imageFiles.insert(fileName, bytes);
    return true;
}

bool RecordingMainWindow::RemoveImageFile(const QString &fileName)
{
    calls << QStringLiteral("RemoveImageFile ") + fileName;
    // Gives false when no file of that name was stored.
    return imageFiles.remove(fileName) > 0;
}

bool RecordingMainWindow::WriteProgramFileBytes(const QString &fileName, const QByteArray &bytes)
{
    calls << QStringLiteral("WriteProgramFileBytes ") + fileName;
    programFiles.insert(fileName, bytes);
    return true;
}

bool RecordingMainWindow::LoadUserImageIntoImageLists(const QString &pictureName)
{
    calls << QStringLiteral("LoadUserImageIntoImageLists ") + pictureName;
    return true;
}

void RecordingMainWindow::RefreshUserIcons(const QString &address, const QString &pictureName)
{
    calls << QStringLiteral("RefreshUserIcons ") + address + u' ' + pictureName;
}

void RecordingMainWindow::StartIdleHook()
{
    calls << QStringLiteral("StartIdleHook");
}

bool RecordingMainWindow::readFrom(const QHash<QString, QByteArray> &folder, const QString &fileName, QByteArray &bytes)
{
    const auto it = folder.find(fileName);
    if (it == folder.end())
        return false;
    // bytes is set only when the file exists; on a miss it keeps what the caller passed.
    bytes = *it;
    return true;
}

void RecordingPrompts::ShowInformation(const QString &title, const QString &text)
{
    shown.append({QStringLiteral("information"), title, text});
}

bool RecordingPrompts::AskAfterError(const QString &title, const QString &text)
{
    shown.append({QStringLiteral("error"), title, text});
    // Each question gets the same answer, so a test sets answer before the call it wants refused.
    return answer;
}

bool RecordingPrompts::AskQuestion(const QString &title, const QString &text)
{
    shown.append({QStringLiteral("question"), title, text});
    return answer;
}

void RecordingMessageStore::SendUserTheirOfflineMessages(const QString &address, bool introduce)
{
    calls << QStringLiteral("SendUserTheirOfflineMessages ") + address;
    if (introduce)
        introduced << address;
    // Only what was held moves to queued; an address with nothing held is still logged. Handing
    // over always ends a returned state.
    if (held.remove(address)) // handed to the send queue
        queued.insert(address);
    returned.remove(address);
}

void RecordingMessageStore::OfflineMessagesProbed(const QString &address)
{
    // A probe counts only for something that had left; it then moves from left to probed.
    if (left.remove(address))
        probed.insert(address);
    returned.remove(address);
}

bool RecordingMessageStore::OfflineMessagesConfirmed(const QString &address)
{
    // Only a probed address confirms, and confirming drops it from probed without touching the
    // other sets.
    if (!probed.remove(address))
        return false;
    calls << QStringLiteral("confirmed ") + address;
    return true;
}

bool RecordingMessageStore::ReturnOfflineMessages(const QString &address)
{
    returned.remove(address);
    const bool wasProbed = probed.remove(address);
    // A return needs something in left or probed. Everything returned is held again, but only a
    // probed one goes into returned: a left-only address returns true yet cannot later be
    // confirmed late.
    if (!left.remove(address) && !wasProbed)
        return false;
    calls << QStringLiteral("returned ") + address;
    held.insert(address);
    if (wasProbed)
        returned.insert(address);
    return true;
}

bool RecordingMessageStore::ConfirmReturnedOfflineMessages(const QString &address)
{
    if (!returned.remove(address))
        return false;
    calls << QStringLiteral("confirmed late ") + address;
    // A late confirmation drops what was held again.
    held.remove(address);
    return true;
}

bool RecordingMessageStore::ResendOfflineMessages(const QString &address)
{
    const bool wasReturned = returned.remove(address);
    const bool wasProbed = probed.remove(address);
    // The address leaves all three waiting sets. It is logged when anything had left or been
    // returned, but only left or probed yields true; a returned-only address logs "resend",
    // returns false and stays held.
    const bool hadLeft = left.remove(address) || wasProbed;
    if (hadLeft)
        held.insert(address);
    if (hadLeft || wasReturned)
        calls << QStringLiteral("resend ") + address;
    return hadLeft;
}

QStringList RecordingMessageStore::HeldMessageAddresses() const
{
    QStringList addresses = held.values();
    // QSet order is unspecified, so sorting gives tests a stable list.
    addresses.sort();
    return addresses;
}

void RecordingMessageStore::ReadIncomingMessageFiles()
{
    calls << QStringLiteral("ReadIncomingMessageFiles");
}

NetworkRig::NetworkRig()
{
    settings.MyName = QStringLiteral("Me");
    // Sharing the network's collection lets AddUserToList and the network see the same user
    // records.
    mainWindow.users = &network.userCollection();
}

void NetworkRig::goOnline()
{
    network.StartWinsockControls();
    // The sockets are opened before the status is set.
    network.setMyStatusValue(StatusCode::Online);
}

std::shared_ptr<clsUser> NetworkRig::addContact(const QString &address, qint32 mode, const QString &version)
{
    // The contact goes straight into the collection, so no AddUserToList call is logged and
    // onComesOnline does not fire.
    auto user = network.userCollection().Add(address);
    user->ActiveMode = mode;
    user->ClientVersion = version;
    user->Username = QStringLiteral("user ") + address;
    return user;
}

QStringList NetworkRig::queuedTexts() const
{
    QStringList texts;
    // Lanes are read send, request, then fetch, and each in its own order.
    for (const colWinsockMessages *lane : {&network.sendQueue(), &network.requestQueue(), &network.fetchQueue()}) {
        for (const auto &entry : *lane)
            texts << entry->DestinationIp + QLatin1Char(' ') + entry->Key;
    }
    return texts;
}

} // namespace networktest
