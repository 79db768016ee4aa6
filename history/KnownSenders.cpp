#include "KnownSenders.h"

#include "DamagedFile.h"
#include "HistoryCipher.h"
#include "HistoryFile.h"
#include "HistoryRecord.h"
#include "Ipv4.h"
#include "LogCategories.h"
#include "MessageFiles.h"
#include "RecordReader.h"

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

// Whether a sent text is the program's own answer to a click on a question: "Response
// to: " and the question, then a line "Yes" or "No".
bool isAnswerToAClick(QByteArrayView text)
{
    return text.startsWith("Response to: ") && (text.endsWith("\r\nYes") || text.endsWith("\r\nNo"));
}

// Whether the history file holds a message the user wrote: a sent message other than
// the program's answer to a click. Without a cipher (or with a text that does not
// decipher) any sent message counts.
bool holdsSentMessage(const QString &path, HistoryCipher *cipher)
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
    QByteArray plain;
    while (!reader.atEnd() && record.read(reader)) {
        if (record.isIncoming())
            continue;
        if (!cipher)
            return true;
        const bool readable = !encrypted || cipher->decryptBytes(record.MessageText, &plain);
        if (!readable || !isAnswerToAClick(encrypted ? QByteArrayView(plain) : record.MessageText))
            return true;
    }
    return false;
}

} // namespace

QString KnownSenders::filePath(const QString &dataFolder)
{
    return dataFolder.isEmpty() ? QString() : QDir(dataFolder).filePath(kFileName);
}

void KnownSenders::startRun(const QString &dataFolder, const QStringList &actedOnInLists, const QString &historyKey)
{
    m_path = filePath(dataFolder);
    bool found = false;
    if (!m_path.isEmpty() && !read(m_path, &found)) {
        // Neither read nor kept aside: never written over in this run.
        m_path.clear();
    }
    if (!found && !dataFolder.isEmpty())
        derive(dataFolder, historyKey);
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

void KnownSenders::derive(const QString &dataFolder, const QString &historyKey)
{
    // Only the user writes its own messages into the history and "Outgoing"; a history
    // of messages received only (or of the program's answers to clicks) was kept by an
    // earlier build and stays the user's.
    std::optional<HistoryCipher> cipher;
    if (!historyKey.isEmpty())
        cipher.emplace(historyKey);
    for (const QFileInfo &file : addressFiles(MessageFiles::folderPath(dataFolder, MessageFiles::kHistoryFolder))) {
        if (holdsSentMessage(file.filePath(), cipher ? &*cipher : nullptr))
            m_actedOn.insert(file.fileName());
        else
            m_historyBefore.insert(file.fileName(), file.size());
    }
    for (const QFileInfo &file : addressFiles(MessageFiles::folderPath(dataFolder, MessageFiles::kOutgoingFolder))) {
        m_actedOn.insert(file.fileName());
        m_historyBefore.remove(file.fileName());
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
