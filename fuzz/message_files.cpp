// The history, offline and unread message file readers on any file content: the
// content is read, deciphered, joined into messages, replayed, appended to and converted
// without fault, and a history file converted to the encrypted form reads as encrypted.
#include "FuzzSupport.h"

#include "AppSettings.h"
#include "HistoryCipher.h"
#include "HistoryFile.h"
#include "HistoryHost.h"
#include "IncomingMessageSink.h"
#include "KnownSenders.h"
#include "MessageFiles.h"
#include "MessageStores.h"
#include "OutgoingQueue.h"
#include "StoredTextParts.h"
#include "clsBlowfish.h"

#include <QDir>
#include <QFile>
#include <QList>

namespace {

const QString kContact = QStringLiteral("10.0.0.2");

class Host : public HistoryHost
{
public:
    Host()
    {
        values.MyName = QStringLiteral("Me");
        values.LastKnownLocalIP = QStringLiteral("10.0.0.1");
    }
    QString UserPath() const override { return fuzzsupport::folder(QStringLiteral("data")) + u'/'; }
    const AppSettings &settings() const override { return values; }
    QString GetNameFromIP(const QString &address) const override { return address; }

    AppSettings values;
};

// Takes every other message, so that files are both removed and kept.
class Queue : public OutgoingQueue
{
public:
    QString LocalIP() const override { return QStringLiteral("10.0.0.1"); }
    bool AddDelayedWinsockMsg(const QString &, const QString &, SendReport report) override
    {
        if (++calls % 2 == 0)
            return false;
        reports.append(std::move(report));
        return true;
    }
    bool contactThere(const QString &) const override { return true; }
    bool messageGoesNow(const QString &) const override { return true; }
    void OfflineMessageLeft(const QString &, bool) override {}
    // What was taken leaves; the socket refuses every other one.
    void leave()
    {
        for (qsizetype i = 0; i < reports.size(); ++i) {
            if (reports[i])
                reports[i](i % 2 == 0);
        }
        reports.clear();
    }
    QList<SendReport> reports;
    int calls = 0;
};

// Takes every other message and reads its text back, as showing it would.
class Sink : public IncomingMessageSink
{
public:
    void leftOverMessagesPending(bool) override {}
    bool ReplayIncomingMessage(const QString &HostName, quint64 record, const QString &, const QString &,
                               const QString &) override
    {
        if (++calls % 2 == 0)
            return false;
        if (files)
            files->unreadMessageText(HostName, record);
        taken.append(record);
        return true;
    }
    UnreadMessageFiles *files = nullptr;
    QList<quint64> taken;
    int calls = 0;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Fixed envelope randoms: the same input runs the same way.
std::pair<qint32, qint32> fixedRandoms()
{
    return {0x1234567, 0x7654321};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialize(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using fuzzsupport::check;
    const QByteArray input = fuzzsupport::bytes(data, size);
    Host host;
    const QString userPath = host.UserPath();
    for (const char *folder :
         {MessageFiles::kHistoryFolder, MessageFiles::kOutgoingFolder, MessageFiles::kIncomingFolder})
        MessageFiles::ensureFolder(userPath, folder);

    // History: read, every listed record deciphered, then converted and read again.
    HistoryFile history(host);
    history.setRandomSource(fixedRandoms);
    const QString historyPath = history.HistoryFilePath(kContact);
    writeFile(historyPath, input);
    HistoryFile::Contents contents;
    if (history.readContents(historyPath, &contents) && contents.encrypted) {
        HistoryCipher cipher(host.settings().HistoryKey, fixedRandoms);
        for (const HistoryRecord &record : std::as_const(contents.records)) {
            if (!record.isListed())
                continue;
            cipher.decryptText(record.MessageText);
            cipher.decryptText(record.UserName);
        }
        for (qsizetype index = 0; index < contents.records.size();) {
            const qsizetype end = HistoryFile::messageEnd(contents, index);
            check(end > index && end <= contents.records.size(), "a message ends inside the file");
            index = end;
        }
    }
    // Whether a full text field goes on in the next record, read from the start of any
    // field (a whole full field is longer than most inputs).
    {
        HistoryCipher cipher(host.settings().HistoryKey, fixedRandoms);
        const QByteArrayView bytes(input);
        StoredTextParts::goesOn(cipher, StoredTextParts::fullFieldLength(), bytes.first(bytes.size() / 2),
                                bytes.sliced(bytes.size() / 2));
    }
    if (history.EncryptHistoryFile(historyPath)) {
        HistoryFile::Contents converted;
        check(history.readContents(historyPath, &converted) && converted.encrypted, "a converted file is encrypted");
        if (!converted.records.isEmpty()) {
            const QList<HistoryRecord> first = converted.records.first(HistoryFile::messageEnd(converted, 0));
            check(history.deleteMessages(historyPath, {first}) == HistoryFile::Deletion::Deleted,
                  "a message just read is deleted");
        }
    }

    // Who the user acted on, read from the content as their file (or, when it is not
    // one, found in the history as the content left it); then the history of a sender
    // the user has not acted on makes room, and its oldest messages give way: what lies
    // before the point they are dropped from stays as it was.
    writeFile(historyPath, input);
    writeFile(KnownSenders::filePath(userPath), input);
    KnownSenders known;
    known.startRun(userPath, {});
    writeFile(historyPath, input);
    history.setKnownSenders(&known);
    if (!known.alreadyHad(kContact)) {
        history.makeRoom(kContact, QStringLiteral("text"));
        const qint64 from = input.size() / 3;
        const qint64 dropped = history.dropOldest(kContact, from, 1, input.size());
        QFile cut(historyPath);
        const QByteArray left = cut.open(QIODevice::ReadOnly) ? cut.readAll() : QByteArray();
        check(dropped >= 0 && left.size() == input.size() - dropped, "only what was dropped left the file");
        check(left.first(qMin(left.size(), from)) == input.first(qMin(left.size(), from)),
              "what lies before the messages dropped stays");
    }

    // Offline and unread stores: replayed into queues that take every other message.
    Queue queue;
    Sink sink;
    MessageStores stores(host, queue, sink);
    sink.files = &stores;
    stores.setRandomSource(fixedRandoms);
    writeFile(MessageFiles::filePath(userPath, MessageFiles::kOutgoingFolder, kContact), input);
    writeFile(MessageFiles::filePath(userPath, MessageFiles::kIncomingFolder, kContact), input);
    stores.SendUserTheirOfflineMessages(kContact);
    queue.leave();
    stores.ReadIncomingMessageFiles();
    while (stores.tmrReplay.isActive())
        stores.tmrReplay_Timer();
    // What is left is appended to and replayed once more; what left is confirmed, held
    // again, confirmed late or sent again.
    stores.AddOfflineMessage(kContact, QStringLiteral("after"), QStringLiteral("S1"));
    stores.SendUserTheirOfflineMessages(kContact);
    queue.leave();
    stores.OfflineMessagesProbed(kContact);
    stores.OfflineMessagesConfirmed(kContact);
    stores.AddOutgoingMessage(kContact, QStringLiteral("live"), QStringLiteral("S3"), true);
    queue.leave();
    stores.OfflineMessagesProbed(kContact);
    stores.ReturnOfflineMessages(kContact);
    stores.ConfirmReturnedOfflineMessages(kContact);
    stores.SendUserTheirOfflineMessages(kContact);
    queue.leave();
    stores.ResendOfflineMessages(kContact);
    stores.SendUserTheirOfflineMessages(kContact);
    // An unread message taken in behind what is left, some shown, and the files read
    // again.
    const UnreadMessageFiles::Kept kept =
        stores.unreadMessageAdded({QStringLiteral("later"), QStringLiteral("Name"), kContact, QString(),
                                   QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("S2")});
    if (kept.record != 0)
        check(stores.unreadMessageText(kContact, kept.record) == QStringLiteral("later"), "a kept text reads back");
    stores.unreadMessagesTaken(kContact, sink.taken);
    stores.ReadIncomingMessageFiles();
    while (stores.tmrReplay.isActive())
        stores.tmrReplay_Timer();
    stores.unreadMessagesTaken(kContact, {kept.record});
    stores.WriteIncomingMessageFiles();
    return 0;
}
