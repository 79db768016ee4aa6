#include "DesktopSession.h"
#include "MainWindowPlacement.h"
#include "WindowStacking.h"
#include "frmUpdateNews.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The window manager answers in its own time; every wait is for its answer.
constexpr int kTimeout = 10000;

#define SKIP_WITHOUT_DESKTOP()                                                                                         \
    if (!desktopSession().isRunning())                                                                                 \
    GTEST_SKIP() << "no desktop for this suite: " << desktopSession().why().toStdString()

// The managed windows from the bottom to the top, as the window manager stacks them.
QList<WId> stackingOrder()
{
    QList<WId> order;
    Display *connection = XOpenDisplay(desktopSession().display().toLatin1().constData());
    if (!connection)
        return order;
    const Atom property = XInternAtom(connection, "_NET_CLIENT_LIST_STACKING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(connection, DefaultRootWindow(connection), property, 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data)
            == Success
        && data && format == 32) {
        const auto *windows = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            order.append(WId(windows[i]));
    }
    if (data)
        XFree(data);
    XCloseDisplay(connection);
    return order;
}

// The X window that shows the widget now: a change of window flags may give the
// widget a new one, which QWidget::winId() does not report.
WId shownId(const QWidget &window)
{
    return window.windowHandle() ? window.windowHandle()->winId() : window.winId();
}

bool isManaged(const QWidget &window)
{
    return stackingOrder().contains(shownId(window));
}

// True when upper lies above lower in the window manager's stacking.
bool isAbove(const QWidget &upper, const QWidget &lower)
{
    const QList<WId> order = stackingOrder();
    return order.indexOf(shownId(upper)) > order.indexOf(shownId(lower));
}

void showAt(QWidget &window, const QRect &frame)
{
    window.resize(frame.size());
    window.move(frame.topLeft());
    window.show();
}

// Shows list as a contact list kept on top, titled so that a failing run's desktop
// shows which window is which.
void showOnTop(QWidget &list, const QString &title, const QRect &frame)
{
    list.setWindowTitle(title);
    list.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    showAt(list, frame);
}

} // namespace

// A window stored at 0,0 opens with its frame there: the title bar is on the screen,
// where the window can be dragged and closed by it, and the stored place stays 0,0
// from run to run instead of creeping down by a title bar each time.
TEST(DesktopPlacement, AWindowStoredAtTheOriginKeepsItsTitleBarOnTheScreen)
{
    SKIP_WITHOUT_DESKTOP();
    QWidget window;
    window.setWindowTitle(QStringLiteral("placement"));
    WindowPlacement placement;
    placement.Visible = true;
    placement.Left = 0;
    placement.Top = 0;
    placement.Width = 300 * 15;
    placement.Height = 200 * 15;
    MainWindowPlacement::apply(window, placement);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kTimeout));
    // The frame is known once the window manager has framed the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry().top() < window.geometry().top(); }, kTimeout));

    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_GT(window.geometry().top(), 0) << "the title bar lies above the window, on the screen";
    EXPECT_EQ(window.size(), QSize(300, 200));

    const WindowPlacement again = MainWindowPlacement::capture(window);
    EXPECT_EQ(again.Left, 0.0F);
    EXPECT_EQ(again.Top, 0.0F);
    EXPECT_EQ(again.Width, placement.Width);
    EXPECT_EQ(again.Height, placement.Height);
}

// While the contact list is kept on top, the windows the program opens are kept
// above it: a message window opened at the list's place and a box it shows. A window
// that is not kept so (the check that the list really covers ordinary windows) stays
// under it.
TEST(DesktopStacking, OwnWindowsStayAboveTheOnTopContactList)
{
    SKIP_WITHOUT_DESKTOP();
    QWidget list;
    const QRect spot(200, 150, 360, 300);
    showOnTop(list, QStringLiteral("contact list"), spot);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, kTimeout));

    QWidget stranger;
    stranger.setWindowTitle(QStringLiteral("ordinary"));
    showAt(stranger, spot.translated(20, 20));
    QWidget message;
    message.setWindowTitle(QStringLiteral("message"));
    WindowStacking::keepAbove(message, &list);
    showAt(message, spot.translated(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&message, kTimeout));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return isManaged(list) && isManaged(stranger) && isManaged(message); }, kTimeout));

    EXPECT_TRUE(QTest::qWaitFor([&] { return isAbove(list, stranger); }, kTimeout))
        << "the list covers ordinary windows";
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAbove(message, list); }, kTimeout));

    // A box of the message window is above both.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("box"), QStringLiteral("text"),
                                QMessageBox::Ok, &message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box, kTimeout));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isManaged(*box) && isAbove(*box, list); }, kTimeout));
    box->close();

    // Without an on-top list nothing is tied: the window is an ordinary window.
    list.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    QWidget later;
    WindowStacking::keepAbove(later, &list);
    showAt(later, spot);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later, kTimeout));
    EXPECT_EQ(later.windowHandle()->transientParent(), nullptr);
}

