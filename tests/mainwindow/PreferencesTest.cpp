/*
 * Tests the pure rules behind the preferences window (beep numbers, folder-size texts,
 * picture-strip positions), the `PictureChooser` that fills the 60-cell picture grid from a
 * folder, and the `frmChangeMe` window itself. The window is built over `PreferencesRig`, which
 * pairs a recording fake host, whose save callback writes the host's values through
 * `SaveMySettings`, with fake prompts that record questions, notices and opened folders and answer
 * from a flag. Tests open the window through the rig, change widgets, press Save or Cancel and
 * then check the host's call order and values, the prompts and the files under the scoped home.
 * Save and Cancel close the window through deferred deletion, so tests flush deletions before
 * checking that the rig's tracked pointer is null.
 */
#include "AppSettings.h"
#include "AutostartEntry.h"
#include "ContactTestSupport.h"
#include "HtmlView.h"
#include "IniFile.h"
#include "MySettings.h"
#include "PictureChooser.h"
#include "PictureFiles.h"
#include "PreferencesRules.h"
#include "PreferencesTestSupport.h"
#include "ProgramFolders.h"
#include "RecordingHtmlView.h"
#include "ScopedXdgHome.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "WindowTexts.h"
#include "frmChangeMe.h"
#include "mdlRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using prefstest::FakePreferencesHost;
using prefstest::FakePreferencesPrompts;
using testsupport::ScopedXdgHome;
namespace Rules = PreferencesRules;

namespace {

// Writes a file of the given size; the blocks are not written, so large sizes cost nothing.
void writeSizedFile(const QString &path, qint64 size)
{
    // Creates the parent folders first, so nested paths such as "received files/a.bin" work in a
    // fresh home.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // In a void helper an `ASSERT` failure returns only from the helper; the calling test goes on.
    ASSERT_TRUE(file.resize(size));
}

// The Images folder with copies of the small fixture picture under each name.
void writePictures(const QStringList &names)
{
    // Each name must be new: `QFile::copy` refuses to overwrite, and the assertion would fail.
    QDir().mkpath(PictureFiles::imagesFolderPath());
    const QString source = testsupport::fixturePath(QStringLiteral("pictures/dot.gif"));
    for (const QString &name : names)
        ASSERT_TRUE(QFile::copy(source, PictureFiles::imagesFolderPath() + name)) << qPrintable(name);
}

// "p000.gif", "p001.gif", ...: names that sort in list order.
QStringList numberedPictures(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("p%1.gif").arg(i, 3, 10, QLatin1Char('0'));
    return names;
}

PictureChooser chooserOver(const QStringList &names)
{
    // An empty folder path and a fixed list, for position arithmetic only; the list is captured by
    // value, so it outlives the caller's.
    return PictureChooser(QString(), [names] { return names; });
}

// The settings window over recording fakes; views come from the counting factory.
struct PreferencesRig {
    PreferencesRig()
    {
        // The save callback reloads whatever is on disk and writes the host's current values over
        // it; it captures `this`, so the rig must stay where it was built.
        host.save = [this] {
            SettingsStore store;
            store.load();
            return SaveMySettings(store, host.values, 0);
        };
    }
    frmChangeMe *open()
    {
        // Each call builds a new window; the factory counts views and keeps the last one so tests
        // can inspect what the preview was given.
        window = new frmChangeMe(host, prompts, [this](QWidget *parent) {
            ++viewsMade;
            lastView = new RecordingHtmlView(parent);
            return lastView;
        });
        return window;
    }

