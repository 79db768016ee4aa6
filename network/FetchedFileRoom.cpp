#include "FetchedFileRoom.h"

#include <QDir>
#include <QFileInfo>

FetchedFileRoom::FetchedFileRoom(const Limits &limits)
    : m_limits(limits)
{
}

void FetchedFileRoom::countFolder(const QString &nativeFolder, const QStringList &nameFilters,
                                  const std::function<bool(const QString &)> &notFetched)
{
    if (m_folderCounted)
        return;
    m_folderCounted = true;
    const QFileInfoList files = QDir(nativeFolder).entryInfoList(nameFilters, QDir::Files);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        if (notFetched(name))
            continue;
        if (const auto it = m_files.constFind(name); it != m_files.cend())
            subtract(*it);
        const Entry entry{QString(), file.size(), true};
        m_files.insert(name, entry);
        add(entry);
    }
}

bool FetchedFileRoom::isNew(const QString &peer) const
{
    return peer.isEmpty() || !m_alreadyHad || !m_alreadyHad(peer);
}

bool FetchedFileRoom::fits(const QString &peer, qint64 bytes, int files) const
{
    if (m_total.files + files > m_limits.totalFiles || m_total.bytes + bytes > m_limits.totalBytes)
        return false;
    if (isNew(peer)
        && (m_newSenders.files + files > m_limits.newSendersFiles
            || m_newSenders.bytes + bytes > m_limits.newSendersBytes))
        return false;
    const Tally sender = m_senders.value(peer);
    return sender.files + files <= m_limits.senderFiles && sender.bytes + bytes <= m_limits.senderBytes;
}

bool FetchedFileRoom::mayFetch(const QString &peer) const
{
    // A file worth fetching has a byte at least.
    return fits(peer, 1, 1);
}

bool FetchedFileRoom::reserve(const QString &peer, const QString &name, qint64 size)
{
    if (size < 0 || size > m_limits.fileBytes)
        return false;
    release(peer, name);
    if (!fits(peer, size, 1))
        return false;
    const Entry entry{peer, size, isNew(peer)};
    m_reservations.insert({peer, name}, entry);
    add(entry);
    return true;
}

void FetchedFileRoom::release(const QString &peer, const QString &name)
{
    const auto it = m_reservations.constFind({peer, name});
    if (it == m_reservations.cend())
        return;
    subtract(*it);
    m_reservations.erase(it);
}

void FetchedFileRoom::stored(const QString &peer, const QString &name, qint64 size)
{
    // Counted where its room was held; a file stored without a fetch is judged now.
    const auto held = m_reservations.constFind({peer, name});
    const bool newSender = held != m_reservations.cend() ? held->newSender : isNew(peer);
    release(peer, name);
    removed(name);
    const Entry entry{peer, size, newSender};
    m_files.insert(name, entry);
    add(entry);
}

void FetchedFileRoom::removed(const QString &name)
{
    const auto it = m_files.constFind(name);
    if (it == m_files.cend())
        return;
    subtract(*it);
    m_files.erase(it);
}

int FetchedFileRoom::totalFiles() const
{
    return m_total.files;
}

qint64 FetchedFileRoom::totalBytes() const
{
    return m_total.bytes;
}

void FetchedFileRoom::add(const Entry &entry)
{
    ++m_total.files;
    m_total.bytes += entry.bytes;
    if (entry.newSender) {
        ++m_newSenders.files;
        m_newSenders.bytes += entry.bytes;
    }
    if (entry.peer.isEmpty())
        return;
    Tally &sender = m_senders[entry.peer];
    ++sender.files;
    sender.bytes += entry.bytes;
}

void FetchedFileRoom::subtract(const Entry &entry)
{
    --m_total.files;
    m_total.bytes -= entry.bytes;
    if (entry.newSender) {
        --m_newSenders.files;
        m_newSenders.bytes -= entry.bytes;
    }
    if (entry.peer.isEmpty())
        return;
    const auto it = m_senders.find(entry.peer);
    if (it == m_senders.end())
        return;
    --it->files;
    it->bytes -= entry.bytes;
    // Only senders with room taken are remembered: their number stays within the files.
    if (it->files <= 0)
        m_senders.erase(it);
}
