/*
 * Pins down clsBlowfish: its single-block cipher, the envelope its Encrypt methods write, the
 * table state a key leaves behind, damaged input, Base64, the Progress signal and the file
 * methods. The envelope checked here holds two random 32-bit values, the data length and the data,
 * the numbers little-endian, zero-padded to whole 8-byte blocks and chained in CBC from a zero
 * vector. A key passed the first time expands the tables and the same key again leaves the initial
 * tables, so ciphertext reads back only in the state that wrote it. Fixed random sources and
 * hand-built envelopes make outputs exact.
 */
#include "clsBlowfish.h"

#include "TestSupport.h"
#include "Windows1252.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

const QString kKey = QStringLiteral("{5B7F1A9C-3E62-47d8-A15C-92E0B3D4F716}");

// Each call of the returned source gives the same pair, so two encryptions with it differ only by
// key or tables.
clsBlowfish::RandomSource fixedRandom(qint32 first, qint32 second)
{
    return [first, second] { return std::pair{first, second}; };
}

QString crlf(const QString &text)
{
    // Lets test tables write CR LF as '|': "QU|JD|" becomes "QU\r\nJD\r\n".
    return QString(text).replace(QLatin1String("|"), QLatin1String("\r\n"));
}

// Enciphers a hand-built plaintext with CBC and a zero initialization vector through
// the object's single-block cipher, for envelopes the class would never write itself.
QByteArray cbcEncipher(const clsBlowfish &bf, QByteArray plain)
{
    quint32 prevL = 0, prevR = 0;
    auto *data = reinterpret_cast<uchar *>(plain.data());
    // Only whole blocks are enciphered; with 19 bytes the loop stops at offset 16 and the last
    // three bytes stay as they were.
    for (qsizetype o = 0; o + 8 <= plain.size(); o += 8) {
        quint32 l = qFromBigEndian<quint32>(data + o) ^ prevL;
        quint32 r = qFromBigEndian<quint32>(data + o + 4) ^ prevR;
        bf.encipherBlock(l, r);
        qToBigEndian(l, data + o);
        qToBigEndian(r, data + o + 4);
        // The enciphered words feed the next block's XOR, the chaining that lets one changed value
        // alter every later block.
        prevL = l;
        prevR = r;
    }
    return plain;
}

// One 8-byte block through the object's cipher, its words read and written big-endian.
QByteArray throughBlock(const clsBlowfish &bf, QByteArrayView block, bool encipher)
{
    // No chaining: reads the first 8 bytes of the view, which must hold at least that many.
    quint32 l = qFromBigEndian<quint32>(block.data());
    quint32 r = qFromBigEndian<quint32>(block.data() + 4);
    if (encipher)
        bf.encipherBlock(l, r);
    else
        bf.decipherBlock(l, r);
    QByteArray out(8, '\0');
    qToBigEndian(l, out.data());
    qToBigEndian(r, out.data() + 4);
    return out;
}

// Builds an unenciphered envelope: two fixed values at offsets 0 and 4, the stored length at 8,
// data from 12 and zeros up to total, which must be at least 12 plus the data size. envelope(4,
// "abcd", 16) fits exactly; the damaged cases vary the length or the total against it.
QByteArray envelope(qint32 storedLength, const QByteArray &data, qsizetype total)
{
    QByteArray e(total, '\0');
    qToLittleEndian(qint32(0x01020304), e.data());
    qToLittleEndian(qint32(0x05060708), e.data() + 4);
    qToLittleEndian(storedLength, e.data() + 8);
    std::copy(data.begin(), data.end(), e.begin() + 12);
    return e;
}

// Records the Progress values for as long as it lives.
struct ProgressLog {
    explicit ProgressLog(clsBlowfish &bf)
        : connection(QObject::connect(&bf, &clsBlowfish::Progress, [this](int p) { values.push_back(p); }))
    {
    }
    // Disconnecting matters where the cipher object outlives the log, as in the damaged-input loop
    // that makes a new log per case on one object.
    ~ProgressLog() { QObject::disconnect(connection); }
    // Copies are deleted because the connected lambda points at this object; values would keep
    // arriving in the original, not the copy.
    ProgressLog(const ProgressLog &) = delete;
    ProgressLog &operator=(const ProgressLog &) = delete;

