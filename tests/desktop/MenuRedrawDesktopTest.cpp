#include "ContactMenus.h"
#include "ContactTestSupport.h"
#include "DesktopSession.h"
#include "NetworkFakes.h"
#include "ScopedXdgHome.h"
#include "SelfUpdate.h"
#include "SystemMenu.h"
#include "frmMain.h"
#include "frmUpdateNews.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kTimeout = 10000;

// What the screen shows in the rectangle (global coordinates).
QImage screenArea(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// How many pixels of the two pictures differ.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return count;
}

} // namespace

// A menu opened over the main window and closed again leaves nothing of itself behind:
// what it covered, the own name and picture or the status bar, shows again as it was,
// whether the menu closes by Escape or by a click elsewhere, with its first item (the
// one under the pointer) selected.
TEST(DesktopMenus, WhatAClosedMenuCoveredIsDrawnAgain)
{
    if (!desktopSession().isRunning())
        GTEST_SKIP() << "no desktop for this suite: " << desktopSession().why().toStdString();
    testsupport::ScopedXdgHome home;
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nLastKnownLocalIP=10.0.0.1\nMyName=user1\n"
                                                  "[Connections]\nMAXBroadcastAddresses=0\n"
                                                  "[Settings]\nLeft=3000\nTop=3000\nWidth=6000\nHeight=6000\n"));
    frmMain main(std::make_unique<networktest::RecordingTransport>(), home.folders());
    ASSERT_TRUE(main.Form_Load(QString()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kTimeout));
    if (frmUpdateNews *news = main.selfUpdate().updateNews())
        news->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.selfUpdate().updateNews(); }, kTimeout));
    main.activateWindow();
    QTest::qWait(500);

    const struct {
        const char *name;
        QMenu *menu;
        QWidget *under;
    } cases[] = {
        {"system menu over the own name", &main.systemMenu().mnuTray, main.lblMyName},
        {"status menu over the status bar", &main.contactMenus().mnuStatus, main.statusBar()},
    };
    for (const auto &c : cases) {
        for (const bool byEscape : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (byEscape ? ", closed by Escape" : ", closed by a click elsewhere"));
            const QRect area(main.mapToGlobal(QPoint(0, 0)), main.size());
            const QImage before = screenArea(area);
            const QPoint at = c.under->mapToGlobal(c.under->rect().center());
            c.menu->popup(at);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(c.menu, kTimeout));
            // The item under the pointer is the selected one, drawn in the highlight.
            c.menu->setActiveAction(c.menu->actions().constFirst());
            QTest::qWait(300);
            ASSERT_GT(differingPixels(before, screenArea(area)), 0) << "the menu shows";
            if (byEscape)
                QTest::keyClick(c.menu, Qt::Key_Escape);
            else
                QTest::mouseClick(c.menu, Qt::LeftButton, {},
                                  c.menu->mapFromGlobal(area.bottomRight() - QPoint(40, 80)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !c.menu->isVisible(); }, kTimeout));
            QTest::qWait(500);
            EXPECT_EQ(differingPixels(before, screenArea(area)), 0) << "pixels left where the menu was";
        }
    }
    main.cmdExit_Click();
}
