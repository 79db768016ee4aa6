/*
 * Runs one program's update channel in both directions: it serves its own program file to peers
 * that ask, and it downloads a newer build from a host. Incoming connections wait in m_waiting
 * until they send the request; one of them then becomes m_sending and gets the file in kPieceSize
 * pieces, one piece for each sendComplete. The connection this copy opens, m_own, moves through
 * the Download states: the length header, bytes appended to the partial file, then checks of
 * length, signature and version before the rename. tmrNoProgress is shared by both sides, and
 * m_own decides which side a timeout ends.
 */
#include "UpdateChannel.h"

#include "ClientVersion.h"
#include "MonotonicClock.h"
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
#include <utility>

namespace {

// A header longer than this is no header.
constexpr qsizetype kMaxHeaderSize = 64;

// Owner read and write only: the partial file keeps these while its content is unchecked.
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Adds execute for everyone and read for group and others; given only to a download that passed
// every check.
constexpr QFileDevice::Permissions kProgramFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther;

// The leading number of a header value, to the nearest whole number; 0 when there is
// none. Blanks before it and a sign are allowed, as for any number field.
qint64 leadingNumber(const QByteArray &value)
{
    // The number is read from the start of the field; a sign is kept only as its first character.
    const QByteArray text = value.trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == '+' || text[end] == '-'))
        ++end;
    // Only digits and dots are taken, so "1e5" gives 1, and text with no digits at all gives 0.
    while (end < text.size() && (std::isdigit(uchar(text[end])) || text[end] == '.'))
        ++end;
    // "1.2.3" fails to convert and so gives 0, as does an empty prefix.
    bool ok = false;
    const double number = text.left(end).toDouble(&ok);
    if (!ok)
        return 0;
    // Far beyond any length a download may have; kept clear of overflow.
    constexpr double kHuge = 1e15;
    // " +12.6 bytes" gives 13; any value above kHuge gives the largest qint64, which the size
    // checks in takeHeader then reject.
    return number > kHuge ? std::numeric_limits<qint64>::max() : number < -kHuge ? -1 : qRound64(number);
}

// Opens the file anew on each call, so a file that shrank since its length was taken gives a short
// read and a false result.
bool readPiece(const QString &path, qint64 offset, qint64 size, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return false;
    bytes = file.read(size);
    return bytes.size() == size;
}

} // namespace

// Reason texts handed to BadDownloadStartNext when a download is refused.
const QString UpdateChannel::kInvalidFilesize = QStringLiteral("Invalid Filesize");
const QString UpdateChannel::kWrongVersion = QStringLiteral("Wrong Version");
const QString UpdateChannel::kTimedOut = QStringLiteral("Timed out");

// The free space query and the clock are defaults that setFreeSpaceQuery and setClock can replace.
UpdateChannel::UpdateChannel(UpdateSocket &socket, UpdateChannelHost &host, const QString &programFile, QObject *parent)
    : QObject(parent),
      m_socket(socket),
      m_host(host),
      m_programFile(programFile),
      m_freeSpace([](const QString &folder) { return QStorageInfo(folder).bytesAvailable(); }),
      m_clock(monotonicMilliseconds)
{
    // Every timer is single-shot and is restarted by hand: on progress, on admission, or by
    // armRequestTimeout.
    tmrRequestTimeout.setSingleShot(true);
    tmrRequestTimeout.setInterval(kRequestTimeout);
    tmrNoProgress.setSingleShot(true);
    tmrNoProgress.setInterval(kNoProgressTimeout);
    tmrSendStall.setSingleShot(true);
    tmrSendStall.setInterval(kStallGrace);
    connect(&tmrNoProgress, &QTimer::timeout, this, &UpdateChannel::tmrNoProgress_Timer);
    connect(&tmrRequestTimeout, &QTimer::timeout, this, &UpdateChannel::tmrRequestTimeout_Timer);
    connect(&tmrSendStall, &QTimer::timeout, this, &UpdateChannel::tmrSendStall_Timer);
    connect(&m_socket, &UpdateSocket::connectionRequest, this, &UpdateChannel::UpdateClient_ConnectionRequest);
}

