#include "ContactTestSupport.h"
#include "DesktopSession.h"
#include "NetworkFakes.h"
#include "PeerNetwork.h"
#include "ScopedXdgHome.h"
#include "SelfUpdate.h"
#include "frmHistory.h"
#include "frmMain.h"
#include "frmManageGroup.h"
#include "frmUpdateNews.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr int kTimeout = 10000;
const QString kOwn = QStringLiteral("10.0.0.1");
const QString kAnn = QStringLiteral("10.0.0.2");

// The one open top-level window of the kind, or null.
template <typename Window>
Window *openWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Waits until the window manager has framed the shown window and its frame has settled.
bool framed(QWidget &window)
{
    if (!QTest::qWaitForWindowExposed(&window, kTimeout))
        return false;
    if (!QTest::qWaitFor([&] { return window.frameGeometry().top() < window.geometry().top(); }, kTimeout))
        return false;
    QRect last;
    return QTest::qWaitFor(
        [&] {
            const bool settled = window.frameGeometry() == last;
            last = window.frameGeometry();
            return settled;
        },
        kTimeout);
}

} // namespace

// The history viewer, the what's-new window and the group editor open with their whole
// frame, title bar and borders included, on the screen's available area, wherever the
// contact list stands (kept on top, as it is by default); where there is room they open
// beside the list, not under it.
TEST(DesktopPlacement, HistoryWhatsNewAndGroupEditorOpenWithTheirWholeFrameOnTheAvailableArea)
{
    if (!desktopSession().isRunning())
        GTEST_SKIP() << "no desktop for this suite: " << desktopSession().why().toStdString();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Where the list stands (its frame's top left and its own size, with room left for
    // its frame below): the corner by the tray, the right edge from top to bottom, the
    // bottom left, the middle.
    const QRect lists[] = {
        QRect(available.right() - 300, available.bottom() - 480, 300, 420),
        QRect(available.right() - 260, available.top(), 260, available.height() - 60),
        QRect(available.left(), available.bottom() - 390, 420, 330),
        QRect(available.center() - QPoint(220, 160), QSize(440, 320)),
    };
    for (const QRect &list : lists) {
        SCOPED_TRACE(QStringLiteral("list at %1,%2 %3x%4")
                         .arg(list.x())
                         .arg(list.y())
                         .arg(list.width())
                         .arg(list.height())
                         .toStdString());
        testsupport::ScopedXdgHome home;
        contacttest::writeSettingsFile(
            QStringLiteral("[Me]\nLastKnownLocalIP=%1\n[Connections]\nMAXBroadcastAddresses=0\n"
                           "[Settings]\nLeft=%2\nTop=%3\nWidth=%4\nHeight=%5\n")
                .arg(kOwn)
                .arg(list.x() * 15)
                .arg(list.y() * 15)
                .arg(list.width() * 15)
                .arg(list.height() * 15));
        auto transport = std::make_unique<networktest::RecordingTransport>();
        frmMain main(std::move(transport), home.folders());
        ASSERT_TRUE(main.Form_Load(QString()));
        ASSERT_TRUE(framed(main));
        ASSERT_TRUE(main.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The start-up of a new version opened the what's-new window; it opens again
        // from the menu.
        if (frmUpdateNews *news = main.selfUpdate().updateNews())
            news->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main.selfUpdate().updateNews(); }, kTimeout));
        const colGroups::Pointer group = main.network().groupCollection().Add(QStringLiteral("Team"), QString());

        const struct {
            const char *name;
            std::function<QWidget *()> open;
        } windows[] = {
            {"history",
             [&]() -> QWidget * {
                 main.ShowHistory(QStringList{kAnn});
                 return openWindow<frmHistory>();
             }},
            {"what's new",
             [&]() -> QWidget * {
                 main.ShowUpdateNews();
                 return main.selfUpdate().updateNews();
             }},
            {"group editor",
             [&]() -> QWidget * {
                 main.ShowGroupEditor(group);
                 return openWindow<frmManageGroup>();
             }},
        };
        for (const auto &w : windows) {
            SCOPED_TRACE(w.name);
            QWidget *window = w.open();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(framed(*window));
            const QRect frame = window->frameGeometry();
            EXPECT_TRUE(available.contains(frame))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
            const QRect listFrame = main.frameGeometry();
            const bool roomBeside = listFrame.left() - available.left() >= frame.width()
                || available.right() - listFrame.right() >= frame.width();
            if (roomBeside) {
                EXPECT_FALSE(frame.intersects(listFrame)) << "opens beside the list";
            }
            window->close();
            QTest::qWait(50);
        }
        main.cmdExit_Click();
    }
}
