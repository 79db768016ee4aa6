/*
 * Checks that isCanonicalIpv4 accepts only plain dotted quads of four decimal parts. Each string
 * in a table is paired with its expected answer, and a separate test checks that non-ASCII digits
 * are refused.
 */
#include "Ipv4.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

struct Ipv4Case {
    const char *text;
    bool canonical;
};

// Every accepted row has four parts from 0 to 255. The refused rows each break one rule: too few
// or too many parts, empty parts, values above 255, leading zeros, signs, spaces, hex, a prefix
// length, letters, or the single-number form.
const Ipv4Case kCases[] = {
    {"0.0.0.0", true},       {"127.0.0.2", true},   {"10.0.0.10", true},     {"255.255.255.255", true},
    {"192.168.100.1", true}, {"", false},           {"1.2.3", false},        {"1.2.3.4.5", false},
    {"1.2.3.4.", false},     {".1.2.3.4", false},   {"1..2.3", false},       {"256.0.0.1", false},
    {"1.2.3.1000", false},   {"01.2.3.4", false}, // leading zero: some parsers read it as octal
    {"1.2.3.00", false},     {"1.2.3.4 ", false},   {" 1.2.3.4", false},     {"+1.2.3.4", false},
    {"1.2.3.-4", false},     {"0x7f.0.0.1", false}, {"1.2.3.4/24", false},   {"../1.2.3.4", false},
    {"1.2.3.4\\x", false},   {"a.b.c.d", false},    {"2130706433", false}, // one-number form of 127.0.0.1
    {"10.1", false},         {"::1", false},        {"host.example", false},
};

TEST(Ipv4, CanonicalDottedForm)
{
    for (const Ipv4Case &c : kCases) {
        // SCOPED_TRACE puts the input text on any failure raised inside this pass of the loop.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isCanonicalIpv4(QString::fromLatin1(c.text)), c.canonical);
    }
}

TEST(Ipv4, FullWidthDigitsAreRefused)
{
    // Non-ASCII digits must not pass as decimal parts.
    EXPECT_FALSE(isCanonicalIpv4(QStringLiteral("\uFF11.2.3.4")));
    EXPECT_FALSE(isCanonicalIpv4(QStringLiteral("1.2.3.\u0664")));
}

} // namespace
