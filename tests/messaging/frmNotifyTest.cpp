/*
 * Exercises the frmNotify toast against a RecordingNotifierHost, which records what the toast asks
 * it to show and tells it when to quit. The toast never takes the focus and shows peer text as
 * plain text. It fits each text to its label and slides in and out under three timers. Tests call
 * the timer slots directly, so no event loop is needed. Clicks on its labels either hide it or ask
 * the host to show the sender's messages.
 */
#include "NotifierTestSupport.h"
#include "ScreenTwips.h"
#include "frmNotify.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Sends a synchronous press and release at (2, 2) in the target's own coordinates, so the target
// need not be shown.
void click(QWidget *target, Qt::MouseButton button)
{
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

TEST(frmNotify, NeverTakesTheFocusAndShowsPeerTextAsItIs)
{
    RecordingNotifierHost host;
    frmNotify toast(host);
    EXPECT_TRUE(toast.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(toast.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(toast.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(toast.focusPolicy(), Qt::NoFocus);

    // The same markup goes into the name, the message and the count, and every label keeps it
    // literal because its format is plain text.
    const QString markup = QStringLiteral("<b>Eve</b>");
    toast.setSenderName(markup);
    toast.setMessageText(markup);
    toast.setQueueCountText(markup);
    for (const QLabel *label : {toast.lblName, toast.lblMsg, toast.lblQueueCount, toast.lblClose}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(toast.lblName->text(), markup);
    // The picture's tool tip holds the name HTML-escaped, so the markup shows as text rather than
    // bold.
    toast.setSenderPicture(QPixmap(), markup);
    EXPECT_FALSE(toast.picLogo->toolTip().contains(QLatin1String("<b>")));
    EXPECT_TRUE(toast.picLogo->toolTip().contains(markup.toHtmlEscaped()));
}

// The toast's texts fit its small labels: the usual ones whole, a long one cut at a
// word with "..." and kept whole in the tool tip; no label cuts its text mid-word.
TEST(frmNotify, TextsFitTheirLabels)
{
    RecordingNotifierHost host;
    frmNotify toast(host);
    // A text fits if its width in the label's font is no wider than the label's content area.
    const auto fitsOneLine = [](const QLabel *label) {
        return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
    };
    for (const char *count : {"You have a total of 1 message", "You have a total of 12 messages"}) {
        toast.setQueueCountText(QLatin1String(count));
        EXPECT_EQ(toast.lblQueueCount->text(), QLatin1String(count));
        EXPECT_TRUE(fitsOneLine(toast.lblQueueCount)) << count;
    }
    toast.setSenderName(QStringLiteral("Bob"));
    EXPECT_EQ(toast.lblName->text(), QStringLiteral("Bob"));

    // The long name is cut to a prefix ending in the ellipsis U+2026; chopped(1) drops that
    // character before the prefix is checked.
    const QString longName = QStringLiteral("Bartholomew Maximilian Worthington-Smythe the Third");
    toast.setSenderName(longName);
    EXPECT_TRUE(toast.lblName->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(longName.startsWith(toast.lblName->text().chopped(1)));
    EXPECT_TRUE(fitsOneLine(toast.lblName));
    EXPECT_TRUE(toast.lblName->toolTip().contains(longName));

    // The preview wraps over the lines it has room for.
    const QString preview = QStringLiteral("Shall we meet at the big table in the kitchen at half past twelve for "
                                           "lunch today, or...");
    toast.setMessageText(preview);
    const QLabel *message = toast.lblMsg;
    // Measured with word wrap, the shown message must fit the label's height.
    const QRect needed =
        message->fontMetrics().boundingRect(message->contentsRect(), Qt::TextWordWrap, message->text());
    EXPECT_LE(needed.height(), message->contentsRect().height());
    const QString shown = message->text().endsWith(QChar(0x2026)) ? message->text().chopped(1) : message->text();
    EXPECT_TRUE(preview.startsWith(shown));
    // The cut falls at a word: the character right after the shown prefix is a space.
    EXPECT_TRUE(shown == preview || preview.at(shown.size()) == u' ') << "cut at a word";
    // A short message is shown whole, and the tool tip left by the long preview is cleared.
    toast.setMessageText(QStringLiteral("Hi"));
    EXPECT_EQ(message->text(), QStringLiteral("Hi"));
    EXPECT_TRUE(message->toolTip().isEmpty());
}

TEST(frmNotify, TimersMirrorTheSlide)
{
    RecordingNotifierHost host;
    frmNotify toast(host);
    // The slide ticks every 15 ms, and the toast stays up for 4000 ms.
    EXPECT_EQ(toast.tmrShow.interval(), 15);
    EXPECT_EQ(toast.tmrHide.interval(), 15);
    EXPECT_EQ(toast.tmrWait.interval(), 4000);
    EXPECT_FALSE(toast.tmrShow.isActive() || toast.tmrHide.isActive() || toast.tmrWait.isActive());

    // Showing makes the toast visible and starts only the slide-in timer.
    toast.ShowNotifier(false);
    EXPECT_TRUE(toast.isVisible());
    EXPECT_TRUE(toast.tmrShow.isActive());

    // The window sits where the slide says, on the screen's pixels.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double f = ScreenTwips::twipsPerPixel(&toast);
    // The tick slot is called until the timer stops; the 500 cap keeps a stuck slide from looping
    // forever.
    for (int tick = 0; tick < 500 && toast.tmrShow.isActive(); ++tick)
        toast.tmrShow_Timer();
    EXPECT_TRUE(toast.tmrWait.isActive());
    // The final position is the screen's top-left corner plus the slide's twips converted to
    // pixels.
    EXPECT_EQ(
        toast.pos(),
        screen->geometry().topLeft()
            + QPoint(ScreenTwips::toPixels(toast.slide().Left(), f), ScreenTwips::toPixels(toast.slide().Top(), f)));
    // The toast measures 2775 by 1740 twips.
    EXPECT_EQ(toast.size(), QSize(ScreenTwips::toPixels(2775, f), ScreenTwips::toPixels(1740, f)));

    // When the wait ends, the slide-out timer starts; once the slide-out finishes, the toast is
    // hidden and every timer is stopped.
    toast.tmrWait_Timer();
    EXPECT_FALSE(toast.tmrWait.isActive());
    EXPECT_TRUE(toast.tmrHide.isActive());
    for (int tick = 0; tick < 500 && toast.tmrHide.isActive(); ++tick)
        toast.tmrHide_Timer();
    EXPECT_FALSE(toast.isVisible());
    EXPECT_FALSE(toast.tmrShow.isActive() || toast.tmrHide.isActive() || toast.tmrWait.isActive());
}

TEST(frmNotify, ClicksOnTheLabelsReachTheToast)
{
    RecordingNotifierHost host;
    frmNotify toast(host);
    toast.setSenderAddress(QStringLiteral("127.0.0.7"));
    toast.ShowNotifier(false);

    // The close label starts the slide-out and shows nothing.
    click(toast.lblClose, Qt::LeftButton);
    EXPECT_TRUE(toast.tmrHide.isActive());
    EXPECT_TRUE(host.shown.isEmpty()); // the cross only hides

    toast.ShowNotifier(false);
    // A left click on the message asks the host to show messages from the sender's address.
    click(toast.lblMsg, Qt::LeftButton);
    ASSERT_EQ(host.shown.size(), 1);
    EXPECT_EQ(host.shown.at(0).first, QStringLiteral("127.0.0.7"));

    toast.ShowNotifier(false);
    // A right click on the name shows nothing and hides the toast.
    click(toast.lblName, Qt::RightButton);
    EXPECT_EQ(host.shown.size(), 1);
    EXPECT_TRUE(toast.tmrHide.isActive());
}

TEST(frmNotify, QuittingClosesTheToastOnTheNextTick)
{
    RecordingNotifierHost host;
    frmNotify toast(host);
    toast.ShowNotifier(false);
    // Once the host says to quit, the next tick hides the toast and stops its slide.
    host.mustQuit = true;
    toast.tmrShow_Timer();
    EXPECT_FALSE(toast.isVisible());
    EXPECT_FALSE(toast.tmrShow.isActive());
}

} // namespace
