#include "FileTransfers.h"

#include "AppSettings.h"
#include "Base64Codec.h"
#include "LogCategories.h"
#include "MainWindowServices.h"
#include "MessageWindowHandle.h"
#include "MessageWindowServices.h"
#include "MonotonicClock.h"
#include "PlainName.h"
#include "ProgramFolders.h"
#include "RegionalTime.h"
#include "TransferNames.h"
#include "Windows1252.h"
#include "mdlCipher.h"
#include "mdlEnc64.h"
#include "mdlGlobals.h"
#include "mdlVarloPackedFile.h"
#include "mdlWinsock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <optional>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using mdlGlobals::GetFileName;
using mdlWinsock::GetNextToken;

namespace {

const QString kSeparator = PeerProtocol::kFieldSeparator;
const QString kProcedure = QStringLiteral("Broadcast_DataArrival");
const QString kEndOfFile = QStringLiteral("EOF");
const QString kFileNotFound = QStringLiteral("FNF");
const QByteArray kSeparatorBytes("~!@~");
const QByteArray kEndOfFileBytes("EOF");
const QByteArray kFileNotFoundBytes("FNF");

// The temporary file a received file is written to, beside its target (when the file
// system cannot keep it unnamed until it is complete), and the names it takes.
const QString kPartialFileTemplate = QStringLiteral(".partial-XXXXXX");
const QString kPartialFilePattern = QStringLiteral(".partial-??????");
const QRegularExpression kPartialFileName(QStringLiteral("^\\.partial-[A-Za-z0-9]{6}$"));

// Received files are plain data: readable, never executable.
constexpr QFileDevice::Permissions kReceivedFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// A decimal size or total; nullopt for anything else.
std::optional<qint64> readSize(QStringView text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A position as its nearest whole number; 0 for text that is not a number.
qint64 readPosition(QStringView text)
{
    if (const std::optional<qint64> whole = readSize(text))
        return *whole;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 9.0e18)
        return 0;
    return qRound64(value);
}

// The bytes of a chunk field, which must be Base64 throughout (line breaks aside);
// nullopt for anything else, so a damaged piece is never stored.
std::optional<QByteArray> decodeChunk(QByteArrayView field)
{
    QByteArray bytes;
    if (!Base64Codec::decode(field, &bytes, Base64Codec::kChunkReceive))
        return std::nullopt;
    return bytes;
}

// The ends of a transfer that did not complete, in the words its window shows.
const QLatin1String kCouldNotSend("Could not send file: ");
const QLatin1String kCouldNotReceive("Could not receive file: ");
const QLatin1String kNotAskedFor("the recipient did not ask for it.");
const QLatin1String kNoLongerAskedFor("the recipient stopped asking for it.");
const QLatin1String kServedFileChanged("the file is gone or has changed.");

// The line that ends a transfer of fileName, in the style of the other lines about
// offers; the name, which came from a peer or goes to one, is shown as text.
QString endingLine(QLatin1String head, const QString &fileName, QLatin1String why)
{
    return head + fileName.toHtmlEscaped() + QLatin1String(" - ") + why + QLatin1String("<br><br>");
}

// A name as the wire carries it to a peer: a character without a Windows-1252 form
// arrives as "?".
QString asCarried(const QString &name)
{
    return Windows1252::toUnicode(Windows1252::fromUnicode(name));
}

// A file with bytes in it at path.
bool holdsBytes(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.size() > 0;
}

// Something (a file, a folder, a link) is at path, or it cannot be told.
bool pathTaken(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 || errno != ENOENT;
}

enum class Placed { Done, NameTaken, Failed };

// Moves the file at from to to unless something is at to already.
Placed moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Placed::Done;
    if (errno == EEXIST)
        return Placed::NameTaken;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return Placed::Failed;
    // A file system that cannot rename without replacing: a second link fails just as
    // surely when the name is taken, and the first one goes.
    if (::link(source.constData(), target.constData()) != 0)
        return errno == EEXIST ? Placed::NameTaken : Placed::Failed;
    ::unlink(source.constData());
    return Placed::Done;
}

int wholePercentage(qint64 part, qint64 total)
{
    const double percentage = double(part) / double(total) * 100.0;
    return int(qBound(0.0, std::round(percentage), 100.0));
}

} // namespace

FileTransfers::FileTransfers(PeerNetwork &network, MessageWindowServices &messageWindows, QObject *parent)
    : QObject(parent),
      m_network(network),
      m_messageWindows(messageWindows),
      m_clock(monotonicMilliseconds)
{
    tmrTransferRetry.setInterval(TransferRetry::kInterval);
    connect(&tmrTransferRetry, &QTimer::timeout, this, &FileTransfers::tmrTransferRetry_Timer);
    tmrServedFiles.setInterval(TransferRetry::kInterval);
    connect(&tmrServedFiles, &QTimer::timeout, this, &FileTransfers::tmrServedFiles_Timer);
    tmrShowProgress.setInterval(kProgressInterval);
    connect(&tmrShowProgress, &QTimer::timeout, this, &FileTransfers::tmrShowProgress_Timer);
    connect(&m_network, &PeerNetwork::datagramSent, this, &FileTransfers::noteSentDatagram);

    using namespace PeerProtocol::Command;
    m_network.setCommandHandler(FileSize, [this](const PeerDatagram &d, QString &f) { handleFileRequest(d, f); });
    m_network.setCommandHandler(FileSizeAnswer, [this](const PeerDatagram &d, QString &f) { handleFileAnswer(d, f); });
    // Pieces and their requests are read from their bytes: a piece is never turned into
    // text, and a request's name is unscrambled only for the first of a transfer.
    m_network.setRawCommandHandler(FileChunk,
                                   [this](const PeerDatagram &d, QByteArrayView f) { handleChunkRequest(d, f); });
    m_network.setRawCommandHandler(FileChunkAnswer,
                                   [this](const PeerDatagram &d, QByteArrayView f) { handleChunkAnswer(d, f); });
}