UpdateChannel::~UpdateChannel()
{
    // Connections being served are aborted, but the own connection is closed normally; neither
    // removes the partial file.
    endAllServing();
    if (m_own)
        dispose(std::exchange(m_own, nullptr), false);
}

void UpdateChannel::dispose(UpdateConnection *connection, bool abort)
{
    if (!connection)
        return;
    // Drops the connection's signal links first, so none of this channel's slots runs for it while
    // it closes.
    connection->disconnect();
    if (abort)
        connection->abort();
    else
        connection->close();
    // Deletion is deferred, so a connection whose own signal led here is not deleted while that
    // signal still runs.
    connection->deleteLater();
}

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
    // Both prefixes must follow each other from byte 0; a tag further in does not count.
    return data.startsWith(mdlWinsock::kFrameBegin)
        && QByteArrayView(data).sliced(mdlWinsock::kFrameBegin.size()).startsWith(tag);
}

void UpdateChannel::RemoveFrame(QByteArrayView tag, QByteArray &data)
{
    // The search starts at the tag, not at a frame start, so a tag with no frame start before it
    // is cut from the tag itself.
    const qsizetype tagAt = data.indexOf(tag);
    if (tagAt < 0) {
        data.clear();
        return;
    }
    // Searches backwards from the tag for the nearest frame start.
    const qsizetype begin = data.lastIndexOf(mdlWinsock::kFrameBegin, tagAt);
    const qsizetype end = data.indexOf(mdlWinsock::kFrameEnd, tagAt + tag.size());
    const qsizetype from = begin < 0 ? tagAt : begin;
    // With no end marker after the tag, everything to the end of data goes.
    const qsizetype to = end < 0 ? data.size() : end + mdlWinsock::kFrameEnd.size();
    data.remove(from, to - from);
}

// ---- the wizard's side --------------------------------------------------------------------

void UpdateChannel::setDownloadingUpdate()
{
    // Set before endAllServing, so UpdateClient_ConnectionRequest refuses new peers from here on.
    m_downloadingUpdate = true;
    // What a peer sends can never reach the download.
    endAllServing();
    updateListening();
}

void UpdateChannel::endDownloadingUpdate()
{
    if (!m_downloadingUpdate)
        return;
    close();
    // Also what a download cut short by the end of the run left behind.
    removeUnfinishedDownload();
    m_download = Download::None;
    m_downloadingUpdate = false;
    updateListening();
}

void UpdateChannel::updateListening()
{
    // Example: a transfer that is moving keeps the listener shut; once it is stalled, or when
    // nothing is sent, the listener opens unless this copy is downloading.
    m_socket.setListening(!m_downloadingUpdate && (!m_sending || m_sendStalled));
}

bool UpdateChannel::isClosed() const
{
    return !m_own || m_own->state() == UpdateConnection::Closed;
}

void UpdateChannel::close()
{
    // Only an attempt under way has a partial file that is not already gone; refuseDownload
    // removes its own files.
    if (m_own && (m_download == Download::AwaitingHeader || m_download == Download::Receiving))
        QFile::remove(partialPath());
    // tmrNoProgress is stopped only when an own connection exists, since otherwise it may be
    // timing a transfer being served.
    if (m_own)
        tmrNoProgress.stop();
    dispose(std::exchange(m_own, nullptr), false);
    m_download = Download::None;
}

void UpdateChannel::connectTo(const QString &address, const QString &version)
{
    close();
    // One transfer at a time: a copy that downloads serves nobody.
    endAllServing();
    m_announcedVersion = version;
    UpdateConnection *connection = m_socket.connectToHost(address);
    // Parented to the channel, so it is deleted with the channel if it is never disposed.
    connection->setParent(this);
    m_own = connection;
    connect(connection, &UpdateConnection::connected, this, &UpdateChannel::ownConnected);
    connect(connection, &UpdateConnection::dataArrived, this, &UpdateChannel::ownDataArrived);
    connect(connection, &UpdateConnection::closedByPeer, this, &UpdateChannel::ownClosedByPeer);
    connect(connection, &UpdateConnection::errorOccurred, this, &UpdateChannel::ownError);
}

bool UpdateChannel::IsWantedVersion(const QString &signedVersion, const QString &announcedVersion)
{
    const std::optional<VersionNumbers> signedNumbers = ReadVersionText(signedVersion);
    // An unreadable signed version never matches, even if the announced one is unreadable too.
    return signedNumbers && signedNumbers == ReadVersionText(announcedVersion) && IsVersionNewer(signedVersion);
}

