#include "WholeFileTransfers.h"

#include "AppSettings.h"
#include "HelperFiles.h"
#include "LogCategories.h"
#include "MainWindowServices.h"
#include "PlainName.h"
#include "PresenceExchange.h"
#include "TransferNames.h"
#include "Windows1252.h"
#include "mdlCipher.h"
#include "mdlGlobals.h"
#include "mdlWinsock.h"

using mdlWinsock::GetNextToken;

namespace {

const QString kSeparator = PeerProtocol::kFieldSeparator;

// A whole-file answer split into its name (still scrambled) and the file's bytes: the
// name runs to the first separator, the bytes from there to the end, whatever they hold.
struct RawFileReply {
    QString scrambledName;
    QByteArray bytes;
};

std::optional<RawFileReply> splitRawFileReply(const QByteArray &datagram)
{
    const QByteArray separator = Windows1252::fromUnicode(kSeparator);
    const qsizetype at = datagram.indexOf(separator, PeerProtocol::kCommandLength);
    if (at < 0)
        return std::nullopt;
    return RawFileReply{Windows1252::toUnicode(QByteArrayView(datagram).sliced(PeerProtocol::kCommandLength,
                                                                               at - PeerProtocol::kCommandLength)),
                        datagram.mid(at + separator.size())};
}

} // namespace

WholeFileTransfers::WholeFileTransfers(PeerNetwork &network, PresenceExchange &presence, QObject *parent)
    : QObject(parent),
      m_network(network)
{
    tmrImageRetry.setInterval(TransferRetry::kInterval);
    connect(&tmrImageRetry, &QTimer::timeout, this, &WholeFileTransfers::tmrImageRetry_Timer);
    connect(&m_network, &PeerNetwork::datagramSent, this, &WholeFileTransfers::noteSentDatagram);
    connect(&presence, &PresenceExchange::presenceHeard, this, &WholeFileTransfers::repeatPendingRequest);

    using namespace PeerProtocol::Command;
    m_network.setCommandHandler(Image, [this](const PeerDatagram &d, QString &f) { handleRequest(d, f, false); });
    m_network.setCommandHandler(SystemFile, [this](const PeerDatagram &d, QString &f) { handleRequest(d, f, true); });
    m_network.setCommandHandler(ImageAnswer, [this](const PeerDatagram &d, QString &) { handleImageAnswer(d); });
    m_network.setCommandHandler(SystemFileAnswer,
                                [this](const PeerDatagram &d, QString &) { handleSystemFileAnswer(d); });
}

WholeFileTransfers::~WholeFileTransfers()
{
    using namespace PeerProtocol::Command;
    for (QLatin1String command : {Image, SystemFile, ImageAnswer, SystemFileAnswer})
        m_network.setCommandHandler(command, {});
}

// ---- helper files ---------------------------------------------------------------------

void WholeFileTransfers::RequestSystemDLL(const QString &name)
{
    m_pendingSystemDLLUpdate = name;
    const QString ownAddress = m_network.LocalIP();
    for (const colUsers::Pointer &user : m_network.userCollection().NewEnum()) {
        if (user->ActiveMode == StatusCode::Offline)
            continue;
        const QString &peer = user->ipAddress;
        m_network.SendWinsockData(
            peer, TransferNames::requestDatagram(PeerProtocol::Command::SystemFile, ownAddress, peer, name));
    }
}

void WholeFileTransfers::repeatPendingRequest()
{
    if (!m_pendingSystemDLLUpdate.isEmpty())
        RequestSystemDLL(m_pendingSystemDLLUpdate);
}

void WholeFileTransfers::handleSystemFileAnswer(const PeerDatagram &datagram)
{
    const std::optional<RawFileReply> reply = splitRawFileReply(datagram.bytes);
    if (!reply || m_pendingSystemDLLUpdate.isEmpty())
        return;
    const QString name = mdlCipher::DecryptText(datagram.ownAddress, reply->scrambledName);
    if (name != m_pendingSystemDLLUpdate || !HelperFiles::isServedHelperFile(name))
        return;
    if (!m_packedSystemFiles)
        m_packedSystemFiles = HelperFiles::packedSystemFiles();
    // Code from a peer is never taken as it is: only the program's own copy, unaltered.
    if (!HelperFiles::isOwnPackedCopy(name, reply->bytes, *m_packedSystemFiles))
        return;
    MainWindowServices &mainWindow = m_network.mainWindow();
    if (!mainWindow.WriteProgramFileBytes(name, reply->bytes))
        return;
    AppSettings &settings = m_network.settings();
    settings.LastEmoteFileCount = 0;
    if (m_network.MyStatus() == StatusCode::Away)
        m_network.setMyStatusValue(StatusCode::Online);
    m_pendingSystemDLLUpdate.clear();
    if (settings.IdleTimeoutForAway != 0) {
        qCDebug(lcTransfer) << "Broadcast_DataArrival: Calling StartIdleHook";
        mainWindow.StartIdleHook();
    }
}