FileTransfers::~FileTransfers()
{
    using namespace PeerProtocol::Command;
    for (QLatin1String command : {FileSize, FileSizeAnswer, FileChunk, FileChunkAnswer})
        m_network.setCommandHandler(command, {});
    // Unfinished transfers go with their temporary files.
}

void FileTransfers::setDataFolder(const QString &nativeFolder)
{
    m_dataFolder = nativeFolder.endsWith(u'/') ? nativeFolder : nativeFolder + u'/';
    // The contact pictures fetched here are counted where they are stored.
    m_network.pictureRoom().setDataFolder(m_dataFolder);
}

QString FileTransfers::dataFolder() const
{
    return m_dataFolder.isEmpty() ? PersonalPath() : m_dataFolder;
}

void FileTransfers::RemoveUnfinishedFiles()
{
    for (const QString &folder :
         {QStringLiteral("emotes"), QStringLiteral("images"), QString(TransferNames::kReceivedFilesFolder)}) {
        const QDir dir(nativePathFromWire(dataFolder(), folder));
        const QStringList names =
            dir.entryList({kPartialFilePattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            if (!kPartialFileName.match(name).hasMatch())
                continue;
            // The link itself goes, never what it points to; nothing but files and links.
            struct stat status {};
            const QByteArray path = QFile::encodeName(dir.filePath(name));
            if (::lstat(path.constData(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))
                && ::unlink(path.constData()) == 0)
                qCDebug(lcTransfer).noquote() << "RemoveUnfinishedFiles: removed" << dir.filePath(name);
        }
    }
}

// ---- offers ---------------------------------------------------------------------------

void FileTransfers::RegisterFileOffer(const QString &peer, const QString &fileName)
{
    if (peer.isEmpty() || !isPlainName(fileName))
        return;
    m_completedOffers.remove({peer, fileName});
    m_acceptedOffers.erase({peer, fileName});
    m_offers.insert({peer, fileName});
    // Offered again: the file is found anew when the peer starts fetching it.
    closeOfferedFiles(peer, fileName);
}

void FileTransfers::WithdrawFileOffer(const QString &peer, const QString &fileName)
{
    m_offers.remove({peer, fileName});
    m_completedOffers.remove({peer, fileName});
    m_acceptedOffers.erase({peer, fileName});
    closeOfferedFiles(peer, fileName);
}

void FileTransfers::OfferAccepted(const QString &peer, const QString &fileName)
{
    QString offered = m_offers.contains({peer, fileName}) ? fileName : QString();
    for (auto it = m_offers.cbegin(); offered.isEmpty() && it != m_offers.cend(); ++it) {
        if (it->first == peer && asCarried(it->second) == fileName)
            offered = it->second;
    }
    if (offered.isEmpty())
        return;
    // Already being fetched: its bar is the one the notice brought.
    for (ServedFile &served : m_servedFiles) {
        if (served.key.first == peer && served.offered == offered) {
            served.barName = fileName;
            return;
        }
    }
    m_acceptedOffers[{peer, offered}] = {fileName, TransferRetry{}};
    if (!tmrServedFiles.isActive())
        tmrServedFiles.start();
}

void FileTransfers::endOfferedTransfer(const QString &peer, const QString fileName, const QString barName,
                                       QLatin1String why)
{
    m_acceptedOffers.erase({peer, fileName});
    closeOfferedFiles(peer, fileName);
    m_pendingProgress.remove({peer, fileName});
    showEnd(peer, barName.isEmpty() ? fileName : barName, endingLine(kCouldNotSend, fileName, why));
}

void FileTransfers::showEnd(const QString &peer, const QString &barName, const QString &line)
{
    MessageWindowHandle *window = m_messageWindows.GetMessageWindowByTag(peer, false);
    if (!window)
        return;
    window->StopFileTransferProgress(barName);
    const QDateTime now = QDateTime::currentDateTime();
    const AppSettings &settings = m_network.settings();
    window->AddMessage(line, settings.LastKnownLocalIP, settings.MyName, RegionalTime::timeText(now.time()),
                       RegionalTime::dateText(now.date()), false, true, true);
}

QString FileTransfers::servedPath(const QString &peer, const QString &name) const
{
    if (!TransferNames::isAcceptableName(name))
        return {};
    const QString offered = TransferNames::offeredFileName(name);
    if (!offered.isEmpty() && !m_offers.contains({peer, offered}))
        return {};
    // Pictures and emoticons go to contacts only: a request under the address of a
    // machine that never spoke must not make this copy send to it.
    if (offered.isEmpty() && !m_network.isContact(peer))
        return {};
    return nativePathFromWire(dataFolder(), TransferNames::localName(name));
}

// ---- serving --------------------------------------------------------------------------

QString FileTransfers::GetFileDataChunk(const QString &nativePath, const QString &positionText)
{
    const qint64 position = readPosition(positionText);
    if (position < 1)
        return kEndOfFile;
    QFile file(nativePath);
    if (nativePath.isEmpty() || !QFileInfo(nativePath).isFile() || !file.open(QIODevice::ReadOnly))
        return kFileNotFound;
    const qint64 length = file.size();
    if (position > length)
        return kEndOfFile;
    const qint64 count = qMin(kChunkSize, length - position + 1);
    if (!file.seek(position - 1))
        return kFileNotFound;
    const QByteArray bytes = file.read(count);
    if (bytes.size() != count)
        return kFileNotFound;
    const QString chunk = QString::fromLatin1(mdlEnc64::MyEncode(bytes));
    qCDebug(lcTransfer).nospace() << "GetFileDataChunk: FileChunk = " << chunk.size() << " characters";
    return chunk;
}

FileTransfers::FileIdentity FileTransfers::FileIdentity::of(const struct stat &status)
{
    return {quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size), qint64(status.st_mtim.tv_sec),
            qint64(status.st_mtim.tv_nsec)};
}

void FileTransfers::markAsked(std::vector<ServedFile>::iterator it)
{
    std::rotate(it, it + 1, m_servedFiles.end());
    m_servedFiles.back().quiet.noteAnswer();
}

