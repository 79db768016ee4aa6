#include "frmNotify.h"

#include "NotifierHost.h"
#include "ScreenTwips.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace {

constexpr qreal kFontPoints = 8;
constexpr qreal kCountFontPoints = 7;

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// The toast's labels are small; its texts are cut at a word with "..." where they would
// not fit, never in the middle of a letter's room. A label that wraps keeps as many
// whole lines as it has room for.
void setFittedText(QLabel *label, const QString &text)
{
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect();
    const auto fits = [&](const QString &candidate) {
        if (!label->wordWrap())
            return metrics.horizontalAdvance(candidate) <= room.width();
        return metrics.boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, candidate).height()
            <= room.height();
    };
    if (text.isEmpty() || room.isEmpty() || fits(text)) {
        label->setText(text);
        label->setToolTip(QString());
        return;
    }
    const QString ellipsis(QChar(0x2026));
    QString cut = text;
    while (!cut.isEmpty() && !fits(cut + ellipsis)) {
        // Back to the end of the previous word when there is one, else a character.
        const qsizetype blank = cut.lastIndexOf(u' ', cut.size() - 2);
        cut = blank > 0 ? cut.left(blank) : cut.chopped(1);
        cut = cut.trimmed();
    }
    label->setText(cut + ellipsis);
    // The whole text stays at hand under the pointer.
    label->setToolTip(QLatin1String("<qt>") + text.toHtmlEscaped() + QLatin1String("</qt>"));
}

} // namespace