    FakePreferencesHost host;
    FakePreferencesPrompts prompts;
    // A `QPointer`, so it reads null once the window has been deleted; tests use that to see that
    // Save or Cancel closed it.
    QPointer<frmChangeMe> window;
    int viewsMade = 0;
    QPointer<RecordingHtmlView> lastView;
};

void takeDeletions()
{
    // Flushes pending deferred deletes, so a window closed by Save or Cancel is destroyed before
    // the checks that follow.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(PreferencesRules, NumbersInTheBeepBoxes)
{
    // Leading spaces are skipped and trailing text after the number ignored; halves round to even
    // (12.5 to 12, 13.5 to 14, and "1.5e3" reads as 1.5, giving 2); text with no leading digit
    // gives 0; results clamp to the 16-bit range.
    const struct {
        const char *text;
        qint16 value;
    } cases[] = {
        {"1000", 1000},
        {"  440 Hz", 440},
        {"12.5", 12},
        {"13.5", 14},
        {"-7", -7},
        {"abc", 0},
        {"", 0},
        {".5", 0},
        {"1.5e3", 2},
        {"70000", 32767},
        {"-70000", -32768},
        {"32767.4", 32767},
        {"99999999999999999999", 32767},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Rules::beepValue(QLatin1String(c.text)), c.value) << c.text;
}

TEST(PreferencesRules, FolderSizesAreSummedInSixtyFourBitsAndRoundedHalfToEven)
{
    // Being `qint64`, `MB` makes `3 * 1024 * MB` a 64-bit product, so the 3 GiB case does not
    // overflow.
    constexpr qint64 MB = 1024 * 1024;
    const struct {
        qint64 files;
        qint64 bytes;
        const char *text;
    } sizes[] = {
        {0, 0, "Total size of folder is 0 MB"},
        {1, 100 * 1024, "Total size of folder is < 1 MB"},
        {2, 3 * MB / 2, "Total size of folder is 2 MB"},
        {2, 5 * MB / 2, "Total size of folder is 2 MB"},
        {1, 3 * 1024 * MB, "Total size of folder is 3072 MB"},
    };
    for (const auto &s : sizes)
        EXPECT_EQ(Rules::folderSizeText(s.files, s.bytes), QLatin1String(s.text)) << s.bytes;

    ScopedXdgHome home;
    const QString folder = home.path(QStringLiteral("Sent files"));
    // A folder that does not exist yet yields a zero count and an empty size text, not an error.
    Rules::FolderSummary missing = Rules::folderSummary(QStringLiteral("Sent files"), folder);
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.countText, QStringLiteral("There are 0 files in the Sent files Folder"));
    EXPECT_EQ(missing.sizeText, QString());

    // Two files past 2 GiB together, a hidden file and a sub-folder that do not count.
    writeSizedFile(folder + QStringLiteral("/a.bin"), 2 * 1024 * MB);
    writeSizedFile(folder + QStringLiteral("/b.bin"), 1024 * MB);
    writeSizedFile(folder + QStringLiteral("/.hidden"), 10 * MB);
    QDir().mkpath(folder + QStringLiteral("/inner"));
    const Rules::FolderSummary big = Rules::folderSummary(QStringLiteral("Sent files"), folder);
    EXPECT_TRUE(big.exists);
    EXPECT_EQ(big.countText, QStringLiteral("There are 2 files in the Sent files Folder"));
    // The hidden 10 MB file and the sub-folder add nothing: 2 GiB plus 1 GiB is exactly 3072 MB.
    EXPECT_EQ(big.totalBytes, 3 * 1024 * MB);
    EXPECT_EQ(big.sizeText, QStringLiteral("Total size of folder is 3072 MB"));
}

TEST(PictureChooser, PositionsWhenOpeningAndWhenSearching)
{
    // Where the window opens, for the chosen picture at p: the position and the cell.
    const struct {
        int count;
        int p;
        int position;
        int cell;
    } opening[] = {
        {200, 10, 0, 10},    // the middle would lie before the list: the strip stays at 0
        {200, 40, 10, 30},   // 10.5 rounds to 10
        {200, 41, 12, 29},   // 11.5 rounds to 12
        {200, 100, 70, 30},  // 70.5 rounds to 70
        {200, 180, 121, 59}, // past the maximum (140): the last cell
        {60, 59, 0, 59},     // no scrolling at all
    };
    for (const auto &o : opening) {
        const QStringList names = numberedPictures(o.count);
        PictureChooser chooser = chooserOver(names);
        // The chosen name is set in upper case, so a match proves the lookup ignores case.
        chooser.SelectedImageFile = names.at(o.p).toUpper(); // found without regard to case
        chooser.setUp();
        // The maximum is the count minus the 60 cells, never below 0.
        EXPECT_EQ(chooser.maximum(), std::max(0, o.count - 60)) << o.p;
        EXPECT_EQ(chooser.position(), o.position) << o.p;
        EXPECT_EQ(o.p - chooser.position(), o.cell) << o.p;
    }

    // Where the search list moves to from position 0 (-1: the strip stays).
    const struct {
        int count;
        int p;
        int position;
    } searching[] = {
        {200, 40, 40},                   // among the first 60: into cell 0
        {200, 41, 41},   {200, 100, 70}, // further on: the middle
        {200, 180, 121},                 // past the maximum: the last cell
        {100, 41, -1},                   // past the maximum of 40, yet the last cell would lie before 0
        {50, 10, -1},                    // nothing to scroll
    };
    for (const auto &s : searching) {
        PictureChooser chooser = chooserOver(numberedPictures(s.count));
        chooser.setUp();
        EXPECT_EQ(chooser.searchPosition(s.p), s.position) << s.count << ' ' << s.p;
    }
}

TEST(PictureChooser, GridShowsPicksAndHighlightsFromTheFolder)
{
    ScopedXdgHome home;
    writePictures(numberedPictures(170));
    // The list is read from the real folder sorted by name, so list order matches the numbering.
    PictureChooser chooser(PictureFiles::imagesFolderPath(),
                           [] { return QDir(PictureFiles::imagesFolderPath()).entryList(QDir::Files, QDir::Name); });
    chooser.SelectedImageFile = QStringLiteral("p100.gif");
    chooser.setUp();
    // p100 of 170: 100 - 29.5 = 70.5 rounds to even 70, inside the maximum of 110, so p100 lands
    // in cell 30.
    ASSERT_EQ(chooser.position(), 70);
    PictureChooser::Strip strip = chooser.RefreshImageStrip();
    EXPECT_EQ(strip.picked, 30);
    for (int i = 0; i < 60; ++i)
        EXPECT_FALSE(strip.cells[size_t(i)].isNull()) << i;
    // At the maximum of 110, p100 would be cell -10, outside the grid.
    chooser.setPosition(chooser.maximum());
    strip = chooser.RefreshImageStrip();
    EXPECT_EQ(strip.picked, -1) << "the chosen picture is out of the grid";

    // Chosen in the search list: p40 lands in cell 0; p010 while the strip is at 0
    // stays where it is.
    strip = chooser.chooseName(QStringLiteral("p040"));
    EXPECT_EQ(chooser.position(), 40);
    EXPECT_EQ(strip.picked, 0);
    EXPECT_EQ(chooser.SelectedImageFile, QStringLiteral("p040.gif"));

    // A stored picture that is not in the list shows the start of the list with
    // nothing picked, and stays the chosen one: filling the grid chooses nothing.
    PictureChooser other(PictureFiles::imagesFolderPath(),
                         [] { return QDir(PictureFiles::imagesFolderPath()).entryList(QDir::Files, QDir::Name); });
    other.SelectedImageFile = QStringLiteral("gone.gif");
    other.setUp();
    // Filling the grid must not replace a chosen name that has no file.
    strip = other.RefreshImageStrip();
    EXPECT_EQ(other.position(), 0);
    EXPECT_EQ(strip.picked, -1);
    EXPECT_EQ(other.SelectedImageFile, QStringLiteral("gone.gif"));
}

// An empty picture file is removed and the grid filled again without it; a file that
// merely cannot be decoded is kept and its cell left empty; a removal that fails, or a
// list that still names a removed file, never makes the fill start over for ever.
TEST(PictureChooser, EmptyFilesGoUndecodableOnesStayAndNothingLoops)
{
    ScopedXdgHome home;
    writePictures({QStringLiteral("a.gif"), QStringLiteral("c.gif"), QStringLiteral("e.gif")});
    const QString folder = PictureFiles::imagesFolderPath();
    // A zero-length "b.gif" and, as "d.gif", a fixture that is not a picture, between three good
    // copies.
    writeSizedFile(folder + QStringLiteral("b.gif"), 0);
    ASSERT_TRUE(QFile::copy(testsupport::fixturePath(QStringLiteral("pictures/not-a-picture.gif")),
                            folder + QStringLiteral("d.gif")));
    auto listFolder = [folder] { return QDir(folder).entryList(QDir::Files, QDir::Name); };

    PictureChooser chooser(folder, listFolder);
    chooser.SelectedImageFile = QStringLiteral("e.gif");
    chooser.setUp();
    PictureChooser::Strip strip = chooser.RefreshImageStrip();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("b.gif"))) << "an empty file is removed";
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("d.gif"))) << "an undecodable picture is kept";
    // After the fill the list no longer names "b.gif", so cells follow a, c, d, e and "e.gif" is
    // cell 3.
    ASSERT_EQ(chooser.list(), QStringList({"a.gif", "c.gif", "d.gif", "e.gif"}));
    EXPECT_FALSE(strip.cells[0].isNull());
    EXPECT_FALSE(strip.cells[1].isNull());
    EXPECT_TRUE(strip.cells[2].isNull()) << "the cell it cannot fill is skipped";
    EXPECT_FALSE(strip.cells[3].isNull()) << "and the next one filled";
    EXPECT_EQ(strip.picked, 3);

    // A list that goes on naming the removed file.
    writeSizedFile(folder + QStringLiteral("b.gif"), 0);
    // A snapshot taken while "b.gif" exists, so this chooser's list keeps naming it after the file
    // is removed.
    const QStringList stale = listFolder();
    PictureChooser staleChooser(folder, [stale] { return stale; });
    staleChooser.setUp();
    strip = staleChooser.RefreshImageStrip();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("b.gif")));
    // The fill still ends, with cell 1 (the stale "b.gif") left empty.
    EXPECT_TRUE(strip.cells[1].isNull());

    // An empty file that cannot be removed.
    writeSizedFile(folder + QStringLiteral("b.gif"), 0);
    prefstest::UndeletableFile locked(folder + QStringLiteral("b.gif"));
    // Without an undeletable file the rest cannot be exercised, so the test is skipped rather than
    // failed.
    if (!locked.ok())
        GTEST_SKIP() << "no way to make a file undeletable here";
    PictureChooser lockedChooser(folder, listFolder);
    lockedChooser.setUp();
    strip = lockedChooser.RefreshImageStrip();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("b.gif")));
    // The empty file stays, its cell stays empty and the next picture, "c.gif", still fills cell
    // 2.
    EXPECT_TRUE(strip.cells[1].isNull());
    EXPECT_FALSE(strip.cells[2].isNull());
}