// The what's-new window, opened while the list is kept on top, opens above it. One
// that the start-up opened before the list came up on top joins the list's layer when
// the list shows, without taking the focus from it; an ordinary window stays under.
TEST(DesktopStacking, WhatsNewWindowStaysAboveTheListShownOnTopLater)
{
    SKIP_WITHOUT_DESKTOP();
    const QRect spot(220, 160, 520, 440);
    QWidget list;
    list.setWindowTitle(QStringLiteral("contact list"));

    frmUpdateNews early(QStringLiteral("0.0.0"));
    WindowStacking::keepAbove(early, &list);
    showAt(early, spot.translated(30, 30));
    QWidget stranger;
    stranger.setWindowTitle(QStringLiteral("ordinary"));
    showAt(stranger, spot.translated(60, 60));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&early, kTimeout));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stranger, kTimeout));
    ASSERT_TRUE(QTest::qWaitFor([&] { return early.frameGeometry().top() < early.geometry().top(); }, kTimeout));
    const QRect placed = early.geometry();

    // As the start-up does: the list is put on top, then shown where the news is.
    list.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    showAt(list, spot);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, kTimeout));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isManaged(list) && isManaged(early) && isManaged(stranger); }, kTimeout));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAbove(list, stranger); }, kTimeout))
        << "the list covers ordinary windows";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return early.isVisible() && isManaged(early) && isAbove(early, list); }, kTimeout));
    EXPECT_TRUE(early.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_NE(QApplication::activeWindow(), &early) << "the list keeps the focus it was shown with";
    EXPECT_TRUE(QTest::qWaitFor([&] { return early.geometry() == placed; }, kTimeout)) << "it stays where it was";

    // Opened while the list is on top.
    frmUpdateNews later(QStringLiteral("1.2.3"));
    WindowStacking::keepAbove(later, &list);
    showAt(later, spot.translated(90, 90));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later, kTimeout));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isManaged(later) && isAbove(later, list); }, kTimeout));
}

// As at the first start of a new version: the what's-new window is shown and the list
// comes up on top at once, before the window manager has placed the window. It joins
// the list's layer where the window manager puts it, with its title bar on the screen.
TEST(DesktopStacking, WindowNotYetPlacedWhenTheListComesUpOnTopKeepsItsTitleBarOnTheScreen)
{
    SKIP_WITHOUT_DESKTOP();
    QWidget list;
    list.setWindowTitle(QStringLiteral("contact list"));
    frmUpdateNews news(QStringLiteral("0.0.0"));
    WindowStacking::keepAbove(news, &list);
    news.show();
    list.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    showAt(list, QRect(0, 0, 640, 480));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, kTimeout));

    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return news.isVisible() && isManaged(news) && isManaged(list) && isAbove(news, list); }, kTimeout));
    EXPECT_TRUE(news.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_TRUE(QTest::qWaitFor([&] { return news.frameGeometry().top() < news.geometry().top(); }, kTimeout));
    EXPECT_GE(news.frameGeometry().top(), 0) << "the title bar is on the screen";
    EXPECT_GE(news.frameGeometry().left(), 0);
}

// The user raises the on-top list (a click on it): it keeps the focus but stays under
// the program's own windows, whose order among themselves is kept.
TEST(DesktopStacking, RaisingTheOnTopListLeavesItUnderItsOwnWindows)
{
    SKIP_WITHOUT_DESKTOP();
    const QRect spot(240, 180, 360, 300);
    QWidget list;
    showOnTop(list, QStringLiteral("contact list"), spot);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, kTimeout));
    QWidget first;
    first.setWindowTitle(QStringLiteral("first"));
    WindowStacking::keepAbove(first, &list);
    showAt(first, spot.translated(30, 30));
    QWidget second;
    second.setWindowTitle(QStringLiteral("second"));
    WindowStacking::keepAbove(second, &list);
    showAt(second, spot.translated(60, 60));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second, kTimeout));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return isManaged(second) && isAbove(second, first) && isAbove(first, list); }, kTimeout));

    list.raise();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list, kTimeout));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAbove(first, list) && isAbove(second, first); }, kTimeout));
    QTest::qWait(200);
    EXPECT_TRUE(isAbove(first, list));
    EXPECT_TRUE(isAbove(second, first));
    EXPECT_EQ(QApplication::activeWindow(), &list);

    // Raised again while it has the focus (a click on it): the same.
    list.raise();
    QTest::qWait(200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAbove(first, list) && isAbove(second, first); }, kTimeout));
}

// Xlib names an event type Expose as a macro; here it is Qt's event.
#undef Expose

namespace {

// Counts the times a window is shown more of itself.
class ExposeCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Expose)
            ++count;
        return false;
    }
};

} // namespace

// Two copies of the program on one desktop, each with its list on top over the other's
// and a window of its own above it: a list that goes under its window uncovers the
// other list, which must not go under in turn for ever.
TEST(DesktopStacking, TwoOnTopListsOverEachOtherSettleAfterGoingUnderTheirWindows)
{
    SKIP_WITHOUT_DESKTOP();
    const QRect spot(100, 100, 400, 300);
    QWidget firstList;
    showOnTop(firstList, QStringLiteral("first list"), spot);
    QWidget secondList;
    showOnTop(secondList, QStringLiteral("second list"), spot.translated(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&secondList, kTimeout));
    QWidget firstNews;
    firstNews.setWindowTitle(QStringLiteral("first news"));
    WindowStacking::keepAbove(firstNews, &firstList);
    showAt(firstNews, QRect(spot.topLeft(), QSize(200, 150)));
    QWidget secondNews;
    secondNews.setWindowTitle(QStringLiteral("second news"));
    WindowStacking::keepAbove(secondNews, &secondList);
    showAt(secondNews, QRect(spot.topLeft() + QPoint(20, 20), QSize(200, 150)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return isManaged(secondNews) && isAbove(firstNews, firstList) && isAbove(secondNews, secondList); },
        kTimeout));

    // The user raises the first list over the second: each list goes under its windows
    // at every sign of being raised; once they lie there, nothing moves any more.
    firstList.raise();
    QTest::qWait(500);
    ExposeCounter exposes;
    firstList.windowHandle()->installEventFilter(&exposes);
    secondList.windowHandle()->installEventFilter(&exposes);
    QTest::qWait(1000);
    EXPECT_LE(exposes.count, 2) << "the lists keep uncovering each other";
    EXPECT_TRUE(isAbove(firstNews, firstList));
    EXPECT_TRUE(isAbove(secondNews, secondList));
}