FileTransfers::ServedFile *FileTransfers::findServedFile(const Key &key)
{
    const auto it =
        std::find_if(m_servedFiles.begin(), m_servedFiles.end(), [&](const ServedFile &s) { return s.key == key; });
    if (it == m_servedFiles.end())
        return nullptr;
    markAsked(it);
    return &m_servedFiles.back();
}

FileTransfers::ServedFile *FileTransfers::findServedFile(const PeerDatagram &datagram, QByteArrayView nameField)
{
    const auto it = std::find_if(m_servedFiles.begin(), m_servedFiles.end(), [&](const ServedFile &s) {
        return s.key.first == datagram.sender && s.requestName.matches(datagram, nameField);
    });
    if (it == m_servedFiles.end())
        return nullptr;
    markAsked(it);
    return &m_servedFiles.back();
}

void FileTransfers::closeLeastRecentlyAskedFile()
{
    const auto open = [](const ServedFile &served) { return bool(served.file); };
    if (std::count_if(m_servedFiles.begin(), m_servedFiles.end(), open) < kOpenServedFiles)
        return;
    const auto oldest = std::find_if(m_servedFiles.begin(), m_servedFiles.end(), open);
    oldest->file.reset();
    oldest->block.clear();
}

FileTransfers::ServedFile *FileTransfers::openServedFile(const Key &key, const QString &path,
                                                         std::optional<qint64> toldLength)
{
    // A transfer that starts again keeps the bar it had.
    QString barName;
    if (const ServedFile *earlier = findServedFile(key))
        barName = earlier->barName;
    closeServedFile(key);
    auto file = std::make_unique<QFile>(path);
    struct stat status {};
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)
        || ::fstat(file->handle(), &status) != 0 || !S_ISREG(status.st_mode)
        || (toldLength && *toldLength != qint64(status.st_size)))
        return nullptr;
    closeLeastRecentlyAskedFile();
    ServedFile served;
    served.key = key;
    served.path = path;
    served.file = std::move(file);
    served.identity = FileIdentity::of(status);
    served.offered = TransferNames::offeredFileName(key.second);
    served.showsProgress = !TransferNames::isPictureName(key.second);
    served.wireName = Windows1252::fromUnicode(mdlCipher::EncryptText(key.first, key.second));
    if (served.offered.isEmpty()) {
        const auto isPicture = [](const ServedFile &s) { return s.offered.isEmpty(); };
        if (std::count_if(m_servedFiles.begin(), m_servedFiles.end(), isPicture) >= kFollowedPictureTransfers)
            m_servedFiles.erase(std::find_if(m_servedFiles.begin(), m_servedFiles.end(), isPicture));
    } else if (const auto accepted = m_acceptedOffers.find({key.first, served.offered});
               accepted != m_acceptedOffers.end()) {
        // The accepted offer is being fetched now.
        barName = accepted->second.barName;
        m_acceptedOffers.erase(accepted);
    }
    served.barName = barName;
    m_servedFiles.push_back(std::move(served));
    if (!tmrServedFiles.isActive())
        tmrServedFiles.start();
    return &m_servedFiles.back();
}

bool FileTransfers::reopenServedFile(ServedFile &served)
{
    auto file = std::make_unique<QFile>(served.path);
    struct stat status {};
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered) || ::fstat(file->handle(), &status) != 0
        || !S_ISREG(status.st_mode) || !(FileIdentity::of(status) == served.identity))
        return false;
    closeLeastRecentlyAskedFile();
    served.file = std::move(file);
    served.block.clear();
    served.blockStart = 0;
    return true;
}

void FileTransfers::closeServedFiles(const std::function<bool(const ServedFile &)> &which)
{
    std::erase_if(m_servedFiles, which);
    stopServedFilesTimerWhenIdle();
}

void FileTransfers::stopServedFilesTimerWhenIdle()
{
    if (m_servedFiles.empty() && m_acceptedOffers.empty())
        tmrServedFiles.stop();
}

void FileTransfers::closeServedFile(const Key &key)
{
    closeServedFiles([&](const ServedFile &served) { return served.key == key; });
}

void FileTransfers::closeOfferedFiles(const QString &peer, const QString &fileName)
{
    closeServedFiles([&](const ServedFile &served) {
        return served.key.first == peer && TransferNames::offeredFileName(served.key.second) == fileName;
    });
}

void FileTransfers::tmrServedFiles_Timer()
{
    // Accepted, and never asked for since.
    std::vector<std::pair<Key, QString>> notAsked;
    for (auto &[offer, accepted] : m_acceptedOffers) {
        if (accepted.quiet.tick() == TransferRetry::GiveUp)
            notAsked.emplace_back(offer, accepted.barName);
    }
    for (const auto &[offer, barName] : notAsked)
        endOfferedTransfer(offer.first, offer.second, barName, kNotAskedFor);

    // Asked for, and no longer.
    QList<Key> quiet;
    for (ServedFile &served : m_servedFiles) {
        if (served.quiet.tick() == TransferRetry::GiveUp)
            quiet.append(served.key);
    }
    for (const Key &key : std::as_const(quiet)) {
        const auto it = std::find_if(m_servedFiles.begin(), m_servedFiles.end(),
                                     [&](const ServedFile &served) { return served.key == key; });
        if (it == m_servedFiles.end())
            continue;
        if (it->offered.isEmpty())
            closeServedFile(key);
        else
            endOfferedTransfer(key.first, it->offered, it->barName, kNoLongerAskedFor);
    }
    stopServedFilesTimerWhenIdle();
}