TEST(frmChangeMe, SaveStoresEveryKeyOfTheWindowAndAppliesIt)
{
    ScopedXdgHome home;
    PreferencesRig rig;
    rig.host.values.MyName = QStringLiteral("Old");
    rig.host.values.LaunchWithWindows = false;
    writePictures({QStringLiteral("alpha.gif"), QStringLiteral("beta.gif")});
    // Two design folders, so the appearance list has "Cartoon" to select.
    for (const char *design : {"Default", "Cartoon"})
        QDir().mkpath(PersonalPath() + QStringLiteral("MessageWindow/") + QLatin1String(design));

    frmChangeMe *window = rig.open();
    window->txtMyName->setText(QStringLiteral("Ann"));
    window->txtFullName->setText(QStringLiteral("Ann Smith"));
    window->txtDepartment->setText(QStringLiteral("Sales"));
    window->txtLocation->setText(QStringLiteral("Room 4"));
    window->selectTab(2);
    window->cmboFileNames->setCurrentIndex(window->cmboFileNames->findText(QStringLiteral("beta")));
    window->cmboFileNames_Click();
    // Every box is flipped, so each stored check box value below is the opposite of what the
    // window opened with; `LaunchWithWindows` was set false, so auto-start becomes True.
    for (QCheckBox *box : window->findChildren<QCheckBox *>())
        box->setChecked(!box->isChecked());
    // 70000 is clamped to 32767, and "12.5 ms" reads as 12.5, which rounds half to even to 12.
    window->txtFreq->setText(QStringLiteral("70000"));
    window->txtLength->setText(QStringLiteral("12.5 ms"));
    // The stored `IdleTimeoutForAway` is this index, 5, not the minutes its entry shows.
    window->cmboAutoAway->setCurrentIndex(5);
    window->cmboUserImageLimit->setCurrentIndex(3);
    window->cmboContactLabels->setEditText(QStringLiteral("FullName (Department)"));
    // The font this leaves is expected below as Serif, size 14, colour 255.
    window->cmdChooseFont_Click();
    window->selectTab(4);
    const QList<QListWidgetItem *> cartoon =
        window->lstMessages->findItems(QStringLiteral("Cartoon"), Qt::MatchExactly);
    ASSERT_EQ(cartoon.size(), 1);
    window->lstMessages->setCurrentItem(cartoon.first());
    window->selectTab(5);
    window->cmdSave->click();

    // The fake host records its calls in order, so this fixes the order in which Save applies the
    // settings: the write comes after the contact list and before menus, fonts and on-top.
    EXPECT_EQ(
        rig.host.calls,
        QStringList({"idle", "startupTimer", "refreshServers", "contactList", "save", "menus", "fonts", "onTop"}));
    takeDeletions();
    EXPECT_TRUE(rig.window.isNull()) << "Save closes the window";

    IniFile stored(SettingsStore::defaultFilePath());
    ASSERT_TRUE(stored.load());
    const struct {
        const char *key;
        const char *text;
    } keys[] = {
        {"MyName", "Ann"},
        {"MyNameFull", "Ann Smith"},
        {"MyDepartment", "Sales"},
        {"MyLocation", "Room 4"},
        {"KeepHistory", "False"},
        {"MyImage", "beta.gif"},
        {"SmallIcons", "True"},
        {"Horizontal", "True"},
        {"HighlightOnRecv", "True"},
        {"ContactListAlwaysOnTop", "False"},
        {"DisplayIcons", "False"},
        {"SortAscending", "False"},
        {"UseGroups", "True"},
        {"HideOfflineUsers", "True"},
        {"MoveOfflineToEnd", "False"},
        {"CustomContactLabel", "FullName (Department)"},
        {"ShowMsgOnRecv", "True"},
        {"CloseMessageOnSend", "True"},
        {"MinimizeMessageOnSend", "True"},
        {"ShowNotifierOnRecv", "False"},
        {"MessagesAlwaysOnTop", "True"},
        {"SendOnEnter", "False"},
        {"TruncateURLs", "False"},
        {"AutoHideNotifier", "False"},
        {"PreviewMessageInNotifer", "False"},
        {"UserImageLimitIndex", "3"},
        {"ChatLeaveNotification", "False"},
        {"SoundOnlyWhenNoFocus", "False"},
        {"MessageFont", "Serif"},
        {"MessageSize", "14"},
        {"MessageColor", "255"},
        {"MyPlayOffline", "False"},
        {"MyPlayOnline", "False"},
        {"MyPlayMessage", "False"},
        {"BeepOnRecv", "True"},
        {"BeepFreq", "32767"},
        {"BeepLength", "12"},
        {"ShowHideHelp", "False"},
        {"LaunchWithWindows", "True"},
        {"IdleTimeoutForAway", "5"},
        {"MessageDesign", "Cartoon"},
        {"MyLastTab", "5"},
    };
    for (const auto &k : keys)
        EXPECT_EQ(stored.value(QStringLiteral("Me"), QLatin1String(k.key)).value_or(QStringLiteral("<none>")),
                  QLatin1String(k.text))
            << k.key;
    EXPECT_EQ(rig.host.values.MessageDesign, QStringLiteral("Cartoon"));
    EXPECT_FALSE(rig.host.values.MyPlayMessage);

    // The start-with-session value and the desktop's autostart entry.
    ASSERT_TRUE(QFile::exists(AutostartEntry::filePath()));
    QFile entry(AutostartEntry::filePath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(QFile::encodeName(QCoreApplication::applicationFilePath())));
    IniFile registry(mdlRegistry::registryFilePath());
    ASSERT_TRUE(registry.load());
    EXPECT_EQ(registry.value(QString(mdlRegistry::kRunKey), QStringLiteral("Varlo")).value_or(QString()),
              u'"' + QCoreApplication::applicationFilePath() + u'"');

    // Unticked and saved again: both go; the other settings stay as they are.
    window = rig.open();
    // The reopened window starts on tab 5, stored as `MyLastTab` by the first Save.
    EXPECT_EQ(window->selectedTab(), 5) << "the window opens on the tab it was saved on";
    // The beep box shows the clamped value, not the typed 70000.
    EXPECT_EQ(window->txtFreq->text(), QStringLiteral("32767"));
    window->chkAutoStart->setChecked(false);
    window->cmdSave->click();
    // Unticked and saved, both the autostart file and the run value are removed.
    EXPECT_FALSE(QFile::exists(AutostartEntry::filePath()));
    ASSERT_TRUE(registry.load());
    EXPECT_FALSE(registry.value(QString(mdlRegistry::kRunKey), QStringLiteral("Varlo")).has_value());
    ASSERT_TRUE(stored.load());
    // Saved values from the first Save remain, such as the name "Ann".
    EXPECT_EQ(stored.value(QStringLiteral("Me"), QStringLiteral("MyName")).value_or(QString()), QStringLiteral("Ann"));
    takeDeletions();
}