// ---- serving ------------------------------------------------------------------------------

void UpdateChannel::UpdateClient_ConnectionRequest()
{
    // None while this copy downloads: what a peer sends can never reach the download.
    if (m_downloadingUpdate) {
        m_socket.refusePending();
        return;
    }
    // Takes every pending connection at once, since the request signal may stand for several.
    while (UpdateConnection *connection = m_socket.acceptPending())
        admit(connection);
}

void UpdateChannel::admit(UpdateConnection *connection)
{
    connection->setParent(this);
    // One waiting connection per peer: a newer one replaces it. A peer that keeps
    // connecting so takes no room from the others.
    const QString from = connection->peerAddress();
    // Walks backwards because dropWaiting removes entries and shifts those after them.
    for (qsizetype i = m_waiting.size() - 1; i >= 0; --i) {
        // Connections with an empty peer address are never matched, so they do not replace each
        // other.
        if (!from.isEmpty() && m_waiting.at(i).connection->peerAddress() == from)
            dropWaiting(i);
    }
    // Room for the newest: the one that waited longest has had its time.
    if (m_waiting.size() >= kMaxWaiting)
        dropWaiting(0);
    // Entries are appended in clock order, so index 0 is always the oldest; armRequestTimeout and
    // the timeout handler rely on this.
    m_waiting.append({connection, QByteArray(), m_clock(), false});
    connect(connection, &UpdateConnection::dataArrived, this, [this, connection] { waitingDataArrived(connection); });
    const auto gone = [this, connection] {
        if (const qsizetype index = waitingIndex(connection); index >= 0)
            dropWaiting(index);
    };
    connect(connection, &UpdateConnection::closedByPeer, this, gone);
    connect(connection, &UpdateConnection::errorOccurred, this, gone);
    // The deadline only changes here if this is now the first entry, for example after the list
    // was empty.
    armRequestTimeout();
}

qsizetype UpdateChannel::waitingIndex(const UpdateConnection *connection) const
{
    for (qsizetype i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting.at(i).connection == connection)
            return i;
    }
    return -1;
}

void UpdateChannel::dropWaiting(qsizetype index)
{
    dispose(m_waiting.takeAt(index).connection, false);
    armRequestTimeout();
}

void UpdateChannel::armRequestTimeout()
{
    if (m_waiting.isEmpty()) {
        tmrRequestTimeout.stop();
        return;
    }
    // Example: an entry taken at 1000 ms with the clock now at 2500 ms is due in 1500 ms; an
    // overdue one gives 0, and qBound keeps the value within an int.
    const qint64 due = m_waiting.first().since + kRequestTimeout - m_clock();
    tmrRequestTimeout.start(int(qBound(qint64(0), due, qint64(kRequestTimeout))));
}

void UpdateChannel::tmrRequestTimeout_Timer()
{
    const qint64 now = m_clock();
    // Stops at the first entry that is not overdue, since every entry after it was taken later.
    while (!m_waiting.isEmpty() && now - m_waiting.first().since >= kRequestTimeout)
        dropWaiting(0);
    armRequestTimeout();
}

void UpdateChannel::waitingDataArrived(UpdateConnection *connection)
{
    const qsizetype index = waitingIndex(connection);
    if (index < 0)
        return;
    Waiting &waiting = m_waiting[index];
    // Read before the refused check, so bytes from a refused connection are drained and not kept.
    const QByteArray block = connection->readAll();
    if (waiting.refused)
        return;
    // The request may come in more than one piece; its first 7 bytes decide.
    waiting.request += block;
    // A request not yet 7 bytes long waits for more; bytes after the first 7 are ignored.
    if (waiting.request.size() < kRequest.size())
        return;
    if (!waiting.request.startsWith(kRequest)) {
        // Anything else gets no answer; the deadline ends the connection.
        waiting.refused = true;
        waiting.request.clear();
        return;
    }
    m_waiting.removeAt(index);
    // Removes the waiting handlers, so the closedByPeer and errorOccurred lambdas from admit no
    // longer drop it by index.
    connection->disconnect(this);
    armRequestTimeout();
    if (m_sending && !m_sendStalled) {
        // Busy: the connection ends before a byte, which a wizard takes for a refusal.
        dispose(connection, false);
        return;
    }
    // A transfer that stands still gives its slot to the peer that asks.
    endServing(true);
    startSending(connection);
}

