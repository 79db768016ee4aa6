/*
 * Tests mdlEnc64, a Base64 coder whose encoder breaks the output into lines of 72 characters, each
 * full line ended by CR LF. Its decoder skips line breaks and treats characters outside the
 * alphabet as zero bits. It reports a wrong length through its return value and an optional
 * DecodeError instead of throwing. patternBytes makes repeatable input of any length, and
 * withoutLineBreaks turns encoded text back into plain Base64 so it can be compared with
 * QByteArray::toBase64.
 */
#include "mdlEnc64.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

QByteArray patternBytes(int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char((i * 37 + 11) & 255));
    return out;
}

QByteArray withoutLineBreaks(QByteArray text)
{
    return text.replace("\r\n", "");
}

TEST(mdlEnc64, PaddingAndLineBreaks)
{
    const struct {
        QByteArray input;
        QByteArray expected;
    } cases[] = {
        {"abc", "YWJj"},
        {"A", "QQ=="},
        {"AB", "QUI="},
        {QByteArray("\0\0\0\xff", 4), "AAAA/w=="},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mdlEnc64::MyEncode(c.input), c.expected) << c.input.toHex().toStdString();

    // Line lengths: a full last line is followed by CR LF, a shorter one is not.
    const struct {
        int bytes;
        int lines;
        int lastLine;
        bool lastBreak;
    } widths[] = {
        {53, 1, 72, true}, // 71 characters and "=" fill the line
        {54, 1, 72, true}, {55, 2, 4, false}, {108, 2, 72, true}, {4096, 76, 64, false},
    };
    // For example, 55 bytes encode to 19 groups of four, 76 characters: 72 fill the first line and
    // the last 4 form a second line with no break after it.
    for (const auto &w : widths) {
        SCOPED_TRACE(w.bytes);
        const QByteArray encoded = mdlEnc64::MyEncode(patternBytes(w.bytes));
        QList<QByteArray> lines = encoded.split('\n');
        if (w.lastBreak) {
            ASSERT_TRUE(lines.last().isEmpty());
            lines.removeLast();
        }
        ASSERT_EQ(lines.size(), w.lines);
        // Every line but the last must be 72 characters plus the CR left behind by splitting on
        // LF.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_EQ(lines[i].size(), 73);
            EXPECT_TRUE(lines[i].endsWith('\r'));
        }
        EXPECT_EQ(lines.last().size(), w.lastLine + (w.lastBreak ? 1 : 0));
        EXPECT_EQ(withoutLineBreaks(encoded), patternBytes(w.bytes).toBase64());
    }
    // 4096 bytes make 1366 groups of four characters, 5464 in all, as plain Base64 would.
    EXPECT_EQ(withoutLineBreaks(mdlEnc64::MyEncode(patternBytes(4096))).size(), 5464);
}

TEST(mdlEnc64, DecodeRoundTripWithOrWithoutLineBreaks)
{
    for (int n : {1, 2, 3, 53, 54, 55, 4096}) {
        SCOPED_TRACE(n);
        const QByteArray bytes = patternBytes(n);
        const QByteArray encoded = mdlEnc64::MyEncode(bytes);
        for (const QByteArray &form :
             {encoded, withoutLineBreaks(encoded), QByteArray(encoded).replace("\r\n", "\n\r\r")}) {
            QByteArray decoded;
            ASSERT_TRUE(mdlEnc64::MyDecode(form, &decoded));
            EXPECT_EQ(decoded, bytes);
        }
    }
}

TEST(mdlEnc64, DecodeLenientAlphabetAndPadCount)
{
    const struct {
        QByteArray input;
        QByteArray expected;
    } cases[] = {
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QQ\r\n==", "A"},
        {"YWJj", "abc"},
        // Characters outside the alphabet count as zero bits.
        {"!!!!", QByteArray(3, '\0')},
        {"Y*Jj", QByteArray("\x60\x02\x63", 3)},
        {"", ""},
    };
    // In "Y*Jj" the * counts as 0, so Y (24) and 0 give the byte 0x60, and 0 with J (9) and j (35)
    // give 0x02 and 0x63.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        // The output starts non-empty to show that a successful decode replaces it, even with an
        // empty result.
        QByteArray decoded("unchanged");
        ASSERT_TRUE(mdlEnc64::MyDecode(c.input, &decoded));
        EXPECT_EQ(decoded, c.expected);
    }
}

TEST(mdlEnc64, BadLengthIsReportedNotThrown)
{
    for (const QByteArray &bad :
         {QByteArray("QUJDR"), QByteArray("Q"), QByteArray("QQ=\r\n"), QByteArray("QUJD\r\nQQ=")}) {
        SCOPED_TRACE(bad.toStdString());
        QByteArray out("kept");
        mdlEnc64::DecodeError error;
        // With line breaks dropped, these inputs are 5, 1, 3 and 7 characters long, none a
        // multiple of four, so decoding returns false and leaves the output untouched.
        EXPECT_FALSE(mdlEnc64::MyDecode(bad, &out, &error));
        EXPECT_EQ(out, QByteArray("kept"));
        EXPECT_EQ(error.number, -2147221504);
        EXPECT_EQ(error.source, QStringLiteral("MyDecode"));
        EXPECT_EQ(error.description, QStringLiteral("Input string is not valid Base64."));
    }
    QString text(QStringLiteral("kept"));
    // The QString overload fails the same way on a 5-character input, with no DecodeError passed.
    EXPECT_FALSE(mdlEnc64::MyDecode(QStringLiteral("abcde"), &text));
    EXPECT_EQ(text, QStringLiteral("kept"));
}

TEST(mdlEnc64, TextFormsGoThroughWindows1252)
{
    const QString text = QStringLiteral("caf\u00e9 \u20ac");
    const QString encoded = mdlEnc64::MyEncode(text);
    // Six characters become six bytes and so eight Base64 characters, so é and € each become one
    // byte before encoding.
    EXPECT_EQ(encoded, QStringLiteral("Y2Fm6SCA"));
    QString decoded;
    ASSERT_TRUE(mdlEnc64::MyDecode(encoded, &decoded));
    EXPECT_EQ(decoded, text);
}

} // namespace
