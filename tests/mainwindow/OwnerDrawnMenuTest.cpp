#include "ContactList.h"
#include "ContactMenus.h"
#include "ContactTestSupport.h"
#include "MenuSkin.h"
#include "NetworkFakes.h"
#include "OwnerDrawnMenuStyle.h"
#include "ScopedXdgHome.h"
#include "SystemMenu.h"
#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A 16 x 16 icon: red with a silver border, which must not show.
QImage testIcon(const QString &key)
{
    if (key.isEmpty())
        return QImage();
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(192, 192, 192));
    QPainter(&icon).fillRect(2, 2, 12, 12, QColor(255, 0, 0));
    return icon;
}

QAction *addItem(QMenu &menu, const char *name, const QString &text)
{
    QAction *action = menu.addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

struct SkinnedMenu {
    SkinnedMenu()
        : skin(testIcon)
    {
        QPalette palette = menu.palette();
        palette.setColor(QPalette::Window, QColor(212, 208, 200));
        palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
        palette.setColor(QPalette::Highlight, QColor(10, 36, 106));
        palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
        palette.setColor(QPalette::Light, QColor(255, 255, 255));
        palette.setColor(QPalette::Dark, QColor(128, 128, 128));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
        menu.setPalette(palette);
        online = addItem(menu, "cmdStatusOnline", QStringLiteral("&Online"));
        preferences = addItem(menu, "cmdChangeMe", QStringLiteral("&Preferences"));
        separator = menu.addSeparator();
        separator->setObjectName(QStringLiteral("break5"));
        exit = addItem(menu, "cmdExit", QStringLiteral("E&xit"));
        exit->setEnabled(false);
        skin.SkinMenuSystem({&menu});
    }

    QImage grab(QAction *active)
    {
        menu.setActiveAction(active);
        return menu.grab().toImage();
    }

    QMenu menu;
    MenuSkin skin;
    QAction *online;
    QAction *preferences;
    QAction *separator;
    QAction *exit;
};

const QColor kMenu(212, 208, 200);
const QColor kHighlight(10, 36, 106);

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

TEST(OwnerDrawnMenu, TableNamesEveryItemOfTheThreeMenus)
{
    const auto &table = OwnerDrawnMenuStyle::menuTable();
    EXPECT_EQ(std::size(table), 34u);
    EXPECT_EQ(QLatin1String(table[2].caption), QLatin1String("Hide/Sh&ow"));
    EXPECT_EQ(QLatin1String(table[16].caption), QLatin1String("&Announcement"));
    EXPECT_EQ(QLatin1String(table[33].name), QLatin1String("cmdStatusOffline"));
    for (const char *status :
         {"cmdStatusOnline", "cmdStatusAway", "cmdStatusDND", "cmdStatusInvisible", "cmdStatusOffline"}) {
        const OwnerDrawnMenuStyle::Entry *entry = OwnerDrawnMenuStyle::entryOf(QLatin1String(status));
        ASSERT_NE(entry, nullptr) << status;
        EXPECT_FALSE(QLatin1String(entry->iconKey).isEmpty()) << "every status item has an icon";
    }
    EXPECT_EQ(OwnerDrawnMenuStyle::entryOf(QStringLiteral("cmdViewMessages0")), nullptr);
    EXPECT_EQ(OwnerDrawnMenuStyle::entryOf(QString()), nullptr);
}

TEST(OwnerDrawnMenu, ItemsAreMeasuredWhateverTheirCaption)
{
    SkinnedMenu m;
    for (QAction *action : {m.online, m.preferences, m.exit}) {
        EXPECT_EQ(m.menu.actionGeometry(action).size(), QSize(141, 20)) << qPrintable(action->objectName());
    }
    EXPECT_EQ(m.menu.actionGeometry(m.separator).size(), QSize(141, 5));
    EXPECT_EQ(m.menu.actionGeometry(m.preferences).top(), m.menu.actionGeometry(m.online).bottom() + 1);

    // A caption the width cannot hold widens the menu instead of being cut off.
    QAction *wide = addItem(m.menu, "cmdAddUserFromIP", QStringLiteral("&Manage Connections ").repeated(3));
    const int needed = 25 + m.menu.fontMetrics().horizontalAdvance(wide->text().remove(u'&')) + 8;
    EXPECT_EQ(m.menu.actionGeometry(wide).size(), QSize(needed, 20));
    EXPECT_EQ(m.menu.actionGeometry(m.online).width(), needed);

    m.skin.UnSkinMenuSystem();
    EXPECT_FALSE(m.skin.isSkinned());
    EXPECT_EQ(m.menu.style(), QApplication::style());
}

TEST(OwnerDrawnMenu, PaintedItemsInEachState)
{
    SkinnedMenu m;
    const QRect online = m.menu.actionGeometry(m.online);
    const QRect preferences = m.menu.actionGeometry(m.preferences);
    const QRect separator = m.menu.actionGeometry(m.separator);
    const QRect exit = m.menu.actionGeometry(m.exit);

    // Nothing selected: menu colour, the icon with its silver border left out.
    const int x = online.left(); // where every item begins
    QImage image = m.grab(nullptr);
    EXPECT_EQ(pixel(image, x + 2, online.top() + 10), kMenu);
    EXPECT_EQ(pixel(image, x + 4 + 8, online.top() + 2 + 8), QColor(255, 0, 0));
    EXPECT_EQ(pixel(image, x + 4, online.top() + 2), kMenu) << "silver is transparent";
    EXPECT_EQ(pixel(image, 130, online.top() + 1), kMenu);
    // The separator: a shadow line over a highlight line.
    EXPECT_EQ(pixel(image, separator.left() + 20, separator.top() + 2), QColor(128, 128, 128));
    EXPECT_EQ(pixel(image, separator.left() + 20, separator.top() + 3), QColor(255, 255, 255));
    EXPECT_EQ(pixel(image, separator.left() + 20, separator.top()), kMenu);
    // A disabled item: the caption in grey over a white copy one pixel lower right.
    bool grey = false;
    bool white = false;
    for (int y = exit.top(); y <= exit.bottom(); ++y) {
        for (int x = 25; x < 80; ++x) {
            grey = grey || pixel(image, x, y) == QColor(128, 128, 128);
            white = white || pixel(image, x, y) == QColor(255, 255, 255);
        }
    }
    EXPECT_TRUE(grey && white) << "embossed";

    // Selected with an icon: the icon column keeps the menu colour, the icon gets a
    // raised frame, the rest is highlighted.
    image = m.grab(m.online);
    EXPECT_EQ(pixel(image, 40, online.top() + 10), kHighlight);
    EXPECT_EQ(pixel(image, x + 2, online.top() + 10), kMenu);
    EXPECT_EQ(pixel(image, x + 1, online.top() + 10), QColor(255, 255, 255)) << "frame, light side";
    EXPECT_EQ(pixel(image, x + 10, online.top()), QColor(255, 255, 255));
    EXPECT_EQ(pixel(image, x + 21, online.top() + 10), QColor(128, 128, 128)) << "frame, dark side";
    EXPECT_EQ(pixel(image, x + 10, online.bottom()), QColor(128, 128, 128));
    EXPECT_EQ(pixel(image, x + 12, online.top() + 10), QColor(255, 0, 0)) << "the icon inside the frame";

    // Selected without an icon: the whole row.
    image = m.grab(m.preferences);
    EXPECT_EQ(pixel(image, x + 5, preferences.top() + 10), kHighlight);
    EXPECT_EQ(pixel(image, x + 130, preferences.top() + 1), kHighlight);
    EXPECT_EQ(pixel(image, x + 2, online.top() + 10), kMenu) << "the other item is not selected";
}

TEST(OwnerDrawnMenu, SilverPixelsBecomeTransparent)
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(QColor(192, 192, 192));
    picture.setPixelColor(15, 15, QColor(1, 2, 3));
    const QImage icon = OwnerDrawnMenuStyle::transparentIcon(picture);
    EXPECT_EQ(icon.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(icon.pixelColor(15, 15), QColor(1, 2, 3));
}

namespace {

// The program's own menus, skinned as at start-up, with one contact and groups on so
// that every item of the contact menu can be chosen.
class ProgramMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        contacttest::writeSettingsFile(QStringLiteral("[Me]\nLastKnownLocalIP=10.0.0.1\nUseGroups=True\n"
                                                      "[Connections]\nMAXBroadcastAddresses=0\n"));
        auto owned = std::make_unique<networktest::RecordingTransport>();
        transport = owned.get();
        main = std::make_unique<frmMain>(std::move(owned), home.folders());
        ASSERT_TRUE(main->Form_Load(QString()));
        transport->arrive(QStringLiteral("10.0.0.2"),
                          QStringLiteral("ALIVE!10.0.0.2~!@~Ann~!@~people~!@~1.0.1032~!@~0"));
        // The list shows its new row at once, not after the delayed refresh.
        main->contactList().tmrDelayedListRefresh_Timer();
    }
    void TearDown() override
    {
        if (main)
            main->cmdExit_Click();
    }
    // The item a key chooses in the menu popped up; "" when it chooses none.
    QString chosenBy(QMenu &menu, Qt::Key key)
    {
        QString chosen;
        QMetaObject::Connection seen =
            QObject::connect(&menu, &QMenu::triggered, [&chosen](QAction *action) { chosen = action->objectName(); });
        menu.popup(QPoint(100, 100));
        QTest::keyClick(&menu, key);
        QObject::disconnect(seen);
        menu.hide();
        return chosen;
    }

    testsupport::ScopedXdgHome home;
    networktest::RecordingTransport *transport = nullptr;
    std::unique_ptr<frmMain> main;
};

} // namespace

