#pragma once

#include <functional>

#include "HistoryHost.h"
#include "IncomingMessageSink.h"
#include "OutgoingQueue.h"
#include "UnreadMessageFiles.h"
#include "clsBlowfish.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A host whose settings and names the test sets; the data folder is a fresh
// temporary folder.
class FakeHistoryHost : public HistoryHost
{
public:
    FakeHistoryHost();

    QString UserPath() const override { return userPath; }
    const AppSettings &settings() const override { return values; }
    QString GetNameFromIP(const QString &address) const override { return names.value(address); }
    QString PlainMessageText(const QString &text) const override { return plainText ? plainText(text) : text; }

    QString path(const QString &relative) const { return userPath + relative; }

    QTemporaryDir dir;
    QString userPath;
    // The settings the host hands out; MyName "Me Myself", LastKnownLocalIP "127.0.0.2".
    AppSettings values;
    QHash<QString, QString> names;
    std::function<QString(const QString &)> plainText; // unset: texts as stored
};

// Records every datagram with its send report; refuses from the refuseFrom-th call on
// (0-based), when set. The test plays the send queue: it calls a report as the socket
// would, once the datagram leaves.
class RecordingQueue : public OutgoingQueue
{
public:
    struct Sent {
        QString destination;
        QString datagram;
        SendReport report;
    };
    QString LocalIP() const override { return localIp; }
    bool AddDelayedWinsockMsg(const QString &destination, const QString &datagram, SendReport report) override;
    // Every contact is there, and a message to it goes now.
    bool contactThere(const QString &) const override { return true; }
    bool messageGoesNow(const QString &) const override { return true; }
    void OfflineMessageLeft(const QString &address, bool moreQueued) override;

    // Calls the reports of the datagrams sent[from] up to the last, each with handed.
    void leave(qsizetype from, bool handed = true);

    QString localIp = QStringLiteral("127.0.0.2");
    int refuseFrom = -1;
    int calls = 0;
    QList<Sent> sent;
    QStringList left; // "<address> more" or "<address> last", one per OfflineMessageLeft
};

// Records every message replayed into it, with its text read back from the files it
// is given (when given); each one then waits, as in the unread queue, until the test
// takes it out of waiting (as showing it would).
class RecordingIncomingSink : public IncomingMessageSink
{
public:
    struct Received {
        QString HostName, messageData, UniqueSessionId, MessageDate, MessageTime;
        quint64 record = 0;
    };
    bool ReplayIncomingMessage(const QString &HostName, quint64 record, const QString &UniqueSessionId,
                               const QString &MessageDate, const QString &MessageTime) override;
    void leftOverMessagesPending(bool isPending) override { pending << isPending; }

    UnreadMessageFiles *files = nullptr;
    QList<bool> pending; // what the sink was told, in order
    int refuseFrom = -1;
    int calls = 0;
    QList<Received> received;
};

namespace historytest {

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

// Little-endian pieces of a record, written here on their own rather than with the
// library's writer, so the tests check the format against an independent form.
QByteArray le16(int value);
QByteArray leDouble(double value);
QByteArray textField(const QByteArray &bytes);

// A history record by hand.
QByteArray historyRecord(qint16 flag, const QByteArray &text, const QByteArray &name, double when);

// The plain bytes of a stored field, deciphered with the initial tables on a cipher
// of its own; *ok tells whether it was a whole envelope.
QByteArray decryptWithInitialTables(const QByteArray &field, bool *ok = nullptr);

// The stored field of plain bytes in an envelope opened by the given random values, as
// every writer of the message files makes it (initial tables, Base64 in lines of 76).
QByteArray envelope(const QByteArray &plain, qint32 first, qint32 second);

// Fixtures of the parts of long texts. A part's plain text is length bytes of one letter,
// or kFullText: as many as fill a field; kEmptyEnd is the empty field behind a text that
// filled its last one. The text's envelope opens with textRandom (negative: the mark of a
// part that goes on).
inline constexpr qsizetype kFullText = -1;
inline constexpr qsizetype kEmptyEnd = -2;
struct PartFixture {
    QByteArray plain;
    QByteArray field;
};
PartFixture partFixture(qsizetype length, char letter, qint32 textRandom);
// The texts of messages made of the given parts, each joined in order.
QStringList joinedTexts(const QList<PartFixture> &parts, const QList<QList<int>> &messages);
// The records in order, without the dropped ones.
QByteArray recordsWithout(const QList<QByteArray> &records, const QList<int> &dropped);

// Long texts in a form a failure can print: each run of one character as the character
// and its count ("a47876b4").
QStringList textShapes(const QStringList &texts);

// The envelopes of the reference vectors that use the initial tables.
struct ReferenceEnvelope {
    QByteArray plain;
    QByteArray base64;
};
QList<ReferenceEnvelope> referenceEnvelopes();

// The two random values that open a reference envelope, read back from it.
std::pair<qint32, qint32> envelopeRandoms(const QByteArray &base64);

} // namespace historytest
