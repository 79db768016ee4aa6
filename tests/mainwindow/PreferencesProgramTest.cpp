/*
 * Drives the main window end to end through its preferences window: each test writes a settings
 * file under a scoped home, builds `frmMain` over a recording transport and loads it, then opens
 * the preferences window from the system menu or the own picture and acts on its widgets. Results
 * are checked in memory through `settings()`, on disk through a fresh `SettingsStore`, and in side
 * effects such as window flags, menu skinning and the startup timer. After Save or Cancel, pending
 * deferred deletions are flushed before the test asks whether the window is gone. The last test
 * renders every page and three menus to images and writes them only when a folder is named in the
 * environment.
 */
#include "AppSettings.h"
#include "ContactMenus.h"
#include "ContactTestSupport.h"
#include "MenuSkin.h"
#include "PictureChooser.h"
#include "PictureFiles.h"
#include "TestSupport.h"
#include "NetworkFakes.h"
#include "PresenceExchange.h"
#include "MessageWindows.h"
#include "RecordingHtmlView.h"
#include "ScopedXdgHome.h"
#include "SettingsStore.h"
#include "SystemMenu.h"
#include "frmChangeMe.h"
#include "frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::ScopedXdgHome;

namespace {

// Returns the settings file's raw bytes, or an empty array when it cannot be opened, so a
// before/after comparison catches any write, including one that creates the file.
QByteArray settingsBytes()
{
    QFile file(SettingsStore::defaultFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void takeDeletions()
{
    // Delivers every pending deferred delete, whatever its receiver; the checks that follow Save
    // or Cancel need the closed window actually destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The whole program: the system menu and the own picture open the window; Cancel
// leaves the settings file as it was; Save stores and applies.
TEST(frmMain, PreferencesOpenFromTheMenusCancelAndSave)
{
    ScopedXdgHome home;
    // The file is written before `frmMain` exists so that `Form_Load` reads it;
    // `ContactListAlwaysOnTop=True` is what the later on-top assertion relies on.
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nLastKnownLocalIP=127.0.0.120\nShowHideHelp=False\n"
                                                  "ContactListAlwaysOnTop=True\nLaunchWithWindows=False\n"
                                                  "[Connections]\nMAXBroadcastAddresses=0\nAddress0=127.0.0.121\n"));
    frmMain window(std::make_unique<networktest::RecordingTransport>());
    ASSERT_TRUE(window.Form_Load(QString()));
    // Runs the startup-complete handler by hand; after Save the test checks that its timer is
    // running again.
    window.presence().tmrStartupComplete_Timer();
    int previews = 0;
    // The counting factory is installed before any preferences window opens, so the preview made
    // on the appearance page can be traced to it; `previews` is captured by reference and outlives
    // the window.
    window.messageWindows().setHtmlViewFactory([&previews](QWidget *parent) {
        ++previews;
        return new RecordingHtmlView(parent);
    });
    EXPECT_TRUE(window.menuSkin().isSkinned());
    EXPECT_EQ(window.contactMenus().mnuStatus.style(), window.menuSkin().style());
    const QByteArray before = settingsBytes();
    // A copy of the in-memory settings, compared with `==` after Cancel.
    AppSettings settingsBefore = window.settings();

    window.systemMenu().item(QStringLiteral("cmdChangeMe"))->trigger();
    frmChangeMe *preferences = window.preferencesWindow();
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->isVisible());
    EXPECT_EQ(preferences->windowTitle(), QStringLiteral("Preferences"));
    // A second trigger while the window is open must reuse it rather than build another.
    window.systemMenu().item(QStringLiteral("cmdChangeMe"))->trigger();
    EXPECT_EQ(window.preferencesWindow(), preferences) << "the open window comes forward";

    // A double click on the own picture turns the open window to the picture page.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    // `sendEvent` delivers the double click synchronously to the picture, so the tab switch can be
    // checked on the next line.
    QApplication::sendEvent(window.imgMe, &doubleClick);
    EXPECT_EQ(preferences->selectedTab(), 2);
    // The remembered page is the one change Cancel keeps, and only in memory: the file bytes are
    // still compared with the untouched copy.
    settingsBefore.MyLastTab = 2; // the double click remembers the page

    preferences->chkAlwaysOnTop->setChecked(false);
    preferences->txtMyName->setText(QStringLiteral("Not kept"));
    preferences->cmdCancel->click();
    takeDeletions();
    EXPECT_EQ(window.preferencesWindow(), nullptr);
    // Even the remembered page must not reach the file, so the bytes equal the copy taken before
    // the window opened.
    EXPECT_EQ(settingsBytes(), before) << "Cancel writes nothing";
    EXPECT_TRUE(window.settings() == settingsBefore);

    // Save: the list leaves the top, the design and the message sound change at once.
    ASSERT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Shown first so the later visibility check proves that dropping the stay-on-top flag, which
    // in Qt re-creates and hides a shown top-level window, leaves the list visible.
    window.show();
    window.systemMenu().item(QStringLiteral("cmdChangeMe"))->trigger();
    preferences = window.preferencesWindow();
    ASSERT_NE(preferences, nullptr);
    preferences->chkAlwaysOnTop->setChecked(false);
    preferences->chkMessage->setChecked(false);
    // Opening the appearance page is what first shows a design and so makes the one preview view
    // counted next.
    preferences->selectTab(4);
    EXPECT_EQ(preferences->lstMessages->currentItem()->text(), QStringLiteral("Default"));
    EXPECT_EQ(previews, 1) << "the preview comes from the message windows' factory";
    // Row 0 is the plain-text design, stored as ":Standard Text:" below.
    preferences->lstMessages->setCurrentRow(0);
    const OwnerDrawnMenuStyle *styleBefore = window.menuSkin().style();
    preferences->cmdSave->click();
    takeDeletions();
    EXPECT_EQ(window.preferencesWindow(), nullptr);
    // `ContactListAlwaysOnTop` was True in the file and is unticked here, so Save must clear the
    // flag at once.
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.settings().MessageDesign, QStringLiteral(":Standard Text:"));
    EXPECT_FALSE(window.settings().MyPlayMessage);
    // Save restarts the startup timer, which was fired by hand above.
    EXPECT_TRUE(window.presence().startupCompleteTimer().isActive()) << "the contacts are asked again";
    EXPECT_TRUE(window.menuSkin().isSkinned());
    EXPECT_EQ(window.contactMenus().mnuUsers.style(), window.menuSkin().style());
    Q_UNUSED(styleBefore);
    // A fresh store reloads the file, so these checks see what Save wrote rather than memory.
    SettingsStore stored;
    ASSERT_TRUE(stored.load());
    EXPECT_EQ(stored.value(QStringLiteral("Me"), QStringLiteral("ContactListAlwaysOnTop")), QStringLiteral("False"));
    EXPECT_EQ(stored.value(QStringLiteral("Me"), QStringLiteral("MessageDesign")), QStringLiteral(":Standard Text:"));
    EXPECT_EQ(stored.value(QStringLiteral("Me"), QStringLiteral("MyPlayMessage")), QStringLiteral("False"));
    // "4" is the page shown at Save time, which overrides the 2 remembered from the double click.
    EXPECT_EQ(stored.value(QStringLiteral("Me"), QStringLiteral("MyLastTab")), QStringLiteral("4"));

