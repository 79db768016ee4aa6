/*
 * Checks when the news window appears: after a first load in a fresh home, not on a second load in
 * the same home, and from the menu command. The helper collects visible news windows among the
 * top-level widgets, and the test counts them.
 */
#include "ContactTestSupport.h"
#include "ScopedXdgHome.h"
#include "SystemMenu.h"
#include "frmMain.h"
#include "frmUpdateNews.h"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

using testsupport::ScopedXdgHome;

namespace {

// Only visible windows count, so a window that is hidden but not yet deleted is left out.
QList<frmUpdateNews *> newsWindows()
{
    QList<frmUpdateNews *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *news = qobject_cast<frmUpdateNews *>(widget); news && news->isVisible())
            windows.append(news);
    }
    return windows;
}

// The what's-new window comes up when a new version unpacks its resources, not on a
// start of a version that has unpacked them already, and from the menu command.
TEST(frmMain, WhatsNewWindowAfterUnpackingAndFromTheMenu)
{
    ScopedXdgHome home;
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nLastKnownLocalIP=127.0.0.105\nShowHideHelp=False\n"
                                                  "[Connections]\nMAXBroadcastAddresses=0\nAddress0=127.0.0.106\n"));
    {
        // This first load in a fresh home is expected to show the window, and the scope ends it
        // before the second load.
        frmMain window;
        ASSERT_TRUE(window.Form_Load(QString()));
        const QList<frmUpdateNews *> shown = newsWindows();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first()->windowTitle(), QStringLiteral("Update News - 1.0.1032 - BETA"));
        EXPECT_EQ(shown.first()->NewsLineCount, 16);
        window.cmdExit_Click();
        // Deferred deletes are flushed so that windows queued for deletion are gone before the
        // check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(newsWindows().isEmpty());
    }

    frmMain window;
    ASSERT_TRUE(window.Form_Load(QString()));
    EXPECT_TRUE(newsWindows().isEmpty());
    QAction *command = window.systemMenu().item(QStringLiteral("cmdShowLatestNews"));
    ASSERT_NE(command, nullptr);
    command->trigger();
    // The second trigger must still leave just one window.
    command->trigger();
    ASSERT_EQ(newsWindows().size(), 1);
    EXPECT_EQ(newsWindows().first()->NewsLineCount, 16);
    window.cmdExit_Click();
}

} // namespace
