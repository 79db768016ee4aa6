#include "HistoryRoom.h"

#include "HistoryFile.h"
#include "Ipv4.h"
#include "KnownSenders.h"
#include "MessageFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

qint64 inBlocks(qint64 bytes)
{
    return (bytes + HistoryRoom::kBlock - 1) / HistoryRoom::kBlock * HistoryRoom::kBlock;
}

} // namespace

HistoryRoom::HistoryRoom(HistoryFile &history)
    : m_history(history)
{
}

void HistoryRoom::setKnownSenders(const KnownSenders *known)
{
    m_known = known;
    m_room.setActedOn([known](const QString &address) { return known && known->alreadyHad(address); });
}

bool HistoryRoom::counts(const QString &address) const
{
    return m_known && !m_known->alreadyHad(address);
}

qint64 HistoryRoom::heldOnDisk(const QString &address) const
{
    if (!counts(address))
        return 0;
    const QFileInfo file(m_history.HistoryFilePath(address));
    return file.exists() ? inBlocks(qMax<qint64>(0, file.size() - m_known->historyKeptBefore(address))) : 0;
}

void HistoryRoom::refresh(const QString &address)
{
    const qint64 held = heldOnDisk(address);
    const qint64 counted = m_room.of(address).bytes;
    if (held > counted)
        m_room.add(address, {held - counted, 0});
    else if (held < counted)
        m_room.remove(address, {counted - held, 0});
}

void HistoryRoom::recount(const QDateTime &now)
{
    m_room.clear();
    m_counted = true;
    m_lastCount = now;
    const QString folder = m_history.HistoryFolderPath();
    if (folder.isEmpty())
        return; // no data folder: an empty path would list the working folder
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (isCanonicalIpv4(file.fileName()))
            refresh(file.fileName());
    }
}

HistoryRoom::Made HistoryRoom::makeRoom(const QString &address, qint64 bytes, const QDateTime &now)
{
    if (!counts(address))
        return {};
    if (!m_counted)
        recount(now);
    refresh(address);
    const qint64 held = m_room.of(address).bytes;
    const qint64 after = inBlocks(
        qMax<qint64>(0, QFileInfo(m_history.HistoryFilePath(address)).size() - m_known->historyKeptBefore(address))
        + bytes);
    Made made;
    made.bounded = true;
    if (after > kBytesPerSender) {
        made.full = Full::Sender;
        return made;
    }
    const SharedRoom::Size more{after - held, 0};
    QSet<QString> passedOver;
    bool recounted = false;
    while (!m_room.fits(address, more)) {
        const QString giving =
            m_room.givingWay(address, more, [&](const QString &s) { return passedOver.contains(s); });
        if (giving.isEmpty()) {
            // Files may have gone meanwhile (the viewer, the preferences' clearing).
            if (recounted || m_lastCount.msecsTo(now) < kRecountMs) {
                made.full = Full::All;
                return made;
            }
            recount(now);
            refresh(address);
            recounted = true;
            continue;
        }
        const qint64 counted = m_room.of(giving).bytes;
        refresh(giving);
        if (m_room.of(giving).bytes != counted)
            continue; // it held other than counted: the choice is made again
        // A part of what it holds goes at once (kFreedAtOnce); it keeps more than few, and
        // at least what the newcomer holds once it has taken the room freed, so the
        // newcomer never pushes it out in turn: the bound of the room's rule (see
        // SharedRoom), with the newcomer's whole growth as what it needs.
        const qint64 need = m_room.takenByNewSenders().bytes + more.bytes - kBytes;
        const qint64 atMost = qMin(counted - kBytes / SharedRoom::kFewPart, (counted - after + more.bytes) / 2);
        const qint64 dropped = m_history.dropOldest(giving, m_known->historyKeptBefore(giving),
                                                    qMax(need, counted / kFreedAtOnce), atMost);
        refresh(giving);
        if (dropped <= 0) {
            passedOver.insert(giving);
            continue;
        }
        if (!made.gaveWay.contains(giving))
            made.gaveWay << giving;
    }
    return made;
}

void HistoryRoom::changed(const QString &address)
{
    if (m_counted)
        refresh(address);
}

void HistoryRoom::actedOn(const QString &address)
{
    m_room.remove(address, m_room.of(address));
}