    QMetaObject::Connection connection;
    std::vector<int> values;
};

// ---------------------------------------------------------------- block cipher

struct KnownAnswer {
    // Key, plaintext and ciphertext are hex strings; the key may be of any length.
    const char *key;
    const char *plain;
    const char *cipher;
};

// Published Blowfish test vectors (binary keys, one ECB block).
const KnownAnswer kKnownAnswers[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    // Keys shorter and longer than one block are repeated cyclically.
    {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
};

TEST(clsBlowfishCipher, PublishedKnownAnswers)
{
    clsBlowfish bf;
    for (const auto &v : kKnownAnswers) {
        SCOPED_TRACE(v.key);
        // One object serves all vectors, so each expandKeyBytes call must give the vector's answer
        // whatever key came before.
        bf.expandKeyBytes(QByteArray::fromHex(v.key));
        const QByteArray plain = QByteArray::fromHex(v.plain);
        const QByteArray cipher = throughBlock(bf, plain, true);
        EXPECT_EQ(cipher.toHex().toUpper(), QByteArray(v.cipher));
        // Deciphering the result must give the plaintext back, checking decipherBlock against the
        // same tables.
        EXPECT_EQ(throughBlock(bf, cipher, false), plain);
    }
}

// ---------------------------------------------------------------- reference envelopes

struct Vector {
    bool expanded;
    QString key;
    QString plain;
    QString base64;
};

std::vector<Vector> referenceEnvelopes()
{
    const QJsonObject root =
        QJsonDocument::fromJson(testsupport::readFixture(QStringLiteral("wire-vectors.json"))).object();
    std::vector<Vector> out;
    for (const QJsonValue &v : root.value(QLatin1String("envelopes")).toArray()) {
        const QJsonObject o = v.toObject();
        // A "tables" field of "expanded" marks a vector written with the key's expanded tables;
        // any other value means the initial ones.
        out.push_back({o.value(QLatin1String("tables")).toString() == QLatin1String("expanded"),
                       o.value(QLatin1String("key")).toString(), o.value(QLatin1String("plain")).toString(),
                       o.value(QLatin1String("base64")).toString()});
    }
    return out;
}

// A fresh object in the vector's table state; no later call passes a key.
void prepareTables(clsBlowfish &bf, const Vector &v)
{
    if (v.expanded)
        bf.Key(v.key);
}

TEST(clsBlowfishEnvelope, ReferenceVectorsBothDirections)
{
    const auto vectors = referenceEnvelopes();
    // The count guards against a truncated or missing fixture, which would otherwise pass with no
    // vectors checked.
    ASSERT_EQ(vectors.size(), 12u);
    for (const auto &v : vectors) {
        SCOPED_TRACE(qPrintable(v.base64));

        clsBlowfish reader;
        prepareTables(reader, v);
        // An empty key leaves the tables as prepared, so the reader stays in the vector's state.
        EXPECT_EQ(reader.DecryptString(v.base64, QString(), true), v.plain);

        // The random values are the first deciphered block (no chaining before it).
        const QByteArray cipher = reader.DecodeArray64(v.base64);
        ASSERT_GE(cipher.size(), 16);
        // Deciphering the first block alone yields header bytes 0 to 7, since the zero vector
        // makes its XOR a no-op.
        const QByteArray head = throughBlock(reader, QByteArrayView(cipher).first(8), false);
        const auto first = qFromLittleEndian<qint32>(head.constData());
        const auto second = qFromLittleEndian<qint32>(head.constData() + 4);
        // Both recovered values must be non-negative, which every reference envelope holds to.
        EXPECT_GE(first, 0);
        EXPECT_GE(second, 0);

        clsBlowfish writer;
        prepareTables(writer, v);
        writer.setRandomSource(fixedRandom(first, second));
        // With the recovered random values and the same tables, the writer must reproduce the
        // reference Base64 character for character.
        EXPECT_EQ(writer.EncryptString(v.plain, QString(), true), v.base64);
    }
}

TEST(clsBlowfishEnvelope, MessageFileCallOrderUsesInitialTables)
{
    // Writers and readers of the message files: a throw-away encryption and decryption
    // of one blank with the key, then every real call with the same key.
    clsBlowfish bf;
    // After these two calls the key has been seen, so every later call with it uses the initial
    // tables.
    bf.EncryptString(QStringLiteral(" "), kKey, true);
    bf.DecryptString(QStringLiteral(" "), kKey, true);
    for (const auto &v : referenceEnvelopes()) {
        // Expanded-table vectors are skipped; this object does not return to the expanded state
        // while the key stays the same.
        if (v.expanded)
            continue;
        SCOPED_TRACE(qPrintable(v.plain));
        EXPECT_EQ(bf.DecryptString(v.base64, kKey, true), v.plain);
        EXPECT_EQ(bf.DecryptString(bf.EncryptString(v.plain, kKey, true), kKey, true), v.plain);
    }
}

// ---------------------------------------------------------------- key state

TEST(clsBlowfishKeyState, FirstCallExpandsLaterCallsUseInitialTables)
{
    const QString text = QStringLiteral("state check");
    clsBlowfish expanded;
    expanded.expandKeyBytes(Windows1252::fromUnicode(kKey));
    expanded.setRandomSource(fixedRandom(11, 22));
    clsBlowfish initial;
    initial.setRandomSource(fixedRandom(11, 22));
    // Both objects use the same random pair, so the ciphertexts differ only through the tables,
    // and the ASSERT_NE proves the two states give different output.
    const QString withExpanded = expanded.EncryptString(text, QString(), true);
    const QString withInitial = initial.EncryptString(text, QString(), true);
    ASSERT_NE(withExpanded, withInitial);

    clsBlowfish bf;
    bf.setRandomSource(fixedRandom(11, 22));
    // A fresh object's first call with kKey matches the expanded tables, its second and third the
    // initial ones.
    EXPECT_EQ(bf.EncryptString(text, kKey, true), withExpanded);
    EXPECT_EQ(bf.EncryptString(text, kKey, true), withInitial);
    EXPECT_EQ(bf.EncryptString(text, kKey, true), withInitial);
    // An empty key keeps the state, as does a direct assignment of an empty key.
    bf.Key(QString());
    EXPECT_EQ(bf.EncryptString(text, QString(), true), withInitial);
    // Another key in between makes the first key expand once more; case counts.
    bf.Key(kKey.toLower());
    // With the lowercase key assigned in between, kKey counts as new again and is expanded for
    // this one call.
    EXPECT_EQ(bf.EncryptString(text, kKey, true), withExpanded);
    bf.Key(kKey);
    // Assigning the key that is already current switches to the initial tables, so even an
    // empty-key call after it gets withInitial.
    EXPECT_EQ(bf.EncryptString(text, QString(), true), withInitial);
}

TEST(clsBlowfishKeyState, CiphertextReadsOnlyInTheSameState)
{
    const QString text = QStringLiteral("only one state reads this");
    clsBlowfish writer;
    const QString once = writer.EncryptString(text, kKey, true);  // expanded
    const QString twice = writer.EncryptString(text, kKey, true); // initial

    clsBlowfish reader;
    // The reader passes through the same two states in the same order, so each envelope meets the
    // tables that wrote it.
    EXPECT_EQ(reader.DecryptString(once, kKey, true), text);
    EXPECT_EQ(reader.DecryptString(twice, kKey, true), text);

    clsBlowfish wrongState;
    // A fresh object's first call expands the key, so it reads twice, written with the initial
    // tables, in the wrong state.
    const QString garbled = wrongState.DecryptString(twice, kKey, true);
    EXPECT_NE(garbled, text);
    // The size test fails, so the whole deciphered buffer comes back.
    EXPECT_EQ(garbled.size(), writer.DecodeArray64(twice).size());
}

// ---------------------------------------------------------------- envelope layout

TEST(clsBlowfishEnvelope, Sizes)
{
    struct Case {
        int textLength;
        int total;
    };
    // Total is the text length plus the 12-byte header, rounded up to a multiple of 8: 5 gives 17
    // and so 24, 0 gives 12 and so 16.
    const Case cases[] = {{0, 16}, {1, 16}, {4, 16}, {5, 24}, {12, 24}, {13, 32}, {100, 112}};
    clsBlowfish bf;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.textLength);
        const QString text(c.textLength, u'x');
        // With false the result is raw, one character per enciphered byte, so its size is the byte
        // count.
        const QString raw = bf.EncryptString(text, kKey, false);
        EXPECT_EQ(raw.size(), c.total);
        // The empty key keeps whatever tables the preceding EncryptString left, so each pair uses
        // one state even though that state changes between cases.
        EXPECT_EQ(bf.DecryptString(raw, QString(), false), text);
    }
    const QString empty64 = bf.EncryptString(QString(), QString(), true);
    // An empty text still fills 16 bytes, which Base64 writes as 24 characters, well short of one
    // full line.
    EXPECT_EQ(empty64.size(), 24);
    EXPECT_FALSE(empty64.contains(u'\n'));
    EXPECT_EQ(bf.DecryptString(empty64, QString(), true), QString());
}

