#include "Base64Codec.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <optional>

#include <gtest/gtest.h>

namespace {

using namespace Base64Codec;

QByteArray patternBytes(int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char((i * 53 + 7) & 255));
    return out;
}

// Each option against the inputs where the forms part ways; kRefused marks a refusal.
TEST(Base64Codec, DecodeOptionsTable)
{
    const QByteArray kRefused = "<refused>";
    const struct {
        const char *name;
        QByteArray text;
        DecodeOptions options;
        QByteArray expected;
    } cases[] = {
        // The envelope form: CR LF pairs only, "=" dropped anywhere, any length.
        {"envelope whole group", "QUJD", kEnvelopeDecode, "ABC"},
        {"envelope two pads", "QQ==", kEnvelopeDecode, "A"},
        {"envelope one pad", "QUI=", kEnvelopeDecode, "AB"},
        {"envelope lone character gives a zero byte", "Q", kEnvelopeDecode, QByteArray(1, '\0')},
        {"envelope CR LF line break", "QUJD\r\nRA==", kEnvelopeDecode, "ABCD"},
        {"envelope blank lines", "Q\r\n\r\nQ", kEnvelopeDecode, "A"},
        {"envelope lone CR reads as zero", "QU\rJD", kEnvelopeDecode, QByteArray("\x41\x40\x09\x00", 4)},
        {"envelope lone LF reads as zero", "Q\nQ=", kEnvelopeDecode, "\x40\x04"},
        {"envelope pads inside are skipped", "Q=Q=Q", kEnvelopeDecode, "\x41\x04"},
        {"envelope foreign character reads as zero", "Q*QQ", kEnvelopeDecode, "\x40\x04\x10"},
        {"envelope empty", "", kEnvelopeDecode, ""},
        {"envelope only a line break", "\r\n", kEnvelopeDecode, ""},
        // The chunk form: every CR and LF dropped, pads cut from the end, whole groups only.
        {"chunk whole group", "QUJD", kChunkDecode, "ABC"},
        {"chunk two pads", "QQ==", kChunkDecode, "A"},
        {"chunk CR LF line break", "QUJD\r\nRA==", kChunkDecode, "ABCD"},
        {"chunk lone LF dropped", "QUJ\nD", kChunkDecode, "ABC"},
        {"chunk lone CR dropped", "QUJ\rD", kChunkDecode, "ABC"},
        {"chunk pads across a line break", "QQ=\r\n=", kChunkDecode, "A"},
        {"chunk three characters refused", "QQ=", kChunkDecode, kRefused},
        {"chunk one character refused", "Q", kChunkDecode, kRefused},
        {"chunk pad inside reads as zero, one cut", "Q=QQ", kChunkDecode, "\x40\x04"},
        {"chunk two pads anywhere cut two", "QQ==QUJD", kChunkDecode, QByteArray("\x41\x00\x00\x41", 4)},
        {"chunk only pads", "====", kChunkDecode, QByteArray(1, '\0')},
        {"chunk foreign character reads as zero", "Q*QQ", kChunkDecode, "\x40\x04\x10"},
        {"chunk empty", "", kChunkDecode, ""},
        // Each option alone, the others as in the envelope form.
        {"any CR or LF alone", "QUJ\nD", {LineBreaks::AnyCrOrLf, Padding::DroppedAnywhere, Length::Any}, "ABC"},
        {"pads cut alone", "Q=QQ", {LineBreaks::CrLfPairs, Padding::CutFromEnd, Length::Any}, "\x40\x04"},
        {"whole groups alone",
         "QUI=",
         {LineBreaks::CrLfPairs, Padding::DroppedAnywhere, Length::MultipleOfFour},
         kRefused},
        {"whole groups alone, accepted",
         "QUJD",
         {LineBreaks::CrLfPairs, Padding::DroppedAnywhere, Length::MultipleOfFour},
         "ABC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out = "untouched";
        const bool ok = decode(c.text, &out, c.options);
        if (c.expected == kRefused) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(out, QByteArray("untouched"));
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(out.toHex(), c.expected.toHex());
        }
        // The text form reads the same characters the same way.
        QByteArray fromText = "untouched";
        EXPECT_EQ(decode(QString::fromLatin1(c.text), &fromText, c.options), ok);
        EXPECT_EQ(fromText, out);
    }
}

TEST(Base64Codec, TextIsReadByTheLowByteOfEachCharacter)
{
    QByteArray out;
    // U+0144 has the low byte of "D"; U+010D that of CR, yet it is no line break.
    ASSERT_TRUE(decode(QStringView(u"QUJ\u0144"), &out, kEnvelopeDecode));
    EXPECT_EQ(out, QByteArray("ABC"));
    ASSERT_TRUE(decode(QStringView(u"QU\u010D\nJD"), &out, kEnvelopeDecode));
    QByteArray withZeros;
    ASSERT_TRUE(decode(QByteArrayView("QU\x0d\x01JD"), &withZeros, kEnvelopeDecode));
    EXPECT_EQ(out, withZeros);
}

