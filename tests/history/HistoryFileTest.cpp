// The history file byte for byte: what we write, what other writers wrote, the older
// plain form and its conversion.
#include "HistoryCipher.h"
#include "HistoryFile.h"
#include "HistoryTestSupport.h"
#include "OleDate.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace historytest;

namespace {

// Contact address used by most tests; a plain dotted IPv4, the only address form the history
// accepts, and the fixture names it "Bob" so its records carry a name field.
constexpr char kContact[] = "10.0.0.9";
// Fixed clock value; tests compare stored times against OleDate::fromDateTime(kNow), so the clock
// must not move during a test.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// Each test gets a fresh fake host and a HistoryFile bound to it; the constructor gives kContact
// the name "Bob" and pins the clock, so written names and times are predictable byte for byte.
class HistoryFileTest : public ::testing::Test
{
protected:
    HistoryFileTest()
        : history(host)
    {
        host.names.insert(QString::fromLatin1(kContact), QStringLiteral("Bob"));
        history.setClock([] { return kNow; });
    }

    QString contactFile() const { return host.path(QStringLiteral("History/") + QLatin1String(kContact)); }

    // Declared before history on purpose: members are built in declaration order, and history
    // takes host by reference in the constructor, so swapping these two would hand it an unbuilt
    // host.
    FakeHistoryHost host;
    HistoryFile history;
};

// Splits the bytes of an encrypted file into records by hand.
struct HandRecord {
    // Raw 16-bit flag as stored; the tests expect -1 for an incoming event and 0 for an outgoing
    // one.
    qint16 flag;
    // Field bytes exactly as stored, still enciphered or plain, without the length prefix.
    QByteArray text;
    QByteArray name;
    QByteArray when; // the raw 8 bytes
};

// Walks records from pos (callers pass 10 to skip the marker): 2-byte flag, 2-byte text length t,
// t text bytes, 2-byte name length n, n name bytes, 8 time bytes. A record with t = 3 and n = 2
// therefore takes 14 + 3 + 2 = 19 bytes.
QList<HandRecord> splitRecords(const QByteArray &bytes, qsizetype pos)
{
    QList<HandRecord> out;
    // Reads a little-endian 16-bit value; the uchar casts stop a byte such as 0xFF from
    // sign-extending into the high bits.
    const auto u16 = [&](qsizetype at) { return int(uchar(bytes[at])) | (int(uchar(bytes[at + 1])) << 8); };
    while (pos < bytes.size()) {
        HandRecord r;
        // Cast back to signed, so a stored 0xFFFF reads as -1.
        r.flag = qint16(u16(pos));
        const int t = u16(pos + 2);
        r.text = bytes.mid(pos + 4, t);
        const int n = u16(pos + 4 + t);
        r.name = bytes.mid(pos + 6 + t, n);
        r.when = bytes.mid(pos + 6 + t + n, 8);
        // The 14 fixed bytes are the three length/flag words and the 8-byte time.
        pos += 14 + t + n;
        out.append(r);
    }
    // If the last length word claims more bytes than remain, pos ends beyond the file size and
    // this check reports it.
    EXPECT_EQ(pos, bytes.size()) << "records do not end where the file ends";
    return out;
}

TEST_F(HistoryFileTest, FirstEventWritesMarkerAndOneRecordInTheInitialTableForm)
{
    ASSERT_TRUE(
        history.AddHistoryEvent(true, QString::fromLatin1(kContact), QStringLiteral("Hi there\r\nsecond line")));

    const QByteArray bytes = readFile(contactFile());
    ASSERT_TRUE(bytes.startsWith("lehntcq000"));
    const QList<HandRecord> records = splitRecords(bytes, 10);
    ASSERT_EQ(records.size(), 1);
    // Marker plus exactly one record: nothing else may be written on the first event.
    EXPECT_EQ(bytes.size(), 10 + 14 + records[0].text.size() + records[0].name.size());
    EXPECT_EQ(records[0].flag, -1);
    // The time is stored as the little-endian double of the OLE date of the clock.
    EXPECT_EQ(records[0].when, leDouble(OleDate::fromDateTime(kNow)));

    // The fields decipher with the initial tables, not with the expanded key.
    bool ok = false;
    EXPECT_EQ(decryptWithInitialTables(records[0].text, &ok), "Hi there\r\nsecond line");
    EXPECT_TRUE(ok);
    EXPECT_EQ(decryptWithInitialTables(records[0].name, &ok), "Bob");
    EXPECT_TRUE(ok);

    // And our own reader gets them back.
    HistoryFile::Contents contents;
    ASSERT_TRUE(history.readContents(contactFile(), &contents));
    ASSERT_EQ(contents.records.size(), 1);
    HistoryCipher cipher(host.settings().HistoryKey);
    EXPECT_EQ(cipher.decryptText(contents.records[0].MessageText), QStringLiteral("Hi there\r\nsecond line"));
    EXPECT_TRUE(contents.records[0].isIncoming());
}

TEST_F(HistoryFileTest, WrittenFieldsEqualTheReferenceEnvelopes)
{
    // With the random values of each reference envelope, our writer must produce
    // exactly its bytes: same key state, envelope, Base64 and line breaks.
    const QList<ReferenceEnvelope> refs = referenceEnvelopes();
    ASSERT_GE(refs.size(), 3);
    for (const ReferenceEnvelope &ref : refs) {
        SCOPED_TRACE(ref.plain.toStdString());
        // Pulling the random values out of the reference and feeding them to the cipher makes
        // encryption deterministic, so the output can be compared with the reference exactly.
        const auto randoms = envelopeRandoms(ref.base64);
        HistoryCipher cipher(host.settings().HistoryKey, [randoms] { return randoms; });
        EXPECT_EQ(cipher.encryptBytes(ref.plain), ref.base64);
        // Decrypting must also give the plain text back from the reference bytes.
        EXPECT_EQ(cipher.decryptText(ref.base64), QString::fromLatin1(ref.plain));
    }
}

TEST_F(HistoryFileTest, FileOfAnotherWriterReads)
{
    const QList<ReferenceEnvelope> refs = referenceEnvelopes();
    ASSERT_GE(refs.size(), 4);
    // 2024-01-01 12:00:00 and 1999-12-31 23:59:59.
    const double noon = 45292.5;
    // One second short of the end of day 36525: 86399 of the 86400 seconds.
    const double lastSecond = 36525.0 + 86399.0 / 86400.0;
    QByteArray file("lehntcq000");
    // Even i gives flag -1 (incoming) and the 1999 time, odd i gives flag 0 and noon; each name
    // field is the next envelope, and the modulo wraps the last record round to the first.
    for (int i = 0; i < refs.size(); ++i)
        file += historyRecord(i % 2 ? 0 : -1, refs[i].base64, refs[(i + 1) % refs.size()].base64,
                              i % 2 ? noon : lastSecond);
    // No event has been logged yet, so the folder is made by hand before the file is written.
    QDir().mkpath(host.path(QStringLiteral("History")));
    writeFile(contactFile(), file);

    HistoryFile::Contents contents;
    ASSERT_TRUE(history.readContents(contactFile(), &contents));
    EXPECT_TRUE(contents.encrypted);
    // Every record ends where the file ends, so no damaged tail may be reported.
    EXPECT_FALSE(contents.damagedTail);
    ASSERT_EQ(contents.records.size(), refs.size());
    HistoryCipher cipher(host.settings().HistoryKey);
    for (int i = 0; i < refs.size(); ++i) {
        SCOPED_TRACE(i);
        const HistoryRecord &r = contents.records[i];
        bool ok = false;
        EXPECT_EQ(cipher.decryptText(r.MessageText, &ok), QString::fromLatin1(refs[i].plain));
        EXPECT_TRUE(ok);
        EXPECT_EQ(cipher.decryptText(r.UserName, &ok), QString::fromLatin1(refs[(i + 1) % refs.size()].plain));
        EXPECT_EQ(r.isIncoming(), i % 2 == 0);
        EXPECT_EQ(OleDate::historyText(r.EventTime),
                  i % 2 ? QStringLiteral("2024/01/01 12:00:00") : QStringLiteral("1999/12/31 23:59:59"));
    }
}

TEST_F(HistoryFileTest, OlderPlainFileIsConvertedAtTheNextEvent)
{
    QDir().mkpath(host.path(QStringLiteral("History")));
    // An older plain file: no marker, fields stored as readable bytes.
    const QByteArray first = historyRecord(-1, "hello\r\nthere", "Bob", 40000.25);
    // A record with an empty name; conversion leaves it out, which is why three records and not
    // four are expected afterwards.
    const QByteArray nameless = historyRecord(0, "dropped", "", 40001.5);
    // Bytes above 0x7F must survive conversion unchanged.
    const QByteArray third = historyRecord(0, "caf\xe9 \x80", "Bob", 40002.75);
    writeFile(contactFile(), first + nameless + third);
    // Without the marker the file counts as plain, which is what triggers conversion on the next
    // event.
    EXPECT_FALSE(history.IsHistoryFileEncrypted(contactFile()));

    ASSERT_TRUE(history.AddHistoryEvent(false, QString::fromLatin1(kContact), QStringLiteral("new one")));

    const QByteArray bytes = readFile(contactFile());
    ASSERT_TRUE(bytes.startsWith("lehntcq000"));
    const QList<HandRecord> records = splitRecords(bytes, 10);
    // The two named old records plus the new outgoing one, in their original order.
    ASSERT_EQ(records.size(), 3);
    const struct {
        qint16 flag;
        QByteArray text;
        double when;
    } expected[] = {
        {-1, "hello\r\nthere", 40000.25}, {0, "caf\xe9 \x80", 40002.75}, {0, "new one", OleDate::fromDateTime(kNow)}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].flag, expected[i].flag);
        EXPECT_EQ(decryptWithInitialTables(records[i].text), expected[i].text);
        EXPECT_EQ(decryptWithInitialTables(records[i].name), "Bob");
        EXPECT_EQ(records[i].when, leDouble(expected[i].when));
    }
    // The rewrite went through a temporary file that is gone now.
    EXPECT_EQ(QDir(host.path(QStringLiteral("History"))).entryList(QDir::Files), QStringList{QLatin1String(kContact)});
    // Owner read and write only, the same rights as a file written directly.
    EXPECT_EQ(QFileInfo(contactFile()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(HistoryFileTest, FormatTest)
{
    // Shows that only the first seven marker bytes decide: "lehntcqXYZ" and the bare seven bytes
    // count as encrypted, six do not, and a changed letter case does not either. An empty file
    // counts as encrypted, so the marker is written in front of its first record.
    const struct {
        const char *name;
        QByteArray bytes;
        bool encrypted;
    } cases[] = {
        {"empty", QByteArray(), true},
        {"marker", QByteArray("lehntcq000"), true},
        {"only seven bytes tested", QByteArray("lehntcqXYZ"), true},
        {"seven bytes, no more", QByteArray("lehntcq"), true},
        {"six bytes of marker", QByteArray("lehntc"), false},
        {"other bytes", QByteArray("Lehntcq000"), false},
        {"plain record", historyRecord(0, "x", "y", 1.0), false},
    };
    QDir().mkpath(host.path(QStringLiteral("History")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(contactFile(), c.bytes);
        bool ok = false;
        EXPECT_EQ(history.IsHistoryFileEncrypted(contactFile(), &ok), c.encrypted);
        // The check must succeed for every case, the empty file included.
        EXPECT_TRUE(ok);
    }
}

TEST_F(HistoryFileTest, EmptyFileGetsMarkerThenRecord)
{
    const QString missing = host.path(QStringLiteral("History/10.0.0.77"));
    QDir().mkpath(host.path(QStringLiteral("History")));
    // The format test makes a missing file, empty; an empty file counts as encrypted.
    EXPECT_TRUE(history.IsHistoryFileEncrypted(missing));
    EXPECT_TRUE(QFileInfo(missing).exists());
    EXPECT_EQ(QFileInfo(missing).size(), 0);

    // An outgoing event for an address with no name known, with empty text.
    ASSERT_TRUE(history.AddHistoryEvent(false, QStringLiteral("10.0.0.77"), QString()));
    const QByteArray bytes = readFile(missing);
    ASSERT_TRUE(bytes.startsWith("lehntcq000"));
    const QList<HandRecord> records = splitRecords(bytes, 10);
    ASSERT_EQ(records.size(), 1);
    // An empty text is logged like any other; an unknown contact's name is "".
    bool ok = false;
    EXPECT_EQ(decryptWithInitialTables(records[0].text, &ok), QByteArray());
    EXPECT_TRUE(ok);
    // Even an empty text yields a non-empty field, since the envelope is written regardless of
    // length.
    EXPECT_FALSE(records[0].text.isEmpty());
    EXPECT_EQ(records[0].flag, 0);
}

TEST_F(HistoryFileTest, WhatIsNotLogged)
{
    const QString contact = QString::fromLatin1(kContact);
    // With history switched off the call still reports success, yet not even the folder is made.
    host.values.KeepHistory = false;
    EXPECT_TRUE(history.AddHistoryEvent(true, contact, QStringLiteral("text")));
    EXPECT_FALSE(QFileInfo::exists(host.path(QStringLiteral("History"))));

    host.values.KeepHistory = true;
    // Texts that start with these prefixes are accepted but never written.
    for (const char *text : {"file:!a|b", "filecancel:!x", "cancelfilead:!y", "query:!z"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(history.AddHistoryEvent(true, contact, QString::fromLatin1(text)));
        EXPECT_FALSE(QFileInfo::exists(contactFile()));
    }
    // An empty address is accepted but writes nothing.
    EXPECT_TRUE(history.AddHistoryEvent(true, QString(), QStringLiteral("to nobody")));
    EXPECT_TRUE(QDir(host.path(QStringLiteral("History"))).isEmpty());

    // A blank before a prefix, or another letter case, is ordinary text.
    EXPECT_TRUE(history.AddHistoryEvent(true, contact, QStringLiteral(" file:!a")));
    EXPECT_TRUE(history.AddHistoryEvent(true, contact, QStringLiteral("File:!a")));
    HistoryFile::Contents contents;
    ASSERT_TRUE(history.readContents(contactFile(), &contents));
    // One record per event: both texts were logged.
    EXPECT_EQ(contents.records.size(), 2);
}

TEST_F(HistoryFileTest, AddressesThatAreNoPlainIpv4AreRefused)
{
    // Path steps, a leading zero, a name and a trailing blank are all refused. The call returns
    // false and no path is built, so nothing is written outside the folder.
    for (const char *address : {"../10.0.0.9", "10.0.0.9/../../x", "010.0.0.9", "name", "10.0.0.9 "}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(history.AddHistoryEvent(true, QString::fromLatin1(address), QStringLiteral("text")));
        EXPECT_TRUE(history.HistoryFilePath(QString::fromLatin1(address)).isEmpty());
    }
    EXPECT_TRUE(QDir(host.path(QStringLiteral("History"))).isEmpty());
    // Only the History folder sits in the user path afterwards.
    EXPECT_EQ(QDir(host.userPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("History")});
}

TEST_F(HistoryFileTest, FolderAndFileArePrivate)
{
    ASSERT_TRUE(history.AddHistoryEvent(true, QString::fromLatin1(kContact), QStringLiteral("x")));
    // Folder is owner-only read, write and enter; file is owner-only read and write.
    EXPECT_EQ(QFileInfo(host.path(QStringLiteral("History"))).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                  | QFile::ExeUser);
    EXPECT_EQ(QFileInfo(contactFile()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(HistoryFileTest, ExistingFolderInOtherLetterCaseIsUsed)
{
    // A folder in another letter case that already exists is written into; no second folder is
    // made beside it.
    QDir().mkpath(host.path(QStringLiteral("history")));
    ASSERT_TRUE(history.AddHistoryEvent(true, QString::fromLatin1(kContact), QStringLiteral("x")));
    EXPECT_TRUE(QFileInfo::exists(host.path(QStringLiteral("history/")) + QLatin1String(kContact)));
    EXPECT_FALSE(QFileInfo::exists(host.path(QStringLiteral("History"))));
}

// A text longer than one field holds goes on in the next records, each field within
// its 2-byte length and as full as it can be but the last, every part with the same flag,
// name and time: this program reads the text back whole, and a reader that knows nothing
// of this still has all of it, one part after the other. A text that ends with a full
// field gets an empty field behind it, which no reader lists.
TEST_F(HistoryFileTest, OverlongTextGoesOnInTheNextRecords)
{
    // Longest plain text whose field still fits a 2-byte length; the next two checks pin that
    // boundary from both sides.
    const qsizetype fit = HistoryCipher::kMaxPlainLength;
    EXPECT_LE(HistoryCipher::fieldLength(fit), 0xFFFF);
    EXPECT_GT(HistoryCipher::fieldLength(fit + 1), 0xFFFF);
    // Walks down to the shortest plain length whose field is still as long as the full one. Every
    // length from shortestFull to fit yields a full field and so needs the empty field behind it.
    qsizetype shortestFull = fit;
    while (HistoryCipher::fieldLength(shortestFull - 1) == HistoryCipher::fieldLength(fit))
        --shortestFull;

    const struct {
        qsizetype length;
        QList<qsizetype> parts; // plain lengths of the records, in order
    } cases[] = {
        {shortestFull - 1, {shortestFull - 1}},
        {shortestFull, {shortestFull, 0}},
        {fit, {fit, 0}},
        {fit + 1, {fit, 1}},
        {70000, {fit, 70000 - fit}},
        {fit + shortestFull, {fit, shortestFull, 0}},
        {2 * fit + 5, {fit, fit, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        QFile::remove(contactFile());
        QByteArray text;
        // Letters cycle a to z so that a part that is lost, doubled or reordered changes the
        // joined text.
        for (qsizetype i = 0; i < c.length; ++i)
            text += char('a' + i % 26);
        ASSERT_TRUE(history.AddHistoryEvent(true, QString::fromLatin1(kContact), QString::fromLatin1(text)));
        // A following record shows where the message ends, for messageEnd and for the joined
        // check.
        ASSERT_TRUE(history.AddHistoryEvent(false, QString::fromLatin1(kContact), QStringLiteral("after")));

        const QList<HandRecord> records = splitRecords(readFile(contactFile()), 10);
        ASSERT_EQ(records.size(), c.parts.size() + 1);
        QByteArray joined;
        for (qsizetype i = 0; i < c.parts.size(); ++i) {
            const HandRecord &r = records.at(i);
            EXPECT_EQ(r.flag, -1);
            EXPECT_EQ(decryptWithInitialTables(r.name), "Bob");
            EXPECT_EQ(r.when, records.first().when);
            EXPECT_LE(r.text.size(), 0xFFFF);
            const bool last = i + 1 == c.parts.size();
            // A part has full field length exactly when more follows; the last part must be
            // shorter.
            EXPECT_EQ(r.text.size() == HistoryCipher::fieldLength(fit), !last) << "only a full field goes on";
            if (c.parts.at(i) == 0) {
                EXPECT_TRUE(r.text.isEmpty()) << "the empty end is an empty field";
                continue;
            }
            // A negative first envelope value marks a part that continues; the second value is
            // never negative.
            EXPECT_EQ(envelopeRandoms(r.text).first < 0, !last) << "a part that goes on says so in its envelope";
            EXPECT_GE(envelopeRandoms(r.text).second, 0);
            const QByteArray part = decryptWithInitialTables(r.text);
            EXPECT_EQ(part.size(), c.parts.at(i)) << i;
            joined += part;
        }
        EXPECT_EQ(joined, text) << "each part shown on its own still gives the whole text";
        EXPECT_EQ(decryptWithInitialTables(records.constLast().text), "after");

        HistoryFile::Contents contents;
        ASSERT_TRUE(history.readContents(contactFile(), &contents));
        // messageEnd gives the index just past a message's last record: from 0 it skips every
        // part, and from there the "after" record is a message of one record.
        EXPECT_EQ(HistoryFile::messageEnd(contents, 0), c.parts.size());
        EXPECT_EQ(HistoryFile::messageEnd(contents, c.parts.size()), c.parts.size() + 1);
    }
}

TEST_F(HistoryFileTest, DamagedTailIsNoticedAndRecordsBeforeItRead)
{
    QDir().mkpath(host.path(QStringLiteral("History")));
    const QByteArray good = historyRecord(-1, "plain text", "Bob", 1.0);
    // A whole plain record followed by 7 bytes of another, fewer than the 14 any record needs.
    writeFile(contactFile(), good + good.left(7));
    HistoryFile::Contents contents;
    ASSERT_TRUE(history.readContents(contactFile(), &contents));
    EXPECT_FALSE(contents.encrypted);
    // The cut record is reported, not read; the whole one before it is kept, and the file stays
    // plain because it has no marker.
    EXPECT_TRUE(contents.damagedTail);
    ASSERT_EQ(contents.records.size(), 1);
    EXPECT_EQ(contents.records[0].MessageText, "plain text");
}

// A crash in the middle of an append leaves part of a record at the end of the file;
// the messages of the next run must still be readable.
TEST_F(HistoryFileTest, RemnantOfAnInterruptedAppendIsCutBeforeTheNextRecord)
{
    const QByteArray good = historyRecord(-1, referenceEnvelopes().first().base64, "QUJD", 1.0);
    QDir().mkpath(host.path(QStringLiteral("History")));
    // The copy loses its last 3 bytes, so its time field is cut short.
    writeFile(contactFile(), QByteArray("lehntcq000") + good + good.left(good.size() - 3));

    ASSERT_TRUE(history.AddHistoryEvent(false, QString::fromLatin1(kContact), QStringLiteral("after the crash")));
    ASSERT_TRUE(history.AddHistoryEvent(false, QString::fromLatin1(kContact), QStringLiteral("and later")));

    HistoryFile::Contents contents;
    ASSERT_TRUE(history.readContents(contactFile(), &contents));
    // Two appends later the tail is whole, so the remnant was cut before the new records were
    // added.
    EXPECT_FALSE(contents.damagedTail);
    ASSERT_EQ(contents.records.size(), 3);
    // The first record's text is kept as the stored bytes, taken from offset 4 past its flag and
    // length.
    EXPECT_EQ(contents.records[0].MessageText, good.mid(4, contents.records[0].MessageText.size()));
    HistoryCipher cipher(host.settings().HistoryKey);
    EXPECT_EQ(cipher.decryptText(contents.records[1].MessageText), QStringLiteral("after the crash"));
    EXPECT_EQ(cipher.decryptText(contents.records[2].MessageText), QStringLiteral("and later"));
}

// A crash in the middle of the very first append can leave only part of the marker; the
// file then counts as encrypted, and the next record must still land behind a whole
// marker.
TEST_F(HistoryFileTest, PartOfTheMarkerLeftByAnInterruptedFirstAppendIsCut)
{
    QDir().mkpath(host.path(QStringLiteral("History")));
    // Marker prefixes of 7, 8 and 9 bytes; seven are enough to count as encrypted, as FormatTest
    // shows.
    for (const char *remnant : {"lehntcq", "lehntcq0", "lehntcq00"}) {
        SCOPED_TRACE(remnant);
        writeFile(contactFile(), QByteArray(remnant));
        // A fresh HistoryFile stands for the next run, with the real clock, since the times are
        // not checked.
        HistoryFile nextRun(host);
        ASSERT_TRUE(nextRun.AddHistoryEvent(true, QString::fromLatin1(kContact), QStringLiteral("after the crash")));

        EXPECT_TRUE(readFile(contactFile()).startsWith("lehntcq000"));
        HistoryFile::Contents contents;
        ASSERT_TRUE(nextRun.readContents(contactFile(), &contents));
        EXPECT_FALSE(contents.damagedTail);
        ASSERT_EQ(contents.records.size(), 1);
        EXPECT_EQ(decryptWithInitialTables(contents.records[0].MessageText.toByteArray()), "after the crash");
    }
}

struct OleCase {
    double value;
    const char *text;
};

TEST(OleDate, HistoryText)
{
    // Day 0 is 1899/12/30 and the fraction is the time of day; for -1.25 the day is -1 and the
    // 0.25 still counts forward, giving 06:00 on the 29th. 86399.6 seconds rounds to 86400 and so
    // into the next day. Values outside 100/01/01 to 9999/12/31, and NaN, give an empty text.
    const OleCase cases[] = {
        {0.0, "1899/12/30 00:00:00"},
        {1.5, "1899/12/31 12:00:00"},
        {-1.25, "1899/12/29 06:00:00"},
        {45292.0 + 3661.0 / 86400.0, "2024/01/01 01:01:01"},
        {45292.0 + 86399.6 / 86400.0, "2024/01/02 00:00:00"}, // rounds into the next day
        {-657434.0, "100/01/01 00:00:00"},
        {2958465.0, "9999/12/31 00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {1e300, ""},
        {-1e9, ""},
    };
    for (const OleCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OleDate::historyText(c.value), QString::fromLatin1(c.text));
    }
    const QDateTime t(QDate(2001, 2, 3), QTime(4, 5, 6));
    // Converting a date and time to the OLE value and back must give it unchanged, to the second.
    EXPECT_EQ(OleDate::toDateTime(OleDate::fromDateTime(t)), t);
}

} // namespace

namespace {

TEST(HistoryCipher, FieldDecodingAgreesWithTheCipher)
{
    // Well-formed fields take a shortcut; every input must still decode exactly as the
    // cipher's own Base64 reader decodes it.
    const char *fields[] = {
        "",
        "A",
        "AB",
        "ABC",
        "ABCD",
        "ABCDE",
        "TWFu",
        "TWE=",
        "TQ==",
        "TQ",
        "T===Q",
        "cl5MQHHaFNMmWMnhMFGzJXGx5XoBagxMxzNp+jdPscgoTzDmfSQkvH9jWjIIKWL4WkA5sV0XR/vV\r\nZfNq",
        "AB\r\nCD\r\n",
        "AB\rCD",
        "AB\nCD",
        "AB CD",
        "AB-_CD",
        "AB\r",
        "\r\n",
        "====",
        ("AB\xe9"
         "CD"),
    };
    // clsBlowfish's own Base64 reader is the reference each field's decoding is compared with.
    clsBlowfish reference;
    const HistoryCipher cipher{QString(kDefaultHistoryKey)};
    for (const char *field : fields) {
        SCOPED_TRACE(field);
        EXPECT_EQ(cipher.decodeBase64(QByteArray(field)), reference.DecodeArray64(QString::fromLatin1(field)));
    }
}

} // namespace