TEST(clsBlowfishEnvelope, LayoutAndByteOrder)
{
    const QByteArray data("\x01\x02\x03\xFF\x80", 5);
    clsBlowfish bf;
    bf.setRandomSource(fixedRandom(0x01020304, 0x7FFFFFFF));
    QByteArray bytes = data;
    // A fresh object's first use of kKey expands it; same gets the expanded tables from a single
    // Key call.
    bf.EncryptByte(bytes, kKey);
    ASSERT_EQ(bytes.size(), 24);

    clsBlowfish same;
    same.Key(kKey);
    QByteArray plain(24, '\0');
    // The expected header: 0x01020304 and 0x7FFFFFFF little-endian, then the length 5; the 5 data
    // bytes follow at 12 and seven zeros fill out the 24 bytes.
    const char head[] = "\x04\x03\x02\x01\xFF\xFF\xFF\x7F\x05\x00\x00\x00";
    std::copy(head, head + 12, plain.begin());
    std::copy(data.begin(), data.end(), plain.begin() + 12);
    EXPECT_EQ(bytes, cbcEncipher(same, plain));
}

TEST(clsBlowfishEnvelope, RandomValuesChangeWholeCiphertext)
{
    const QString text = QStringLiteral("The same text, twice, enciphered.");
    clsBlowfish bf;
    bf.Key(kKey);
    bf.Key(kKey); // initial tables from here on
    bf.setRandomSource(fixedRandom(1, 2));
    const QString a = bf.EncryptString(text, kKey, false);
    bf.setRandomSource(fixedRandom(1, 3));
    const QString b = bf.EncryptString(text, kKey, false);
    // Only the second random value differs, and it sits in the first block; CBC carries the change
    // into every following block, which the loop checks 8 characters at a time.
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype block = 0; block < a.size(); block += 8)
        EXPECT_NE(a.mid(block, 8), b.mid(block, 8)) << "block at " << block;
    EXPECT_EQ(bf.DecryptString(a, kKey, false), text);
    EXPECT_EQ(bf.DecryptString(b, kKey, false), text);

    // The default source also gives two different envelopes (a chance of 2^-62 aside).
    bf.setRandomSource({});
    EXPECT_NE(bf.EncryptString(text, kKey, true), bf.EncryptString(text, kKey, true));
}

