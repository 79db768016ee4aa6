#include "KnownSenders.h"

#include "DamagedFile.h"
#include "HistoryCipher.h"
#include "HistoryFile.h"
#include "HistoryRecord.h"
#include "Ipv4.h"
#include "LogCategories.h"
#include "MessageFiles.h"
#include "RecordReader.h"
#include "StoredMessage.h"
#include "StoredMessageScan.h"
#include "Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// The addresses whose files in the folder hold something.
QFileInfoList addressFiles(const QString &folder)
{
    QFileInfoList found;
    if (folder.isEmpty())
        return found;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (file.size() > 0 && isCanonicalIpv4(file.fileName()))
            found << file;
    }
    return found;
}

// Whether a sent text, as stored (enciphered or not), is one the user typed.
using StoredTextTyped = std::function<bool(QByteArrayView stored, bool enciphered)>;

// Whether the history file holds a sent message the user typed.
bool holdsTypedInHistory(const QString &path, const StoredTextTyped &typed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    const uchar *mapped = file.map(0, file.size());
    const QByteArray read = mapped ? QByteArray() : file.readAll();
    const QByteArrayView bytes = mapped ? QByteArrayView(mapped, file.size()) : QByteArrayView(read);
    const bool encrypted = HistoryFile::isEncryptedContent(bytes.first(qMin(bytes.size(), HistoryFile::kMarkerLength)));
    RecordReader reader(bytes, encrypted ? qMin(bytes.size(), HistoryFile::kMarkerLength) : 0);
    HistoryRecord record;
    while (!reader.atEnd() && record.read(reader)) {
        if (!record.isIncoming() && typed(record.MessageText, encrypted))
            return true;
    }
    return false;
}

// Whether the "Outgoing" file holds a message the user typed; one with no record that
// can be read counts, as only the user's messages and the program's answers are kept there.
bool holdsTypedInOutgoing(const QString &path, const StoredTextTyped &typed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    StoredMessageScan scan(file);
    qint64 offset = 0;
    qint64 size = 0;
    qint64 textLength = 0;
    QByteArray bytes;
    StoredMessage record;
    bool readAny = false;
    while (scan.next(&offset, &size, &textLength)) {
        if (!StoredMessageScan::readRecord(file, offset, size, true, &bytes, &record))
            continue;
        readAny = true;
        if (typed(record.field(StoredMessage::messageData), true))
            return true;
    }
    return !readAny;
}

} // namespace

QString KnownSenders::filePath(const QString &dataFolder)
{
    return dataFolder.isEmpty() ? QString() : QDir(dataFolder).filePath(kFileName);
}

void KnownSenders::startRun(const QString &dataFolder, const QStringList &actedOnInLists, const QString &historyKey,
                            const TypedByUser &typedByUser)
{
    m_path = filePath(dataFolder);
    bool found = false;
    if (!m_path.isEmpty() && !read(m_path, &found)) {
        // Neither read nor kept aside: never written over in this run.
        m_path.clear();
    }
    if (!found && !dataFolder.isEmpty())
        derive(dataFolder, historyKey, typedByUser);
    bool added = !found;
    for (const QString &address : actedOnInLists) {
        if (isCanonicalIpv4(address) && !m_actedOn.contains(address)) {
            m_actedOn.insert(address);
            m_historyBefore.remove(address);
            added = true;
        }
    }
    if (added)
        save();
}

bool KnownSenders::read(const QString &path, bool *found)
{
    *found = false;
    QByteArray bytes;
    bool missing = false;
    if (!MessageFiles::readWholeFile(path, &bytes, &missing))
        return false;
    if (missing)
        return true;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.first().trimmed() != QByteArrayView(kVersion)) {
        // Not as written: kept aside, and the senders found again from the message files.
        const QString aside = DamagedFile::keepAside(path, DamagedFile::Keep::Moved);
        if (aside.isEmpty())
            return false;
        qCWarning(lcHistory).noquote() << "unreadable" << kFileName << "kept aside as" << aside;
        return true;
    }
    *found = true;
    for (qsizetype i = 1; i < qMin<qsizetype>(lines.size(), kMaxLines); ++i) {
        const QList<QByteArray> parts = lines.at(i).trimmed().split(' ');
        const QString address = QString::fromLatin1(parts.first());
        if (!isCanonicalIpv4(address))
            continue;
        if (parts.size() == 1) {
            m_actedOn.insert(address);
            continue;
        }
        bool ok = false;
        const qint64 kept = parts.at(1).toLongLong(&ok);
        if (parts.size() == 2 && ok && kept >= 0)
            m_historyBefore.insert(address, kept);
    }
    return true;
}

void KnownSenders::derive(const QString &dataFolder, const QString &historyKey, const TypedByUser &typedByUser)
{
    // Only the user's acts write its own messages into the history and "Outgoing",
    // besides what the program sends on its own (answers to a click, file offers), which
    // it logs and keeps the same way; a history of messages received only (or of such
    // answers) was kept by an earlier build and stays the user's. A text that cannot be
    // read counts as typed.
    std::optional<HistoryCipher> cipher;
    if (!historyKey.isEmpty())
        cipher.emplace(historyKey);
    QByteArray plain;
    const StoredTextTyped typed = [&](QByteArrayView stored, bool enciphered) {
        if (!typedByUser || (enciphered && (!cipher || !cipher->decryptBytes(stored, &plain))))
            return true;
        return typedByUser(Windows1252::toUnicode(enciphered ? QByteArrayView(plain) : stored));
    };
    for (const QFileInfo &file : addressFiles(MessageFiles::folderPath(dataFolder, MessageFiles::kHistoryFolder))) {
        if (holdsTypedInHistory(file.filePath(), typed))
            m_actedOn.insert(file.fileName());
        else
            m_historyBefore.insert(file.fileName(), file.size());
    }
    for (const QFileInfo &file : addressFiles(MessageFiles::folderPath(dataFolder, MessageFiles::kOutgoingFolder))) {
        if (holdsTypedInOutgoing(file.filePath(), typed)) {
            m_actedOn.insert(file.fileName());
            m_historyBefore.remove(file.fileName());
        }
    }
}

void KnownSenders::actedOn(const QString &address)
{
    if (!isCanonicalIpv4(address) || m_actedOn.contains(address))
        return;
    m_actedOn.insert(address);
    m_historyBefore.remove(address);
    save();
    if (m_listener)
        m_listener(address);
}

void KnownSenders::setHistoryKeptBefore(const QString &address, qint64 bytes)
{
    if (m_actedOn.contains(address) || m_historyBefore.value(address, -1) == bytes)
        return;
    if (bytes > 0)
        m_historyBefore.insert(address, bytes);
    else
        m_historyBefore.remove(address);
    save();
}

bool KnownSenders::save() const
{
    if (m_path.isEmpty())
        return true;
    QByteArray bytes = QByteArray(kVersion.data(), kVersion.size()) + "\r\n";
    for (const QString &address : m_actedOn)
        bytes += address.toLatin1() + "\r\n";
    for (auto it = m_historyBefore.cbegin(); it != m_historyBefore.cend(); ++it)
        bytes += it.key().toLatin1() + ' ' + QByteArray::number(it.value()) + "\r\n";
    if (MessageFiles::replaceFile(m_path, bytes))
        return true;
    qCWarning(lcHistory).noquote() << kFileName << "not written";
    return false;
}
