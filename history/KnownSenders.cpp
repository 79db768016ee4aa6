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

#include <algorithm>
#include <optional>
#include <utility>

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

// The records of one message the user sent to several addresses at once (a
// conversation, a window for several) are logged one after the other, at most this many
// seconds apart however many members there are.
constexpr qint64 kOneSendSeconds = 2;

// A text the user sent, as a file keeps it: which text (the same for every address it
// was sent to; a text that cannot be read is known by its stored length alone), when it
// was logged (the history, in whole seconds) or under which session it is held
// ("Outgoing"), and whether the user typed it.
struct SentText {
    size_t text = 0;
    qint64 second = 0;
    QByteArray session;
    bool typed = true;
};

// Reads a stored text field: its identity and whether the user typed it.
using ReadSent = std::function<void(QByteArrayView stored, bool enciphered, SentText *sent)>;

// The sent texts of a history file; *received tells whether it holds a received one.
QList<SentText> sentInHistory(const QString &path, const ReadSent &read, bool *received)
{
    QList<SentText> sent;
    *received = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return sent;
    const uchar *mapped = file.map(0, file.size());
    const QByteArray whole = mapped ? QByteArray() : file.readAll();
    const QByteArrayView bytes = mapped ? QByteArrayView(mapped, file.size()) : QByteArrayView(whole);
    const bool encrypted = HistoryFile::isEncryptedContent(bytes.first(qMin(bytes.size(), HistoryFile::kMarkerLength)));
    RecordReader reader(bytes, encrypted ? qMin(bytes.size(), HistoryFile::kMarkerLength) : 0);
    HistoryRecord record;
    while (!reader.atEnd() && record.read(reader)) {
        if (record.isIncoming()) {
            *received = true;
            continue;
        }
        SentText text;
        read(record.MessageText, encrypted, &text);
        text.second = qRound64(record.EventTime * 86400);
        sent.append(text);
    }
    return sent;
}

// The texts held in an "Outgoing" file; *readAny tells whether any record could be read.
QList<SentText> sentInOutgoing(const QString &path, const ReadSent &read, bool *readAny)
{
    QList<SentText> sent;
    *readAny = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sent;
    StoredMessageScan scan(file);
    qint64 offset = 0;
    qint64 size = 0;
    qint64 textLength = 0;
    QByteArray bytes;
    StoredMessage record;
    while (scan.next(&offset, &size, &textLength)) {
        if (!StoredMessageScan::readRecord(file, offset, size, true, &bytes, &record))
            continue;
        *readAny = true;
        SentText text;
        read(record.field(StoredMessage::messageData), true, &text);
        text.session = record.field(StoredMessage::UniqueSessionId).toByteArray();
        sent.append(text);
    }
    return sent;
}

} // namespace

QString KnownSenders::filePath(const QString &dataFolder)
{
    return dataFolder.isEmpty() ? QString() : QDir(dataFolder).filePath(kFileName);
}

