#include "UpdateChannel.h"

#include "ClientVersion.h"
#include "ProgramFolders.h"
#include "PublisherSignature.h"
#include "UpdateSocket.h"
#include "mdlWinsock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cctype>
#include <limits>

namespace {

// A header longer than this is no header.
constexpr qsizetype kMaxHeaderSize = 64;

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kProgramFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther;

// The leading number of a header value, to the nearest whole number; 0 when there is
// none. Blanks before it and a sign are allowed, as for any number field.
qint64 leadingNumber(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == '+' || text[end] == '-'))
        ++end;
    while (end < text.size() && (std::isdigit(uchar(text[end])) || text[end] == '.'))
        ++end;
    bool ok = false;
    const double number = text.left(end).toDouble(&ok);
    if (!ok)
        return 0;
    // Far beyond any length a download may have; kept clear of overflow.
    constexpr double kHuge = 1e15;
    return number > kHuge ? std::numeric_limits<qint64>::max() : number < -kHuge ? -1 : qRound64(number);
}

bool readPiece(const QString &path, qint64 offset, qint64 size, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return false;
    bytes = file.read(size);
    return bytes.size() == size;
}

} // namespace

const QString UpdateChannel::kInvalidFilesize = QStringLiteral("Invalid Filesize");
const QString UpdateChannel::kWrongVersion = QStringLiteral("Wrong Version");
const QString UpdateChannel::kTimedOut = QStringLiteral("Timed out");

UpdateChannel::UpdateChannel(UpdateSocket &socket, UpdateChannelHost &host, const QString &programFile, QObject *parent)
    : QObject(parent),
      m_socket(socket),
      m_host(host),
      m_programFile(programFile),
      m_freeSpace([](const QString &folder) { return QStorageInfo(folder).bytesAvailable(); })
{
    tmrRequestTimeout.setSingleShot(true);
    tmrRequestTimeout.setInterval(kRequestTimeout);
    tmrNoProgress.setSingleShot(true);
    tmrNoProgress.setInterval(kNoProgressTimeout);
    connect(&tmrNoProgress, &QTimer::timeout, this, &UpdateChannel::tmrNoProgress_Timer);
    connect(&tmrRequestTimeout, &QTimer::timeout, this, &UpdateChannel::tmrRequestTimeout_Timer);
    connect(&m_socket, &UpdateSocket::connectionRequest, this, &UpdateChannel::UpdateClient_ConnectionRequest);
    connect(&m_socket, &UpdateSocket::connected, this, &UpdateChannel::UpdateClient_Connect);
    connect(&m_socket, &UpdateSocket::dataArrived, this, &UpdateChannel::UpdateClient_DataArrival);
    connect(&m_socket, &UpdateSocket::progress, this, [this] {
        if (!m_ownConnection && m_serving == Serving::Sending)
            tmrNoProgress.start();
    });
    connect(&m_socket, &UpdateSocket::sendComplete, this, &UpdateChannel::UpdateClient_SendComplete);
    connect(&m_socket, &UpdateSocket::closedByPeer, this, &UpdateChannel::UpdateClient_Close);
    connect(&m_socket, &UpdateSocket::errorOccurred, this, &UpdateChannel::UpdateClient_Error);
}

UpdateChannel::~UpdateChannel() = default;

QString UpdateChannel::programFolder() const
{
    return QFileInfo(m_programFile).absolutePath() + u'/';
}

QString UpdateChannel::downloadPath() const
{
    return programFolder() + DownloadFileName();
}

QString UpdateChannel::partialPath() const
{
    return programFolder() + PartialFileName();
}

void UpdateChannel::removeDownload() const
{
    removeUnfinishedDownload();
    QFile::remove(downloadPath());
}

void UpdateChannel::removeUnfinishedDownload() const
{
    QFile::remove(partialPath());
}

// ---- frames -------------------------------------------------------------------------------