TEST(frmChangeMe, EmptyNamesTabsAndHiddenHistoryControls)
{
    ScopedXdgHome home;
    // Tab numbers run from 1 to 5: 0 and 7 fall back to tab 1, while 3 is kept.
    for (const qint16 tab : {qint16(0), qint16(7), qint16(3)}) {
        PreferencesRig rig;
        rig.host.values.MyLastTab = tab;
        frmChangeMe *window = rig.open();
        EXPECT_EQ(window->selectedTab(), tab == 3 ? 3 : 1) << tab;
        // Deleted directly, so nothing is left pending for the next rig.
        delete window;
    }

    PreferencesRig rig;
    rig.host.values.AllowHistoryDeletion = false;
    rig.host.values.KeepHistory = false;
    frmChangeMe *window = rig.open();
    window->show();
    EXPECT_FALSE(window->cmdClearHistory->isVisible());
    EXPECT_FALSE(window->chkKeepHistory->isVisible());
    // Ticked while hidden, yet Save must not store it, since history deletion is not allowed.
    window->chkKeepHistory->setChecked(true);
    window->txtMyName->clear();
    window->txtFullName->clear();
    window->cmdSave->click();
    // Both names emptied: the nick name falls back to the default, which contains " on ", and the
    // full name copies it.
    EXPECT_EQ(rig.host.values.MyName, Rules::defaultNickName());
    EXPECT_TRUE(rig.host.values.MyName.contains(QStringLiteral(" on ")));
    EXPECT_EQ(rig.host.values.MyNameFull, rig.host.values.MyName);
    EXPECT_FALSE(rig.host.values.KeepHistory) << "kept where history may not be deleted";
    takeDeletions();
}

// A text pasted into the own boxes is kept only as long as a row of a contact list shows.
TEST(frmChangeMe, OwnTextsAreCutToWhatARowShows)
{
    ScopedXdgHome home;
    PreferencesRig rig;
    frmChangeMe *window = rig.open();
    // 70000 characters, longer than any own text may be, so each box and each saved value are cut
    // to `kMaxOwnTextLength`.
    const QString longText(70000, u'x');
    for (QLineEdit *box : {window->txtMyName, window->txtFullName, window->txtDepartment, window->txtLocation}) {
        box->clear();
        box->insert(longText);
    }
    window->cmdSave->click();
    const AppSettings &saved = rig.host.values;
    for (const QString *text : {&saved.MyName, &saved.MyNameFull, &saved.MyDepartment, &saved.MyLocation})
        EXPECT_EQ(*text, longText.left(kMaxOwnTextLength));
    takeDeletions();
}

