/*
 * Runs the fixed-size window that shows a received announcement or question with Yes, No or OK
 * buttons, laid out in twips and converted to pixels with the screen's twips per pixel.
 * AnnouncementReply decides which buttons show, whether Yes or No runs away from the pointer, and
 * where a running button goes; this class places and shows the controls by its answers. The window
 * is built with all buttons hidden, then setMessageText and RefreshAnnounceMode fill it in, and a
 * title change widens it to fit the caption. Each button closes the window after AnnouncementReply
 * has acted, and closing calls Form_Unload and unregisters the window.
 */
#include "frmAnnouncementReply.h"

#include "AnnouncementDatagrams.h"
#include "AnnouncementServices.h"
#include "AnnouncementWindows.h"
#include "AppSettings.h"
#include "ScreenTwips.h"
#include "WindowStacking.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>

namespace {

// Design sizes in twips.
constexpr int kMargin = 120;
constexpr int kIconSize = 480;
constexpr int kTextLeft = 720;
constexpr int kTextWidth = 4095;
constexpr int kTextHeight = 1335;
constexpr int kButtonTop = 1560;
constexpr int kButtonWidth = 855;
constexpr int kButtonHeight = 375;
// The client area is 720 + 4095 + 120 = 4935 twips wide and 1560 + 375 + 120 = 2055 twips high.
constexpr int kClientWidth = kTextLeft + kTextWidth + kMargin;
constexpr int kClientHeight = kButtonTop + kButtonHeight + kMargin;

} // namespace

frmAnnouncementReply::frmAnnouncementReply(AnnouncementServices &services, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_reply(services)
{
    setAttribute(Qt::WA_DeleteOnClose);
    WindowStacking::keepAbove(*this, services.ContactListWindow());

    imgIcon = new QLabel(this);
    // The picture is scaled to the 480-twip square whatever its own size.
    imgIcon->setScaledContents(true);
    const QPixmap picture = services.MessagePicture();
    if (!picture.isNull())
        imgIcon->setPixmap(picture);
    txtMessage = new QPlainTextEdit(this);
    txtMessage->setReadOnly(true);
    cmdYes = new QPushButton(QStringLiteral("Yes"), this);
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdNo = new QPushButton(QStringLiteral("No"), this);

    const double f = ScreenTwips::twipsPerPixel(this);
    // At 15 twips per pixel the window is 4935 / 15 = 329 by 2055 / 15 = 137 pixels.
    setFixedSize(ScreenTwips::toPixels(kClientWidth, f), ScreenTwips::toPixels(kClientHeight, f));
    ScreenTwips::setGeometry(imgIcon, kMargin, kMargin, kIconSize, kIconSize);
    ScreenTwips::setGeometry(txtMessage, kTextLeft, kMargin, kTextWidth, kTextHeight);
    ScreenTwips::setGeometry(cmdYes, AnnouncementReply::kYesLeft, kButtonTop, kButtonWidth, kButtonHeight);
    ScreenTwips::setGeometry(cmdOk, AnnouncementReply::kOkLeft, kButtonTop, kButtonWidth, kButtonHeight);
    ScreenTwips::setGeometry(cmdNo, AnnouncementReply::kNoLeft, kButtonTop, kButtonWidth, kButtonHeight);
    for (QPushButton *button : {cmdYes, cmdOk, cmdNo}) {
        // With auto-default off, Return reaches only OK, through m_defaultKey, and never a focused
        // Yes or No.
        button->setAutoDefault(false);
        // Hidden until RefreshAnnounceMode says which buttons this message has.
        button->hide();
    }
    // The running-away buttons need every movement over them, not only drags.
    for (QPushButton *button : {cmdYes, cmdNo}) {
        button->setMouseTracking(true);
        button->installEventFilter(this);
    }

    connect(cmdYes, &QPushButton::clicked, this, &frmAnnouncementReply::cmdYes_Click);
    connect(cmdNo, &QPushButton::clicked, this, &frmAnnouncementReply::cmdNo_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmAnnouncementReply::cmdOk_Click);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &frmAnnouncementReply::cancelKey);
    // OK is the default button of an announcement.
    m_defaultKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // Enabled by RefreshAnnounceMode only while OK is shown.
    m_defaultKey->setEnabled(false);
    connect(m_defaultKey, &QShortcut::activated, cmdOk, &QPushButton::click);

    AnnouncementWindows::placeNewWindow(this, services.settings().MessagesAlwaysOnTop);
    AnnouncementWindows::registerReplyWindow(this);
}

