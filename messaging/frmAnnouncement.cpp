/*
 * Runs the window that writes an announcement or a yes/no question and shows what
 * AnnouncementAsker holds. Most handlers follow one order: hand the box's text to the asker, let
 * the asker act, then redraw every control from the asker through showText or showState, so the
 * controls only mirror the asker's state. restoreDraft runs on the first RefreshAnnounceMode, and
 * keepDraft runs on close and after a send; keepDraft does nothing until a draft has been
 * restored. The window registers with AnnouncementWindows when built and unregisters both when
 * closed and when destroyed.
 */
#include "frmAnnouncement.h"

#include "AnnouncementDatagrams.h"
#include "AnnouncementPrompts.h"
#include "AnnouncementServices.h"
#include "AnnouncementWindows.h"
#include "AppSettings.h"
#include "MessageDrafts.h"
#include "MessageText.h"
#include "Windows1252.h"
#include "WindowStacking.h"
#include "mdlWindowFlash.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr qint16 kFlashCount = 5;

QLineEdit *counterBox(QWidget *parent)
{
    // A read-only counter wide enough for five digits plus 12 pixels for the frame.
    auto *box = new QLineEdit(QStringLiteral("0"), parent);
    box->setReadOnly(true);
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    return box;
}

} // namespace

// m_ownPrompts is declared before m_prompts, so it is built first and get() already returns the
// fallback message boxes when no prompts are given.
frmAnnouncement::frmAnnouncement(AnnouncementServices &services, AnnouncementPrompts *prompts, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_services(services),
      m_ownPrompts(prompts ? nullptr : std::make_unique<MessageBoxAnnouncementPrompts>()),
      m_prompts(prompts ? prompts : m_ownPrompts.get()),
      m_asker(services, AnnouncementWindows::NewHandle())
{
    // The window is deleted after it closes, which is why the reply to a prompt in cmdSend_Click
    // checks that the window still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    WindowStacking::keepAbove(*this, services.ContactListWindow());

    fraMode = new QGroupBox(QStringLiteral("Mode"), this);
    optnQuestion = new QRadioButton(QStringLiteral("Send Question"), fraMode);
    optnAnnouncement = new QRadioButton(QStringLiteral("Send Announcement"), fraMode);
    optnQuestion->setChecked(true);
    auto *modeBox = new QHBoxLayout(fraMode);
    modeBox->addWidget(optnQuestion);
    modeBox->addWidget(optnAnnouncement);

    fraMessage = new QGroupBox(QStringLiteral("Message to display"), this);
    txtMessage = new QPlainTextEdit(fraMessage);
    txtMessage->setTabChangesFocus(true);
    auto *messageBox = new QVBoxLayout(fraMessage);
    messageBox->addWidget(txtMessage);

    fraResults = new QGroupBox(QStringLiteral("Results"), this);
    txtResults = new QPlainTextEdit(fraResults);
    txtResults->setReadOnly(true);
    txtYes = counterBox(fraResults);
    txtNo = counterBox(fraResults);
    auto *resultsBox = new QGridLayout(fraResults);
    resultsBox->addWidget(txtResults, 0, 0, 1, 5);
    resultsBox->addWidget(new QLabel(QStringLiteral("Yes:"), fraResults), 1, 0);
    resultsBox->addWidget(txtYes, 1, 1);
    resultsBox->addWidget(new QLabel(QStringLiteral("No:"), fraResults), 1, 2);
    resultsBox->addWidget(txtNo, 1, 3);
    resultsBox->setColumnStretch(4, 1);
    // Stays hidden until showState finds results to show.
    fraResults->hide();

    chkFakeYes = new QCheckBox(QStringLiteral("Fake Yes"), this);
    chkFakeNo = new QCheckBox(QStringLiteral("Fake No"), this);
    chkFakeYes->hide();
    chkFakeNo->hide();

    imgIcon = new QLabel(this);
    imgIcon->setPixmap(services.MessagePicture());
    // The icon's clicks reach imgIcon_MouseUp through eventFilter.
    imgIcon->installEventFilter(this);
    cmdSend = new QPushButton(QStringLiteral("&Send"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Close"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(imgIcon);
    buttons->addWidget(chkFakeYes);
    buttons->addWidget(chkFakeNo);
    buttons->addStretch(1);
    buttons->addWidget(cmdSend);
    buttons->addWidget(cmdCancel);

    auto *main = new QVBoxLayout(this);
    main->addWidget(fraMode);
    main->addWidget(fraMessage, 1);
    main->addWidget(fraResults, 1);
    main->addLayout(buttons);

    connect(optnQuestion, &QRadioButton::clicked, this, &frmAnnouncement::optnQuestion_Click);
    connect(optnAnnouncement, &QRadioButton::clicked, this, &frmAnnouncement::optnAnnouncement_Click);
    connect(chkFakeYes, &QCheckBox::clicked, this, &frmAnnouncement::chkFakeYes_Click);
    connect(chkFakeNo, &QCheckBox::clicked, this, &frmAnnouncement::chkFakeNo_Click);
    connect(cmdSend, &QPushButton::clicked, this, &frmAnnouncement::cmdSend_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAnnouncement::cmdCancel_Click);
    // Close is the cancel button.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, cmdCancel, &QPushButton::click);

    // The controls show the asker's state before Form_Load sizes the window, so the size hint
    // counts only the controls that are shown.
    showText();
    AnnouncementWindows::registerWindow(this);
    Form_Load();
}

frmAnnouncement::~frmAnnouncement()
{
    AnnouncementWindows::unregisterWindow(this);
}

void frmAnnouncement::Form_Load()
{
    // The window is at least 420 by 320 pixels, larger when the layout asks for more.
    resize(sizeHint().expandedTo(QSize(420, 320)));
    AnnouncementWindows::placeNewWindow(this, m_services.settings().MessagesAlwaysOnTop);
}

void frmAnnouncement::showState()
{
    optnQuestion->setChecked(m_asker.isQuestionSelected());
    optnAnnouncement->setChecked(!m_asker.isQuestionSelected());
    chkFakeYes->setVisible(m_asker.areFakeBoxesVisible());
    chkFakeNo->setVisible(m_asker.areFakeBoxesVisible());
    chkFakeYes->setChecked(m_asker.isFakeYes());
    chkFakeNo->setChecked(m_asker.isFakeNo());
    cmdSend->setEnabled(m_asker.isSendEnabled());
    fraResults->setVisible(m_asker.areResultsVisible());
    txtYes->setText(QString::number(m_asker.yesCount()));
    txtNo->setText(QString::number(m_asker.noCount()));
    const QString results = AnnouncementDatagrams::lineBreaksForDisplay(m_asker.results());
    // Replacing the list only when it differs keeps the user's scroll position and selection
    // across the many redraws.
    if (txtResults->toPlainText() != results)
        txtResults->setPlainText(results);
}

void frmAnnouncement::takeTypedText()
{
    // Converts the box's line breaks to the wire form before the asker sees the text.
    m_asker.setText(AnnouncementDatagrams::lineBreaksForWire(txtMessage->toPlainText()));
}

void frmAnnouncement::showText()
{
    // A text that stays is left alone, with the user's cursor and undo steps.
    const QString shown = AnnouncementDatagrams::lineBreaksForDisplay(m_asker.text());
    if (txtMessage->toPlainText() != shown)
        txtMessage->setPlainText(shown);
    showState();
}

void frmAnnouncement::restoreDraft()
{
    // Set before the drafts check, so this runs at most once even without a drafts service, and
    // keepDraft may save from now on. The recipients are fixed here, so a later setTag or the Tag
    // cleared by cmdCancel_Click does not move the draft to another list.
    m_draftRestored = true;
    m_draftRecipients = Tag();
    MessageDrafts *drafts = m_services.drafts();
    if (!drafts)
        return;
    const MessageDrafts::Draft draft = drafts->draftFor(MessageDrafts::Window::Announcement, m_draftRecipients);
    // An empty draft leaves the asker's text and option as they are.
    if (draft.text.isEmpty())
        return;
    // Restores the option along with the text; showText then puts both on the controls.
    m_asker.takeTypedText(AnnouncementDatagrams::lineBreaksForWire(draft.text), draft.question);
    showText();
}

void frmAnnouncement::keepDraft()
{
    MessageDrafts *drafts = m_services.drafts();
    if (!drafts || !m_draftRestored)
        return;
    // Brings the asker up to date with the box, so isTextTyped judges what the box holds now.
    takeTypedText();
    // A text once sent is no draft, nor one the user did not type.
    const bool unsent = m_asker.isSendEnabled() && m_asker.isTextTyped();
    // Keeps the box's text in display form, which restoreDraft converts back to the wire form;
    // otherwise an empty text is passed, together with the option.
    drafts->keep(MessageDrafts::Window::Announcement, m_draftRecipients,
                 {unsent ? txtMessage->toPlainText() : QString(), m_asker.isQuestionSelected()});
}

void frmAnnouncement::RefreshAnnounceMode()
{
    // The draft goes into the box first, so the asker's refresh sees it as typed text.
    if (!m_draftRestored)
        restoreDraft();
    takeTypedText();
    m_asker.RefreshAnnounceMode();
    showText();
}

void frmAnnouncement::optnQuestion_Click()
{
    // The asker gets the box's current text before the switch; showText then shows whatever text
    // the asker chose for the new option.
    takeTypedText();
    m_asker.optnQuestion_Click();
    showText();
}

void frmAnnouncement::optnAnnouncement_Click()
{
    takeTypedText();
    m_asker.optnAnnouncement_Click();
    showText();
}

void frmAnnouncement::imgIcon_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // The icon changes no text, so only the state controls are redrawn.
    m_asker.imgIcon_MouseUp(button, modifiers);
    showState();
}

void frmAnnouncement::chkFakeYes_Click()
{
    m_asker.setFakeYes(chkFakeYes->isChecked());
    showState();
}

void frmAnnouncement::chkFakeNo_Click()
{
    m_asker.setFakeNo(chkFakeNo->isChecked());
    showState();
}

void frmAnnouncement::cmdSend_Click()
{
    // The recipients show the text as plain text, in the wire's character set.
    const QString text = txtMessage->toPlainText();
    // A text that fits Windows-1252 is sent at once; any other text is sent only after the user
    // agrees in the prompt.
    if (Windows1252::canEncode(text)) {
        send();
        return;
    }
    const bool question = m_asker.isQuestionSelected();
    // The window can be closed and deleted while the prompt is open, so the callback sends only if
    // the window still exists.
    const QPointer<frmAnnouncement> self(this);
    m_prompts->AskYesNo(this,
                        MessageText::missingCharactersQuestion(
                            question ? QStringLiteral("the question") : QStringLiteral("the announcement"), text,
                            question ? QStringLiteral("Send the question as it is?")
                                     : QStringLiteral("Send the announcement as it is?")),
                        [self] {
                            if (self)
                                self->send();
                        });
}

void frmAnnouncement::send()
{
    // The box is read again here rather than in cmdSend_Click, so the text sent is the one the box
    // holds when the send actually happens.
    m_asker.setText(AnnouncementDatagrams::lineBreaksForWire(txtMessage->toPlainText()));
    const AnnouncementAsker::SendOutcome outcome = m_asker.cmdSend_Click();
    // An empty message sends nothing and leaves the draft alone.
    if (outcome.refusedEmpty) {
        m_prompts->ShowNotice(this, QStringLiteral("You have not entered a message!"), false);
        return;
    }
    keepDraft(); // sent: no draft is left for the recipients
    // One notice for each address the datagram failed to reach; the other recipients still got the
    // message.
    for (const QString &address : outcome.failedAddresses) {
        m_prompts->ShowNotice(this,
                              QLatin1String("Error occured, Announcement not sent. \r\n\r\nDetails are below.\r\n")
                                  + QLatin1String("Error Number: 0\r\nError Description: The datagram to ") + address
                                  + QLatin1String(" could not be sent."),
                              true);
    }
    showState();
    // The close goes through cmdCancel_Click, so the recipient list is cleared just as when the
    // user closes the window.
    if (outcome.closeWindow)
        cmdCancel_Click();
}

void frmAnnouncement::cmdCancel_Click()
{
    // Cleared before closing; closeEvent's keepDraft still files the draft under the recipients
    // fixed in restoreDraft.
    m_asker.setTag(QString());
    close();
}

bool frmAnnouncement::ReceiveAnswer(const QString &source, const QString &answer)
{
    // An answer that the asker does not count leaves the display as it was.
    if (!m_asker.CountAnswer(source, answer))
        return false;
    showState();
    // Only a minimized window asks for attention, flashing kFlashCount (5) times.
    if (isMinimized())
        mdlWindowFlash::FlashWindowStart(this, kFlashCount);
    return true;
}

void frmAnnouncement::closeEvent(QCloseEvent *event)
{
    // Closing loses nothing typed (Close, Escape, the close box, the program's exit).
    keepDraft();
    // Answers to a closed window are dropped, also before it is deleted.
    AnnouncementWindows::unregisterWindow(this);
    QWidget::closeEvent(event);
}

void frmAnnouncement::resizeEvent(QResizeEvent *event)
{
    // Any resize ends a request for attention.
    mdlWindowFlash::FlashWindowStop(this);
    QWidget::resizeEvent(event);
}

void frmAnnouncement::changeEvent(QEvent *event)
{
    // Restoring a minimized window ends its request for attention, as a resize does.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        mdlWindowFlash::FlashWindowStop(this);
    QWidget::changeEvent(event);
}

bool frmAnnouncement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == imgIcon && event->type() == QEvent::MouseButtonPress)
        return true; // the icon takes its press, so its release comes back to it
    if (watched == imgIcon && event->type() == QEvent::MouseButtonRelease) {
        // The release carries the button and modifiers that the asker checks.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        imgIcon_MouseUp(mouse->button(), mouse->modifiers());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
