/*
 * Tests IniFile, an in-memory INI document whose section and key names match without regard to
 * case, and SettingsStore, which converts its text values to and from typed settings and keeps
 * them in a file under the XDG configuration home. IniFile is driven through setValue, parse,
 * remove and removeSection, and checked through value, keys, sectionNames and serialize. Round
 * trips feed serialize output back into parse to show that names, order and values come back
 * unchanged. File tests run inside a ScopedXdgHome, so save, load and removeAll touch only a
 * temporary home. Conversion tests check the static toX and fromX helpers case by case.
 */
#include "IniFile.h"
#include "ScopedXdgHome.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

using testsupport::ScopedXdgHome;

namespace {

// Writes raw bytes to a file. A failing ASSERT_TRUE in a helper returns only from the helper, so
// the calling test goes on after a failed open.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Names that differ only in case address one entry. The second setValue overwrites the first, yet
// sectionNames and keys report the spelling used when the entry was first made.
TEST(IniFile, NamesAreOneWithoutRegardToCase)
{
    IniFile ini;
    ini.setValue(QStringLiteral("Settings"), QStringLiteral("top"), QStringLiteral("1"));
    ini.setValue(QStringLiteral("SETTINGS"), QStringLiteral("Top"), QStringLiteral("2"));
    EXPECT_EQ(ini.value(QStringLiteral("settings"), QStringLiteral("TOP")), QStringLiteral("2"));
    EXPECT_EQ(ini.sectionNames(), QStringList{QStringLiteral("Settings")});
    EXPECT_EQ(ini.keys(QStringLiteral("Settings")), QStringList{QStringLiteral("top")}); // first spelling kept

    // The same in a hand-written file: the later line wins, and it stays one key.
    ini.parse("[Settings]\nTop=1\n[settings]\ntop=5\nLeft=3\n");
    // The [settings] header reopens the section parsed as [Settings], so there is one section with
    // two keys, Top and Left.
    EXPECT_EQ(ini.sectionNames().size(), 1);
    EXPECT_EQ(ini.keys(QStringLiteral("Settings")).size(), 2);
    EXPECT_EQ(ini.value(QStringLiteral("Settings"), QStringLiteral("Top")), QStringLiteral("5"));

    // Removal also matches without regard to case, in both the section and the key name.
    ini.remove(QStringLiteral("settings"), QStringLiteral("TOP"));
    EXPECT_FALSE(ini.contains(QStringLiteral("Settings"), QStringLiteral("top")));
}

// Beyond ASCII, two names are one exactly when the toolkit's comparison without regard
// to case finds them equal, as it did before the names were indexed.
TEST(IniFile, NamesBeyondAsciiAreOneAsTheToolkitComparesThem)
{
    // These pairs are ones where full case folding and simple case comparison could disagree. The
    // test makes no claim about which pairs match, since the expected answer always comes from
    // QString::compare.
    const QString names[] = {
        QStringLiteral("\u00c4rger"),
        QStringLiteral("\u00e4RGER"), // A and a with diaeresis
        QStringLiteral("Stra\u00dfe"),
        QStringLiteral("STRASSE"), // sharp s
        QStringLiteral("\u03a3\u03bf\u03c6"),
        QStringLiteral("\u03c3\u03bf\u03c6"), // capital and small sigma
        QStringLiteral("\u03c2"),
        QStringLiteral("\u03c3"), // final and small sigma
        QStringLiteral("\u212a"),
        QStringLiteral("k"), // Kelvin sign
        QStringLiteral("\u0130"),
        QStringLiteral("i"), // capital I with dot
        QStringLiteral("\u0131"),
        QStringLiteral("I"), // dotless i
        QStringLiteral("\u0178"),
        QStringLiteral("\u00ff"), // Y with diaeresis
        QStringLiteral("\U00010400"),
        QStringLiteral("\U00010428"), // a capital and small pair beyond 16 bits
        QStringLiteral("\u01c4"),
        QStringLiteral("\u01c6"), // DZ with caron, one character
        QStringLiteral("x\u0301"),
        QStringLiteral("X\u0301"), // a combining mark
    };
    // Every ordered pair, each name with itself included, runs in a fresh IniFile: 22 names give
    // 484 runs.
    for (const QString &a : names) {
        for (const QString &b : names) {
            IniFile ini;
            ini.setValue(QStringLiteral("S"), a, QStringLiteral("first"));
            ini.setValue(QStringLiteral("S"), b, QStringLiteral("second"));
            ini.setValue(a, QStringLiteral("k"), QStringLiteral("first"));
            ini.setValue(b, QStringLiteral("k"), QStringLiteral("second"));
            // The index must agree with QString::compare for every pair, in both directions.
            const bool one = a.compare(b, Qt::CaseInsensitive) == 0;
            EXPECT_EQ(ini.keys(QStringLiteral("S")).size(), one ? 1 : 2) << qPrintable(a + u' ' + b);
            // When a and b are one name, the second write replaced the first, so reading a returns
            // second.
            EXPECT_EQ(ini.value(QStringLiteral("S"), a), one ? QStringLiteral("second") : QStringLiteral("first"))
                << qPrintable(a + u' ' + b);
            // The sections are S plus a and b. They merge into 2 when a and b are one name,
            // otherwise there are 3.
            EXPECT_EQ(ini.sectionNames().size(), one ? 2 : 3) << qPrintable(a + u' ' + b);
            // Key k was written in section b last, so reading it back as K finds second whatever a
            // was.
            EXPECT_EQ(ini.value(b, QStringLiteral("K")), QStringLiteral("second")) << qPrintable(a + u' ' + b);
        }
    }
}

// Removed keys leave the order of the others as it was, however many are removed, and
// a key written again after its removal goes to the end.
TEST(IniFile, RemovalsKeepTheOrderOfTheOtherKeys)
{
    // expected mirrors the key order IniFile should report and is updated alongside every change.
    IniFile ini;
    QStringList expected;
    for (int i = 0; i < 1000; ++i) {
        ini.setValue(QStringLiteral("Big"), QStringLiteral("Key%1").arg(i), QString::number(i));
        expected += QStringLiteral("Key%1").arg(i);
    }
    // A second section after Big checks that removing Big later leaves After reachable.
    ini.setValue(QStringLiteral("After"), QStringLiteral("x"), QStringLiteral("1"));
    // Keys 0, 3, 6, ... are removed through differently cased names. Those with even i (0, 6, 12,
    // ...) are then written again as KEYi and must go to the end, not back to their old place.
    for (int i = 0; i < 1000; i += 3) {
        ini.remove(QStringLiteral("BIG"), QStringLiteral("key%1").arg(i));
        expected.removeOne(QStringLiteral("Key%1").arg(i));
        if (i % 2 == 0) { // and written again, in another spelling
            ini.setValue(QStringLiteral("big"), QStringLiteral("KEY%1").arg(i), QStringLiteral("again"));
            expected += QStringLiteral("KEY%1").arg(i);
        }
    }
    // Keys 1, 4, 7, ... go too. That leaves 333 original keys (2, 5, 8, ...) followed by 167
    // rewritten ones, 500 in all.
    for (int i = 1; i < 1000; i += 3) {
        ini.remove(QStringLiteral("Big"), QStringLiteral("Key%1").arg(i));
        expected.removeOne(QStringLiteral("Key%1").arg(i));
    }
    EXPECT_EQ(ini.keys(QStringLiteral("Big")), expected);
    for (const QString &key : std::as_const(expected))
        EXPECT_TRUE(ini.contains(QStringLiteral("Big"), key.toLower())) << qPrintable(key);
    // Key1 was removed in the second loop and never written again.
    EXPECT_FALSE(ini.contains(QStringLiteral("Big"), QStringLiteral("Key1")));
    // Key2 was never touched and keeps 2. Key6 is divisible by 3 and even, so it was rewritten to
    // again.
    EXPECT_EQ(ini.value(QStringLiteral("Big"), QStringLiteral("key2")), QStringLiteral("2"));
    EXPECT_EQ(ini.value(QStringLiteral("Big"), QStringLiteral("key6")), QStringLiteral("again"));

    // The expected bytes are rebuilt the way serialize writes a section: a header, then name=value
    // lines in key order, then a blank line.
    QByteArray written("[Big]\n");
    for (const QString &key : std::as_const(expected))
        written += key.toLatin1() + '=' + ini.value(QStringLiteral("Big"), key)->toLatin1() + '\n';
    written += "\n[After]\nx=1\n\n";
    EXPECT_EQ(ini.serialize(), written);

    // A section removed from the front leaves the others found.
    ini.removeSection(QStringLiteral("big"));
    EXPECT_EQ(ini.sectionNames(), QStringList{QStringLiteral("After")});
    EXPECT_EQ(ini.value(QStringLiteral("AFTER"), QStringLiteral("X")), QStringLiteral("1"));
    // A section created after the removal is appended after After.
    ini.setValue(QStringLiteral("Big"), QStringLiteral("new"), QStringLiteral("2"));
    EXPECT_EQ(ini.serialize(), QByteArray("[After]\nx=1\n\n[Big]\nnew=2\n\n"));
}

TEST(IniFile, AnyNameAndValueSurvivesARoundTrip)
{
    // These texts carry what an INI writer must escape to read them back: emptiness, outer blanks,
    // line breaks, a tab, equals and comment characters, percent signs, backslashes, brackets,
    // quotes, non-ASCII characters and an embedded NUL.
    const QString awkward[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral(" leading and trailing "),
        QStringLiteral("two\r\nlines\tand a tab"),
        QStringLiteral("100% = all; #not a comment"),
        QStringLiteral("%41 stays as typed"),
        QStringLiteral("@"),
        QStringLiteral("[bracketed]"),
        QStringLiteral("; semicolon first"),
        QStringLiteral("# hash first"),
        QStringLiteral("SOFTWARE\\Orvane\\Varlo\\"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("caf\u00e9 \u20ac \u65e5\u672c \u00a0"),
        QStringLiteral("nul\u0000inside"),
    };
    IniFile written;
    int n = 0;
    for (const QString &text : awkward) {
        // Each text as a section name, a key name and a value.
        written.setValue(text, QStringLiteral("k%1").arg(n), text);
        written.setValue(QStringLiteral("keys"), text, QStringLiteral("v%1").arg(n));
        ++n;
    }
    IniFile read;
    // The second document is built only from the serialized bytes, so every check below tests
    // escaping in serialize against unescaping in parse.
    read.parse(written.serialize());
    n = 0;
    for (const QString &text : awkward) {
        EXPECT_EQ(read.value(text, QStringLiteral("k%1").arg(n)), text) << n;
        EXPECT_EQ(read.value(QStringLiteral("keys"), text), QStringLiteral("v%1").arg(n)) << n;
        ++n;
    }
    // Section order survives, and serializing the read copy yields the same bytes.
    EXPECT_EQ(read.sectionNames(), written.sectionNames());
    EXPECT_EQ(read.serialize(), written.serialize());
}

TEST(IniFile, ReadsHandWrittenFiles)
{
    IniFile ini;
    // The input starts with a UTF-8 byte order mark and uses CRLF line ends. It mixes comments, a
    // key before any header, padded names and values, a line without an equals sign, an empty
    // section and a header missing its closing bracket.
    ini.parse("\xEF\xBB\xBF; a comment\r\n"
              "loose=before any section\r\n"
              "[Me]\r\n"
              "  MyName  =  Ann  \r\n"
              "# another comment\r\n"
              "this line has no equals sign\r\n"
              "Path=C:\\temp\\100%\r\n"
              "[Empty]\r\n"
              "[Broken\r\n"
              "x=1\r\n");
    // A key before any header lands in the section with the empty name.
    EXPECT_EQ(ini.value(QString(), QStringLiteral("loose")), QStringLiteral("before any section"));
    // Blanks around names and values are trimmed.
    EXPECT_EQ(ini.value(QStringLiteral("Me"), QStringLiteral("MyName")), QStringLiteral("Ann"));
    // Backslashes and percent signs are taken literally, not as escapes.
    EXPECT_EQ(ini.value(QStringLiteral("Me"), QStringLiteral("Path")), QStringLiteral("C:\\temp\\100%"));
    // Comments and the line without an equals sign add no key, leaving only MyName and Path.
    EXPECT_EQ(ini.keys(QStringLiteral("Me")).size(), 2);
    EXPECT_TRUE(ini.hasSection(QStringLiteral("Empty")));
    // A header missing its closing bracket still opens a section, named by the rest of the line.
    EXPECT_EQ(ini.value(QStringLiteral("Broken"), QStringLiteral("x")), QStringLiteral("1"));

    // Keys outside any section are written back where they can be read again.
    IniFile again;
    // Empty survives the round trip, so serialize writes headers even for sections without keys.
    again.parse(ini.serialize());
    EXPECT_EQ(again.value(QString(), QStringLiteral("loose")), QStringLiteral("before any section"));
    EXPECT_TRUE(again.hasSection(QStringLiteral("Empty")));
}

// A header without a name opens no section: its keys are neither merged into the
// section above nor moved to the top of the file by the next save.
TEST(IniFile, AHeaderWithoutANameIsRefusedWithItsKeys)
{
    // Each header names nothing once brackets and blanks are stripped. The keys after it, up to
    // [Settings], are dropped, including a second MyName that must not overwrite Me.
    for (const char *header : {"[", "[]", "[  ]", "[\t]"}) {
        IniFile ini;
        ini.parse(QByteArray("[Me]\nMyName=Ann\n") + header + "\nMyName=Eve\nstray=1\n[Settings]\nx=2\n");
        EXPECT_EQ(ini.sectionNames(), (QStringList{"Me", "Settings"})) << header;
        EXPECT_EQ(ini.value(QStringLiteral("Me"), QStringLiteral("MyName")), QStringLiteral("Ann")) << header;
        EXPECT_FALSE(ini.contains(QString(), QStringLiteral("stray"))) << header;
        EXPECT_FALSE(ini.contains(QStringLiteral("Me"), QStringLiteral("stray"))) << header;
        EXPECT_EQ(ini.value(QStringLiteral("Settings"), QStringLiteral("x")), QStringLiteral("2")) << header;
        // Neither the refused header nor its keys appear in the output.
        EXPECT_EQ(ini.serialize(), QByteArray("[Me]\nMyName=Ann\n\n[Settings]\nx=2\n\n")) << header;
    }
}

// Found by fuzzing: a key outside any section that begins with U+FEFF lost it when
// read again, since the reader takes that character at the start for a byte order mark.
TEST(IniFile, AKeyBeginningWithAByteOrderMarkSurvivesARoundTrip)
{
    // The loose key is written before any header. Comparing keys and re-serialized bytes shows its
    // leading U+FEFF stays part of the name.
    IniFile ini;
    ini.setValue(QString(), QString(QChar(0xFEFF)) + QStringLiteral("loose"), QStringLiteral("1"));
    ini.setValue(QStringLiteral("Me"), QStringLiteral("MyName"), QStringLiteral("Ann"));
    IniFile again;
    again.parse(ini.serialize());
    EXPECT_EQ(again.keys(QString()), ini.keys(QString()));
    EXPECT_EQ(again.serialize(), ini.serialize());
}

// save must leave the file with mode 0600 and the folder it sits in with 0700.
TEST(IniFile, SavesPrivatelyAndKeepsEmptySections)
{
    ScopedXdgHome home;
    const QString path = home.path(QStringLiteral("config/Orvane/test.ini"));
    IniFile ini(path);
    // addSection records a section with no keys, which must still be saved and reloaded.
    ini.addSection(QStringLiteral("Nothing in here"));
    ini.setValue(QStringLiteral("Me"), QStringLiteral("MyName"), QStringLiteral("Ann"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(testsupport::unixMode(path), 0600);
    EXPECT_EQ(testsupport::unixMode(home.path(QStringLiteral("config/Orvane"))), 0700);

    IniFile reread(path);
    ASSERT_TRUE(reread.load());
    EXPECT_TRUE(reread.hasSection(QStringLiteral("nothing in here")));
    EXPECT_TRUE(reread.keys(QStringLiteral("Nothing in here")).isEmpty());
    EXPECT_EQ(reread.value(QStringLiteral("me"), QStringLiteral("myname")), QStringLiteral("Ann"));

    // A file that does not exist loads successfully as an empty document. Only an existing file
    // that cannot be read makes load fail.
    IniFile missing(home.path(QStringLiteral("config/none.ini")));
    EXPECT_TRUE(missing.load());
    EXPECT_TRUE(missing.isEmpty());
}

TEST(IniFile, AnUnreadableFileIsReported)
{
    ScopedXdgHome home;
    // A folder where the file should be.
    const QString folder = home.path(QStringLiteral("folder.ini"));
    // A directory standing at the file's path makes load fail and leaves the document empty.
    QDir().mkpath(folder);
    IniFile notAFile(folder);
    EXPECT_FALSE(notAFile.load());
    EXPECT_TRUE(notAFile.isEmpty());

    if (::geteuid() == 0)
        return; // file modes do not bind the superuser
    const QString path = home.path(QStringLiteral("locked.ini"));
    writeFile(path, "[Me]\nMyName=Ann\n");
    // Empty permissions remove all access, so opening the file for reading fails for a normal
    // user.
    QFile::setPermissions(path, QFileDevice::Permissions());
    IniFile locked(path);
    EXPECT_FALSE(locked.load());
    EXPECT_TRUE(locked.isEmpty());
}

TEST(SettingsConversions, Boolean)
{
    struct Case {
        const char *text;
        std::optional<bool> value;
    };
    // The words True and False are accepted in any case and with surrounding blanks. Any other
    // text must parse as a number, where nonzero is true and zero false. Other words, empty text
    // and nan give nullopt.
    const Case cases[] = {
        {"True", true},
        {"False", false},
        {"TRUE", true},
        {"false", false},
        {" true ", true},
        {"0", false},
        {"-1", true},
        {"1", true},
        {"2.5", true},
        {"0.0", false},
        {"yes", std::nullopt},
        {"", std::nullopt},
        {"Truely", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingsStore::toBoolean(QString::fromLatin1(c.text)), c.value) << c.text;
    // fromBoolean writes capitalized words, which toBoolean reads back.
    EXPECT_EQ(SettingsStore::fromBoolean(true), QStringLiteral("True"));
    EXPECT_EQ(SettingsStore::fromBoolean(false), QStringLiteral("False"));
}

TEST(SettingsConversions, WholeNumbersRoundHalvesToEven)
{
    struct Case {
        const char *text;
        std::optional<qint16> integer;
        std::optional<qint32> whole;
    };
    // Fractions round half to even: 12.5 to 12, 13.5 to 14, -2.5 to -2, and 12.4999 goes down.
    // Exponent notation is accepted. After rounding, toInteger fails outside the qint16 range and
    // toLong outside qint32. Here -2147483647 - 1 spells the qint32 minimum without an
    // out-of-range literal.
    const Case cases[] = {
        {"1000", 1000, 1000},
        {"-1", -1, -1},
        {"12.5", 12, 12},
        {"13.5", 14, 14},
        {"-2.5", -2, -2},
        {"0.5", 0, 0},
        {"1.5", 2, 2},
        {"12.4999", 12, 12},
        {" 42 ", 42, 42},
        {"1e3", 1000, 1000},
        {"32767", 32767, 32767},
        {"-32768", -32768, -32768},
        {"32767.5", std::nullopt, 32768}, // rounds past the 16-bit range
        {"70000", std::nullopt, 70000},
        {"2147483647", std::nullopt, 2147483647},
        {"2147483648", std::nullopt, std::nullopt},
        {"-2147483648", std::nullopt, -2147483647 - 1},
        {"abc", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SettingsStore::toInteger(QString::fromLatin1(c.text)), c.integer) << c.text;
        EXPECT_EQ(SettingsStore::toLong(QString::fromLatin1(c.text)), c.whole) << c.text;
    }
}

TEST(SettingsConversions, TwipsAsSingle)
{
    EXPECT_EQ(SettingsStore::toSingle(QStringLiteral("1200")), 1200.0f);
    EXPECT_EQ(SettingsStore::toSingle(QStringLiteral("-15")), -15.0f);
    EXPECT_EQ(SettingsStore::toSingle(QStringLiteral("1234.5")), 1234.5f);
    EXPECT_EQ(SettingsStore::toSingle(QStringLiteral("wide")), std::nullopt);
    // 1e40 is beyond the float range, so it gives nullopt rather than infinity.
    EXPECT_EQ(SettingsStore::toSingle(QStringLiteral("1e40")), std::nullopt);
    EXPECT_EQ(SettingsStore::fromSingle(1200.0f), QStringLiteral("1200"));
    EXPECT_EQ(SettingsStore::fromSingle(-15.0f), QStringLiteral("-15"));
    // fromSingle must write enough digits to read each float back exactly. The set includes 0.1f,
    // a value past 2^24 (16777217.0f is stored as the nearest float), and negative zero, which
    // compares equal to zero.
    for (const float value : {0.1f, 1234.5f, 3.0e7f, -0.0f, 16777217.0f})
        EXPECT_EQ(SettingsStore::toSingle(SettingsStore::fromSingle(value)), value) << value;
}

TEST(SettingsStore, TypedReadsFallBackToTheirDefault)
{
    ScopedXdgHome home;
    // Each value is chosen to fail one conversion. Left is no number and Visible is no boolean.
    // WindowState 70000 overflows a 16-bit integer but fits a long.
    writeFile(home.path(QStringLiteral("s.ini")), "[Settings]\nLeft=wide\nTop=300\nVisible=maybe\nWindowState=70000\n");
    SettingsStore store(home.path(QStringLiteral("s.ini")));
    ASSERT_TRUE(store.load());
    // A value that cannot be converted yields the default that was passed in.
    EXPECT_EQ(store.readSingle(QStringLiteral("Settings"), QStringLiteral("Left"), 15.0f), 15.0f);
    EXPECT_EQ(store.readSingle(QStringLiteral("settings"), QStringLiteral("top"), 15.0f), 300.0f);
    EXPECT_EQ(store.readBoolean(QStringLiteral("Settings"), QStringLiteral("Visible"), true), true);
    EXPECT_EQ(store.readInteger(QStringLiteral("Settings"), QStringLiteral("WindowState"), 0), 0);
    EXPECT_EQ(store.readLong(QStringLiteral("Settings"), QStringLiteral("WindowState"), 0), 70000);
    // Missing keys and missing sections also fall back to the default.
    EXPECT_EQ(store.readLong(QStringLiteral("Settings"), QStringLiteral("Missing"), 7), 7);
    EXPECT_EQ(store.value(QStringLiteral("Nowhere"), QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST(SettingsStore, LivesInTheConfigFolderAndCanBeRemoved)
{
    ScopedXdgHome home;
    // The default path follows the XDG configuration home that ScopedXdgHome sets.
    EXPECT_EQ(SettingsStore::defaultFilePath(), home.path(QStringLiteral("config/Orvane/Varlo.ini")));
    // A default-constructed store uses defaultFilePath.
    SettingsStore store;
    store.writeBoolean(QStringLiteral("Me"), QStringLiteral("SmallIcons"), true);
    ASSERT_TRUE(store.save());
    ASSERT_TRUE(QFile::exists(store.filePath()));

    SettingsStore reread;
    ASSERT_TRUE(reread.load());
    EXPECT_TRUE(reread.readBoolean(QStringLiteral("ME"), QStringLiteral("smallicons"), false));
    // removeAll deletes the file and clears the values held in memory.
    ASSERT_TRUE(reread.removeAll());
    EXPECT_FALSE(QFile::exists(store.filePath()));
    EXPECT_FALSE(reread.contains(QStringLiteral("Me"), QStringLiteral("SmallIcons")));
}