void frmAnnouncementReply::fitCaption()
{
    const double f = ScreenTwips::twipsPerPixel(this);
    const int designWidth = ScreenTwips::toPixels(kClientWidth, f);
    // Window managers draw captions in a bold face of about the desktop's own size;
    // beside the caption the bar holds the window's icon and up to three buttons, each
    // about as wide as the bar is high, and their spacing: room for six of them.
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int barHeight = metrics.height() + 6;
    // The window is widened so the title and room for six bar-high buttons fit, but never narrower
    // than the design; a title 400 pixels wide with a bar 20 pixels high asks for 520.
    int width = std::max(designWidth, metrics.horizontalAdvance(windowTitle()) + 6 * barHeight);
    if (const QScreen *shown = screen())
        width = std::min(width, std::max(designWidth, shown->availableGeometry().width() * 9 / 10));
    if (width == this->width())
        return;
    // The difference from the current width, used below to keep a hidden window centred.
    const int grown = width - this->width();
    setFixedWidth(width);
    // The message box grows with the window and keeps its 120-twip right margin.
    txtMessage->resize(width - txtMessage->x() - ScreenTwips::toPixels(kMargin, f), txtMessage->height());
    // A window not shown yet stays centred where it was placed.
    if (!isVisible())
        move(x() - grown / 2, y());
}

frmAnnouncementReply::~frmAnnouncementReply()
{
    AnnouncementWindows::unregisterReplyWindow(this);
}

void frmAnnouncementReply::moveLeftTwips(QWidget *control, int left)
{
    // Only the left edge moves; the top stays as laid out.
    control->move(ScreenTwips::toPixels(left, ScreenTwips::twipsPerPixel(this)), control->y());
}

void frmAnnouncementReply::RefreshAnnounceMode(qint16 mode)
{
    const AnnouncementReply::Buttons buttons = m_reply.RefreshAnnounceMode(mode);
    cmdYes->setVisible(buttons.yes);
    cmdNo->setVisible(buttons.no);
    cmdOk->setVisible(buttons.ok);
    cmdOk->setDefault(buttons.ok);
    // Return works only while OK is shown, matching OK being the default button.
    m_defaultKey->setEnabled(buttons.ok);
    // A running-away button is never reached with the keyboard either.
    cmdYes->setFocusPolicy(m_reply.yesRunsAway() ? Qt::NoFocus : Qt::StrongFocus);
    cmdNo->setFocusPolicy(m_reply.noRunsAway() ? Qt::NoFocus : Qt::StrongFocus);
}

void frmAnnouncementReply::setMessageText(const QString &text)
{
    txtMessage->setPlainText(AnnouncementDatagrams::lineBreaksForDisplay(text));
}

void frmAnnouncementReply::cmdYes_Click()
{
    m_reply.cmdYes_Click();
    // Each button closes the window once AnnouncementReply has handled the click.
    close();
}

void frmAnnouncementReply::cmdNo_Click()
{
    m_reply.cmdNo_Click();
    close();
}

void frmAnnouncementReply::cmdOk_Click()
{
    m_reply.cmdOk_Click();
    close();
}

void frmAnnouncementReply::cmdYes_MouseMove()
{
    moveLeftTwips(cmdYes, m_reply.cmdYes_MouseMove());
}

void frmAnnouncementReply::cmdNo_MouseMove()
{
    moveLeftTwips(cmdNo, m_reply.cmdNo_MouseMove());
}

void frmAnnouncementReply::cancelKey()
{
    // The cancel button is OK for an announcement and No otherwise, when shown.
    if (!cmdOk->isHidden())
        cmdOk->click();
    else if (!cmdNo->isHidden())
        cmdNo->click();
}

void frmAnnouncementReply::changeEvent(QEvent *event)
{
    // The base handler runs first; after a title change the window is resized to fit the new
    // caption.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange)
        fitCaption();
}

void frmAnnouncementReply::closeEvent(QCloseEvent *event)
{
    // Form_Unload runs on every close request, before the base handler decides whether the close
    // is accepted.
    m_reply.Form_Unload();
    QWidget::closeEvent(event);
    // A closed window waits only for its deletion and no longer counts as open.
    if (event->isAccepted())
        AnnouncementWindows::unregisterReplyWindow(this);
}

bool frmAnnouncementReply::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cmdYes || watched == cmdNo) {
        const bool yes = watched == cmdYes;
        const bool runsAway = yes ? m_reply.yesRunsAway() : m_reply.noRunsAway();
        // While a button runs away, each pointer move over it is consumed and the button is moved
        // before it can be clicked.
        if (runsAway && event->type() == QEvent::MouseMove) {
            yes ? cmdYes_MouseMove() : cmdNo_MouseMove();
            return true;
        }
        // Focus that reaches a running-away button is sent on to the message box, so the keyboard
        // cannot press it either.
        if (runsAway && event->type() == QEvent::FocusIn) {
            txtMessage->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
