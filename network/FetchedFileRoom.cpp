#include "FetchedFileRoom.h"

#include <QFile>

#include <algorithm>
#include <vector>

#include <sys/stat.h>

std::optional<FetchedFileRoom::Stamp> FetchedFileRoom::Stamp::of(const QString &nativePath)
{
    struct stat status {};
    if (nativePath.isEmpty() || ::lstat(QFile::encodeName(nativePath).constData(), &status) != 0
        || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Stamp{qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000000000 + qint64(status.st_mtim.tv_nsec),
                 quint64(status.st_ino)};
}

FetchedFileRoom::FetchedFileRoom(const Limits &limits)
    : m_limits(limits)
{
    m_recordTimer.setSingleShot(true);
    m_recordTimer.setInterval(kRecordDelay);
    QObject::connect(&m_recordTimer, &QTimer::timeout, &m_recordTimer, [this] { writeRecord(); });
}

FetchedFileRoom::~FetchedFileRoom()
{
    writeRecord();
}

bool FetchedFileRoom::isNewSender(const QString &peer) const
{
    return peer.isEmpty() || !m_alreadyHad || !m_alreadyHad(peer);
}

QString FetchedFileRoom::pathOf(const QString &name) const
{
    return m_folder.isEmpty() ? QString() : m_folder + u'/' + name;
}

bool FetchedFileRoom::removeFile(const QString &name) const
{
    if (m_removeFile)
        return m_removeFile(name);
    const QString path = pathOf(name);
    return !path.isEmpty() && QFile::remove(path);
}

void FetchedFileRoom::open(const QString &nativeFolder, const std::function<bool(const QString &)> &notFetched)
{
    if (m_open)
        return;
    m_open = true;
    m_folder = nativeFolder;
    m_record = FetchedFileRecord(nativeFolder);
    const QList<FetchedFileRecord::Line> lines = m_record.read();
    for (const FetchedFileRecord::Line &line : lines) {
        const std::optional<Stamp> stamp = Stamp::of(pathOf(line.name));
        // Gone, changed, or taken up by the user or the program: no longer a fetched file.
        if (!stamp || !(*stamp == Stamp{line.size, line.modified, line.fileNumber}) || notFetched(line.name)
            || m_files.contains(line.name)) {
            m_recordChanged = true;
            continue;
        }
        // Counted as its fetch was, whoever the user takes its sender for now.
        const Entry entry{line.peer, line.size, line.newSender, false, stamp, line.lastUse};
        m_files.insert(line.name, entry);
        count(entry, true, +1);
        m_lastUse = std::max(m_lastUse, line.lastUse);
    }
    if (m_recordChanged)
        recordLater();
}

bool FetchedFileRoom::senderFits(const QString &peer, qint64 bytes, int files) const
{
    const Tally sender = m_senders.value(peer);
    return sender.files + files <= m_limits.senderFiles && sender.bytes + bytes <= m_limits.senderBytes;
}

bool FetchedFileRoom::totalFits(const Tally &total, const Tally &newSenders, bool newSender, qint64 bytes,
                                int files) const
{
    if (total.files + files > m_limits.totalFiles || total.bytes + bytes > m_limits.totalBytes)
        return false;
    return !newSender
        || (newSenders.files + files <= m_limits.newSendersFiles
            && newSenders.bytes + bytes <= m_limits.newSendersBytes);
}

bool FetchedFileRoom::fits(const QString &peer, qint64 bytes, int files) const
{
    return senderFits(peer, bytes, files) && totalFits(m_total, m_newSenders, isNewSender(peer), bytes, files);
}

bool FetchedFileRoom::mayFetch(const QString &peer) const
{
    // A file worth fetching has a byte at least; the stored files could make room for
    // it, unless they are shown (which is asked only once room is made).
    if (!senderFits(peer, 1, 1))
        return false;
    const bool newSender = isNewSender(peer);
    const Tally droppable = newSender ? m_storedNewSenders : m_stored;
    Tally total = m_total;
    Tally newSenders = m_newSenders;
    total.files -= droppable.files;
    total.bytes -= droppable.bytes;
    if (newSender) {
        newSenders.files -= droppable.files;
        newSenders.bytes -= droppable.bytes;
    }
    return totalFits(total, newSenders, newSender, 1, 1);
}

bool FetchedFileRoom::reserve(const QString &peer, const QString &name, qint64 size,
                              const std::function<bool(const QString &)> &keep)
{
    if (size < 0 || size > m_limits.fileBytes)
        return false;
    release(peer, name);
    if (!fits(peer, size, 1) && !makeRoom(peer, size, keep))
        return false;
    const Entry entry{peer, size, isNewSender(peer), true, std::nullopt, 0};
    m_reservations.insert({peer, name}, entry);
    count(entry, false, +1);
    return true;
}

bool FetchedFileRoom::makeRoom(const QString &peer, qint64 size, const std::function<bool(const QString &)> &keep)
{
    // A sender's own room is never made from what others fetched.
    if (!senderFits(peer, size, 1))
        return false;
    const bool newSender = isNewSender(peer);
    const QSet<QString> inUse = shownNow();
    std::vector<std::pair<quint64, QString>> candidates;
    Tally total = m_total;
    Tally newSenders = m_newSenders;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        if ((newSender && !it->newSender) || inUse.contains(it.key()) || (keep && keep(it.key())))
            continue;
        candidates.emplace_back(it->lastUse, it.key());
        --total.files;
        total.bytes -= it->bytes;
        if (it->newSender) {
            --newSenders.files;
            newSenders.bytes -= it->bytes;
        }
    }
    // Nothing goes for a file that would not fit all the same.
    if (!totalFits(total, newSenders, newSender, size, 1))
        return false;
    std::sort(candidates.begin(), candidates.end());
    for (const auto &[lastUse, name] : candidates) {
        if (fits(peer, size, 1))
            break;
        drop(name);
    }
    return fits(peer, size, 1);
}