// ---- serving --------------------------------------------------------------------------

void WholeFileTransfers::handleRequest(const PeerDatagram &datagram, QString &fields, bool helperFile)
{
    GetNextToken(fields, kSeparator); // the requester's own address: the source counts
    const QString name = mdlCipher::DecryptText(datagram.ownAddress, GetNextToken(fields, kSeparator));
    // Contacts only: a request under the address of a machine that never spoke must not
    // make this copy send to it.
    if (!isPlainName(name) || !m_network.isContact(datagram.sender))
        return;
    MainWindowServices &mainWindow = m_network.mainWindow();
    QByteArray bytes;
    // A missing file is answered with the header alone, and so is a file of the program
    // folder that is not a helper file: nothing else of that folder leaves this copy.
    if (helperFile && HelperFiles::isServedHelperFile(name))
        mainWindow.ReadProgramFileBytes(name, bytes);
    else
        mainWindow.ReadImageFileBytes(name, bytes);
    const QLatin1String answer =
        helperFile ? PeerProtocol::Command::SystemFileAnswer : PeerProtocol::Command::ImageAnswer;
    QByteArray reply = Windows1252::fromUnicode(answer + mdlCipher::EncryptText(datagram.sender, name) + kSeparator);
    reply.append(bytes);
    m_network.SendBoundedAnswer(datagram.sender, reply);
}

// ---- pictures -------------------------------------------------------------------------

void WholeFileTransfers::noteSentDatagram(const QString &host, const QByteArray &data)
{
    const std::optional<QString> name = TransferNames::sentRequestName(PeerProtocol::Command::Image, host, data);
    if (!name || !isPlainName(*name))
        return;
    // A repeated request leaves the count of its retries as it is.
    m_imageRequests.try_emplace({host, *name});
    if (!tmrImageRetry.isActive())
        tmrImageRetry.start();
}

void WholeFileTransfers::sendImageRequest(const QString &peer, const QString &name)
{
    m_network.SendWinsockData(
        peer, TransferNames::requestDatagram(PeerProtocol::Command::Image, m_network.LocalIP(), peer, name));
}

void WholeFileTransfers::handleImageAnswer(const PeerDatagram &datagram)
{
    const std::optional<RawFileReply> reply = splitRawFileReply(datagram.bytes);
    if (!reply)
        return;
    const QString name = mdlCipher::DecryptText(datagram.ownAddress, reply->scrambledName);
    const auto it = m_imageRequests.find({datagram.sender, name});
    // Only the answer to a picture this copy asked this peer for, once.
    if (it == m_imageRequests.end())
        return;
    m_imageRequests.erase(it);
    if (m_imageRequests.empty())
        tmrImageRetry.stop();

    qCDebug(lcTransfer).noquote().nospace()
        << "Broadcast_DataArrival: Receieved new Image " << name << " from " << datagram.sender;
    // A picture beyond the picture room is not stored: the contact keeps the default.
    const qint64 size = reply->bytes.size();
    if (!m_network.ReservePictureRoom(datagram.sender, name, size))
        return;
    MainWindowServices &mainWindow = m_network.mainWindow();
    if (!mainWindow.WriteImageFileBytes(name, reply->bytes)) {
        m_network.PictureNotArrived(datagram.sender, name);
        return;
    }
    mainWindow.LoadUserImageIntoImageLists(name);
    mainWindow.RefreshUserIcons(datagram.sender, name);
    m_network.PictureArrived(datagram.sender, name, size);
}

void WholeFileTransfers::tmrImageRetry_Timer()
{
    for (auto it = m_imageRequests.begin(); it != m_imageRequests.end();) {
        switch (it->second.tick()) {
        case TransferRetry::Wait: ++it; break;
        case TransferRetry::Resend: {
            // Sending may note the request again; the map keeps its place.
            const Key key = it->first;
            ++it;
            sendImageRequest(key.first, key.second);
            break;
        }
        case TransferRetry::GiveUp: it = m_imageRequests.erase(it); break;
        }
    }
    if (m_imageRequests.empty())
        tmrImageRetry.stop();
}