QByteArray FileTransfers::servedChunk(ServedFile &served, qint64 position)
{
    if (position < 1)
        return kEndOfFileBytes;
    if (!served.file && !reopenServedFile(served))
        return kFileNotFoundBytes;
    // Still the file that was opened: not removed, replaced or written to since.
    struct stat status {};
    if (::fstat(served.file->handle(), &status) != 0 || status.st_nlink == 0
        || !(FileIdentity::of(status) == served.identity))
        return kFileNotFoundBytes;
    const qint64 length = served.identity.length;
    if (position > length)
        return kEndOfFileBytes;
    const qint64 count = qMin(kChunkSize, length - position + 1);
    // Pieces are asked for in order: one read serves the next few.
    if (position < served.blockStart || position + count > served.blockStart + served.block.size()) {
        const qint64 size = qMin(kReadAhead, length - position + 1);
        served.block.resize(size);
        served.blockStart = position;
        if (::pread(served.file->handle(), served.block.data(), size_t(size), off_t(position - 1)) != size) {
            served.block.clear();
            return kFileNotFoundBytes;
        }
    }
    QByteArray chunk =
        mdlEnc64::MyEncode(QByteArray::fromRawData(served.block.constData() + (position - served.blockStart), count));
    qCDebug(lcTransfer).nospace() << "GetFileDataChunk: FileChunk = " << chunk.size() << " characters";
    return chunk;
}

void FileTransfers::handleFileRequest(const PeerDatagram &datagram, QString &fields)
{
    GetNextToken(fields, kSeparator); // the requester's own address: the source counts
    const QString name = mdlCipher::DecryptText(datagram.ownAddress, GetNextToken(fields, kSeparator));
    const QString path = servedPath(datagram.sender, name);
    if (path.isEmpty())
        return;
    // A transfer starts: the file is found and opened as it is now, and its length is
    // the one every piece of this transfer is served by.
    qint64 length = 0;
    if (const ServedFile *served = openServedFile({datagram.sender, name}, path)) {
        length = served->identity.length;
    } else {
        // Nothing to serve: no answer at all. A file that is there but cannot be
        // read is announced, and its first piece answered "FNF".
        const QFileInfo info(path);
        if (!info.isFile()) {
            // An accepted offer whose file is gone cannot be fetched.
            const QString offered = TransferNames::offeredFileName(name);
            if (const auto accepted = m_acceptedOffers.find({datagram.sender, offered});
                accepted != m_acceptedOffers.end())
                endOfferedTransfer(datagram.sender, offered, accepted->second.barName, kServedFileChanged);
            return;
        }
        length = info.size();
    }
    const QString lengthText = QString::number(length);
    qCDebug(lcTransfer).noquote().nospace()
        << kProcedure << ": Received MSG_REQUEST_FILES for " << path << " (" << lengthText << ')';
    sendAnswer(
        datagram.sender, name,
        Windows1252::fromUnicode(mdlWinsock::BuildDatagram(
            PeerProtocol::Command::FileSizeAnswer, {mdlCipher::EncryptText(datagram.sender, name), lengthText})));
}

bool FileTransfers::sendAnswer(const QString &peer, const QString &name, const QByteArray &answer)
{
    // A file the user offered goes to its peer at the pace that peer asks; everything
    // else within the peer's answer budget.
    if (!TransferNames::offeredFileName(name).isEmpty())
        return m_network.SendWinsockData(peer, answer);
    return m_network.SendBoundedAnswer(peer, answer);
}

void FileTransfers::handleChunkRequest(const PeerDatagram &datagram, QByteArrayView fields)
{
    const QString &peer = datagram.sender;
    GetNextToken(fields, kSeparatorBytes); // the requester's own address: the source counts
    const QByteArrayView nameField = GetNextToken(fields, kSeparatorBytes);
    const QString positionText = Windows1252::toUnicode(GetNextToken(fields, kSeparatorBytes));
    const qint64 total = readSize(Windows1252::toUnicode(GetNextToken(fields, kSeparatorBytes))).value_or(0);

    // The next request of a transfer under way names it by the same bytes.
    ServedFile *served = findServedFile(datagram, nameField);
    const QString name =
        served ? served->key.second : mdlCipher::DecryptText(datagram.ownAddress, Windows1252::toUnicode(nameField));
    const Key key{peer, name};
    const QString offered = served ? served->offered : TransferNames::offeredFileName(name);
    const bool fetchedToTheEnd = !offered.isEmpty() && m_completedOffers.contains({peer, offered});
    if (!served && !fetchedToTheEnd)
        served = findServedFile(key);
    // Without a transfer under way, the peer must still be one that may have the file.
    const QString path = served ? served->path : fetchedToTheEnd ? QString() : servedPath(peer, name);
    // A file the peer has already fetched to its end answers "EOF" only, so a repeated
    // last request still ends its transfer.
    if (path.isEmpty() && !fetchedToTheEnd)
        return;

    qCDebug(lcTransfer).noquote().nospace()
        << kProcedure << ": Received Request for file chunk(MSG_REQUEST_FILECHUNK) for " << path << ", they have "
        << positionText << " of " << total;
    const qint64 position = readPosition(positionText);
    const bool underWay = served != nullptr;
    QByteArray chunk = kEndOfFileBytes;
    if (!fetchedToTheEnd && position >= 1) {
        // No transfer under way: the file must be as long as the peer was told.
        if (!served)
            served = openServedFile(key, path, total);
        chunk = served ? servedChunk(*served, position) : kFileNotFoundBytes;
    }
    if (served && served->requestName.bytes.isNull())
        served->requestName = {datagram.ownAddress, nameField.toByteArray()};
    const QByteArray wireName =
        served ? served->wireName : Windows1252::fromUnicode(mdlCipher::EncryptText(peer, name));
    QByteArray answer;
    answer.reserve(PeerProtocol::kCommandLength + wireName.size() + chunk.size() + 2 * kSeparatorBytes.size() + 20);
    answer.append(PeerProtocol::Command::FileChunkAnswer.data(), PeerProtocol::kCommandLength)
        .append(wireName)
        .append(kSeparatorBytes)
        .append(chunk)
        .append(kSeparatorBytes)
        .append(QByteArray::number(total));
    if (!sendAnswer(peer, name, answer))
        return;

    if (served ? served->showsProgress : !TransferNames::isPictureName(name))
        showProgress(peer, name, position, total);
    // The request one past the last byte ends the offer's transfer.
    const bool lastRequest = served && chunk == kEndOfFileBytes && position == served->identity.length + 1;
    const QString barName = served ? served->barName : QString();
    if (chunk == kEndOfFileBytes || chunk == kFileNotFoundBytes)
        closeServedFile(key);
    if (offered.isEmpty() || fetchedToTheEnd)
        return;
    if (lastRequest) {
        m_offers.remove({peer, offered});
        m_acceptedOffers.erase({peer, offered});
        m_completedOffers.insert({peer, offered});
    } else if (chunk == kFileNotFoundBytes && underWay) {
        // The peer drops what it has.
        endOfferedTransfer(peer, offered, barName, kServedFileChanged);
    }
}