    window.cmdExit_Click();
    // Exit takes the skin off the menus it had been applied to.
    EXPECT_FALSE(window.menuSkin().isSkinned());
}

// A fresh profile keeps the default picture: the double click on the own picture opens
// the Image page with "people" highlighted, and Save stores "people" again, never the
// first picture of the folder.
TEST(frmMain, FreshProfileDoubleClickOnTheOwnPictureAndSaveKeepsThePicture)
{
    ScopedXdgHome home;
    // No `MyImage` key is written, so the default name applies.
    contacttest::writeSettingsFile(
        QStringLiteral("[Me]\nLastKnownLocalIP=127.0.0.120\n[Connections]\nMAXBroadcastAddresses=0\n"));
    frmMain window(std::make_unique<networktest::RecordingTransport>());
    ASSERT_TRUE(window.Form_Load(QString()));
    ASSERT_EQ(window.settings().MyImage, QStringLiteral("people"));
    window.show();

    // `QTest::mouseDClick` needs the window shown, which is why `show()` comes first.
    QTest::mouseDClick(window.imgMe, Qt::LeftButton);
    frmChangeMe *preferences = window.preferencesWindow();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->selectedTab(), 2);
    const QStringList pictures = preferences->chooser().list();
    const qsizetype people = pictures.indexOf(QStringLiteral("people.gif"));
    // With "people.gif" at index 1 or later, a highlight on the first cell would fail the next
    // checks instead of passing by chance.
    ASSERT_GT(people, 0) << "the shipped pictures, people not the first";
    EXPECT_TRUE(preferences->HighLight->isVisible());
    // The highlight sits 2 pixels up and left of its cell's origin; the cell is the list index
    // minus the strip position, e.g. index 5 with the strip at 0 gives cell 5.
    EXPECT_EQ(preferences->HighLight->pos(),
              PictureChooser::cellOrigin(int(people) - preferences->HScroll->value()) - QPoint(2, 2));
    // The search box shows the name without ".gif".
    EXPECT_EQ(preferences->cmboFileNames->currentText(), QStringLiteral("people"));

    QTest::mouseClick(preferences->cmdSave, Qt::LeftButton);
    takeDeletions();
    EXPECT_EQ(window.settings().MyImage, QStringLiteral("people"));
    SettingsStore stored;
    ASSERT_TRUE(stored.load());
    // The stored value is the bare "people", exactly as loaded, not the file name with its
    // extension.
    EXPECT_EQ(stored.value(QStringLiteral("Me"), QStringLiteral("MyImage")), QStringLiteral("people"));
    window.cmdExit_Click();
}