TEST(clsBlowfishEnvelope, TextGoesThroughWindows1252)
{
    const QString text = QStringLiteral("caf\u00E9 \u20AC 5 \u201Cquoted\u201D");
    clsBlowfish bf;
    bf.Key(kKey);
    bf.Key(kKey);
    // Decoding and deciphering by hand exposes the plain bytes, which must be the Windows-1252
    // form with the 12-byte header gone.
    QByteArray bytes = bf.DecodeArray64(bf.EncryptString(text, QString(), true));
    bf.DecryptByte(bytes, QString());
    EXPECT_EQ(bytes, Windows1252::fromUnicode(text));
    // Every character of this text has one Windows-1252 byte, so byte and character counts agree.
    EXPECT_EQ(bytes.size(), text.size());
    // A character without a Windows-1252 form comes back as "?".
    EXPECT_EQ(bf.DecryptString(bf.EncryptString(QStringLiteral("a\u4E2Db"), QString(), false), QString(), false),
              QStringLiteral("a?b"));
}

// ---------------------------------------------------------------- damaged input

TEST(clsBlowfishDamaged, DecryptEndsQuietlyAndKeepsDecipheredBuffer)
{
    clsBlowfish bf;
    bf.Key(kKey);
    // Two Key calls leave the initial tables, which cbcEncipher below also uses.
    bf.Key(kKey);

    struct Case {
        const char *name;
        QByteArray plain; // enciphered in whole blocks before the test
        QByteArray tail;  // appended raw after enciphering
    };
    // Each case breaks the envelope one way: too short for a header, a partial block after whole
    // ones, or a stored length that is negative or does not give exactly the buffer's size once
    // rounded up, e.g. 4 bytes need 16, not 24.
    const Case cases[] = {
        {"one block", QByteArray(8, '\x11'), {}},
        {"fewer than 12 bytes", QByteArray(8, '\0'), QByteArray(3, '\x22')},
        {"partial last block", envelope(4, "abcd", 16), QByteArray(5, '\x33')},
        {"negative length", envelope(-1, {}, 16), {}},
        {"most negative length", envelope(std::numeric_limits<qint32>::min(), {}, 16), {}},
        {"huge length", envelope(std::numeric_limits<qint32>::max(), "abcd", 16), {}},
        {"length one too large", envelope(5, "abcd", 16), {}},
        {"length leaves a whole spare block", envelope(4, "abcd", 24), {}},
        {"length past the buffer", envelope(40, "abcd", 24), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The tail is appended after enciphering, so it stays raw and forms a partial block on
        // decryption.
        const QByteArray cipher = cbcEncipher(bf, c.plain) + c.tail;
        QByteArray bytes = cipher;
        ProgressLog log(bf);
        bf.DecryptByte(bytes, QString());
        // Whole blocks deciphered in place, a partial block left as it was.
        EXPECT_EQ(bytes, c.plain + c.tail);
        // A failed decryption must never report 100.
        EXPECT_TRUE(std::find(log.values.begin(), log.values.end(), 100) == log.values.end());

        // The same check through DecryptString: the raw ciphertext goes in as Windows-1252 text
        // and the unstripped buffer comes back as text.
        const QString text = bf.DecryptString(Windows1252::toUnicode(cipher), QString(), false);
        EXPECT_EQ(text, Windows1252::toUnicode(c.plain + c.tail));
    }
}

TEST(clsBlowfishDamaged, ShortAndOddInputNeverFails)
{
    clsBlowfish bf;
    // Any size from 0 to 40 bytes, whole blocks or not, must come back at its own length.
    for (int size = 0; size <= 40; ++size) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, '\x5A');
        bf.DecryptByte(bytes, kKey);
        EXPECT_EQ(bytes.size(), size);
        // DecryptString on raw text keeps one character per byte, so it too returns the input
        // size.
        EXPECT_EQ(bf.DecryptString(QString(size, u'Z'), kKey, false).size(), size);
    }
    // Texts that hold nothing after cleaning, or too little for a block.
    for (const char *text : {"", "==", "\r\n", "QQ==", "QUJD"})
        EXPECT_EQ(bf.DecryptString(QString::fromLatin1(text), kKey, true).size(),
                  bf.DecodeArray64(QString::fromLatin1(text)).size());
    // Empty text, raw or Base64, has nothing to decipher and comes back empty.
    EXPECT_EQ(bf.DecryptString(QString(), kKey, false), QString());
    EXPECT_EQ(bf.DecryptString(QString(), kKey, true), QString());
}

