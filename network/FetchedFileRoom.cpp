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
    const FetchedFileRecord::Contents contents = m_record.read(recordLinesRead(m_limits));
    m_recordLines = contents.lineCount;
    for (const FetchedFileRecord::Line &line : contents.lines) {
        const std::optional<Stamp> stamp = Stamp::of(pathOf(line.name));
        // Gone, changed, or taken up by the user or the program: no longer a fetched file.
        if (!stamp || !(*stamp == Stamp{line.size, line.modified, line.fileNumber}) || notFetched(line.name)
            || m_files.contains(line.name)) {
            m_recordChanged = true;
            continue;
        }
        // Counted by its sender's standing whenever it is asked, as this run's files are.
        const Entry entry{line.peer, line.size, false, stamp, line.lastUse, line.newSender};
        m_files.insert(line.name, entry);
        count(entry, true, +1);
        m_lastUse = std::max(m_lastUse, line.lastUse);
    }
    // A damaged record, or one grown beyond its room, is written anew before anything
    // is appended to it.
    if (contents.damaged || recordOutgrown()) {
        m_recordChanged = true;
        writeRecord();
    } else if (m_recordChanged) {
        recordLater();
    }
}

FetchedFileRoom::Holding FetchedFileRoom::newSenders() const
{
    Holding share;
    for (auto it = m_holders.cbegin(); it != m_holders.cend(); ++it) {
        if (isNewSender(it.key())) {
            share.held.add(it->held);
            share.stored.add(it->stored);
        }
    }
    return share;
}

bool FetchedFileRoom::senderFits(const QString &peer, qint64 bytes, int files) const
{
    const Tally sender = m_senders.value(peer);
    return sender.files + files <= m_limits.senderFiles && sender.bytes + bytes <= m_limits.senderBytes;
}

bool FetchedFileRoom::totalFits(const Tally &total, const Tally *share, qint64 bytes, int files) const
{
    if (total.files + files > m_limits.totalFiles || total.bytes + bytes > m_limits.totalBytes)
        return false;
    return !share
        || (share->files + files <= m_limits.newSendersFiles && share->bytes + bytes <= m_limits.newSendersBytes);
}

bool FetchedFileRoom::fits(const QString &peer, qint64 bytes, int files) const
{
    if (!senderFits(peer, bytes, files))
        return false;
    if (!isNewSender(peer))
        return totalFits(m_total, nullptr, bytes, files);
    const Tally share = newSenders().held;
    return totalFits(m_total, &share, bytes, files);
}

bool FetchedFileRoom::mayFetch(const QString &peer) const
{
    // A file worth fetching has a byte at least; the stored files could make room for
    // it, unless they are shown (which is asked only once room is made).
    if (!senderFits(peer, 1, 1))
        return false;
    Tally total = m_total;
    if (!isNewSender(peer)) {
        total.add(m_stored, -1);
        return totalFits(total, nullptr, 1, 1);
    }
    const Holding share = newSenders();
    total.add(share.stored, -1);
    Tally held = share.held;
    held.add(share.stored, -1);
    return totalFits(total, &held, 1, 1);
}

bool FetchedFileRoom::reserve(const QString &peer, const QString &name, qint64 size,
                              const std::function<bool(const QString &)> &keep)
{
    if (size < 0 || size > m_limits.fileBytes)
        return false;
    release(peer, name);
    if (!fits(peer, size, 1) && !makeRoom(peer, size, keep))
        return false;
    const Entry entry{peer, size, true, std::nullopt, 0, true};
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
    // Each sender's standing is asked once here: a new sender makes room only from what
    // the senders that are new now fetched, and their share counts only theirs.
    QSet<QString> newHolders;
    Tally total = m_total;
    Tally share;
    for (auto it = m_holders.cbegin(); it != m_holders.cend(); ++it) {
        if (isNewSender(it.key())) {
            newHolders.insert(it.key());
            share.add(it->held);
        }
    }
    const QSet<QString> inUse = shownNow();
    std::vector<std::pair<quint64, QString>> candidates;
    Tally least = total; // with every file that may go gone
    Tally leastShare = share;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        const bool ofNewSender = newHolders.contains(it->peer);
        if ((newSender && !ofNewSender) || inUse.contains(it.key()) || (keep && keep(it.key())))
            continue;
        candidates.emplace_back(it->lastUse, it.key());
        const Tally file{1, it->bytes};
        least.add(file, -1);
        if (ofNewSender)
            leastShare.add(file, -1);
    }
    // Nothing goes for a file that would not fit all the same.
    if (!totalFits(least, newSender ? &leastShare : nullptr, size, 1))
        return false;
    std::sort(candidates.begin(), candidates.end());
    for (const auto &[lastUse, name] : candidates) {
        if (totalFits(total, newSender ? &share : nullptr, size, 1))
            break;
        const Entry entry = m_files.value(name);
        drop(name);
        if (m_files.contains(name))
            continue;
        const Tally file{1, entry.bytes};
        total.add(file, -1);
        if (newHolders.contains(entry.peer))
            share.add(file, -1);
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
    release(peer, name);
    removed(name);
    std::optional<Stamp> stamp = Stamp::of(pathOf(name));
    if (stamp && stamp->size != size)
        stamp.reset();
    const Entry entry{peer, size, true, stamp, ++m_lastUse, isNewSender(peer)};
    m_files.insert(name, entry);
    count(entry, true, +1);
    // Recorded before anything else happens, so that a file in the folder is never one
    // the next run takes for the user's.
    if (!stamp)
        return;
    if (m_record.append(
            {name, peer, stamp->size, stamp->modified, stamp->fileNumber, entry.lastUse, entry.newWhenFetched}))
        ++m_recordLines;
    // Grown beyond what its files need: written anew, so it stays as small as the room.
    if (recordOutgrown()) {
        m_recordChanged = true;
        writeRecord();
    }
}

bool FetchedFileRoom::recordOutgrown() const
{
    return m_recordLines > 2 * m_files.size() + kRecordSpareLines;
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
        if (!it->stamp)
            continue;
        lines.append({it.key(), it->peer, it->stamp->size, it->stamp->modified, it->stamp->fileNumber, it->lastUse,
                      it->newWhenFetched});
    }
    // Oldest use first, as the record grows.
    std::sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.lastUse < b.lastUse; });
    if (m_record.rewrite(lines)) {
        m_recordChanged = false;
        m_recordLines = lines.size();
    }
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
    const Tally one{1, entry.bytes};
    m_total.add(one, sign);
    if (file)
        m_stored.add(one, sign);
    // Only senders with room taken are remembered: their number stays within the files.
    Holding &holding = m_holders[entry.peer];
    holding.held.add(one, sign);
    if (file)
        holding.stored.add(one, sign);
    if (holding.held.files <= 0)
        m_holders.remove(entry.peer);
    if (!entry.thisRun || entry.peer.isEmpty())
        return;
    Tally &sender = m_senders[entry.peer];
    sender.add(one, sign);
    if (sender.files <= 0)
        m_senders.remove(entry.peer);
}