bool UpdateChannel::IsFrameOfType(const QByteArray &data, QByteArrayView tag)
{
    return data.startsWith(mdlWinsock::kFrameBegin)
        && QByteArrayView(data).sliced(mdlWinsock::kFrameBegin.size()).startsWith(tag);
}

void UpdateChannel::RemoveFrame(QByteArrayView tag, QByteArray &data)
{
    const qsizetype tagAt = data.indexOf(tag);
    if (tagAt < 0) {
        data.clear();
        return;
    }
    const qsizetype begin = data.lastIndexOf(mdlWinsock::kFrameBegin, tagAt);
    const qsizetype end = data.indexOf(mdlWinsock::kFrameEnd, tagAt + tag.size());
    const qsizetype from = begin < 0 ? tagAt : begin;
    const qsizetype to = end < 0 ? data.size() : end + mdlWinsock::kFrameEnd.size();
    data.remove(from, to - from);
}

// ---- the wizard's side --------------------------------------------------------------------

void UpdateChannel::setDownloadingUpdate()
{
    m_downloadingUpdate = true;
    updateListening();
}

void UpdateChannel::endDownloadingUpdate()
{
    if (!m_downloadingUpdate)
        return;
    if (m_ownConnection)
        close();
    // Also what a download cut short by the end of the run left behind.
    removeUnfinishedDownload();
    m_download = Download::None;
    m_downloadingUpdate = false;
    updateListening();
}

void UpdateChannel::updateListening()
{
    m_socket.setListening(!m_downloadingUpdate && m_serving == Serving::None);
}

bool UpdateChannel::isClosed() const
{
    return m_socket.state() == UpdateSocket::Closed;
}

void UpdateChannel::close()
{
    endServing();
    tmrNoProgress.stop();
    if (m_ownConnection && (m_download == Download::AwaitingHeader || m_download == Download::Receiving))
        QFile::remove(partialPath());
    m_ownConnection = false;
    m_download = Download::None;
    m_socket.close();
}

void UpdateChannel::connectTo(const QString &address, const QString &version)
{
    close();
    m_announcedVersion = version;
    m_ownConnection = true;
    m_socket.connectToHost(address);
}

bool UpdateChannel::IsWantedVersion(const QString &signedVersion, const QString &announcedVersion)
{
    const std::optional<VersionNumbers> signedNumbers = ReadVersionText(signedVersion);
    return signedNumbers && signedNumbers == ReadVersionText(announcedVersion) && IsVersionNewer(signedVersion);
}

// ---- socket events ------------------------------------------------------------------------

void UpdateChannel::UpdateClient_ConnectionRequest()
{
    // One peer at a time, and none while this copy downloads: what a peer sends can
    // never reach the download.
    if (m_downloadingUpdate || m_socket.state() != UpdateSocket::Closed || !m_socket.acceptPending()) {
        m_socket.refusePending();
        return;
    }
    m_ownConnection = false;
    m_serving = Serving::AwaitingRequest;
    m_pending.clear();
    tmrRequestTimeout.start();
    updateListening();
}

void UpdateChannel::UpdateClient_Connect()
{
    if (!m_ownConnection)
        return;
    m_download = Download::AwaitingHeader;
    m_pending.clear();
    m_expectedUpdateSize = 0;
    m_received = 0;
    tmrNoProgress.start();
    m_socket.send(kRequest.toByteArray());
    if (m_downloadingUpdate)
        setStatus(QStringLiteral("Updating..."));
}

void UpdateChannel::UpdateClient_DataArrival()
{
    const QByteArray block = m_socket.readAll();
    if (block.isEmpty())
        return;
    if (m_ownConnection) {
        if (m_downloadingUpdate) {
            tmrNoProgress.start();
            takeDownloadBytes(block);
        }
        return;
    }
    if (m_serving != Serving::AwaitingRequest)
        return;
    // The request may come in more than one piece; its first 7 bytes decide.
    m_pending += block;
    if (m_pending.size() < kRequest.size())
        return;
    if (m_pending.startsWith(kRequest))
        startSending();
    // Anything else gets no answer; the timeout ends the connection.
    m_pending.clear();
}