void FileTransfers::showProgress(const QString &peer, const QString &name, qint64 part, qint64 total)
{
    // An empty file is whole once anything past its start is asked for.
    if (total < 0 || (total == 0 && part < 1))
        return;
    const Key window{peer, GetFileName(name)};
    const int percentage = total == 0 ? 100 : wholePercentage(part, total);
    if (percentage < 100 && tmrShowProgress.isActive()) {
        m_pendingProgress.insert(window, percentage);
        return;
    }
    m_pendingProgress.remove(window);
    updatePercentage(window, percentage);
    tmrShowProgress.start();
}

void FileTransfers::tmrShowProgress_Timer()
{
    if (m_pendingProgress.isEmpty()) {
        tmrShowProgress.stop();
        return;
    }
    const QMap<Key, int> pending = std::exchange(m_pendingProgress, {});
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        updatePercentage(it.key(), it.value());
}

void FileTransfers::updatePercentage(const Key &window, int percentage)
{
    if (MessageWindowHandle *handle = m_messageWindows.GetMessageWindowByTag(window.first, false))
        handle->UpdateFileTransferPercentage(window.second, percentage);
}

// ---- requesting -----------------------------------------------------------------------

void FileTransfers::noteSentDatagram(const QString &host, const QByteArray &data)
{
    const std::optional<QString> requested =
        TransferNames::sentRequestName(PeerProtocol::Command::FileSize, host, data);
    if (!requested || !TransferNames::isAcceptableName(*requested))
        return;
    const QString &name = *requested;
    // A name of a picture folder that is no picture has nowhere to go: its answer is
    // not taken.
    if (TransferNames::targetName(TransferNames::localName(name)).isEmpty())
        return;
    // A request for a file already under way from this peer changes nothing.
    const auto [it, inserted] = m_transfers.try_emplace({host, name});
    if (!inserted)
        return;
    it->second.peer = host;
    it->second.requestedName = name;
    it->second.localName = TransferNames::localName(name);
    it->second.isPicture = TransferNames::isPictureName(it->second.localName);
    if (!tmrTransferRetry.isActive())
        tmrTransferRetry.start();
}

void FileTransfers::sendFileRequest(const Transfer &transfer)
{
    m_network.SendWinsockData(transfer.peer,
                              TransferNames::requestDatagram(PeerProtocol::Command::FileSize, m_network.LocalIP(),
                                                             transfer.peer, transfer.requestedName));
}

void FileTransfers::RequestFileChunk(Transfer &transfer)
{
    ++transfer.requestsForPiece;
    const QByteArray ownAddress = Windows1252::fromUnicode(m_network.LocalIP());
    const QByteArray position = QByteArray::number(transfer.received + 1);
    QByteArray request;
    request.reserve(PeerProtocol::kCommandLength + ownAddress.size() + transfer.wireName.size() + position.size()
                    + transfer.totalText.size() + 3 * kSeparatorBytes.size());
    request.append(PeerProtocol::Command::FileChunk.data(), PeerProtocol::kCommandLength)
        .append(ownAddress)
        .append(kSeparatorBytes)
        .append(transfer.wireName)
        .append(kSeparatorBytes)
        .append(position)
        .append(kSeparatorBytes)
        .append(transfer.totalText);
    m_network.SendWinsockData(transfer.peer, request);
}

QSet<QString> FileTransfers::emoticonsNotFetched() const
{
    QSet<QString> notFetched;
    for (const QString &name : mdlVarloPackedFile::packedFileNames(QStringLiteral("EMOTES")))
        notFetched.insert(name);
    QFile list(nativePathFromWire(dataFolder(), TransferNames::kEmotesFolder + QLatin1String("emotes.ini")));
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : list.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                notFetched.insert(Windows1252::toUnicode(line.left(equals)).trimmed());
        }
    }
    return notFetched;
}

FetchedFileRoom &FileTransfers::countedEmoticonRoom()
{
    if (m_emoticonRoom.isOpen())
        return m_emoticonRoom;
    const QSet<QString> notFetched = emoticonsNotFetched();
    m_emoticonRoom.open(nativePathFromWire(dataFolder(), QStringLiteral("emotes")),
                        [&](const QString &name) { return notFetched.contains(name); });
    return m_emoticonRoom;
}

void FileTransfers::EmoticonShown(const QString &fileName)
{
    countedEmoticonRoom().used(fileName);
}

bool FileTransfers::holdRoom(Transfer &transfer, qint64 size)
{
    const QString fileName = GetFileName(transfer.localName);
    if (TransferNames::isContactPictureName(transfer.localName)) {
        transfer.roomHeld = m_network.ReservePictureRoom(transfer.peer, fileName, size);
        return transfer.roomHeld;
    }
    // Asked only when room must be made: the list may have changed since the start.
    std::optional<QSet<QString>> notFetched;
    transfer.roomHeld = countedEmoticonRoom().reserve(transfer.peer, fileName, size, [&](const QString &name) {
        if (!notFetched)
            notFetched = emoticonsNotFetched();
        return notFetched->contains(name);
    });
    return transfer.roomHeld;
}

void FileTransfers::releaseRoom(const Transfer &transfer)
{
    if (!transfer.roomHeld)
        return;
    const QString fileName = GetFileName(transfer.localName);
    if (TransferNames::isContactPictureName(transfer.localName))
        m_network.PictureNotArrived(transfer.peer, fileName);
    else
        m_emoticonRoom.release(transfer.peer, fileName);
}

bool FileTransfers::targetBusy(const QString &targetPath) const
{
    for (const auto &[key, transfer] : m_transfers) {
        if (transfer.sized && transfer.targetPath == targetPath)
            return true;
    }
    return false;
}

