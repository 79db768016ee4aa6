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
        const QString key = name.toLower();
        if (const auto it = m_files.constFind(key); it != m_files.cend())
            subtract(it->peer, it->bytes);
        m_files.insert(key, {QString(), file.size()});
        add(QString(), file.size());
    }
}

bool FetchedFileRoom::fits(const QString &peer, qint64 bytes, int files) const
{
    if (m_total.files + files > m_limits.totalFiles || m_total.bytes + bytes > m_limits.totalBytes)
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
    m_reservations.insert({peer, name.toLower()}, size);
    add(peer, size);
    return true;
}

void FetchedFileRoom::release(const QString &peer, const QString &name)
{
    const auto it = m_reservations.constFind({peer, name.toLower()});
    if (it == m_reservations.cend())
        return;
    subtract(peer, *it);
    m_reservations.erase(it);
}

void FetchedFileRoom::stored(const QString &peer, const QString &name, qint64 size)
{
    release(peer, name);
    removed(name);
    m_files.insert(name.toLower(), {peer, size});
    add(peer, size);
}

void FetchedFileRoom::removed(const QString &name)
{
    const auto it = m_files.constFind(name.toLower());
    if (it == m_files.cend())
        return;
    subtract(it->peer, it->bytes);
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

void FetchedFileRoom::add(const QString &peer, qint64 bytes)
{
    ++m_total.files;
    m_total.bytes += bytes;
    if (peer.isEmpty())
        return;
    Tally &sender = m_senders[peer];
    ++sender.files;
    sender.bytes += bytes;
}

void FetchedFileRoom::subtract(const QString &peer, qint64 bytes)
{
    --m_total.files;
    m_total.bytes -= bytes;
    if (peer.isEmpty())
        return;
    const auto it = m_senders.find(peer);
    if (it == m_senders.end())
        return;
    --it->files;
    it->bytes -= bytes;
    // Only senders with room taken are remembered: their number stays within the files.
    if (it->files <= 0)
        m_senders.erase(it);
}
