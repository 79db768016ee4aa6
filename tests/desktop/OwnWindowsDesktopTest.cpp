#include "AnnouncementTestSupport.h"
#include "ContactTestSupport.h"
#include "DesktopSession.h"
#include "NetworkFakes.h"
#include "PeerNetwork.h"
#include "ScopedXdgHome.h"
#include "SelfUpdate.h"
#include "frmAnnouncementReply.h"
#include "frmHistory.h"
#include "frmMain.h"
#include "frmManageGroup.h"
#include "frmUpdateNews.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// How wide the caption is drawn in the window manager's title bar: the span of the
// columns of the bar's middle rows that differ from the bar's own colour, between the
// icon at the left and the three buttons at the right.
int drawnCaptionWidth(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const int bar = window.geometry().top() - frame.top();
    const QImage strip =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), bar).toImage();
    const int from = bar + 4;
    const int to = frame.width() - 3 * (bar + 2) - 4;
    int first = -1;
    int last = -1;
    for (int y = bar / 4; y < bar * 3 / 4; ++y) {
        const QRgb background = strip.pixel(from, y);
        for (int x = from; x < to; ++x) {
            const QRgb pixel = strip.pixel(x, y);
            const int difference = std::abs(qRed(pixel) - qRed(background))
                + std::abs(qGreen(pixel) - qGreen(background)) + std::abs(qBlue(pixel) - qBlue(background));
            if (difference > 90) {
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

// A received announcement's window shows its whole caption ("Received Announcement
// from " and the sender's name) in the window manager's title bar, as wide as a wide
// window with the same caption shows it, not shortened in the middle.
TEST(DesktopTitleBar, ReceivedAnnouncementWindowShowsItsWholeCaption)
{
    if (!desktopSession().isRunning())
        GTEST_SKIP() << "no desktop for this suite: " << desktopSession().why().toStdString();
    for (const QString &name : {QStringLiteral("user1"), QStringLiteral("Maximilian Worthington")}) {
        const QString caption = QStringLiteral("Received Announcement from ") + name;
        SCOPED_TRACE(caption.toStdString());
        QWidget wide;
        wide.setWindowTitle(caption);
        wide.resize(900, 100);
        wide.show();
        ASSERT_TRUE(framed(wide));
        QTest::qWait(100);
        const int whole = drawnCaptionWidth(wide);
        wide.close();
        ASSERT_GT(whole, 100);

        RecordingAnnouncementServices services;
        auto *window = new frmAnnouncementReply(services);
        window->setWindowTitle(caption);
        window->RefreshAnnounceMode(1);
        window->show();
        ASSERT_TRUE(framed(*window));
        QTest::qWait(100);
        EXPECT_NEAR(drawnCaptionWidth(*window), whole, 3);
        EXPECT_LE(window->frameGeometry().width(), QGuiApplication::primaryScreen()->availableGeometry().width());
        window->close();
    }
}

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