// ---------------------------------------------------------------- Base64

TEST(clsBlowfishBase64, LineBreaks)
{
    struct Case {
        int bytes;
        QList<int> lines; // lengths of the lines, each but the last ends with CR LF
    };
    // 57 bytes fill one 76-character line exactly and 58 spill 4 characters onto a second; a
    // single full line has no break after it, while 114 and 171 bytes end with CR LF and so split
    // with an empty last piece.
    const Case cases[] = {
        {0, {0}},
        {1, {4}},
        {57, {76}},
        {58, {76, 4}},
        {60, {76, 4}},
        {114, {76, 76, 0}},
        {171, {76, 76, 76, 0}},
        {200, {76, 76, 76, 40}},
    };
    clsBlowfish bf;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        QByteArray bytes;
        for (int i = 0; i < c.bytes; ++i)
            bytes.append(char(i * 37 + 5));
        const QString text = bf.EncodeArray64(bytes);
        const QStringList lines = text.split(QLatin1String("\r\n"));
        ASSERT_EQ(lines.size(), c.lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].size(), c.lines[i]);
        EXPECT_EQ(text.count(u'\r'), text.count(u'\n'));
        // With the breaks removed the text must equal Qt's own Base64 of the bytes, so only the
        // breaks are particular to this class.
        EXPECT_EQ(QString(text).remove(QLatin1String("\r\n")), QString::fromLatin1(bytes.toBase64()));
        // Zero bytes encode to empty text, which DecodeArray64 refuses, so the round trip is only
        // checked for non-empty input.
        if (c.bytes > 0) {
            bool ok = false;
            EXPECT_EQ(bf.DecodeArray64(text, &ok), bytes);
            EXPECT_TRUE(ok);
        }
    }
}