void UpdateChannel::UpdateClient_SendComplete()
{
    if (m_ownConnection || m_serving != Serving::Sending)
        return;
    if (m_updateSendOffset >= m_updateSendLength) {
        endServing();
        m_socket.close();
        return;
    }
    sendNextPiece();
}

void UpdateChannel::UpdateClient_Close()
{
    if (!m_ownConnection) {
        endServing();
        m_socket.close();
        return;
    }
    // A host that ends the connection before it sends a byte did not serve: it is
    // treated as one that refused the connection, so the wizard counts on and marks it
    // "Busy" (a busy copy of an older release takes the connection and drops it).
    if (m_download == Download::AwaitingHeader && m_pending.isEmpty()) {
        UpdateClient_Error();
        return;
    }
    m_ownConnection = false;
    m_socket.close();
    if (!m_downloadingUpdate || (m_download != Download::AwaitingHeader && m_download != Download::Receiving))
        return;
    if (m_host.MustQuit()) {
        m_download = Download::Ended;
        return;
    }
    finishDownload();
}

void UpdateChannel::UpdateClient_Error()
{
    if (!m_ownConnection) {
        endServing();
        m_socket.close();
        return;
    }
    close();
    if (m_downloadingUpdate && m_reports)
        m_reports->StartConnectionCheck();
}

void UpdateChannel::tmrRequestTimeout_Timer()
{
    if (m_ownConnection || m_serving != Serving::AwaitingRequest)
        return;
    endServing();
    m_socket.close();
}

void UpdateChannel::tmrNoProgress_Timer()
{
    if (m_ownConnection) {
        if (m_download == Download::AwaitingHeader || m_download == Download::Receiving)
            refuseDownload(kTimedOut);
        return;
    }
    if (m_serving != Serving::Sending)
        return;
    endServing();
    // What waits for a peer that reads nothing would never go out.
    m_socket.abort();
}

// ---- serving ------------------------------------------------------------------------------

void UpdateChannel::startSending()
{
    tmrRequestTimeout.stop();
    tmrNoProgress.start();
    m_host.SetMainCaption(kProductName + QLatin1String(" - Sending Update to ")
                          + m_host.GetNameFromIP(m_socket.peerAddress()));
    m_serving = Serving::Sending;
    m_updateSendOffset = 0;
    m_updateSendLength = QFileInfo(m_programFile).size();
    QByteArray first;
    if (m_updateSendLength <= 0 || !readPiece(m_programFile, 0, qMin(m_updateSendLength, kPieceSize), first)) {
        endServing();
        m_socket.close();
        return;
    }
    m_socket.send(mdlWinsock::kFrameBegin.toByteArray() + kFileLengthTag.toByteArray()
                  + QByteArray::number(m_updateSendLength) + mdlWinsock::kFrameEnd.toByteArray() + first);
    m_updateSendOffset += kPieceSize;
}

void UpdateChannel::sendNextPiece()
{
    QByteArray piece;
    // The file is opened again for every piece.
    if (!readPiece(m_programFile, m_updateSendOffset, qMin(kPieceSize, m_updateSendLength - m_updateSendOffset),
                   piece)) {
        endServing();
        m_socket.close();
        return;
    }
    m_socket.send(piece);
    m_updateSendOffset += kPieceSize;
}

void UpdateChannel::endServing()
{
    tmrRequestTimeout.stop();
    if (m_serving != Serving::None)
        tmrNoProgress.stop();
    if (m_serving == Serving::Sending)
        m_host.SetMainCaption(kProductName);
    m_serving = Serving::None;
    updateListening();
}

// ---- downloading --------------------------------------------------------------------------