void UpdateChannel::startSending(UpdateConnection *connection)
{
    m_sending = connection;
    m_sendStalled = false;
    // What the peer sends meanwhile is read and dropped, never kept.
    connect(connection, &UpdateConnection::dataArrived, this, [connection] { connection->readAll(); });
    connect(connection, &UpdateConnection::progress, this, &UpdateChannel::sendProgress);
    connect(connection, &UpdateConnection::sendComplete, this, &UpdateChannel::sendComplete);
    connect(connection, &UpdateConnection::closedByPeer, this, [this] { endServing(false); });
    connect(connection, &UpdateConnection::errorOccurred, this, [this] { endServing(false); });
    tmrNoProgress.start();
    tmrSendStall.start();
    updateListening();
    m_host.SetMainCaption(kProductName + QLatin1String(" - Sending Update to ")
                          + m_host.GetNameFromIP(connection->peerAddress()));
    m_updateSendOffset = 0;
    // The length is taken once, at the start; each piece is read against it.
    m_updateSendLength = QFileInfo(m_programFile).size();
    QByteArray first;
    if (m_updateSendLength <= 0 || !readPiece(m_programFile, 0, qMin(m_updateSendLength, kPieceSize), first)) {
        endServing(false);
        return;
    }
    // The header frame and the first piece go out in one send, so the receiver may find file bytes
    // in the same block as the header.
    connection->send(mdlWinsock::kFrameBegin.toByteArray() + kFileLengthTag.toByteArray()
                     + QByteArray::number(m_updateSendLength) + mdlWinsock::kFrameEnd.toByteArray() + first);
    // Advances by a full piece even when the piece is shorter; sendComplete compares with >=.
    // Example: for 10000 bytes the pieces are 4096, 4096 and 1808, the offset ends at 12288, and
    // the transfer ends.
    m_updateSendOffset += kPieceSize;
}

void UpdateChannel::sendProgress()
{
    tmrNoProgress.start();
    tmrSendStall.start();
    // Progress on a stalled transfer takes the slot back and shuts the listener again.
    if (m_sendStalled) {
        m_sendStalled = false;
        updateListening();
    }
}

void UpdateChannel::sendComplete()
{
    if (!m_sending)
        return;
    // Each completed send either ends the transfer or sends the next piece, so only one piece is
    // ever outstanding.
    if (m_updateSendOffset >= m_updateSendLength) {
        endServing(false);
        return;
    }
    sendNextPiece();
}

void UpdateChannel::sendNextPiece()
{
    QByteArray piece;
    // The file is opened again for every piece.
    if (!readPiece(m_programFile, m_updateSendOffset, qMin(kPieceSize, m_updateSendLength - m_updateSendOffset),
                   piece)) {
        endServing(false);
        return;
    }
    m_sending->send(piece);
    m_updateSendOffset += kPieceSize;
}

void UpdateChannel::tmrSendStall_Timer()
{
    if (!m_sending || m_sendStalled)
        return;
    m_sendStalled = true;
    updateListening();
}

void UpdateChannel::tmrNoProgress_Timer()
{
    // The own connection takes precedence: when it exists, the timeout belongs to the download and
    // ends no transfer being served.
    if (m_own) {
        if (m_download == Download::AwaitingHeader || m_download == Download::Receiving)
            refuseDownload(kTimedOut);
        return;
    }
    // What waits for a peer that reads nothing would never go out.
    endServing(true);
}

void UpdateChannel::endServing(bool abort)
{
    // Nothing happens when no transfer runs, so callers may call this freely.
    if (!m_sending)
        return;
    tmrNoProgress.stop();
    tmrSendStall.stop();
    // Restores the caption that startSending changed.
    m_host.SetMainCaption(kProductName);
    dispose(std::exchange(m_sending, nullptr), abort);
    m_sendStalled = false;
    updateListening();
}

void UpdateChannel::endAllServing()
{
    endServing(true);
    while (!m_waiting.isEmpty())
        dropWaiting(0);
}