// The pictures of the README: every page of the window and the three menus. They are
// written only when VARLO_PREFERENCES_SCREENSHOTS names a folder.
TEST(frmMain, PreferencesAndMenuPictures)
{
    ScopedXdgHome home;
    // When the variable is empty, the images are still grabbed and checked for nullness but not
    // saved.
    const QString folder = qEnvironmentVariable("VARLO_PREFERENCES_SCREENSHOTS");
    // The pictures the program ships.
    const QDir shipped(testsupport::fixturePath(QStringLiteral("../../resources/content/USERIMAGES")));
    // `imagesFolderPath()` is joined to file names without a separator below, so it ends with one;
    // `QFile::copy` does not overwrite, and its result is not checked here.
    QDir().mkpath(PictureFiles::imagesFolderPath());
    for (const QString &name : shipped.entryList({QStringLiteral("*.gif")}, QDir::Files))
        QFile::copy(shipped.filePath(name), PictureFiles::imagesFolderPath() + name);

    // Built without `Form_Load`; the settings are set directly before the window opens so its
    // fields show them.
    frmMain main;
    AppSettings &settings = main.mutableSettings();
    settings.MyName = QStringLiteral("Ann");
    settings.MyNameFull = QStringLiteral("Ann Smith");
    settings.MyDepartment = QStringLiteral("Sales");
    // The own picture as a new user has it ("people", stored without ".gif").
    settings.MessageDesign = QStringLiteral(":Standard Text:");
    frmChangeMe *window = nullptr;
    main.ShowPreferences(false);
    window = main.preferencesWindow();
    ASSERT_NE(window, nullptr);
    // A fixed size keeps every page picture the same size.
    window->resize(560, 380);
    const struct {
        int tab;
        int subTab;
        const char *file;
    } pages[] = {{1, 0, "preferences-personal.png"},     {2, 0, "preferences-image.png"},
                 {3, 1, "preferences-contact-list.png"}, {3, 2, "preferences-messages.png"},
                 {3, 3, "preferences-sounds.png"},       {4, 0, "preferences-appearance.png"},
                 {5, 0, "preferences-files.png"}};
    for (const auto &page : pages) {
        window->selectTab(page.tab);
        // A `subTab` of 0 leaves the settings sub-page alone; only tab 3 uses 1 to 3.
        if (page.subTab)
            window->selectSettingsTab(page.subTab);
        // Picking row 0 on the appearance page shows the plain-text design, so the picture needs
        // no rendered preview.
        if (page.tab == 4)
            window->lstMessages->setCurrentRow(0);
        // `grab()` renders the widget even though it was never shown.
        const QImage image = window->grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (!folder.isEmpty()) {
            EXPECT_TRUE(image.save(folder + u'/' + QLatin1String(page.file))) << page.file;
        }
    }
    delete window;

    // Without `Form_Load` nothing has skinned the menus yet, so the three pictured menus are
    // skinned here.
    main.menuSkin().SkinMenuSystem(
        {&main.systemMenu().mnuTray, &main.contactMenus().mnuUsers, &main.contactMenus().mnuStatus});
    const struct {
        QMenu *menu;
        const char *active;
        const char *file;
    } menus[] = {{&main.systemMenu().mnuTray, "cmdChangeMe", "menu-system.png"},
                 {&main.contactMenus().mnuUsers, "cmdConversation", "menu-contact.png"},
                 {&main.contactMenus().mnuStatus, "cmdStatusAway", "menu-status.png"}};
    // One disabled entry so the contact-menu picture shows how a disabled item is drawn.
    main.contactMenus().item(QStringLiteral("cmdDelete"))->setEnabled(false);
    for (const auto &m : menus) {
        // The active entry is looked up in the contact menus first and falls back to the system
        // menu, which holds "cmdChangeMe".
        m.menu->setActiveAction(main.contactMenus().item(QLatin1String(m.active))
                                    ? main.contactMenus().item(QLatin1String(m.active))
                                    : main.systemMenu().item(QLatin1String(m.active)));
        const QImage image = m.menu->grab().toImage();
        // Every menu picture must be at least 145 pixels wide.
        EXPECT_GE(image.width(), 141 + 4) << m.file;
        if (!folder.isEmpty()) {
            EXPECT_TRUE(image.save(folder + u'/' + QLatin1String(m.file))) << m.file;
        }
    }
}