TEST(clsBlowfishBase64, Decode)
{
    struct Case {
        const char *text;
        QByteArray bytes;
    };
    // Padding is optional and '=' is skipped wherever it stands, so "QQ", "QQ==" and "Q=Q" all
    // give "A".
    const Case cases[] = {
        {"QQ==", "A"},
        {"QQ", "A"},
        {"Q=Q", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QU|JD|", "ABC"},
        // A lone last character gives one zero byte.
        {"QUJDR", QByteArray("ABC\0", 4)},
        // Outside the alphabet counts as "A" (value 0); so do a lone CR or LF.
        {"Q!!!", QByteArray("@\0\0", 3)},
        {"QU\nJ", QByteArray("A@\x09", 3)},
        // Only the low 8 bits of a character count: U+0151 reads as "Q".
        {"\xC5\x91Q==", "A"},
    };
    clsBlowfish bf;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = false;
        // crlf turns '|' into CR LF, which the decoder skips as a pair.
        EXPECT_EQ(bf.DecodeArray64(crlf(QString::fromUtf8(c.text)), &ok), c.bytes);
        EXPECT_TRUE(ok);
    }
    // Texts with no alphabet characters left once '=' and CR LF are removed are refused: the
    // result is empty and ok becomes false.
    for (const char *refused : {"", "=", "====", "|", "|=|"}) {
        SCOPED_TRACE(refused);
        bool ok = true;
        EXPECT_TRUE(bf.DecodeArray64(crlf(QString::fromLatin1(refused)), &ok).isEmpty());
        EXPECT_FALSE(ok);
    }
}

TEST(clsBlowfishBase64, TextForms)
{
    clsBlowfish bf;
    EXPECT_EQ(bf.Encode64(QString()), QString());
    EXPECT_EQ(bf.Decode64(QString()), QString());
    EXPECT_EQ(bf.Decode64(QStringLiteral("==")), QString());
    // The euro sign becomes the single Windows-1252 byte 0x80, which encodes as "gA=="; its UTF-8
    // form would give three bytes.
    EXPECT_EQ(bf.Encode64(QStringLiteral("\u20AC")), QStringLiteral("gA=="));
    const QString text = QStringLiteral("\u00C4rger \u2013 %1").arg(QString(100, u'.'));
    // The text is 108 characters, past the 57 bytes of one line, so the encoding must break and
    // still decode back.
    const QString encoded = bf.Encode64(text);
    EXPECT_TRUE(encoded.contains(QLatin1String("\r\n")));
    EXPECT_EQ(bf.Decode64(encoded), text);
}