void UpdateChannel::takeDownloadBytes(const QByteArray &block)
{
    if (m_download == Download::Receiving) {
        appendToDownload(block);
        return;
    }
    if (m_download != Download::AwaitingHeader)
        return;
    // The header opens the connection's bytes; it may come in more than one piece.
    m_pending += block;
    if (m_pending.indexOf(mdlWinsock::kFrameEnd) >= 0 && IsFrameOfType(m_pending, kFileLengthTag)) {
        takeHeader();
        return;
    }
    const bool cannotBeHeader = m_pending.indexOf(mdlWinsock::kFrameEnd) >= 0
        || !(mdlWinsock::kFrameBegin.toByteArray() + kFileLengthTag.toByteArray())
                .startsWith(m_pending.left(mdlWinsock::kFrameBegin.size() + kFileLengthTag.size()))
        || m_pending.size() > kMaxHeaderSize;
    if (cannotBeHeader)
        refuseDownload(kInvalidFilesize);
}

void UpdateChannel::takeHeader()
{
    if (m_reports)
        m_reports->StopConnectionCheck();
    m_expectedUpdateSize = leadingNumber(mdlWinsock::GetFrameValue(kFileLengthTag, m_pending));
    QByteArray rest = m_pending;
    m_pending.clear();
    RemoveFrame(kFileLengthTag, rest);
    removeDownload();
    if (m_expectedUpdateSize <= 0 || m_expectedUpdateSize > kMaxDownloadSize
        || m_expectedUpdateSize > m_freeSpace(programFolder())) {
        refuseDownload(kInvalidFilesize);
        return;
    }
    QFile part(partialPath());
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate) || !part.setPermissions(kPrivateFile)) {
        refuseDownload(QStringLiteral("Cannot Write Update"));
        return;
    }
    part.close();
    m_download = Download::Receiving;
    m_received = 0;
    if (!rest.isEmpty())
        appendToDownload(rest);
}

void UpdateChannel::appendToDownload(const QByteArray &bytes)
{
    // Bytes past the announced length end the download.
    if (m_received + bytes.size() > m_expectedUpdateSize) {
        refuseDownload(kInvalidFilesize);
        return;
    }
    QFile part(partialPath());
    if (!part.open(QIODevice::WriteOnly | QIODevice::Append) || part.write(bytes) != bytes.size()) {
        refuseDownload(QStringLiteral("Cannot Write Update"));
        return;
    }
    part.close();
    m_received += bytes.size();
    setStatus(QLatin1String("Received ") + QString::number(m_received * 100 / m_expectedUpdateSize) + QLatin1Char('%'));
}

void UpdateChannel::finishDownload()
{
    m_download = Download::Ended;
    tmrNoProgress.stop();
    if (m_expectedUpdateSize <= 0 || m_received != m_expectedUpdateSize
        || QFileInfo(partialPath()).size() != m_expectedUpdateSize) {
        refuseDownload(kInvalidFilesize);
        return;
    }
    QString signedVersion;
    const PublisherSignature::Verdict verdict =
        PublisherSignature::verifyFile(partialPath(), m_host.PublisherKey(), &signedVersion);
    if (verdict != PublisherSignature::Verdict::Valid) {
        refuseDownload(PublisherSignature::refusalText(verdict));
        return;
    }
    // A genuine build of another version (an older one replayed) is no update.
    if (!IsWantedVersion(signedVersion, m_announcedVersion)) {
        refuseDownload(kWrongVersion);
        return;
    }
    // Executable only now that the publisher check has passed.
    QFile::remove(downloadPath());
    if (!QFile::rename(partialPath(), downloadPath()) || !QFile::setPermissions(downloadPath(), kProgramFile)) {
        refuseDownload(QStringLiteral("Cannot Write Update"));
        return;
    }
    if (m_reports)
        m_reports->UpdateComplete();
}

void UpdateChannel::refuseDownload(const QString &reason)
{
    m_download = Download::Ended;
    tmrNoProgress.stop();
    m_pending.clear();
    removeDownload();
    m_ownConnection = false;
    m_socket.close();
    if (m_reports)
        m_reports->BadDownloadStartNext(reason);
}

void UpdateChannel::setStatus(const QString &text)
{
    if (m_reports)
        m_reports->SetCurrentHostStatus(text);
}