void FetchedFileRoom::drop(const QString &name)
{
    const auto it = m_files.constFind(name);
    if (it == m_files.cend())
        return;
    // A file that is no longer the one fetched is not the room's to remove.
    if (it->stamp && !(Stamp::of(pathOf(name)) == it->stamp)) {
        removed(name);
        return;
    }
    if (removeFile(name))
        removed(name);
}

void FetchedFileRoom::release(const QString &peer, const QString &name)
{
    const auto it = m_reservations.constFind({peer, name});
    if (it == m_reservations.cend())
        return;
    count(*it, false, -1);
    m_reservations.erase(it);
}

void FetchedFileRoom::stored(const QString &peer, const QString &name, qint64 size)
{
    // Counted where its room was held; a file stored without a fetch is judged now.
    const auto held = m_reservations.constFind({peer, name});
    const bool newSender = held != m_reservations.cend() ? held->newSender : isNewSender(peer);
    release(peer, name);
    removed(name);
    std::optional<Stamp> stamp = Stamp::of(pathOf(name));
    if (stamp && stamp->size != size)
        stamp.reset();
    const Entry entry{peer, size, newSender, true, stamp, ++m_lastUse};
    m_files.insert(name, entry);
    count(entry, true, +1);
    // Recorded before anything else happens, so that a file in the folder is never one
    // the next run takes for the user's.
    if (stamp)
        m_record.append({name, peer, stamp->size, stamp->modified, stamp->fileNumber, entry.lastUse, newSender});
}

void FetchedFileRoom::removed(const QString &name)
{
    const auto it = m_files.constFind(name);
    if (it == m_files.cend())
        return;
    count(*it, true, -1);
    m_files.erase(it);
    recordLater();
}

void FetchedFileRoom::used(const QString &name)
{
    const auto it = m_files.find(name);
    if (it == m_files.end())
        return;
    it->lastUse = ++m_lastUse;
    recordLater();
}

void FetchedFileRoom::recordLater()
{
    m_recordChanged = true;
    if (!m_recordTimer.isActive())
        m_recordTimer.start();
}

void FetchedFileRoom::writeRecord()
{
    m_recordTimer.stop();
    if (!m_recordChanged || !m_open)
        return;
    QList<FetchedFileRecord::Line> lines;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        if (it->stamp)
            lines.append({it.key(), it->peer, it->stamp->size, it->stamp->modified, it->stamp->fileNumber, it->lastUse,
                          it->newSender});
    }
    // Oldest use first, as the record grows.
    std::sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.lastUse < b.lastUse; });
    if (m_record.rewrite(lines))
        m_recordChanged = false;
}

int FetchedFileRoom::totalFiles() const
{
    return m_total.files;
}

qint64 FetchedFileRoom::totalBytes() const
{
    return m_total.bytes;
}

void FetchedFileRoom::count(const Entry &entry, bool file, int sign)
{
    const auto change = [&entry, sign](Tally &tally) {
        tally.files += sign;
        tally.bytes += sign * entry.bytes;
    };
    change(m_total);
    if (entry.newSender)
        change(m_newSenders);
    if (file) {
        change(m_stored);
        if (entry.newSender)
            change(m_storedNewSenders);
    }
    if (!entry.thisRun || entry.peer.isEmpty())
        return;
    Tally &sender = m_senders[entry.peer];
    change(sender);
    // Only senders with room taken are remembered: their number stays within the files.
    if (sender.files <= 0)
        m_senders.remove(entry.peer);
}