// ---------------------------------------------------------------- Progress

TEST(clsBlowfishProgress, Sequence)
{
    struct Case {
        int dataLength;
        std::vector<int> expected; // empty: only the general rules are checked
    };
    // With no data the envelope is 16 bytes, two blocks, so after 0 each block adds 50; with 12
    // data bytes the 24 bytes make three blocks and the integer percents 33 and 66.
    const Case cases[] = {
        {0, {0, 50, 100}},      // 16 bytes, two blocks
        {12, {0, 33, 66, 100}}, // 24 bytes
        {100000, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dataLength);
        clsBlowfish bf;
        const QByteArray data(c.dataLength, 'p');
        QByteArray bytes = data;
        std::vector<std::vector<int>> runs;
        {
            // The scope ends the log before the reader runs, so the two runs are recorded apart.
            ProgressLog log(bf);
            bf.EncryptByte(bytes, kKey);
            runs.push_back(log.values);
        }
        {
            // A fresh reader uses kKey for the first time, as the writer did, so both have the
            // expanded tables.
            clsBlowfish reader;
            ProgressLog log(reader);
            reader.DecryptByte(bytes, kKey);
            EXPECT_EQ(bytes, data);
            runs.push_back(log.values);
        }
        // Both runs, writing and reading, must start at 0, end at 100 once and rise without
        // repeats.
        for (const auto &values : runs) {
            if (!c.expected.empty()) {
                EXPECT_EQ(values, c.expected);
            }
            ASSERT_GE(values.size(), 2u);
            EXPECT_EQ(values.front(), 0);
            EXPECT_EQ(values.back(), 100);
            EXPECT_EQ(std::count(values.begin(), values.end(), 100), 1);
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
            EXPECT_TRUE(std::adjacent_find(values.begin(), values.end()) == values.end());
        }
    }
}

TEST(clsBlowfishProgress, LargeBufferReportsEveryPercent)
{
    clsBlowfish bf;
    ProgressLog log(bf);
    // 800000 bytes make an envelope of 800016 bytes, 100002 blocks, enough that every whole
    // percent from 0 to 100 is reported exactly once.
    QByteArray bytes(800000, 'q');
    bf.EncryptByte(bytes, kKey);
    ASSERT_EQ(log.values.size(), 101u);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(log.values[size_t(i)], i);
}

// ---------------------------------------------------------------- files