// The nick name is the own text the peers get, in the wire's character set: a name
// with characters outside it is saved only once the user, told which of them the
// others will not see, agrees. The full name, department and location stay on this
// computer and keep any character.
TEST(frmChangeMe, NickNameWithCharactersPeersCannotGetIsSavedOnlyWhenTheUserAgrees)
{
    ScopedXdgHome home;
    PreferencesRig rig;
    frmChangeMe *window = rig.open();
    window->show();
    const QString before = rig.host.values.MyName;
    // The listed characters come in first-seen order, each once: "в" occurs twice in the name but
    // appears once, spaces are not listed, and "ü" is absent, so it can be sent as it is.
    const QString name = QString::fromUtf8("Иван Петров ü 😀");
    window->txtMyName->setText(name);
    // The department also holds Cyrillic, but it stays local, so it adds nothing to the question.
    window->txtDepartment->setText(QString::fromUtf8("Отдел продаж"));
    const QString question =
        QString::fromUtf8("Varlo: These characters of your nick name cannot reach other computers, which show "
                          "\"?\" for each of them: И в а н П е т р о 😀\n\nSave the nick name as it is?");

    rig.prompts.answerYes = false;
    // Answering No saves nothing, keeps the old name and leaves the window open for an edit.
    window->cmdSave->click();
    EXPECT_EQ(rig.prompts.questions, QStringList{question});
    EXPECT_EQ(rig.host.values.MyName, before);
    ASSERT_TRUE(rig.window);
    EXPECT_TRUE(window->isVisible()) << "the window stays for the name to be changed";

    rig.prompts.answerYes = true;
    window->cmdSave->click();
    // The same name asks again on the next Save; Yes then stores the name unchanged along with the
    // department.
    EXPECT_EQ(rig.prompts.questions.size(), 2);
    EXPECT_EQ(rig.host.values.MyName, name);
    EXPECT_EQ(rig.host.values.MyDepartment, QString::fromUtf8("Отдел продаж"));
    takeDeletions();

    // Only the other texts: no question.
    PreferencesRig other;
    // A separate rig, so its prompt record starts empty.
    frmChangeMe *second = other.open();
    second->txtLocation->setText(QString::fromUtf8("Москва"));
    second->cmdSave->click();
    EXPECT_TRUE(other.prompts.questions.isEmpty());
    EXPECT_EQ(other.host.values.MyLocation, QString::fromUtf8("Москва"));
    takeDeletions();
}

// Reset to Default, a new font and a changed box, then Cancel: nothing is stored and no
// setting changes.
TEST(frmChangeMe, CancelDiscardsEverythingAndWritesNothing)
{
    ScopedXdgHome home;
    // A stored font of Serif 13, so a reset to the default is a real change.
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nMyName=Bo\nMessageFont=Serif\nMessageSize=13\n"));
    SettingsStore store;
    ASSERT_TRUE(store.load());
    PreferencesRig rig;
    // The host starts from the file, so `before` and the file bytes describe the same settings.
    LoadMySettings(store, rig.host.values, 0);
    const AppSettings before = rig.host.values;
    QFile file(SettingsStore::defaultFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    frmChangeMe *window = rig.open();
    window->selectTab(3);
    window->selectSettingsTab(2);
    window->cmdResetFontToDefault_Click();
    ASSERT_EQ(rig.prompts.questions,
              QStringList({"Reset Font to Default: Are you sure you want to reset the Font to the Default?"}));
    // The reset went ahead (the fake prompts accept it) and the label shows the default font,
    // Tahoma 8.
    EXPECT_EQ(window->lblFont->text(), QStringLiteral("Tahoma"));
    EXPECT_EQ(window->lblFont->font().pointSize(), 8);
    window->chkAlwaysOnTop->setChecked(!window->chkAlwaysOnTop->isChecked());
    window->txtMyName->setText(QStringLiteral("Changed"));
    window->cmdCancel->click();
    takeDeletions();
    EXPECT_TRUE(rig.window.isNull());
    // Cancel makes no host call at all, so nothing is applied or saved.
    EXPECT_TRUE(rig.host.calls.isEmpty());
    EXPECT_TRUE(rig.host.values == before);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);

    // Saved after Reset to Default: the font of the button.
    window = rig.open();
    // The reset needs no visit to the settings page; Save then stores the default font.
    window->cmdResetFontToDefault_Click();
    window->cmdSave->click();
    EXPECT_EQ(rig.host.values.MessageFont, QStringLiteral("Tahoma"));
    EXPECT_EQ(rig.host.values.MessageSize, 8);
    takeDeletions();
}

TEST(frmChangeMe, FolderPageShowsCountsAndSizes)
{
    ScopedXdgHome home;
    // Sent holds 1.5 MB, which rounds to 2; received holds 2.5 MB, which rounds half to even to 2.
    writeSizedFile(PersonalPath() + QStringLiteral("Sent files/one.bin"), 3 * 1024 * 1024 / 2);
    writeSizedFile(PersonalPath() + QStringLiteral("received files/a.bin"), 2 * 1024 * 1024);
    writeSizedFile(PersonalPath() + QStringLiteral("received files/b.bin"), 1024 * 1024 / 2);

    PreferencesRig rig;
    frmChangeMe *window = rig.open();
    window->selectTab(5);
    EXPECT_EQ(window->lblSentCount->text(), QStringLiteral("There are 1 files in the Sent files Folder"));
    EXPECT_EQ(window->lblSentSize->text(), QStringLiteral("Total size of folder is 2 MB"));
    EXPECT_EQ(window->lblReceivedCount->text(), QStringLiteral("There are 2 files in the Received files Folder"));
    EXPECT_EQ(window->lblReceivedSize->text(), QStringLiteral("Total size of folder is 2 MB"));
    EXPECT_TRUE(window->cmdViewSent->isEnabled());
    window->cmdViewReceived->click();
    // The received folder is opened through the prompts, with its path ending in a slash.
    EXPECT_EQ(rig.prompts.openedFolders, QStringList({PersonalPath() + QStringLiteral("received files/")}));

    QDir(PersonalPath() + QStringLiteral("Sent files")).removeRecursively();
    // Leaving and re-entering tab 5 refills the labels, so the removed folder now shows as empty
    // and its view button is disabled.
    window->selectTab(1);
    window->selectTab(5);
    EXPECT_EQ(window->lblSentCount->text(), QStringLiteral("There are 0 files in the Sent files Folder"));
    EXPECT_EQ(window->lblSentSize->text(), QString());
    EXPECT_FALSE(window->cmdViewSent->isEnabled());
    delete window;
}