// The owner-drawn menus draw the captions of the menu table; the underlined letter in
// them is the key that chooses the item. Un-skinned, the items show their own captions,
// and their own letters choose.
TEST_F(ProgramMenusTest, TheUnderlinedLetterDrawnIsTheKeyThatChooses)
{
    ASSERT_TRUE(main->menuSkin().isSkinned());
    QMenu &system = main->systemMenu().mnuTray;
    QMenu &contact = main->contactMenus().mnuUsers;
    QMenu &status = main->contactMenus().mnuStatus;
    const struct {
        QMenu *menu;
        Qt::Key key;
        const char *item;
    } keys[] = {
        {&system, Qt::Key_S, "cmdsubSend"},        // "&Send Message to User"
        {&system, Qt::Key_O, "cmdHideShow"},       // "Hide/Sh&ow"
        {&system, Qt::Key_P, "cmdChangeMe"},       // "&Preferences"
        {&system, Qt::Key_W, "cmdShowLatestNews"}, // "&What's New?"
        {&contact, Qt::Key_G, "cmdMoveToGroup"},   // "Add to &Group..."
        {&contact, Qt::Key_N, "cmdNewGroup"},      // "&New Group"
        {&status, Qt::Key_A, "cmdStatusAway"},     // "&Away"
        {&status, Qt::Key_F, "cmdStatusOffline"},  // "O&ffline"
        {&status, Qt::Key_O, "cmdStatusOnline"},   // "&Online"
    };
    for (const auto &k : keys) {
        const QAction *item = main->systemMenu().item(QLatin1String(k.item))
            ? main->systemMenu().item(QLatin1String(k.item))
            : main->contactMenus().item(QLatin1String(k.item));
        ASSERT_NE(item, nullptr) << k.item;
        ASSERT_TRUE(item->isVisible() && item->isEnabled()) << k.item;
        EXPECT_EQ(chosenBy(*k.menu, k.key), QLatin1String(k.item)) << QKeySequence(k.key).toString().toStdString();
    }

    main->menuSkin().UnSkinMenuSystem();
    EXPECT_EQ(chosenBy(system, Qt::Key_S), QStringLiteral("cmdHideShow")) << "the item's own \"Hide/&Show\"";
    EXPECT_EQ(chosenBy(contact, Qt::Key_G), QString()) << "the item's own \"&Add to Group...\" has no G";
}