QString FileTransfers::freeReceivedPath(const QString &nativeFolder, const QString &fileName) const
{
    for (int number = 1; number <= TransferNames::kMaxNumberedNames; ++number) {
        const QString path = nativeFolder + u'/' + TransferNames::numberedFileName(fileName, number);
        if (!pathTaken(path) && !targetBusy(path))
            return path;
    }
    return {};
}

bool FileTransfers::placeReceivedFile(Transfer &transfer)
{
    QTemporaryFile &file = *transfer.file;
    // On disk before it is shown as received.
    if (!file.flush() || ::fsync(file.handle()) != 0)
        return false;
    const QString temporary = file.fileName();
    const QFileInfo target(transfer.targetPath);
    for (int attempt = 0; attempt < TransferNames::kMaxNumberedNames; ++attempt) {
        switch (moveWithoutReplacing(temporary, transfer.targetPath)) {
        case Placed::Done: file.setAutoRemove(false); return true;
        case Placed::Failed: return false;
        case Placed::NameTaken: break;
        }
        if (transfer.isPicture) {
            // A picture that came meanwhile is the one kept; an empty one, which is
            // asked for again, gives way.
            if (holdsBytes(transfer.targetPath)) {
                transfer.keptOther = true;
                return true;
            }
            if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(transfer.targetPath).constData())
                != 0)
                return false;
            file.setAutoRemove(false);
            return true;
        }
        // Something came under the name while the file arrived: it stays.
        transfer.targetPath = freeReceivedPath(target.absolutePath(), GetFileName(transfer.localName));
        if (transfer.targetPath.isEmpty())
            return false;
    }
    return false;
}

void FileTransfers::handleFileAnswer(const PeerDatagram &datagram, QString &fields)
{
    const QString name = mdlCipher::DecryptText(datagram.ownAddress, GetNextToken(fields, kSeparator));
    const QString sizeText = GetNextToken(fields, kSeparator);
    const auto it = m_transfers.find({datagram.sender, name});
    // Only the answer to a request this copy made, once.
    if (it == m_transfers.end() || it->second.sized)
        return;
    Transfer &transfer = it->second;

    const std::optional<qint64> size = readSize(sizeText);
    QString targetPath = nativePathFromWire(dataFolder(), TransferNames::targetName(transfer.localName));
    // Two transfers never write one picture: the later answer is dropped, and so is an
    // answer for a picture that is here already (another peer's answer came first).
    if (targetPath.isEmpty() || (transfer.isPicture && (targetBusy(targetPath) || holdsBytes(targetPath)))) {
        endTransfer(it);
        return;
    }
    // A picture that is empty is refused before a byte of it is asked for, and so is one
    // larger than a picture may be or beyond the room of its kind.
    if (!size || *size < 0 || (transfer.isPicture && *size == 0)) {
        endTransfer(it, FetchEnd::Damaged);
        return;
    }
    if (transfer.isPicture && !holdRoom(transfer, *size)) {
        endTransfer(it);
        return;
    }
    const QString folder = QFileInfo(targetPath).absolutePath();
    createPrivateFolder(folder);
    // An accepted file takes a name of its own, which all its pieces go to.
    if (!transfer.isPicture)
        targetPath = freeReceivedPath(folder, QFileInfo(targetPath).fileName());
    auto file = std::make_unique<QTemporaryFile>(folder + u'/' + kPartialFileTemplate);
    if (targetPath.isEmpty() || !file->open()) {
        endTransfer(it, FetchEnd::NotSaved);
        return;
    }
    file->setPermissions(kReceivedFilePermissions);
    transfer.file = std::move(file);
    transfer.targetPath = targetPath;
    transfer.sized = true;
    transfer.total = *size;
    transfer.totalText = QByteArray::number(*size);
    transfer.received = 0;
    transfer.wireName = Windows1252::fromUnicode(mdlCipher::EncryptText(transfer.peer, transfer.requestedName));
    transfer.retry.noteAnswer();
    for (auto &[key, other] : m_transfers) {
        if (!other.sized && other.requestedName == transfer.requestedName)
            other.answeredElsewhere = true;
    }

    qCDebug(lcTransfer).noquote().nospace()
        << kProcedure << ": Received MSG_ANSWER_FILES for " << transfer.localName << ", filesize is " << sizeText;
    RequestFileChunk(transfer);
}

FileTransfers::TransferMap::iterator FileTransfers::transferFor(const PeerDatagram &datagram, QByteArrayView nameField)
{
    // The answers of a transfer under way name it by the same bytes each time.
    for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
        if (it->first.first == datagram.sender && it->second.answerName.matches(datagram, nameField))
            return it;
    }
    const QString name = mdlCipher::DecryptText(datagram.ownAddress, Windows1252::toUnicode(nameField));
    const auto it = m_transfers.find({datagram.sender, name});
    if (it != m_transfers.end() && it->second.sized)
        it->second.answerName = {datagram.ownAddress, nameField.toByteArray()};
    return it;
}

void FileTransfers::handleChunkAnswer(const PeerDatagram &datagram, QByteArrayView fields)
{
    const QByteArrayView nameField = GetNextToken(fields, kSeparatorBytes);
    const QByteArrayView chunk = GetNextToken(fields, kSeparatorBytes);
    const QByteArrayView totalField = GetNextToken(fields, kSeparatorBytes);
    const auto it = transferFor(datagram, nameField);
    // Only an answer to the piece this copy asked for: its transfer is under way and
    // it returns the total the request carried.
    if (it == m_transfers.end() || !it->second.sized)
        return;
    if (totalField != it->second.totalText
        && readSize(Windows1252::toUnicode(totalField)) != std::optional<qint64>(it->second.total))
        return;
    it->second.retry.noteAnswer();

    if (chunk == kFileNotFoundBytes) {
        endTransfer(it, FetchEnd::Gone);
        return;
    }
    if (chunk.isEmpty() || chunk == kEndOfFileBytes) {
        completeTransfer(it);
        return;
    }
    storeChunk(it, chunk);
}

