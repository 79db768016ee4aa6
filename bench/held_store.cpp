// Writes and reads the messages a program's data folder holds for a recipient (its
// "Outgoing" file), as the program writes them, for bench/held_messages.sh: the probe
// puts held messages in place before the program starts, and counts what is left after
// it was killed.
//
//   bench_held_store write DATA_FOLDER ADDRESS COUNT PREFIX   appends COUNT messages "PREFIX 1".."PREFIX COUNT"
//   bench_held_store list DATA_FOLDER ADDRESS                 prints the text of each record, one a line
//
// DATA_FOLDER is the program's data folder (the one holding "Outgoing"); the history key
// is the default one, as in a fresh home.

#include "HistoryCipher.h"
#include "HistoryHost.h"
#include "MessageFiles.h"
#include "OutgoingMessages.h"
#include "OutgoingQueue.h"
#include "RecordReader.h"
#include "StoredMessage.h"
#include "Windows1252.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

namespace {

class Folder : public HistoryHost
{
public:
    explicit Folder(const QString &path)
        : m_path(path.endsWith(u'/') ? path : path + u'/')
    {
    }
    QString UserPath() const override { return m_path; }
    const AppSettings &settings() const override { return m_settings; }
    QString GetNameFromIP(const QString &) const override { return QString(); }

private:
    QString m_path;
    AppSettings m_settings;
};

// Nothing is sent from here: every message written stays held.
class NoQueue : public OutgoingQueue
{
public:
    QString LocalIP() const override { return QStringLiteral("127.0.0.2"); }
    bool AddDelayedWinsockMsg(const QString &, const QString &, SendReport) override { return false; }
    bool contactThere(const QString &) const override { return false; }
    bool messageGoesNow(const QString &) const override { return false; }
    void OfflineMessageLeft(const QString &, bool) override {}
};

int usage()
{
    std::fputs("usage: bench_held_store write DATA_FOLDER ADDRESS COUNT PREFIX\n"
               "       bench_held_store list DATA_FOLDER ADDRESS\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return usage();
    const Folder folder(args.at(2));
    const QString &address = args.at(3);
    HistoryCipher cipher(folder.settings().HistoryKey);
    if (args.at(1) == QLatin1String("write") && args.size() == 6) {
        NoQueue queue;
        const OutgoingMessages::CipherSource source = [&cipher]() -> HistoryCipher & { return cipher; };
        OutgoingMessages store(folder, queue, source, [] { return QDateTime::currentDateTime(); });
        const int count = args.at(4).toInt();
        for (int i = 1; i <= count; ++i) {
            if (store.AddOutgoingMessage(address, args.at(5) + u' ' + QString::number(i), QStringLiteral("B3NCH"),
                                         false)
                == OutgoingMessages::KeptAs::Nothing) {
                std::fprintf(stderr, "could not store message %d\n", i);
                return 1;
            }
        }
        return 0;
    }
    if (args.at(1) == QLatin1String("list") && args.size() == 4) {
        QByteArray bytes;
        const QString path = MessageFiles::filePath(folder.UserPath(), MessageFiles::kOutgoingFolder, address);
        if (path.isEmpty() || !MessageFiles::readWholeFile(path, &bytes))
            return 1;
        RecordReader reader(bytes);
        StoredMessage record;
        while (!reader.atEnd() && record.read(reader)) {
            QByteArray plain;
            cipher.decryptBytes(record.field(StoredMessage::messageData), &plain);
            std::printf("%s\n", Windows1252::toUnicode(plain).toUtf8().constData());
        }
        return 0;
    }
    return usage();
}