TEST(frmChangeMe, ClearHistoryReportsTheFilesItCouldNotDelete)
{
    ScopedXdgHome home;
    const QString history = PersonalPath() + QStringLiteral("History/");
    // Three history files named after addresses, 10 bytes each.
    for (const char *name : {"10.0.0.2", "10.0.0.3", "10.0.0.4"})
        writeSizedFile(history + QLatin1String(name), 10);

    PreferencesRig rig;
    frmChangeMe *window = rig.open();
    rig.prompts.answerYes = false;
    window->cmdClearHistory_Click();
    EXPECT_EQ(QDir(history).entryList(QDir::Files).size(), 3) << "No keeps everything";

    rig.prompts.answerYes = true;
    {
        // The lock lasts only for this block, so the next clear can remove the file.
        prefstest::UndeletableFile locked(history + QStringLiteral("10.0.0.3"));
        window->cmdClearHistory_Click();
        // Where no file can be locked, this part is skipped and the later checks still run.
        if (locked.ok()) {
            EXPECT_EQ(QDir(history).entryList(QDir::Files), QStringList({"10.0.0.3"}));
            EXPECT_EQ(rig.prompts.notices, QStringList({"1 history files could not be deleted."}));
        }
    }
    rig.prompts.notices.clear();
    window->cmdClearHistory_Click();
    EXPECT_TRUE(QDir(history).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(rig.prompts.notices.isEmpty()) << "no message when every file went";
    // The last question asked is the confirmation for clearing history.
    EXPECT_EQ(rig.prompts.questions.last(),
              QStringLiteral("Varlo: Are you sure you want to clear the History for all users now?"));
    delete window;
}

// The design list, and the preview, which is made only when a design is shown: page
// scripts off, nothing from outside the machine, and no menu on a right click.
TEST(frmChangeMe, DesignListAndPreview)
{
    ScopedXdgHome home;
    PreferencesRig rig;
    // A stored design with no folder, so the list opens with nothing selected.
    rig.host.values.MessageDesign = QStringLiteral("Gone");
    const QString designs = PersonalPath() + QStringLiteral("MessageWindow/");
    QDir().mkpath(designs + QStringLiteral("Cartoon"));
    QFile preview(designs + QStringLiteral("Cartoon/preview.html"));
    ASSERT_TRUE(preview.open(QIODevice::WriteOnly));
    // The page carries its own script, which the preview must not run.
    preview.write("<!DOCTYPE html><html><head><script>alert(1)</script></head><body>Hi \xe9</body></html>");
    preview.close();
    // A plain file among the design folders, which the list must leave out.
    QFile stray(designs + QStringLiteral("notes.txt"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    frmChangeMe *window = rig.open();
    EXPECT_EQ(rig.viewsMade, 0) << "no view before a design is shown";
    window->selectTab(4);
    // Only the plain-text entry and the one design folder; "notes.txt" is not a design.
    ASSERT_EQ(window->lstMessages->count(), 2);
    EXPECT_EQ(window->lstMessages->item(0)->text(), QStringLiteral(":Standard Text:"));
    EXPECT_EQ(window->lstMessages->item(1)->text(), QStringLiteral("Cartoon"));
    EXPECT_EQ(window->lstMessages->currentItem(), nullptr) << "a stored design that is gone selects nothing";
    EXPECT_EQ(rig.viewsMade, 0);

    window->lstMessages->setCurrentRow(1);
    ASSERT_EQ(rig.viewsMade, 1);
    ASSERT_FALSE(rig.lastView->operations().isEmpty());
    const RecordingHtmlView::Operation shown = rig.lastView->operations().last();
    EXPECT_EQ(shown.kind, RecordingHtmlView::Operation::SetHtml);
    EXPECT_EQ(shown.url, QUrl::fromLocalFile(designs + QStringLiteral("Cartoon/preview.html")));
    // The preview HTML gets a Content-Security-Policy inserted ahead of the page's own script,
    // with scripts and all other sources set to 'none'.
    EXPECT_TRUE(testsupport::appearsInOrder(shown.value,
                                            {"<!DOCTYPE html>", "Content-Security-Policy", "script-src 'none'",
                                             "default-src 'none'", "<script>", QString::fromUtf8("Hi \xc3\xa9")}));
    EXPECT_FALSE(shown.value.contains(QLatin1String("http:")));
    window->show();
    EXPECT_TRUE(window->WBPreview()->isVisible());
    EXPECT_FALSE(window->txtMessage->isVisible());
    // A right click in the preview must open no popup.
    rig.lastView->simulateContextMenu(QPoint(5, 5));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu at all";

    // Another page blanks the preview; coming back selects the design again.
    window->selectTab(1);
    // Leaving the page loads "about:blank" into the same view.
    EXPECT_EQ(rig.lastView->operations().last().url, QUrl(QStringLiteral("about:blank")));
    window->selectTab(4);
    EXPECT_EQ(window->lstMessages->currentRow(), 1);
    window->lstMessages->setCurrentRow(0);
    // The plain-text design swaps the preview for the text box showing a fixed sample
    // conversation.
    EXPECT_FALSE(window->WBPreview()->isVisible());
    EXPECT_TRUE(window->txtMessage->isVisible());
    EXPECT_EQ(window->txtMessage->toPlainText(),
              QStringLiteral("Mirel <5:30 AM>: Hi Tobrin, How are you going today?\n"
                             "Tobrin <5:30 AM>: I'm feeling good! :)"));
    EXPECT_EQ(window->SelectedDesign(), QStringLiteral(":Standard Text:"));
    EXPECT_EQ(rig.viewsMade, 1) << "one view for the window's life";
    delete window;
}

TEST(frmChangeMe, PictureGridClicksAndSearch)
{
    ScopedXdgHome home;
    PreferencesRig rig;
    rig.host.values.MyImage = QStringLiteral("p100.gif");
    rig.host.values.MyLastTab = 2;
    writePictures(numberedPictures(170));

    frmChangeMe *window = rig.open();
    window->show();
    // 170 pictures give a maximum of 110, and p100 opens at 70 in cell 30, as in the chooser test.
    EXPECT_EQ(window->HScroll->maximum(), 110);
    EXPECT_EQ(window->HScroll->value(), 70);
    EXPECT_TRUE(window->HighLight->isVisible());
    EXPECT_EQ(window->HighLight->pos(), PictureChooser::cellOrigin(30) - QPoint(2, 2));
    EXPECT_EQ(window->cmboFileNames->currentText(), QStringLiteral("p100"));
    EXPECT_EQ(window->cmboFileNames->count(), 170);
    // A click outside every cell (-1) changes nothing.
    window->imgMe_Click(-1);
    EXPECT_EQ(window->SelectedImageFile(), QStringLiteral("p100.gif"));

    // Cell 7 with the strip at 70 is list index 77, "p077.gif".
    window->imgMe_Click(7);
    EXPECT_EQ(window->SelectedImageFile(), QStringLiteral("p077.gif"));
    EXPECT_EQ(window->cmboFileNames->currentText(), QStringLiteral("p077"));
    EXPECT_EQ(window->HighLight->pos(), PictureChooser::cellOrigin(7) - QPoint(2, 2));

    // Scrolling hides the highlight but keeps the choice.
    window->HScroll->setValue(0);
    EXPECT_FALSE(window->HighLight->isVisible()) << "the chosen picture scrolled out of the grid";
    EXPECT_EQ(window->SelectedImageFile(), QStringLiteral("p077.gif"));

    // Search entry 40 is "p040"; the strip moves to 40, putting it in cell 0.
    window->cmboFileNames->setCurrentIndex(40);
    window->cmboFileNames_Click();
    EXPECT_EQ(window->HScroll->value(), 40);
    EXPECT_EQ(window->HighLight->pos(), PictureChooser::cellOrigin(0) - QPoint(2, 2));
    window->cmdSave->click();
    EXPECT_EQ(rig.host.values.MyImage, QStringLiteral("p040.gif"));
    takeDeletions();
}

// Every text the window shows: captions, labels, fixed lists and tips, with the window
// opened on the settings of a new user and no pictures or designs in the data folder.
TEST(frmChangeMe, TextsOfTheWindow)
{
    ScopedXdgHome home;
    PreferencesRig rig;
    frmChangeMe *window = rig.open();
    // The appearance page is shown first so the design list is filled before the texts are
    // compared.
    window->selectTab(Rules::kAppearanceTab);
    const QStringList table = {
        "title: Preferences",
        "tabs TS: Personal | Image | Settings | Message Appearance | Sent/Received Files",
        // Personal
        "frame: Information",
        "label: Nick Name:",
        "label: Full Name:",
        "label: Department:",
        "label: Location:",
        "frame: History",
        "check chkKeepHistory: Automatically keep a History of my Message Sessions",
        "button cmdClearHistory: Clear History",
        // Image
        "label: My Image:",
        "label: Search by Filename:",
        "list cmboFileNames: ",
        // Settings
        "tabs TSSettings: Contact List | Messages | Sounds | System | Auto",
        "frame: Contact List",
        "check chkSmallIcons: Small Icons in list",
        "check chkHorizontal: Horizontal Arrange",
        "check chkHighlightOnRecv: Highlight Contact on Receive",
        "tip chkHighlightOnRecv: Highlight the Contact that sent the last message",
        "check chkAlwaysOnTop: Always on top of other Windows",
        "check chkDisplayIcons: Display Icons",
        "check chkSortAsc: Sort Ascending",
        "tip chkSortAsc: Sort Ascending (else Descending)",
        "check chkUseGrouping: Enable Group Support",
        "check chkHideOfflineUsers: Hide Offline Contacts",
        "check chkMoveOfflineToEnd: Move Offline Contacts to end",
        "label: Default Contact Name:",
        "list cmboContactLabels: NickName | FullName | FullName - NickName | NickName (FullName) | "
        "FullName (Department) | FullName (Department, Location)",
        "frame: Messages",
        "check chkShowMsgOnRecv: Show Message on Receive",
        "check chkCloseOnSend: Close Message on Send",
        "check chkMinimizeOnSend: Minimize Message on Send",
        "check chkShowNotifier: Show Notifier on Receive",
        "check chkMessagesAlwaysOnTop: Message Window always on top",
        "check chkSendOnEnter: Send Message on Enter",
        "check chkTruncateURLs: Automatically truncate long URLs",
        "check chkAutoHideNotifier: Automatically hide Notifier",
        "check chkShowMsgPreviewInNotifier: Preview Message in Notifier",
        "label: Limit User Image Dimensions to:",
        "list cmboUserImageLimit: Not Limited | 32 x 32 | 48 x 48 | 64 x 64 | 96 x 96 | 128 x 128",
        "check chkShowChatLeaveNotification: Show Chat leave notification",
        "check chkSoundOnlyWhenNoFocused: Sound only when not focused",
        "tip chkSoundOnlyWhenNoFocused: Play the Message sound only when the message window is not focused/active "
        "window. When turned off, the message sound will always play, even with focus",
        "frame fraChooseFont: Choose Font",
        "label lblFont: Tahoma",
        "button cmdChooseFont: ...",
        "button cmdResetFontToDefault: Reset to Default",
        "frame: Sounds",
        "check chkOffline: Play Offline Sound",
        "check chkOnline: Play Online Sound",
        "check chkMessage: Play Message Sound",
        "check chkBeep: Beep PC Speaker",
        "tip txtFreq: Frequency",
        "tip txtLength: Length",
        "button cmdPlay: Play",
        "frame: System",
        "check chkShowHideHelp: Show Hide Help on Hide",
        "check chkAutoStart: Auto-Start with the Desktop Session",
        "frame: Auto Away",
        "label: Auto Away After:",
        "list cmboAutoAway: never | 1 minute | 5 minutes | 10 minutes | 15 minutes | 20 minutes | 30 minutes",
        "tip cmboAutoAway: Set away mode after idle for x seconds (Can consume ~3% CPU)",
        // Message Appearance
        "entries lstMessages: :Standard Text:",
        // Sent/Received Files
        "frame: Folders",
        "button cmdViewSent: View Sent Files",
        "button cmdViewReceived: View Received Files",
        "button cmdSave: &Save",
        "button cmdCancel: &Cancel",
    };
    // An empty result means every text in the table matched.
    EXPECT_EQ(testsupport::differingTexts(*window, table), "");
    // A new user's beep values: frequency 1000 and length 100.
    EXPECT_EQ(window->txtFreq->text(), QStringLiteral("1000"));
    EXPECT_EQ(window->txtLength->text(), QStringLiteral("100"));
    delete window;
}

// The stored picture name is found with or without ".gif" and in any letter case, and
// Save without a click in the grid or the search list stores it exactly as it was. The
// default name "people" once matched no file, so the first picture ("alien.gif") was
// highlighted and saved in its place.
TEST(frmChangeMe, StoredPictureIsFoundAndKeptUntilTheUserChoosesAnother)
{
    ScopedXdgHome home;
    writePictures({QStringLiteral("alien.gif"), QStringLiteral("cat.gif"), QStringLiteral("people.gif"),
                   QStringLiteral("zebra.gif")});
    const struct {
        const char *stored;
        int cell; // where the highlight is; -1 hidden
        const char *search;
    } cases[] = {
        {"people", 2, "people"},     {"people.gif", 2, "people"},
        {"PEOPLE.GIF", 2, "people"}, {"People", 2, "people"},
        {"cat.gif", 1, "cat"},       {"gone", -1, ""},
        {"gone.gif", -1, ""},        {"", -1, ""},
    };
    for (const auto &c : cases) {
        PreferencesRig rig;
        rig.host.values.MyImage = QLatin1String(c.stored);
        rig.host.values.MyLastTab = Rules::kImageTab;
        frmChangeMe *window = rig.open();
        window->show();
        ASSERT_EQ(window->selectedTab(), Rules::kImageTab) << c.stored;
        EXPECT_EQ(window->HighLight->isVisible(), c.cell >= 0) << c.stored;
        if (c.cell >= 0) {
            EXPECT_EQ(window->HighLight->pos(), PictureChooser::cellOrigin(c.cell) - QPoint(2, 2)) << c.stored;
        }
        EXPECT_EQ(window->cmboFileNames->currentText(), QLatin1String(c.search)) << c.stored;
        QTest::mouseClick(window->cmdSave, Qt::LeftButton);
        // Save stores the loaded name byte for byte, whether it had an extension, upper case or
        // was empty.
        EXPECT_EQ(rig.host.values.MyImage, QLatin1String(c.stored)) << "Save without a choice keeps the name";
        takeDeletions();
    }

    // A click on a picture is a choice: its file name is stored.
    PreferencesRig rig;
    rig.host.values.MyLastTab = Rules::kImageTab;
    frmChangeMe *window = rig.open();
    window->show();
    // `imgMe[3]` is the fourth cell, "zebra.gif"; a click stores the full file name.
    QTest::mouseClick(window->imgMe[3], Qt::LeftButton);
    EXPECT_EQ(window->HighLight->pos(), PictureChooser::cellOrigin(3) - QPoint(2, 2));
    EXPECT_EQ(window->cmboFileNames->currentText(), QStringLiteral("zebra"));
    QTest::mouseClick(window->cmdSave, Qt::LeftButton);
    EXPECT_EQ(rig.host.values.MyImage, QStringLiteral("zebra.gif"));
    takeDeletions();
}

namespace {

// A turn of the mouse wheel over a tab strip: a notch away from the user moves to the
// tab before, a notch towards the user to the tab after.
void turnWheel(QTabBar *strip, int notches)
{
    const QPointF at = strip->tabRect(strip->currentIndex()).center();
    // The turn is aimed at the middle of the current tab; each notch is 120 units of angle delta,
    // negative y for a notch towards the user.
    QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip, &wheel);
}

} // namespace

// Whatever moves a tab strip's highlight (a click, the arrow keys with the strip
// focused, the mouse wheel) shows that tab's page, and Save stores the tab shown.
TEST(frmChangeMe, PagesFollowTheTabStripsWhateverMovesThem)
{
    ScopedXdgHome home;
    PreferencesRig rig;
    rig.host.values.MyLastTab = Rules::kPersonalTab;
    frmChangeMe *window = rig.open();
    window->show();
    // Made the active window so that key clicks reach the focused strip.
    QApplication::setActiveWindow(window);
    // Stacked pages count from 0 and tabs from 1, hence the +1.
    auto pageShown = [window] { return window->picHolder->currentIndex() + 1; };

    const struct {
        const char *how;
        std::function<void()> move;
        int tab;
    } moves[] = {
        {"Right arrow", [window] { QTest::keyClick(window->TS, Qt::Key_Right); }, 2},
        {"Right arrow again", [window] { QTest::keyClick(window->TS, Qt::Key_Right); }, 3},
        {"Left arrow", [window] { QTest::keyClick(window->TS, Qt::Key_Left); }, 2},
        {"wheel towards the user", [window] { turnWheel(window->TS, 1); }, 3},
        {"wheel away", [window] { turnWheel(window->TS, -1); }, 2},
        {"click", [window] { QTest::mouseClick(window->TS, Qt::LeftButton, {}, window->TS->tabRect(4).center()); }, 5},
    };
    for (const auto &m : moves) {
        m.move();
        EXPECT_EQ(window->selectedTab(), m.tab) << m.how;
        EXPECT_EQ(pageShown(), m.tab) << m.how;
    }
    // Reaching tab 5 by a click, not `selectTab`, still fills the folder labels.
    EXPECT_EQ(window->lblSentCount->text(), QStringLiteral("There are 0 files in the Sent files Folder"))
        << "the files page filled its labels";

    // The settings sub-pages, and the font frame that belongs to "Messages".
    window->selectTab(Rules::kSettingsTab);
    ASSERT_EQ(window->TSSettings->currentIndex(), 0);
    // One step right is the Messages sub-page, the only one showing the font frame; one wheel
    // notch further hides it again.
    QTest::keyClick(window->TSSettings, Qt::Key_Right);
    EXPECT_EQ(window->fraSettings->currentIndex(), 1);
    EXPECT_TRUE(window->fraChooseFont->isVisible());
    turnWheel(window->TSSettings, 1);
    EXPECT_EQ(window->TSSettings->currentIndex(), 2);
    EXPECT_EQ(window->fraSettings->currentIndex(), 2);
    EXPECT_FALSE(window->fraChooseFont->isVisible());

    // The image page shows its grid when the keys bring it up.
    QTest::keyClick(window->TS, Qt::Key_Left);
    EXPECT_EQ(pageShown(), Rules::kImageTab);
    QTest::mouseClick(window->cmdSave, Qt::LeftButton);
    EXPECT_EQ(rig.host.values.MyLastTab, Rules::kImageTab);
    takeDeletions();
}