void FileTransfers::storeChunk(TransferMap::iterator it, QByteArrayView chunkField)
{
    Transfer &transfer = it->second;
    qCDebug(lcTransfer).noquote().nospace()
        << kProcedure << ": AddChunkToFile tmpData = " << chunkField.size() << " characters";
    const std::optional<QByteArray> bytes = decodeChunk(chunkField);
    // A late second answer to the piece just stored: the same bytes again.
    if (bytes && transfer.lateAnswers > 0 && *bytes == transfer.lastPiece) {
        --transfer.lateAnswers;
        return;
    }
    const qint64 expected = qMin(kChunkSize, transfer.total - transfer.received);
    // Damaged, oversized, or beyond the announced length: the transfer ends.
    if (!bytes || bytes->isEmpty() || bytes->size() > expected) {
        endTransfer(it, FetchEnd::Damaged);
        return;
    }
    // A picture must be a GIF from its first bytes on.
    if (transfer.received == 0 && transfer.isPicture && !bytes->startsWith("GIF")) {
        endTransfer(it, FetchEnd::Damaged);
        return;
    }
    transfer.received += bytes->size();
    transfer.lateAnswers = transfer.requestsForPiece - 1;
    transfer.requestsForPiece = 0;
    transfer.lastPiece = *bytes;
    // The next piece is asked for first, so it travels while this one is written; a
    // piece that cannot be written ends the transfer all the same, and the answer to
    // that last request finds no transfer to go to.
    RequestFileChunk(transfer);
    if (transfer.file->write(*bytes) != bytes->size()) {
        endTransfer(it, FetchEnd::NotSaved);
        return;
    }
    qCDebug(lcTransfer).noquote().nospace()
        << kProcedure << ": Received File Chunk for file (MSG_ANSWER_FILECHUNK) for " << transfer.localName
        << ", we now have " << transfer.received << " of " << transfer.total;
    if (!transfer.isPicture)
        showProgress(transfer.peer, transfer.requestedName, transfer.received, transfer.total);
}

void FileTransfers::completeTransfer(TransferMap::iterator it)
{
    Transfer &transfer = it->second;
    // A file shorter than announced is not complete, and a file not stored is not
    // reported as received.
    if (transfer.received != transfer.total) {
        endTransfer(it, FetchEnd::Damaged);
        return;
    }
    if (!placeReceivedFile(transfer)) {
        endTransfer(it, FetchEnd::NotSaved);
        return;
    }
    // What came meanwhile is no file fetched here: it takes no room.
    if (transfer.keptOther)
        releaseRoom(transfer);
    const bool stored = !transfer.keptOther;
    const QString peer = transfer.peer;
    const QString localName = transfer.localName;
    const QString targetPath = transfer.targetPath;
    const qint64 size = transfer.total;
    const Key key = it->first;
    m_transfers.erase(it);
    if (m_transfers.empty())
        tmrTransferRetry.stop();
    settleFetch(key);

    const QString fileName = GetFileName(localName);
    qCDebug(lcTransfer).noquote().nospace()
        << kProcedure << ": Received Entire file (MSG_ANSWER_FILECHUNK) for " << localName;
    const QString lower = localName.toLower();
    if (lower.contains(TransferNames::kImagesFolder) && lower.contains(TransferNames::kGifExtension)) {
        qCDebug(lcTransfer).noquote().nospace()
            << kProcedure << ": Refreshing User image with newly downloaded image, " << fileName;
        m_network.mainWindow().LoadUserImageIntoImageLists(fileName);
        qCDebug(lcTransfer).noquote().nospace() << kProcedure << ": RefreshUserIconFromIp, " << fileName;
        m_network.mainWindow().RefreshUserIcons(peer, fileName);
        if (stored)
            m_network.PictureArrived(peer, fileName, size);
    } else if (TransferNames::isPictureName(localName) && stored) {
        m_emoticonRoom.stored(peer, fileName, size);
    }
    if (TransferNames::isPictureName(localName)) {
        m_messageWindows.RefreshTextWithMissingEmotesInOpenWindows();
        return;
    }
    if (MessageWindowHandle *window = m_messageWindows.GetMessageWindowByTag(peer, false))
        window->UpdateFileTransferPercentage(fileName, 100);

    MessageWindowHandle *window = m_messageWindows.GetMessageWindowByTag(peer, true);
    if (!window)
        return;
    // The names come from the peer: escaped, so the line stays two plain links.
    const QString folder = nativePathFromWire(dataFolder(), TransferNames::kReceivedFilesFolder);
    const QString line = QLatin1String("Successfully received file: <a href=\"") + targetPath.toHtmlEscaped()
        + QLatin1String("\">") + QFileInfo(targetPath).fileName().toHtmlEscaped() + QLatin1String("</a><br>(<a href=\"")
        + folder.toHtmlEscaped() + QLatin1String("\">Open Containing Folder</a>)<br><br>");
    const QDateTime now = QDateTime::currentDateTime();
    const AppSettings &settings = m_network.settings();
    window->AddMessage(line, settings.LastKnownLocalIP, settings.MyName, RegionalTime::timeText(now.time()),
                       RegionalTime::dateText(now.date()), false, true, true);
    window->BeginSendMessage(QLatin1String("cancelfilead:!") + fileName + kSeparator
                                 + QLatin1String("Successfully sent file: ") + fileName + QLatin1String("<br><br>"),
                             settings.MyName, RegionalTime::timeText(now.time()), RegionalTime::dateText(now.date()),
                             false, false);
}

