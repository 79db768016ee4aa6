/*
 * Tests mdlRegistry, which keeps registry-style keys and values as sections and entries of an INI
 * file inside the folder ScopedXdgHome provides for each test. It also turns one value under
 * kRunKey into an autostart desktop entry. registryOnDisk reloads the file on its own, so checks
 * see what was saved rather than what the calls returned. Key and value names match without regard
 * to letter case or a trailing backslash. The AutostartEntry tests check how a start command
 * becomes the entry's Exec line with desktop-entry quoting.
 */
#include "AutostartEntry.h"
#include "IniFile.h"
#include "ScopedXdgHome.h"
#include "mdlRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace mdlRegistry;
using testsupport::ScopedXdgHome;

namespace {

const QString kProgramKey = QStringLiteral("SOFTWARE\\Orvane\\Varlo");
const QString kProgramValue = QStringLiteral("Varlo");

IniFile registryOnDisk()
{
    // Loads the file afresh on each call, so every check reads what is on disk at that moment.
    IniFile registry(registryFilePath());
    registry.load();
    return registry;
}

QByteArray autostartContent()
{
    QFile file(AutostartEntry::filePath());
    // A missing or unreadable entry reads as empty, which the content checks then treat as a
    // mismatch.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(mdlRegistry, ValuesAndEmptyKeysSurviveAReload)
{
    ScopedXdgHome home;
    EXPECT_EQ(registryFilePath(), home.path(QStringLiteral("config/Orvane/registry.ini")));
    // The trailing backslash and the empty value name address the key's default value, which
    // reloads under kProgramKey with an empty name.
    ASSERT_TRUE(
        RegSetStringValue(RootKey::CurrentUser, kProgramKey + u'\\', QString(), QStringLiteral("/opt/varlo/varlo")));
    // The same key spelled in other cases must land in the same section, which the count of two
    // sections below confirms.
    ASSERT_TRUE(RegSetStringValue(RootKey::CurrentUser, QStringLiteral("software\\orvane\\VARLO"),
                                  QStringLiteral("Version"), QStringLiteral("1.0.1032")));
    // Deleting a value of a key that does not exist leaves that key created and empty.
    RegDeleteValueName(RootKey::CurrentUser, QStringLiteral("SOFTWARE\\Orvane\\Empty"), QStringLiteral("x"));

    const IniFile registry = registryOnDisk();
    EXPECT_EQ(registry.value(kProgramKey, QString()), QStringLiteral("/opt/varlo/varlo"));
    EXPECT_EQ(registry.value(kProgramKey, QStringLiteral("version")), QStringLiteral("1.0.1032"));
    // The two sections are the program's key, however it was spelled, and the Empty key created by
    // the delete above.
    EXPECT_EQ(registry.sectionNames().size(), 2);
    EXPECT_TRUE(registry.hasSection(QStringLiteral("SOFTWARE\\Orvane\\Empty")));
    EXPECT_TRUE(registry.keys(QStringLiteral("SOFTWARE\\Orvane\\Empty")).isEmpty());
    // None of these writes is to the Run key, so no autostart entry appears.
    EXPECT_FALSE(QFile::exists(AutostartEntry::filePath()));

    // Asked for, a value comes back by any letter case; a missing one is none.
    EXPECT_EQ(RegQueryStringValue(RootKey::CurrentUser, QStringLiteral("software\\ORVANE\\varlo\\"),
                                  QStringLiteral("VERSION")),
              QStringLiteral("1.0.1032"));
    // A missing value and a missing key both give no value at all, not an empty string.
    EXPECT_FALSE(RegQueryStringValue(RootKey::CurrentUser, kProgramKey, QStringLiteral("Missing")).has_value());
    EXPECT_FALSE(RegQueryStringValue(RootKey::CurrentUser, QStringLiteral("SOFTWARE\\Missing"), QString()).has_value());
}

TEST(mdlRegistry, KeysWithSubKeysStay)
{
    ScopedXdgHome home;
    // Both the program's key and its parent hold values, so the parent has a sub-key when the
    // first delete is tried.
    ASSERT_TRUE(RegSetStringValue(RootKey::CurrentUser, kProgramKey, QStringLiteral("Version"), QStringLiteral("1")));
    ASSERT_TRUE(RegSetStringValue(RootKey::CurrentUser, QStringLiteral("SOFTWARE\\Orvane"), QStringLiteral("a"),
                                  QStringLiteral("b")));
    // A key that still has a sub-key is kept; once the sub-key is gone, the parent goes too and
    // the file holds nothing.
    RegDeleteKeyName(RootKey::CurrentUser, QStringLiteral("SOFTWARE\\Orvane"));
    EXPECT_TRUE(registryOnDisk().hasSection(QStringLiteral("SOFTWARE\\Orvane")));
    RegDeleteKeyName(RootKey::CurrentUser, kProgramKey);
    RegDeleteKeyName(RootKey::CurrentUser, QStringLiteral("SOFTWARE\\Orvane"));
    EXPECT_TRUE(registryOnDisk().isEmpty());
    RegDeleteKeyName(RootKey::CurrentUser, QStringLiteral("SOFTWARE\\Missing")); // ignored
}

TEST(mdlRegistry, RunValueIsTheAutostartEntry)
{
    ScopedXdgHome home;
    // The entry lives in the autostart folder of the same config home as the registry file.
    EXPECT_EQ(AutostartEntry::filePath(), home.path(QStringLiteral("config/autostart/varlo.desktop")));
    // The path holds a space, so the quoted command reaches Exec with its quotes kept.
    ASSERT_TRUE(
        RegSetStringValue(RootKey::CurrentUser, kRunKey, kProgramValue, QStringLiteral("\"/opt/Orvane Apps/varlo\"")));
    EXPECT_EQ(autostartContent(),
              QByteArray("[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=Varlo\n"
                         "Exec=\"/opt/Orvane Apps/varlo\"\n"
                         "Terminal=false\n"));
    // Another program's value under the same key is no concern of the entry.
    ASSERT_TRUE(
        RegSetStringValue(RootKey::CurrentUser, kRunKey, QStringLiteral("Other"), QStringLiteral("/bin/other")));
    // Only the program's own value name drives the entry, so setting and deleting Other leaves it
    // in place.
    RegDeleteValueName(RootKey::CurrentUser, kRunKey, QStringLiteral("Other"));
    EXPECT_TRUE(QFile::exists(AutostartEntry::filePath()));

    // Deleting the program's value through a lower-case key and an upper-case name still removes
    // the entry, while the Run section itself stays.
    RegDeleteValueName(RootKey::CurrentUser, QStringLiteral("software\\microsoft\\windows\\currentversion\\run"),
                       QStringLiteral("VARLO"));
    EXPECT_FALSE(QFile::exists(AutostartEntry::filePath()));
    EXPECT_TRUE(registryOnDisk().hasSection(kRunKey));
}

TEST(mdlRegistry, UninstallRemovesValuesKeysAndTheAutostartEntry)
{
    ScopedXdgHome home;
    ASSERT_TRUE(RegSetStringValue(RootKey::CurrentUser, kProgramKey, QString(), QStringLiteral("/opt/varlo/varlo")));
    ASSERT_TRUE(
        RegSetStringValue(RootKey::CurrentUser, kProgramKey, QStringLiteral("Version"), QStringLiteral("1.0.1032")));
    ASSERT_TRUE(
        RegSetStringValue(RootKey::CurrentUser, kRunKey, kProgramValue, QStringLiteral("\"/opt/varlo/varlo\"")));
    ASSERT_TRUE(QFile::exists(AutostartEntry::filePath()));

    // The steps of an uninstall: both values, then the program's key, then its Run value.
    RegDeleteValueName(RootKey::CurrentUser, kProgramKey, QString());
    RegDeleteValueName(RootKey::CurrentUser, kProgramKey, QStringLiteral("Version"));
    RegDeleteKeyName(RootKey::CurrentUser, kProgramKey);
    RegDeleteValueName(RootKey::CurrentUser, kRunKey, kProgramValue);

    const IniFile registry = registryOnDisk();
    EXPECT_FALSE(registry.hasSection(kProgramKey));
    EXPECT_FALSE(registry.contains(kRunKey, kProgramValue));
    EXPECT_FALSE(QFile::exists(AutostartEntry::filePath()));

    // Deleting the whole Run key also takes the entry away.
    ASSERT_TRUE(RegSetStringValue(RootKey::CurrentUser, kRunKey, kProgramValue, QStringLiteral("/opt/varlo/varlo")));
    RegDeleteKeyName(RootKey::CurrentUser, kRunKey);
    EXPECT_FALSE(QFile::exists(AutostartEntry::filePath()));
}

TEST(mdlRegistry, AnUnreadableRegistryIsNeverOverwritten)
{
    ScopedXdgHome home;
    ASSERT_TRUE(RegSetStringValue(RootKey::CurrentUser, kProgramKey, QStringLiteral("Version"), QStringLiteral("1")));
    // A folder where the file should be cannot be read as one.
    QFile::remove(registryFilePath());
    QDir().mkpath(registryFilePath());
    EXPECT_FALSE(RegSetStringValue(RootKey::CurrentUser, kProgramKey, QStringLiteral("Version"), QStringLiteral("2")));
    EXPECT_TRUE(QFileInfo(registryFilePath()).isDir());
}

TEST(AutostartEntry, ExecArgumentQuoting)
{
    struct Case {
        const char *argument;
        const char *exec;
    };
    const Case cases[] = {
        {"/usr/bin/varlo", "/usr/bin/varlo"},
        {"/opt/my app/varlo", "\"/opt/my app/varlo\""},
        {"/opt/$HOME/varlo", "\"/opt/\\$HOME/varlo\""},
        {"/opt/a\"b/varlo", "\"/opt/a\\\"b/varlo\""},
        {"/opt/`x`/varlo", "\"/opt/\\`x\\`/varlo\""},
        {"/opt/back\\slash", "\"/opt/back\\\\slash\""},
        {"/opt/100%/varlo", "/opt/100%%/varlo"},
        {"/opt/100% sure", "\"/opt/100%% sure\""},
        {"/opt/it's", "\"/opt/it's\""},
        {"/opt/a;b&c|d", "\"/opt/a;b&c|d\""},
        {"/opt/~x(1)*?#<>", "\"/opt/~x(1)*?#<>\""},
        {"/opt/tab\there", "\"/opt/tab\there\""},
        {"/opt/a=b,c", "/opt/a=b,c"},
        {"", "\"\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutostartEntry::execArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.exec)) << c.argument;
}

TEST(AutostartEntry, ExecLineFromTheStartCommand)
{
    // A quoted first word is taken as the program and rebuilt with execArgument, dropping quotes
    // it does not need; the rest follow with single spaces and doubled %. In these cases an
    // unquoted command is quoted as a whole, and an empty command or "" gives an empty line.
    EXPECT_EQ(AutostartEntry::execLine(QStringLiteral("\"/opt/my app/varlo\"")),
              QStringLiteral("\"/opt/my app/varlo\""));
    EXPECT_EQ(AutostartEntry::execLine(QStringLiteral("\"/usr/bin/varlo\"")), QStringLiteral("/usr/bin/varlo"));
    EXPECT_EQ(AutostartEntry::execLine(QStringLiteral("/opt/my app/varlo")), QStringLiteral("\"/opt/my app/varlo\""));
    EXPECT_EQ(AutostartEntry::execLine(QStringLiteral("\"/usr/bin/varlo\" --tray  x%y")),
              QStringLiteral("/usr/bin/varlo --tray x%%y"));
    EXPECT_EQ(AutostartEntry::execLine(QStringLiteral("\"\"")), QString());
    EXPECT_EQ(AutostartEntry::execLine(QString()), QString());
}

TEST(AutostartEntry, BackslashesAreEscapedTwiceInTheFile)
{
    ScopedXdgHome home;
    // The file format escapes each backslash once more on top of the Exec quoting, so one
    // backslash in the path becomes four in the file.
    ASSERT_TRUE(AutostartEntry::write(QStringLiteral("\"/opt/back\\slash/varlo\"")));
    EXPECT_TRUE(autostartContent().contains("\nExec=\"/opt/back\\\\\\\\slash/varlo\"\n"))
        << autostartContent().constData();
    // An empty command writes nothing and reports false.
    EXPECT_FALSE(AutostartEntry::write(QString()));
    EXPECT_TRUE(AutostartEntry::remove());
    // A second remove still succeeds with nothing left to remove.
    EXPECT_TRUE(AutostartEntry::remove());
}

TEST(mdlRegistry, AValueAlreadyStoredIsNotWrittenAgain)
{
    ScopedXdgHome home;
    ASSERT_TRUE(RegSetStringValue(RootKey::CurrentUser, kProgramKey, QStringLiteral("Version"), QStringLiteral("1")));
    // A file as a person may have written it: setting the value it holds leaves it as
    // it is (every start sets the program's path and version); a new value is written.
    const QByteArray byHand = "; kept\r\n[" + kProgramKey.toUtf8() + "]\r\nversion = 1\r\n";
    {
        QFile file(registryFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(byHand);
    }
    // Reads raw bytes so the file can be compared exactly, comment and spacing included, rather
    // than by its parsed content.
    const auto onDisk = [] {
        QFile file(registryFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The same value under a differently cased key must leave the hand-written file byte for byte
    // as it was.
    EXPECT_TRUE(RegSetStringValue(RootKey::CurrentUser, QStringLiteral("software\\orvane\\varlo"),
                                  QStringLiteral("Version"), QStringLiteral("1")));
    EXPECT_EQ(onDisk(), byHand);
    // A changed value does rewrite the file, and it reloads with the new value.
    EXPECT_TRUE(RegSetStringValue(RootKey::CurrentUser, kProgramKey, QStringLiteral("Version"), QStringLiteral("2")));
    EXPECT_NE(onDisk(), byHand);
    EXPECT_EQ(registryOnDisk().value(kProgramKey, QStringLiteral("Version")), QStringLiteral("2"));
    // An empty value is stored even where none was before.
    EXPECT_TRUE(RegSetStringValue(RootKey::CurrentUser, kProgramKey, QStringLiteral("Empty"), QString()));
    EXPECT_TRUE(registryOnDisk().contains(kProgramKey, QStringLiteral("Empty")));
}