frmNotify::frmNotify(NotifierHost &host, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_host(host),
      m_slide(host)
{
    // It announces; it never takes the keyboard from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // A toast's small type, so that its texts fit its small labels.
    QFont small = font();
    small.setPointSizeF(kFontPoints);
    setFont(small);

    picLogo = new QLabel(this);
    picLogo->setScaledContents(true);
    lblName = plainLabel(QStringLiteral("Username"), this);
    QFont bold = lblName->font();
    bold.setBold(true);
    lblName->setFont(bold);
    lblMsg = plainLabel(QStringLiteral("new message"), this);
    lblMsg->setWordWrap(true);
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblQueueCount = plainLabel(QStringLiteral("queue"), this);
    // The count line runs the toast's width in one line: a size smaller still.
    QFont smaller = lblQueueCount->font();
    smaller.setPointSizeF(kCountFontPoints);
    lblQueueCount->setFont(smaller);
    // The close cross; its clicks are its own, not the toast's.
    lblClose = plainLabel(QString(QChar(0x00D7)), this);
    lblClose->setAlignment(Qt::AlignCenter);
    lblClose->installEventFilter(this);

    const double f = ScreenTwips::twipsPerPixel(this);
    resize(ScreenTwips::toPixels(NotifierSlide::kWidth, f), ScreenTwips::toPixels(NotifierSlide::kHeight, f));
    ScreenTwips::setGeometry(picLogo, 150, 525, 480, 480);
    ScreenTwips::setGeometry(lblName, 780, 480, 1890, 240);
    ScreenTwips::setGeometry(lblMsg, 780, 720, 1890, 615);
    ScreenTwips::setGeometry(lblQueueCount, 90, 1425, 2565, 240);
    ScreenTwips::setGeometry(lblClose, 2520, 120, 165, 165);

    for (QTimer *timer : {&tmrShow, &tmrHide})
        timer->setInterval(NotifierSlide::kSlideInterval);
    tmrWait.setInterval(NotifierSlide::kWaitInterval);
    connect(&tmrShow, &QTimer::timeout, this, &frmNotify::tmrShow_Timer);
    connect(&tmrHide, &QTimer::timeout, this, &frmNotify::tmrHide_Timer);
    connect(&tmrWait, &QTimer::timeout, this, &frmNotify::tmrWait_Timer);

    m_slide.Form_Load();
}

void frmNotify::setSenderName(const QString &name)
{
    setFittedText(lblName, name);
}

void frmNotify::setSenderPicture(const QPixmap &picture, const QString &senderName)
{
    picLogo->setPixmap(picture);
    // Tool tips guess rich text from their content; an escaped name inside a tag is
    // always shown as the text it is.
    picLogo->setToolTip(
        senderName.isEmpty() ? QString() : QLatin1String("<qt>") + senderName.toHtmlEscaped() + QLatin1String("</qt>"));
}

void frmNotify::setMessageText(const QString &text)
{
    setFittedText(lblMsg, text);
}

void frmNotify::setQueueCountText(const QString &text)
{
    setFittedText(lblQueueCount, text);
}

void frmNotify::setSenderAddress(const QString &address)
{
    m_slide.setSenderAddress(address);
}

void frmNotify::ShowNotifier(bool keepPosition)
{
    // The toast belongs next to the tray icon, so on that icon's screen.
    const QRect tray = m_host.TrayIconGeometry();
    QScreen *screen = tray.isEmpty() ? nullptr : QGuiApplication::screenAt(tray.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect full = screen ? screen->geometry() : QRect(0, 0, width(), height());
    const QRect available = screen ? screen->availableGeometry() : full;
    m_screen = full;
    const double f = ScreenTwips::twipsPerPixel(this);
    m_slide.ShowNotifier(keepPosition, NotifierSurroundings::fromScreen(full, available, tray, f));
    apply();
}

void frmNotify::HideNotifier()
{
    m_slide.startHiding();
    apply();
}

void frmNotify::tmrShow_Timer()
{
    m_slide.tmrShow_Timer();
    apply();
}

void frmNotify::tmrHide_Timer()
{
    m_slide.tmrHide_Timer();
    apply();
}

void frmNotify::tmrWait_Timer()
{
    m_slide.tmrWait_Timer();
    apply();
}

void frmNotify::Form_Click()
{
    m_slide.Form_Click();
    apply();
}

void frmNotify::Form_MouseDown(Qt::MouseButton button)
{
    m_slide.Form_MouseDown(button);
    apply();
}

void frmNotify::lblClose_Click()
{
    m_slide.lblClose_Click();
    apply();
}

void frmNotify::apply()
{
    applyTimer(tmrShow, m_slide.tmrShow(), m_showStarts);
    applyTimer(tmrHide, m_slide.tmrHide(), m_hideStarts);
    applyTimer(tmrWait, m_slide.tmrWait(), m_waitStarts);
    if (!m_slide.isVisible()) {
        hide();
        return;
    }
    const double f = ScreenTwips::twipsPerPixel(this);
    const QPoint at =
        m_screen.topLeft() + QPoint(ScreenTwips::toPixels(m_slide.Left(), f), ScreenTwips::toPixels(m_slide.Top(), f));
    if (pos() != at)
        move(at);
    if (!isVisible())
        show();
    raise();
}

void frmNotify::applyTimer(QTimer &timer, const NotifierSlide::Timer &state, int &seenStarts)
{
    if (!state.enabled) {
        timer.stop();
    } else if (!timer.isActive() || state.starts != seenStarts) {
        timer.start();
    }
    seenStarts = state.starts;
}

void frmNotify::mousePressEvent(QMouseEvent *event)
{
    Form_MouseDown(event->button());
    event->accept();
}

void frmNotify::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        Form_Click();
    event->accept();
}

bool frmNotify::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblClose) {
        if (event->type() == QEvent::MouseButtonPress)
            return true; // the press is the cross's own, so its release comes here too
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (lblClose->rect().contains(mouse->position().toPoint()))
                lblClose_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmNotify::paintEvent(QPaintEvent *)
{
    // The background: a soft gradient with a thin frame.
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, palette().color(QPalette::Base));
    gradient.setColorAt(1, palette().color(QPalette::AlternateBase));
    painter.fillRect(rect(), gradient);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