void FileTransfers::endTransfer(TransferMap::iterator it, FetchEnd how)
{
    Transfer &transfer = it->second;
    transfer.file.reset(); // the temporary file goes with it
    releaseRoom(transfer);
    const QString peer = transfer.peer;
    const QString requestedName = transfer.requestedName;
    const Key key = it->first;
    const bool said =
        how != FetchEnd::Unsaid && !transfer.isPicture && !(how == FetchEnd::NoAnswer && transfer.answeredElsewhere);
    m_transfers.erase(it);
    if (m_transfers.empty())
        tmrTransferRetry.stop();
    settleFetch(key);
    if (!said)
        return;
    // Of the peers asked for one name, the last to stay silent says it for all.
    if (how == FetchEnd::NoAnswer && std::any_of(m_transfers.cbegin(), m_transfers.cend(), [&](const auto &entry) {
            return entry.second.requestedName == requestedName;
        }))
        return;
    QLatin1String why;
    switch (how) {
    case FetchEnd::Unsaid: return;
    case FetchEnd::NoAnswer: why = QLatin1String("the sender did not answer."); break;
    case FetchEnd::Stopped: why = QLatin1String("the sender stopped answering."); break;
    case FetchEnd::Gone: why = QLatin1String("the sender's file is gone or has changed."); break;
    case FetchEnd::Damaged: why = QLatin1String("it did not arrive intact."); break;
    case FetchEnd::NotSaved: why = QLatin1String("it could not be saved."); break;
    }
    const QString fileName = GetFileName(requestedName);
    m_pendingProgress.remove({peer, fileName});
    showEnd(peer, fileName, endingLine(kCouldNotReceive, fileName, why));
}

// ---- fetching -------------------------------------------------------------------------

QString FileTransfers::picturePath(const QString &requestedName) const
{
    const QString target = TransferNames::targetName(TransferNames::localName(requestedName));
    return target.isEmpty() ? QString() : nativePathFromWire(dataFolder(), target);
}

bool FileTransfers::pictureIsHere(const QString &requestedName) const
{
    return holdsBytes(picturePath(requestedName));
}

bool FileTransfers::fetchGoing(const Key &key, const Fetch &fetch) const
{
    return fetch.queued || m_transfers.count(key) > 0;
}

int FileTransfers::fetchesGoing(const QString &peer) const
{
    int going = 0;
    for (auto it = m_fetches.cbegin(); it != m_fetches.cend(); ++it) {
        if (it.key().first == peer && fetchGoing(it.key(), it.value()))
            ++going;
    }
    return going;
}

bool FileTransfers::makeRoomForFetch()
{
    if (m_fetches.size() < kMaxFetchRecords)
        return true;
    const qint64 now = m_clock();
    m_fetches.removeIf([&](const QHash<Key, Fetch>::iterator entry) {
        return !fetchGoing(entry.key(), entry.value()) && entry.value().retryAt <= now;
    });
    if (m_fetches.size() < kMaxFetchRecords)
        return true;
    // Still full of failures: the one whose back-off ends first is forgotten.
    auto soonest = m_fetches.end();
    for (auto it = m_fetches.begin(); it != m_fetches.end(); ++it) {
        if (!fetchGoing(it.key(), it.value()) && (soonest == m_fetches.end() || it->retryAt < soonest->retryAt))
            soonest = it;
    }
    if (soonest == m_fetches.end())
        return false;
    m_fetches.erase(soonest);
    return true;
}

bool FileTransfers::FetchEmote(const QString &peer, const QString &name)
{
    if (peer.isEmpty() || peer == QLatin1String("unknown") || !isPlainName(name))
        return false;
    // The oldest copies know an emoticon by its bare name.
    const QString requested = m_network.GetIsReallyOldVersionFromIP(peer)
        ? name
        : TransferNames::kEmotesFolder + name + TransferNames::kGifExtension;
    if (!TransferNames::isAcceptableName(requested) || picturePath(requested).isEmpty() || pictureIsHere(requested))
        return false;
    const Key key{peer, requested};
    auto it = m_fetches.find(key);
    if (it != m_fetches.end() ? fetchGoing(key, *it) : m_transfers.count(key) > 0)
        return true;
    if (it != m_fetches.end() && m_clock() < it->retryAt)
        return false;
    if (fetchesGoing(peer) >= kMaxFetchesPerPeer || !countedEmoticonRoom().mayFetch(peer))
        return false;
    if (it == m_fetches.end()) {
        if (!makeRoomForFetch())
            return false;
        it = m_fetches.insert(key, Fetch());
    }
    const QPointer<FileTransfers> self(this);
    const bool queued = m_network.AddDelayedFetchRequest(
        peer, TransferNames::requestDatagram(PeerProtocol::Command::FileSize, m_network.LocalIP(), peer, requested),
        [self, key](bool) {
            if (self)
                self->fetchLeftQueue(key);
        },
        [self, requested] { return self && !self->pictureIsHere(requested); });
    if (!queued) {
        if (it->failures == 0)
            m_fetches.erase(it);
        return false;
    }
    it->queued = true;
    return true;
}

void FileTransfers::fetchLeftQueue(const Key &key)
{
    const auto it = m_fetches.find(key);
    if (it == m_fetches.end())
        return;
    it->queued = false;
    // A request the socket took has started its transfer (noteSentDatagram); one it
    // refused, or dropped unsent, ends the fetch here.
    settleFetch(key);
}

void FileTransfers::settleFetch(const Key &key)
{
    const auto it = m_fetches.find(key);
    if (it == m_fetches.end() || fetchGoing(key, *it))
        return;
    if (pictureIsHere(key.second)) {
        m_fetches.erase(it);
        return;
    }
    ++it->failures;
    const qint64 backOff = kFirstFetchBackOff << qMin(it->failures - 1, 16);
    it->retryAt = m_clock() + qMin(backOff, kLongestFetchBackOff);
}

// ---- retries --------------------------------------------------------------------------

void FileTransfers::tmrTransferRetry_Timer()
{
    QList<Key> keys;
    for (const auto &entry : m_transfers)
        keys.append(entry.first);
    for (const Key &key : std::as_const(keys)) {
        const auto it = m_transfers.find(key);
        if (it == m_transfers.end())
            continue;
        switch (it->second.retry.tick()) {
        case TransferRetry::Wait: break;
        case TransferRetry::Resend:
            if (it->second.sized)
                RequestFileChunk(it->second);
            else
                sendFileRequest(it->second);
            break;
        case TransferRetry::GiveUp: endTransfer(it, it->second.sized ? FetchEnd::Stopped : FetchEnd::NoAnswer); break;
        }
    }
    if (m_transfers.empty())
        tmrTransferRetry.stop();
}