class clsBlowfishFiles : public ::testing::Test
{
protected:
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    static void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(name);
        // A failed ASSERT here only returns from this helper; the test goes on, and the later
        // reads then find no file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString &name)
    {
        QFile f(name);
        // An unreadable file reads as empty, which the comparisons then report.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    // 640 bytes with CR LF, a zero and 0xFF in each 16-byte piece, so the file methods must be
    // byte-exact.
    const QByteArray m_content = QByteArray("file content\r\n\0\xFF", 16).repeated(40);
};

TEST_F(clsBlowfishFiles, RoundTripInBothForms)
{
    write(path("plain"), m_content);
    for (bool base64 : {false, true}) {
        SCOPED_TRACE(base64);
        QString in = path("plain"), out = path("cipher"), key = kKey;
        clsBlowfish writer;
        // On success EncryptFile empties the three strings it was given by reference.
        ASSERT_TRUE(writer.EncryptFile(in, out, true, key, base64));
        EXPECT_TRUE(in.isEmpty());
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(key.isEmpty());

        const QByteArray cipher = read(path("cipher"));
        // 640 bytes plus the 12-byte header round up to 656.
        const qsizetype total = (m_content.size() + 12 + 7) / 8 * 8;
        if (base64) {
            // Re-encoding the decoded file must give the file back, so the file keeps exactly
            // EncodeArray64's layout with its CR LF breaks.
            EXPECT_EQ(cipher, writer.EncodeArray64(writer.DecodeArray64(QString::fromLatin1(cipher))).toLatin1());
            EXPECT_TRUE(cipher.contains("\r\n"));
        } else {
            EXPECT_EQ(cipher.size(), total);
        }

        in = path("cipher");
        out = path("back");
        key = kKey;
        clsBlowfish reader;
        ASSERT_TRUE(reader.DecryptFile(in, out, true, key, base64));
        EXPECT_TRUE(in.isEmpty() && out.isEmpty() && key.isEmpty());
        EXPECT_EQ(read(path("back")), m_content);
    }
}

TEST_F(clsBlowfishFiles, EncryptFileStartsFromInitialTables)
{
    write(path("plain"), m_content);
    clsBlowfish bf;
    // Tables expanded from another key before the call; the fresh reader below, with no key, reads
    // the result, so EncryptFile with an empty key worked from the initial tables.
    bf.expandKeyBytes("other tables");
    QString in = path("plain"), out = path("cipher"), key;
    ASSERT_TRUE(bf.EncryptFile(in, out, false, key, false));

    clsBlowfish fresh;
    QByteArray bytes = read(path("cipher"));
    fresh.DecryptByte(bytes, QString());
    EXPECT_EQ(bytes, m_content);
}

TEST_F(clsBlowfishFiles, RefusalsLeaveFilesAndArguments)
{
    write(path("plain"), m_content);
    write(path("existing"), "keep me");
    clsBlowfish bf;
    for (bool decrypt : {false, true}) {
        SCOPED_TRACE(decrypt);
        // run checks that every refusal leaves the three strings as passed.
        auto run = [&](QString in, QString out, bool overwrite) {
            QString key = kKey;
            const QString inBefore = in, outBefore = out;
            const bool ok = decrypt ? bf.DecryptFile(in, out, overwrite, key, false)
                                    : bf.EncryptFile(in, out, overwrite, key, false);
            EXPECT_EQ(in, inBefore);
            EXPECT_EQ(out, outBefore);
            EXPECT_EQ(key, kKey);
            return ok;
        };
        // Refused: a missing input, an empty input path, a folder as input, and an existing output
        // without overwrite.
        EXPECT_FALSE(run(path("missing"), path("out"), true));
        EXPECT_FALSE(run(QString(), path("out"), true));
        EXPECT_FALSE(run(m_dir.path(), path("out"), true));
        EXPECT_FALSE(run(path("plain"), path("existing"), false));
        // No refusal may create the output file or touch an existing one.
        EXPECT_FALSE(QFile::exists(path("out")));
        EXPECT_EQ(read(path("existing")), QByteArray("keep me"));
    }
}

TEST_F(clsBlowfishFiles, DecryptFileRefusesWhatDoesNotDecipher)
{
    write(path("plain"), m_content);
    write(path("existing"), "keep me");
    QString in = path("plain"), out = path("cipher"), key = kKey;
    clsBlowfish writer;
    ASSERT_TRUE(writer.EncryptFile(in, out, false, key, true));

    struct Case {
        const char *name;
        const char *input;
        QString key;
        bool base64;
    };
    const Case cases[] = {
        {"wrong key", "cipher", QStringLiteral("wrong"), true},
        {"raw bytes read as cipher", "plain", kKey, false},
        {"nothing to decode", "empty", kKey, true},
    };
    // CR LF and '=' leave nothing for the decoder, the refused case of the Base64 tests.
    write(path("empty"), "\r\n==");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clsBlowfish reader;
        in = path(c.input);
        out = path("existing");
        key = c.key;
        // The output exists and overwrite is allowed, so only failure to decipher makes these
        // calls fail.
        EXPECT_FALSE(reader.DecryptFile(in, out, true, key, c.base64));
        // Unlike the refusals above, a failure after reading still empties the three strings.
        EXPECT_TRUE(in.isEmpty() && out.isEmpty() && key.isEmpty());
        // A failed decryption leaves the existing output as it was.
        EXPECT_EQ(read(path("existing")), QByteArray("keep me"));
    }
}

} // namespace
