#include "HistoryTestSupport.h"

#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cstring>
#include <utility>

FakeHistoryHost::FakeHistoryHost()
    : userPath(dir.path() + QLatin1Char('/'))
{
    values.MyName = QStringLiteral("Me Myself");
    values.LastKnownLocalIP = QStringLiteral("127.0.0.2");
}

bool RecordingQueue::AddDelayedWinsockMsg(const QString &destination, const QString &datagram, SendReport report)
{
    if (refuseFrom >= 0 && calls++ >= refuseFrom)
        return false;
    sent.append({destination, datagram, std::move(report)});
    return true;
}

void RecordingQueue::OfflineMessageLeft(const QString &address, bool moreQueued)
{
    left << address + (moreQueued ? QLatin1String(" more") : QLatin1String(" last"));
}

void RecordingQueue::leave(qsizetype from, bool handed)
{
    for (qsizetype i = from; i < sent.size(); ++i) {
        if (const SendReport report = std::exchange(sent[i].report, {}))
            report(handed);
    }
}

bool RecordingIncomingSink::ReplayIncomingMessage(const QString &HostName, quint64 record,
                                                  const QString &UniqueSessionId, const QString &MessageDate,
                                                  const QString &MessageTime)
{
    if (refuseFrom >= 0 && calls++ >= refuseFrom)
        return false;
    const QString text = files ? files->unreadMessageText(HostName, record).value_or(QString()) : QString();
    received.append({HostName, text, UniqueSessionId, MessageDate, MessageTime, record});
    return true;
}

namespace historytest {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray le16(int value)
{
    QByteArray b;
    b.append(char(value & 0xFF));
    b.append(char((value >> 8) & 0xFF));
    return b;
}

QByteArray leDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    QByteArray b;
    for (int i = 0; i < 8; ++i)
        b.append(char((bits >> (8 * i)) & 0xFF));
    return b;
}

QByteArray textField(const QByteArray &bytes)
{
    return le16(int(bytes.size())) + bytes;
}

QByteArray historyRecord(qint16 flag, const QByteArray &text, const QByteArray &name, double when)
{
    return le16(flag) + textField(text) + textField(name) + leDouble(when);
}

QByteArray decryptWithInitialTables(const QByteArray &field, bool *ok)
{
    // A fresh object given no key keeps its initial tables.
    clsBlowfish cipher;
    QByteArray bytes = QByteArray::fromBase64(QByteArray(field).replace("\r\n", ""));
    const qsizetype cipherLength = bytes.size();
    cipher.DecryptByte(bytes, QString());
    if (ok)
        *ok = cipherLength > 0 && bytes.size() < cipherLength;
    return bytes;
}

QList<ReferenceEnvelope> referenceEnvelopes()
{
    const QJsonDocument doc = QJsonDocument::fromJson(testsupport::readFixture(QStringLiteral("wire-vectors.json")));
    QList<ReferenceEnvelope> out;
    for (const QJsonValue &v : doc.object().value(QLatin1String("envelopes")).toArray()) {
        const QJsonObject e = v.toObject();
        if (e.value(QLatin1String("tables")).toString() != QLatin1String("initial"))
            continue;
        out.append({e.value(QLatin1String("plain")).toString().toLatin1(),
                    e.value(QLatin1String("base64")).toString().toLatin1()});
    }
    return out;
}

std::pair<qint32, qint32> envelopeRandoms(const QByteArray &base64)
{
    // The first block holds the two values; under a zero initialization vector it
    // deciphers on its own.
    const QByteArray bytes = QByteArray::fromBase64(QByteArray(base64).replace("\r\n", ""));
    clsBlowfish cipher;
    quint32 left = qFromBigEndian<quint32>(bytes.constData());
    quint32 right = qFromBigEndian<quint32>(bytes.constData() + 4);
    cipher.decipherBlock(left, right);
    char block[8];
    qToBigEndian(left, block);
    qToBigEndian(right, block + 4);
    return {qFromLittleEndian<qint32>(block), qFromLittleEndian<qint32>(block + 4)};
}

} // namespace historytest
