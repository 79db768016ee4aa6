/*
 * Supplies fakes for history tests and builders of raw message-file bytes. FakeHistoryHost serves
 * settings and names the test fills in, with a fresh temporary folder as its data folder.
 * RecordingQueue and RecordingIncomingSink record what they are handed and can start refusing at a
 * chosen call count. The historytest functions build little-endian records by hand, and they make
 * or open cipher envelopes with a clsBlowfish that was given no key.
 */
#include "HistoryTestSupport.h"

#include "HistoryCipher.h"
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
    // calls is only counted while refuseFrom is set, because && stops early; with refuseFrom 2,
    // calls 0 and 1 are recorded, and the third and later calls return false.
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
        // std::exchange empties the stored report before calling it, so a later leave over the
        // same range calls no report twice; datagrams with an empty report are skipped.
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
    // Without files, or when no text comes back, the text is recorded as empty.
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
    // A file that cannot be opened is left alone without notice.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray le16(int value)
{
    QByteArray b;
    // Low byte first; 300 (0x012C) becomes 0x2C 0x01.
    b.append(char(value & 0xFF));
    b.append(char((value >> 8) & 0xFF));
    return b;
}

QByteArray leDouble(double value)
{
    quint64 bits;
    // The double's bit pattern is copied out and written low byte first whatever the host order;
    // 1.0 gives 00 00 00 00 00 00 F0 3F.
    std::memcpy(&bits, &value, 8);
    QByteArray b;
    for (int i = 0; i < 8; ++i)
        b.append(char((bits >> (8 * i)) & 0xFF));
    return b;
}

QByteArray textField(const QByteArray &bytes)
{
    // Only the two low bytes of the size are kept, so the length prefix covers sizes up to 65535.
    return le16(int(bytes.size())) + bytes;
}

QByteArray historyRecord(qint16 flag, const QByteArray &text, const QByteArray &name, double when)
{
    // Layout is flag, text field, name field, then time; flag 1 with text "hi" and name "Me" gives
    // 2+4+4+8 = 18 bytes.
    return le16(flag) + textField(text) + textField(name) + leDouble(when);
}

QByteArray decryptWithInitialTables(const QByteArray &field, bool *ok)
{
    // A fresh object given no key keeps its initial tables.
    clsBlowfish cipher;
    // Stored fields are wrapped in CRLF lines, so the breaks are removed before Base64 decoding.
    QByteArray bytes = QByteArray::fromBase64(QByteArray(field).replace("\r\n", ""));
    const qsizetype cipherLength = bytes.size();
    cipher.DecryptByte(bytes, QString());
    if (ok)
        *ok = cipherLength > 0 && bytes.size() < cipherLength;
    return bytes;
}

QByteArray envelope(const QByteArray &plain, qint32 first, qint32 second)
{
    // A fresh object given no key keeps its initial tables.
    clsBlowfish cipher;
    // Fixing the random source makes the field reproducible: the same plain bytes and values
    // always give the same envelope.
    cipher.setRandomSource([first, second] { return std::pair{first, second}; });
    QByteArray bytes = plain;
    cipher.EncryptByte(bytes, QString());
    return cipher.EncodeArray64(bytes).toLatin1();
}

PartFixture partFixture(qsizetype length, char letter, qint32 textRandom)
{
    PartFixture part;
    // kFullText gives kMaxPlainLength letters, kEmptyEnd gives an empty text, and length 3 with
    // 'a' gives "aaa".
    part.plain = QByteArray(length == kFullText ? HistoryCipher::kMaxPlainLength : qMax<qsizetype>(length, 0), letter);
    // Only kEmptyEnd keeps an empty field; any other part, even one of length 0, gets an envelope
    // whose second random value is 7.
    if (length != kEmptyEnd)
        part.field = envelope(part.plain, textRandom, 7);
    return part;
}

QStringList joinedTexts(const QList<PartFixture> &parts, const QList<QList<int>> &messages)
{
    QStringList texts;
    for (const QList<int> &message : messages) {
        QByteArray text;
        // With parts "aa" and "b", messages {{0,1},{1}} give "aab" and "b".
        for (const int i : message)
            text += parts.at(i).plain;
        texts << QString::fromLatin1(text);
    }
    return texts;
}

QByteArray recordsWithout(const QList<QByteArray> &records, const QList<int> &dropped)
{
    QByteArray bytes;
    // Indices not in range are never matched, so they drop nothing.
    for (int i = 0; i < records.size(); ++i)
        bytes += dropped.contains(i) ? QByteArray() : records.at(i);
    return bytes;
}

QStringList textShapes(const QStringList &texts)
{
    QStringList shapes;
    for (const QString &text : texts) {
        QString shape;
        // Run-length form: "aaab" becomes "a3b1", and an empty text gives an empty shape.
        for (qsizetype at = 0; at < text.size();) {
            qsizetype end = at;
            while (end < text.size() && text.at(end) == text.at(at))
                ++end;
            shape += text.at(at) + QString::number(end - at);
            at = end;
        }
        shapes << shape;
    }
    return shapes;
}

QList<ReferenceEnvelope> referenceEnvelopes()
{
    const QJsonDocument doc = QJsonDocument::fromJson(testsupport::readFixture(QStringLiteral("wire-vectors.json")));
    QList<ReferenceEnvelope> out;
    for (const QJsonValue &v : doc.object().value(QLatin1String("envelopes")).toArray()) {
        const QJsonObject e = v.toObject();
        // Entries made with other tables are skipped, since the cipher here keeps its initial
        // tables.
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
    // The first eight bytes are read as two big-endian words; the field must decode to at least
    // eight bytes.
    quint32 left = qFromBigEndian<quint32>(bytes.constData());
    quint32 right = qFromBigEndian<quint32>(bytes.constData() + 4);
    cipher.decipherBlock(left, right);
    char block[8];
    qToBigEndian(left, block);
    qToBigEndian(right, block + 4);
    // The deciphered block is laid back out big-endian and read as two little-endian qint32, which
    // recovers the values in the byte order the envelope stored them.
    return {qFromLittleEndian<qint32>(block), qFromLittleEndian<qint32>(block + 4)};
}

} // namespace historytest