void KnownSenders::startRun(const QString &dataFolder, const QStringList &actedOnInLists, const QString &historyKey,
                            const TypedByUser &typedByUser, const Listed &listed)
{
    m_path = filePath(dataFolder);
    bool found = false;
    if (!m_path.isEmpty() && !read(m_path, &found)) {
        // Neither read nor kept aside: never written over in this run.
        m_path.clear();
    }
    if (!found && !dataFolder.isEmpty())
        derive(dataFolder, historyKey, typedByUser, listed);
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

void KnownSenders::derive(const QString &dataFolder, const QString &historyKey, const TypedByUser &typedByUser,
                          const Listed &listed)
{
    // Only the user's acts write its own messages into the history and "Outgoing",
    // besides what the program sends on its own (answers to a click, file offers), which
    // it logs and keeps the same way; a history of messages received only (or of such
    // answers) was kept by an earlier build and stays the user's. A text that cannot be
    // read counts as typed.
    //
    // A message typed in a window for one contact makes that contact one. A window for
    // several (a conversation, whoever brought its members in) logs and keeps the message
    // for each member: the same text within a few seconds in several histories, and under
    // one session id in several "Outgoing" files. Whom the user picked for it is nowhere
    // recorded, so such a message makes none of them one.
    std::optional<HistoryCipher> cipher;
    if (!historyKey.isEmpty())
        cipher.emplace(historyKey);
    QByteArray plain;
    const ReadSent read = [&](QByteArrayView stored, bool enciphered, SentText *sent) {
        if (enciphered && (!cipher || !cipher->decryptBytes(stored, &plain))) {
            sent->text = qHash(QByteArray::number(stored.size()), 1);
            return;
        }
        const QByteArrayView bytes = enciphered ? QByteArrayView(plain) : stored;
        sent->text = qHash(bytes, 0);
        sent->typed = !typedByUser || typedByUser(Windows1252::toUnicode(bytes));
    };

    // Whether a window for the address alone was ever one the user could write in.
    QSet<QString> heardFrom; // the addresses whose history holds a received message
    const auto windowForOne = [&](const QString &address) {
        return !listed || listed(address) || heardFrom.contains(address);
    };

    const QFileInfoList histories = addressFiles(MessageFiles::folderPath(dataFolder, MessageFiles::kHistoryFolder));
    QList<QList<SentText>> logged; // per history, in the order of histories
    struct Logged {
        qint64 second;
        int history;
        qsizetype index;
    };
    QHash<size_t, QList<Logged>> loggedAt; // where each text was logged
    for (const QFileInfo &file : histories) {
        bool received = false;
        logged.append(sentInHistory(file.filePath(), read, &received));
        if (received)
            heardFrom.insert(file.fileName());
        for (qsizetype index = 0; index < logged.last().size(); ++index)
            loggedAt[logged.last().at(index).text].append(
                {logged.last().at(index).second, int(logged.size()) - 1, index});
    }
    // A text logged for two addresses within a few seconds was one message sent to both.
    QList<QList<bool>> toSeveral;
    for (const QList<SentText> &sent : std::as_const(logged))
        toSeveral.append(QList<bool>(sent.size(), false));
    for (QList<Logged> &at : loggedAt) {
        std::sort(at.begin(), at.end(), [](const Logged &a, const Logged &b) { return a.second < b.second; });
        for (qsizetype i = 0; i < at.size(); ++i) {
            for (qsizetype j = i + 1; j < at.size() && at.at(j).second - at.at(i).second <= kOneSendSeconds; ++j) {
                if (at.at(j).history != at.at(i).history)
                    toSeveral[at.at(i).history][at.at(i).index] = toSeveral[at.at(j).history][at.at(j).index] = true;
            }
        }
    }
    QHash<QString, QSet<size_t>> sentToSeveral; // per address, the texts it was sent with others
    for (int history = 0; history < histories.size(); ++history) {
        const QString address = histories.at(history).fileName();
        bool wrote = false;
        for (qsizetype index = 0; index < logged.at(history).size(); ++index) {
            const SentText &text = logged.at(history).at(index);
            if (toSeveral.at(history).at(index))
                sentToSeveral[address].insert(text.text);
            else
                wrote = wrote || text.typed;
        }
        if (wrote && windowForOne(address))
            m_actedOn.insert(address);
        else
            m_historyBefore.insert(address, histories.at(history).size());
    }

    // "Outgoing" holds what was not confirmed yet: a member's record may be held alone,
    // which its history still tells apart.
    QHash<QString, QList<SentText>> held;
    QHash<std::pair<QByteArray, size_t>, QSet<QString>> heldFor; // session and text -> addresses
    QSet<QString> nothingRead;
    for (const QFileInfo &file : addressFiles(MessageFiles::folderPath(dataFolder, MessageFiles::kOutgoingFolder))) {
        bool readAny = false;
        QList<SentText> sent = sentInOutgoing(file.filePath(), read, &readAny);
        for (const SentText &text : std::as_const(sent)) {
            if (!text.session.isEmpty())
                heldFor[{text.session, text.text}].insert(file.fileName());
        }
        // One with no record that can be read counts, as only the user's messages and the
        // program's answers are kept there.
        if (!readAny)
            nothingRead.insert(file.fileName());
        held.insert(file.fileName(), std::move(sent));
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const QString &address = it.key();
        const bool wrote =
            nothingRead.contains(address) || std::any_of(it->cbegin(), it->cend(), [&](const SentText &t) {
                const bool several = sentToSeveral.value(address).contains(t.text)
                    || (!t.session.isEmpty() && heldFor.value({t.session, t.text}).size() > 1);
                return t.typed && !several;
            });
        if (wrote && windowForOne(address)) {
            m_actedOn.insert(address);
            m_historyBefore.remove(address);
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