TEST(Base64Codec, EncodeLineWidths)
{
    const struct {
        int bytes;
        EncodeOptions options;
        QList<int> lines; // lengths of the lines; a trailing 0 means the text ends with CR LF
    } cases[] = {
        {0, kEnvelopeEncode, {0}},      {56, kEnvelopeEncode, {76}}, // one full line alone has no break
        {58, kEnvelopeEncode, {76, 4}}, {114, kEnvelopeEncode, {76, 76, 0}},
        {50, kChunkEncode, {68}},       {54, kChunkEncode, {72, 0}}, // a full line always has its break
        {55, kChunkEncode, {72, 4}},    {108, kChunkEncode, {72, 72, 0}},
        {54, {0, true}, {72}}, // no width: one line
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray bytes = patternBytes(c.bytes);
        const QByteArray encoded = encode(bytes, c.options);
        QList<int> lengths;
        for (const QByteArray &line : encoded.split('\n'))
            lengths.append(int(line.size() - (line.endsWith('\r') ? 1 : 0)));
        EXPECT_EQ(lengths, c.lines);
        EXPECT_EQ(QByteArray(encoded).replace("\r\n", ""), bytes.toBase64());

        // Both forms read their own output back.
        QByteArray decoded;
        const DecodeOptions back = c.options.lineWidth == 72 ? kChunkDecode : kEnvelopeDecode;
        ASSERT_TRUE(decode(encoded, &decoded, back));
        EXPECT_EQ(decoded, bytes);
    }
}

// Every length, in lines of each width: the characters are the toolkit's Base64, broken
// after every width-th character; both forms read their own output back.
TEST(Base64Codec, EncodeAgreesWithTheToolkitAtEveryLength)
{
    const EncodeOptions forms[] = {kChunkEncode, kEnvelopeEncode, {10, true}, {0, true}};
    for (int n = 0; n <= 400; ++n) {
        const QByteArray bytes = patternBytes(n);
        const QByteArray plain = bytes.toBase64();
        for (const EncodeOptions &form : forms) {
            SCOPED_TRACE(testing::Message() << n << " bytes, width " << form.lineWidth);
            const QByteArray encoded = encode(bytes, form);
            const bool broken = form.lineWidth > 0
                && (plain.size() > form.lineWidth || (plain.size() == form.lineWidth && form.breakSingleLine));
            QByteArray expected;
            for (qsizetype at = 0; at < plain.size(); at += broken ? form.lineWidth : plain.size()) {
                expected += plain.mid(at, broken ? form.lineWidth : plain.size());
                if (broken && at + form.lineWidth <= plain.size())
                    expected += "\r\n";
            }
            ASSERT_EQ(encoded, expected);
            QByteArray decoded;
            ASSERT_TRUE(decode(encoded, &decoded, form.lineWidth == 76 ? kEnvelopeDecode : kChunkDecode));
            ASSERT_EQ(decoded, bytes);
        }
    }
}

// A receiver of file chunks takes exactly the chunk fields that are strict Base64 once
// their line breaks are dropped, and reads them as the toolkit's strict decoder does.
TEST(Base64Codec, ChunkReceiverTakesOnlyStrictBase64)
{
    const auto strict = [](const QByteArray &field) -> std::optional<QByteArray> {
        QByteArray chars = field;
        chars.replace('\r', QByteArray()).replace('\n', QByteArray());
        if (chars.size() % 4 != 0)
            return std::nullopt;
        auto result = QByteArray::fromBase64Encoding(chars, QByteArray::AbortOnBase64DecodingErrors);
        return result ? std::optional<QByteArray>(result.decoded) : std::nullopt;
    };
    const QByteArray named[] = {"QUJD\r\nRA==", "QQ=\r\n=", "QUI=",  "QR==",      "Q=QQ",    "QQ==QUJD",
                                "====",         "QQ=Q",     "QUJD=", "Q*QQ",      "QUJ\xC4", "QU\x7FJD",
                                "QU\tJD",       "\r\n",     "",      "QUJDRA=\n="};
    QList<QByteArray> fields(std::begin(named), std::end(named));
    // And many more made of the characters where strict and lenient part ways.
    const QByteArray pieces[] = {"Q", "U", "J", "+", "/", "=", "\r", "\n", "*", "\xC4", "\r\n"};
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        QByteArray field;
        const int length = random.bounded(1, 14);
        for (int k = 0; k < length; ++k)
            field += pieces[random.bounded(int(std::size(pieces)))];
        fields.append(field);
    }
    int taken = 0;
    for (const QByteArray &field : std::as_const(fields)) {
        SCOPED_TRACE(field.toHex().constData());
        QByteArray out = "untouched";
        const bool ok = decode(field, &out, kChunkReceive);
        const std::optional<QByteArray> expected = strict(field);
        ASSERT_EQ(ok, expected.has_value());
        ASSERT_EQ(out, ok ? *expected : QByteArray("untouched"));
        taken += ok;
    }
    EXPECT_GT(taken, 100); // the mix holds fields of both kinds
}

TEST(Base64Codec, DecodeReusesTheCallersBuffer)
{
    QByteArray out;
    out.reserve(1024);
    const char *buffer = out.constData();
    ASSERT_TRUE(decode(QByteArrayView("QUJD"), &out, kEnvelopeDecode));
    EXPECT_EQ(out, QByteArray("ABC"));
    EXPECT_EQ(out.constData(), buffer);
}

} // namespace
