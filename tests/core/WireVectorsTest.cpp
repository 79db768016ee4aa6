// Agreement with reference vectors computed by an independent implementation: every
// copy of the program must produce these bytes.
#include "TestSupport.h"
#include "clsCRC32.h"
#include "mdlCipher.h"
#include "mdlEnc64.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Parses the shared fixture afresh on each call and returns one named section; a missing file or
// section gives an empty array, which is why every test first asserts it is not empty.
QJsonArray vectors(const char *section)
{
    const QJsonDocument doc = QJsonDocument::fromJson(testsupport::readFixture(QStringLiteral("wire-vectors.json")));
    return doc.object().value(QLatin1String(section)).toArray();
}

TEST(WireVectors, KeySeed)
{
    const QJsonArray entries = vectors("key_seed");
    ASSERT_FALSE(entries.isEmpty());
    for (const QJsonValue &v : entries) {
        const QJsonObject e = v.toObject();
        SCOPED_TRACE(e.value("key").toString().toStdString());
        // Each entry pairs a key, taken as Latin-1 bytes, with the seed GetKeySeed must return.
        EXPECT_EQ(mdlCipher::GetKeySeed(e.value("key").toString().toLatin1()), e.value("seed").toInteger());
    }
}

TEST(WireVectors, ScrambleBothDirections)
{
    const QJsonArray entries = vectors("scramble");
    ASSERT_FALSE(entries.isEmpty());
    for (const QJsonValue &v : entries) {
        const QJsonObject e = v.toObject();
        // ANSI bytes carried as Latin-1 text.
        const QByteArray key = e.value("key").toString().toLatin1();
        const QByteArray plain = e.value("plain").toString().toLatin1();
        const QByteArray scrambled = e.value("scrambled").toString().toLatin1();
        SCOPED_TRACE(key.toStdString() + " / " + plain.toStdString());
        EXPECT_EQ(mdlCipher::EncryptText(key, plain), scrambled);
        EXPECT_EQ(mdlCipher::DecryptText(key, scrambled), plain);
    }
}

TEST(WireVectors, Crc32)
{
    const QJsonArray entries = vectors("crc32");
    ASSERT_FALSE(entries.isEmpty());
    const clsCRC32 crc;
    for (const QJsonValue &v : entries) {
        const QJsonObject e = v.toObject();
        QByteArray bytes;
        // A vector gives its input either as ASCII text or as text to be laid out in UTF-16LE, for
        // checksums taken over wide strings.
        if (e.contains("ascii")) {
            bytes = e.value("ascii").toString().toLatin1();
        } else {
            // With neither field the entry is malformed, and the test stops rather than
            // checksumming an empty array.
            ASSERT_TRUE(e.contains("utf16le"));
            // Two bytes per character, low byte first.
            for (const QChar ch : e.value("utf16le").toString()) {
                bytes.append(char(ch.unicode() & 0xFF));
                bytes.append(char(ch.unicode() >> 8));
            }
        }
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_EQ(crc.GetByteArrayCrc32(bytes), e.value("signed").toInteger());
    }
}

TEST(WireVectors, Base64InLinesOf72)
{
    const QJsonArray entries = vectors("base64_72");
    ASSERT_FALSE(entries.isEmpty());
    for (const QJsonValue &v : entries) {
        const QJsonObject e = v.toObject();
        const int n = e.value("n").toInt();
        QByteArray bytes;
        // Only the length is stored; the input bytes come from this formula, e.g. n = 3 gives 11,
        // 48, 85.
        for (int i = 0; i < n; ++i)
            bytes.append(char((i * 37 + 11) & 255));
        const QByteArray encoded = e.value("encoded").toString().toLatin1();
        SCOPED_TRACE(n);
        // The encoder must match the reference output exactly, line breaks included, not just the
        // Base64 alphabet.
        EXPECT_EQ(mdlEnc64::MyEncode(bytes), encoded);
        QByteArray decoded;
        // MyDecode reports success by its return value and writes the bytes through the pointer.
        ASSERT_TRUE(mdlEnc64::MyDecode(encoded, &decoded));
        EXPECT_EQ(decoded, bytes);
    }
}

} // namespace