// ---- the connection this copy opened ------------------------------------------------------

void UpdateChannel::ownConnected()
{
    // Everything a previous attempt left is reset, because the same fields serve each host in
    // turn.
    m_download = Download::AwaitingHeader;
    m_pending.clear();
    m_expectedUpdateSize = 0;
    m_received = 0;
    tmrNoProgress.start();
    m_own->send(kRequest.toByteArray());
    // The status text is set only in download mode; the request is sent either way.
    if (m_downloadingUpdate)
        setStatus(QStringLiteral("Updating..."));
}

void UpdateChannel::ownDataArrived()
{
    const QByteArray block = m_own->readAll();
    // Data that arrives outside download mode is read and dropped.
    if (block.isEmpty() || !m_downloadingUpdate)
        return;
    tmrNoProgress.start();
    takeDownloadBytes(block);
}

void UpdateChannel::ownClosedByPeer()
{
    // A host that ends the connection before it sends a byte did not serve: it is
    // treated as one that refused the connection, so the wizard counts on and marks it
    // "Busy" (a busy copy takes the connection and drops it before a byte).
    if (m_download == Download::AwaitingHeader && m_pending.isEmpty()) {
        // In that case ownError runs, which closes the connection and restarts the wizard's
        // connection check.
        ownError();
        return;
    }
    const Download download = m_download;
    dispose(std::exchange(m_own, nullptr), false);
    if (!m_downloadingUpdate || (download != Download::AwaitingHeader && download != Download::Receiving))
        return;
    // When the run is ending, the attempt is only marked Ended; the partial file stays until
    // endDownloadingUpdate removes it.
    if (m_host.MustQuit()) {
        m_download = Download::Ended;
        return;
    }
    finishDownload();
}

void UpdateChannel::ownError()
{
    close();
    if (m_downloadingUpdate && m_reports)
        m_reports->StartConnectionCheck();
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
    // A complete header needs both an end marker in the buffer and the frame start with the tag at
    // byte 0.
    if (m_pending.indexOf(mdlWinsock::kFrameEnd) >= 0 && IsFrameOfType(m_pending, kFileLengthTag)) {
        takeHeader();
        return;
    }
    // Refused as soon as the bytes can no longer become a header: an end marker without the right
    // frame, a start that differs from the expected prefix, or more than kMaxHeaderSize bytes.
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
    // Whatever followed the header frame in the same block is already file content.
    QByteArray rest = m_pending;
    m_pending.clear();
    RemoveFrame(kFileLengthTag, rest);
    // Any earlier download and its partial file are deleted before the new size is judged.
    removeDownload();
    // Refused when the size is 0 or less, above kMaxDownloadSize, or more than the program folder
    // has free.
    if (m_expectedUpdateSize <= 0 || m_expectedUpdateSize > kMaxDownloadSize
        || m_expectedUpdateSize > m_freeSpace(programFolder())) {
        refuseDownload(kInvalidFilesize);
        return;
    }
    QFile part(partialPath());
    // Created empty and owner-only; appendToDownload reopens it for every block.
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate) || !part.setPermissions(kPrivateFile)) {
        refuseDownload(QStringLiteral("Cannot Write Update"));
        return;
    }
    part.close();
    m_download = Download::Receiving;
    m_received = 0;
    // Bytes that came in with the header are written at once, under the same length check.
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
    // Example: 2048 of 8192 bytes received shows "Received 25%".
    setStatus(QLatin1String("Received ") + QString::number(m_received * 100 / m_expectedUpdateSize) + QLatin1Char('%'));
}

void UpdateChannel::finishDownload()
{
    m_download = Download::Ended;
    tmrNoProgress.stop();
    // The count of bytes received and the size on disk must both equal the announced length.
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
    // The state is set to Ended before the connection is disposed, so later events from it find
    // nothing to do.
    m_download = Download::Ended;
    tmrNoProgress.stop();
    m_pending.clear();
    removeDownload();
    dispose(std::exchange(m_own, nullptr), false);
    if (m_reports)
        m_reports->BadDownloadStartNext(reason);
}

void UpdateChannel::setStatus(const QString &text)
{
    // Without a reports object the text is dropped.
    if (m_reports)
        m_reports->SetCurrentHostStatus(text);
}
