/*
 * Runs one chat window for the recipients listed, comma-separated, in m_tag. It builds its
 * controls in code and shows the exchange through a ConversationView, which draws into either a
 * browser view or a plain text box. A send goes from cmdSend_Click to sendMessage, which refuses
 * blank or oversized text, stores the text once per recipient for delivery, writes history and
 * echoes it locally. Typing notices, conversation membership and drafts all work from the same
 * m_tag and m_sessionId. The message box switches between a greyed hint state and real text, and
 * the draft and Send-button rules depend on that state. Form_Resize lays everything out in twips
 * after keepMinimumSize, and Form_Unload runs once to save the draft, size and splitter shares and
 * to tell the members that the window left.
 */
#include "frmMessage.h"

#include "AppSettings.h"
#include "ConversationView.h"
#include "DesignFolder.h"
#include "EmoteFolder.h"
#include "EmotePicker.h"
#include "FileTransfers.h"
#include "HistoryCipher.h"
#include "HistoryFile.h"
#include "HtmlView.h"
#include "LogCategories.h"
#include "MessageDrafts.h"
#include "MessageStores.h"
#include "BidiText.h"
#include "MessageText.h"
#include "MessageWindowPrompts.h"
#include "MessageWindows.h"
#include "MessagingMainWindow.h"
#include "PeerNetwork.h"
#include "PeerProtocol.h"
#include "RecipientLists.h"
#include "RegionalTime.h"
#include "ScreenTwips.h"
#include "SettingsStore.h"
#include "WindowStacking.h"
#include "Windows1252.h"
#include "ctlSplitterEx.h"
#include "mdlCommonDialog.h"
#include "mdlGlobals.h"
#include "mdlWindowFlash.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <limits>

using RecipientLists::entries;

namespace {

const QString kSeparator = PeerProtocol::kFieldSeparator;
// Text travels and is stored with CR LF breaks, while the text boxes use bare line feeds; sending
// and the plain history convert between the two.
const QLatin1String kLineBreak("\r\n");

// The window's own size keys in the section "Settings", twips.
const QLatin1String kLeftKey("MessageLeft");
const QLatin1String kTopKey("MessageTop");
const QLatin1String kWidthKey("MessageWidth");
const QLatin1String kHeightKey("MessageHeight");
// The four keys hold floats in twips. sendMessage writes width and height on every send,
// Form_Unload writes all four, and Form_Load reads only width and height back.
const QLatin1String kSettingsSection("Settings");

// The send error box's number when the message could not be stored (a message the send
// queue refuses is held, not lost, and had number 1).
constexpr int kStoreFailedError = 2;

// Layout, twips.
constexpr int kMargin = 120;
constexpr int kButtonHeight = 375;
constexpr int kSendWidth = 1095;
constexpr int kCancelWidth = 1095;
constexpr int kCancelGap = 100;
constexpr int kHistoryButtonLeft = 120;
constexpr int kHistoryButtonWidth = 855;
constexpr int kPictureButtonWidth = 420;
// The small buttons start 480 twips apart (1080, 1560, 2040, 2520) and are 420 wide, which leaves
// 60 twips between neighbours. History ends at 120 + 855 = 975, so a 105-twip gap comes before the
// first small button.
constexpr int kEmotesLeft = 1080;
constexpr int kSendFileLeft = 1560;
constexpr int kChangeFontLeft = 2040;
constexpr int kAddUserLeft = 2520;
constexpr int kInfoHeight = 615;
// Below the content area the typing line takes kTypingHeight + kTypingSpace = 315 twips, and the
// label sits kTypingGap into that band.
constexpr int kTypingHeight = 255;
constexpr int kTypingGap = 45;
constexpr int kTypingSpace = 60;
// A conversation keeps this much below its typing line for the button row, and a
// little more than a message session does; the status notice above changes none of it.
constexpr int kConversationRowSpace = 5 * kMargin;
// Subtracted from the list's width share per column in Form_Resize, in twips, before the Username
// section is sized.
constexpr int kColumnMargin = 320;
// The gap kept between the last small button and Send in the narrowest window.
constexpr int kSendGap = 120;

// The history of a plain-mode window has no browser; its conversation view still
// needs one to hold on to, which is never given anything.
class PlainModeView final : public HtmlView
{
public:
    // Every call is ignored and isReady reports false, so the view never holds content. Plain-mode
    // history lines reach the window through AppendPlainHistoryLine and RemovePlainHistoryLines
    // instead.
    void load(const QUrl &) override {}
    void setHtml(const QString &, const QUrl &) override {}
    bool isReady() const override { return false; }
    void insertAdjacentHtml(const QString &, Position, const QString &, ScrollFollow) override {}
    void innerHtml(const QString &, std::function<void(const QString &)>) override {}
    void setInnerHtml(const QString &, const QString &) override {}
    void removeElement(const QString &) override {}
    void attribute(const QString &, const QString &, std::function<void(const QString &)>) override {}
    void setAttribute(const QString &, const QString &, const QString &) override {}
    void removeAttribute(const QString &, const QString &) override {}
    void setStyleProperty(const QString &, const QString &, const QString &) override {}
    void setDocumentFont(const QString &, qreal, const QColor &) override {}
    void isScrolledToBottom(std::function<void(bool)>) override {}
    void scrollToBottom() override {}
    void copySelection() override {}
    void selectAll() override {}
};

// Negative sizes become zero. A window shorter than the layout expects can make areaHeight
// negative, and the control then collapses instead of getting an invalid geometry.
void place(QWidget *widget, int left, int top, int width, int height)
{
    ScreenTwips::setGeometry(widget, left, top, std::max(0, width), std::max(0, height));
}

// Uses the widget's own twips-per-pixel factor, so the width matches the screen the widget is on.
int widthInTwips(const QWidget *widget)
{
    return ScreenTwips::toTwips(widget->width(), ScreenTwips::twipsPerPixel(widget));
}

// Only blanks: nothing to send (tabs and line breaks are text).
bool isBlankText(const QString &text)
{
    // An empty string is blank as well, since all_of over no characters is true. "   " is blank,
    // while " \t" or "\n" is text.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' '; });
}

} // namespace

// The handle comes from the window list at construction and later names the emoticon picker.
frmMessage::frmMessage(MessageWindows &windows, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_windows(windows),
      m_handle(windows.newHandle())
{
    // Closing deletes the window, so the destructor runs soon after Form_Unload.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("Message"));
    setFont(QFont(QStringLiteral("Tahoma")));

    // Without the browser engine a designed window falls back to plain text.
    const bool htmlMode = DesignFolder::effectiveDesign(windows.settings().MessageDesign) != DesignFolder::kStandardText
        && windows.htmlViewsAvailable();
    // The controls, WBHistory included, must exist before the conversation view is bound to one of
    // them.
    buildControls(htmlMode);
    // The plain view is created before ConversationView takes a reference to it, and the member
    // keeps it alive for the window's whole life.
    if (!htmlMode)
        m_plainModeView = std::make_unique<PlainModeView>();
    // Exactly one of WBHistory and m_plainModeView is set here, which decides which one the view
    // draws into.
    m_conversation = std::make_unique<ConversationView>(htmlMode ? *WBHistory : *m_plainModeView, *this);
    // Form_Load uses m_conversation, so it comes last.
    Form_Load();
}

frmMessage::~frmMessage()
{
    // The shared window list hears of the closing here too, which covers a window destroyed
    // without a close event.
    m_windows.windowClosing(this);
}

void frmMessage::buildControls(bool htmlMode)
{
    if (htmlMode) {
        WBHistory = m_windows.createHtmlView(this);
        WBHistory->setObjectName(QStringLiteral("WBHistory"));
        // Only the browser needs its own context-menu hook. The plain history's copy and
        // select-all go through the same menu actions.
        connect(WBHistory, &HtmlView::contextMenuRequested, this, [this](const QPoint &pos) { mnuEdit->popup(pos); });
        // The conversation is read, not written: typing there goes, whole, into the
        // message box.
        connect(WBHistory, &HtmlView::textKeyPressed, this, [this](QKeyEvent *event) {
            // A stored-message view has its message box hidden, so keys typed into the browser are
            // not passed on there.
            if (!m_storedMessageView)
                forwardKeyToMessageBox(event);
        });
    }
    txtHistory = new QPlainTextEdit(this);
    txtHistory->setObjectName(QStringLiteral("txtHistory"));
    // Read-only: the user reads the history, and typing in it is forwarded to the message box
    // through the event filter.
    txtHistory->setReadOnly(true);
    // Lines are added and removed by the program only; undo steps would keep every message
    // that ever left the window.
    txtHistory->setUndoRedoEnabled(false);
    // Typing in the history (plain mode) goes to the message box, as in the HTML view.
    txtHistory->installEventFilter(this);
    txtMessage = new QPlainTextEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    // Tab moves the focus on instead of entering a tab into the message.
    txtMessage->setTabChangesFocus(true);
    // The filter routes this box's key presses to txtMessage_KeyDown and its focus changes to the
    // hint logic.
    txtMessage->installEventFilter(this);

    splitter = new ctlSplitterEx(this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitterMain = new ctlSplitterEx(this);
    splitterMain->setObjectName(QStringLiteral("splitterMain"));
    // Each splitter lies behind what it divides: splitterMain behind splitter, splitter
    // behind the history and the message box (which attaching brings to the front).
    splitterMain->lower();
    // Stays hidden until SetupAsConversationWindow shows it together with the member list.
    splitterMain->hide();

    LVConvoUsers = new QTreeWidget(this);
    LVConvoUsers->setObjectName(QStringLiteral("LVConvoUsers"));
    LVConvoUsers->setHeaderLabels({QStringLiteral("Username")});
    LVConvoUsers->setRootIsDecorated(false);
    LVConvoUsers->hide();

    txtInfo = new QLabel(this);
    txtInfo->setObjectName(QStringLiteral("txtInfo"));
    txtInfo->setTextFormat(Qt::PlainText);
    txtInfo->setWordWrap(true);
    txtInfo->setAutoFillBackground(true);
    QPalette tip = txtInfo->palette();
    // The info line takes the tooltip colours, so it stands out from the window background.
    tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::WindowText, tip.color(QPalette::ToolTipText));
    txtInfo->setPalette(tip);
    txtInfo->hide();

    lblTyping = new QLabel(this);
    lblTyping->setObjectName(QStringLiteral("lblTyping"));
    lblTyping->setTextFormat(Qt::PlainText);

    cmdSend = new QPushButton(QStringLiteral("&Send"), this);
    // Send starts disabled. Only the textChanged handler below, outside the hint state, or an
    // inserted emoticon enables it.
    cmdSend->setEnabled(false);
    cmdHistory = new QPushButton(QStringLiteral("&History"), this);
    cmdHistory->setToolTip(QStringLiteral("View History"));
    cmdEmotes = new QToolButton(this);
    cmdEmotes->setCheckable(true);
    cmdEmotes->setText(QStringLiteral(":)"));
    cmdEmotes->setToolTip(QStringLiteral("Insert Emoticon"));
    cmdSendFile = new QToolButton(this);
    cmdSendFile->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    cmdSendFile->setToolTip(QStringLiteral("Send File"));
    cmdChangeFont = new QToolButton(this);
    cmdChangeFont->setText(QStringLiteral("A"));
    cmdChangeFont->setToolTip(QStringLiteral("Change Font"));
    cmdAddUser = new QToolButton(this);
    cmdAddUser->setText(QStringLiteral("+"));
    cmdAddUser->setToolTip(QStringLiteral("Add User to Conversation"));
    // The cancel button lies outside the window: only Escape reaches it.
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // Escape clicks the cancel button even though it is placed off the window, so Escape closes
    // the window through cmdCancel_Click.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, cmdCancel, &QPushButton::click);

    mnuEdit = new QMenu(this);
    cmdCopy = mnuEdit->addAction(QStringLiteral("&Copy"));
    cmdSelectAll = mnuEdit->addAction(QStringLiteral("&Select All"));

    // The intervals are set here; each timer is started only where it is needed: a requested
    // flash, a typing notice sent, or a typing notice received.
    tmrCheckFocus.setInterval(kCheckFocusInterval);
    tmrStoppedTyping.setInterval(kTypingNoticeInterval);
    tmrNotTyping.setInterval(kTypingNoticeInterval);

    connect(cmdSend, &QPushButton::clicked, this, &frmMessage::cmdSend_Click);
    connect(cmdHistory, &QPushButton::clicked, this, &frmMessage::cmdHistory_Click);
    connect(cmdEmotes, &QToolButton::clicked, this, &frmMessage::cmdEmotes_Click);
    connect(cmdSendFile, &QToolButton::clicked, this, &frmMessage::cmdSendFile_Click);
    connect(cmdChangeFont, &QToolButton::clicked, this, &frmMessage::cmdChangeFont_Click);
    connect(cmdAddUser, &QToolButton::clicked, this, &frmMessage::cmdAddUser_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmMessage::cmdCancel_Click);
    connect(cmdCopy, &QAction::triggered, this, &frmMessage::cmdCopy_Click);
    connect(cmdSelectAll, &QAction::triggered, this, &frmMessage::cmdSelectAll_Click);
    connect(&tmrCheckFocus, &QTimer::timeout, this, &frmMessage::tmrCheckFocus_Timer);
    connect(&tmrStoppedTyping, &QTimer::timeout, this, &frmMessage::tmrStoppedTyping_Timer);
    connect(&tmrNotTyping, &QTimer::timeout, this, &frmMessage::tmrNotTyping_Timer);
    // Send is there for a text: an emptied box (after sending, or cleared by hand)
    // has nothing to send.
    connect(txtMessage, &QPlainTextEdit::textChanged, this, [this] {
        // Setting or clearing the hint text also fires textChanged. The guard keeps Send off in
        // the hint state and in a stored-message view, whatever the box holds.
        if (!m_hintState && !m_storedMessageView)
            cmdSend->setEnabled(!txtMessage->document()->isEmpty());
    });
}

void frmMessage::Form_Load()
{
    AppSettings &settings = m_windows.settings();
    SettingsStore &store = m_windows.store();
    setWindowIcon(m_windows.mainWindow().PictureIcon(QStringLiteral("message")));

    // A new window opens in the size the last one closed with, centred on the screen
    // unless the contact list is there; never under the list while that is on top.
    const double f = ScreenTwips::twipsPerPixel(this);
    // Stored sizes are twips with the design size as the default. At 15 twips per pixel, for
    // example, a stored width of 6000 opens 400 pixels wide.
    const int width = ScreenTwips::toPixels(store.readSingle(kSettingsSection, kWidthKey, kDesignWidth), f);
    const int height = ScreenTwips::toPixels(store.readSingle(kSettingsSection, kHeightKey, kDesignHeight), f);
    // Keeps the size positive even when the stored values convert to zero or less.
    resize(std::max(width, 1), std::max(height, 1));
    placeOnOpening();
    if (settings.MessagesAlwaysOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Done after the stay-on-top flag is set, so the stacking relation to the contact list applies
    // to the final window flags.
    WindowStacking::keepAbove(*this, m_windows.mainWindow().ContactListWindow());

    // Plain mode opens the standard text design whatever the setting says, because it has no
    // browser to show a design in.
    m_conversation->open(WBHistory ? settings.MessageDesign : QString(DesignFolder::kStandardText));
    // HTML mode shows the browser, plain mode the text box; only HTML has emoticons.
    if (WBHistory)
        txtHistory->hide();
    cmdEmotes->setEnabled(WBHistory != nullptr);
    // The history and message box go into the inner splitter, and that splitter goes beside the
    // member list in splitterMain. SetTilePct restores the shares that Form_Unload saved.
    splitter->AttachObjects(historyWidget(), txtMessage, true);
    splitterMain->AttachObjects(splitter, LVConvoUsers, false);
    splitter->setTileMode(0);
    splitter->SetTilePct(settings.MessageSplitPos);
    splitterMain->setTileMode(ctlSplitterExLayout::kSideBySide);
    splitterMain->SetTilePct(settings.MessageSplitLVPos);

    txtHistory->setFont(QFont(settings.MessageFont));
    txtMessage->setFont(QFont(settings.MessageFont));

    // A new window waits in the hint state, whatever the hint count says.
    setHintState(true);
    txtMessage->setPlainText(kHint);
    cmdSend->setEnabled(false);
    // The first layout runs once the fonts and splitters are set, because the minimum size depends
    // on the font height and the split share.
    Form_Resize();
}

void frmMessage::placeOnOpening()
{
    // Only other visible windows count, so a new window steps away from each one on screen and
    // ignores hidden ones and itself.
    QList<QPoint> taken;
    for (const frmMessage *other : m_windows.openWindows()) {
        if (other != this && other->isVisible())
            taken.append(other->pos());
    }
    // The cascade step is defined in twips and converted with this window's factor.
    const int step = ScreenTwips::toPixels(WindowStacking::kCascadeStepTwips, ScreenTwips::twipsPerPixel(this));
    WindowStacking::placeOnOpening(*this, m_windows.mainWindow().ContactListWindow(), taken, step);
}

QString frmMessage::CurrentDesign() const
{
    return m_conversation->CurrentDesign();
}

QWidget *frmMessage::historyWidget() const
{
    // The browser is the history in HTML mode and the plain box is the history otherwise. Layout
    // and sizing use whichever one exists.
    return WBHistory ? static_cast<QWidget *>(WBHistory) : static_cast<QWidget *>(txtHistory);
}

// ---- sending ---------------------------------------------------------------------------

namespace {

// The text as it travels: the own list's emoticon codes as picture codes, then each
// character without a Windows-1252 form as its character reference.
QString wireText(const QString &theMessage)
{
    // Order matters: emoticon codes are swapped first, and the swapped text is then given
    // character references, so codes are matched before any character is expanded.
    return Windows1252::withCharacterReferences(EmoteFolder::SubstituteMyEmotesIniCharsWithGlobalChars(theMessage));
}

} // namespace

void frmMessage::cmdSend_Click()
{
    // The box gives "a\nb"; after the replacement the sent text is "a\r\nb".
    QString text = txtMessage->toPlainText();
    text.replace(u'\n', kLineBreak);
    // What the user typed is text: an "&" stays an "&" wherever the text is shown.
    const QString typed = MessageText::escapeTypedAmpersands(text);
    // A comma in the tag means several recipients: either a conversation or a message session.
    if (m_tag.contains(u',')) {
        if (m_isConversationWindow) {
            // The members are invited with the first message that goes: one that is
            // refused invites no one.
            if (!m_sentUserAddNotify && isSendable(typed)) {
                // The typing line announces the conversation before the first message is added.
                showTypingLine(kConversationLine);
                NotifyAddUsersToMessageWindow(m_tag);
                m_sentUserAddNotify = true;
            }
        } else {
            // Several recipients without a conversation are a message session, and the typing line
            // says so on each send.
            showTypingLine(kMessageSessionLine);
        }
    }
    // Taken before sending: a window that closes on sending has no list afterwards.
    const QStringList writtenTo = recipientsWrittenTo();
    // If sendMessage closes the window, Form_Unload's keepDraft sees this flag and stores an empty
    // draft, so the text just sent does not come back as a draft.
    m_sendingTypedText = true;
    const bool taken =
        sendMessage(typed, Settings().MyName, CurrentTimeText(), CurrentDateText(), true, true, false, false);
    m_sendingTypedText = false;
    // Only an accepted send counts as acting on the chosen recipients.
    if (taken) {
        for (const QString &address : writtenTo)
            m_windows.actedOn(address);
    }
    // A refused non-blank text stays in the box so it can be shortened, and a window closed by the
    // send is not touched again. A refused blank text falls through and is cleared.
    if (m_closing || (!taken && !isBlankText(text)))
        return;
    txtMessage->clear();
    // The box is already empty here, so keepDraft stores an empty draft for the recipients.
    if (taken)
        keepDraft(m_tag); // sent: no draft is left for the recipients
    // No stopped-typing notice follows a message.
    tmrStoppedTyping.stop();
    // A hidden window is not given the focus.
    if (isVisible())
        txtMessage->setFocus();
}

void frmMessage::chooseRecipients(const QString &ipList)
{
    // Each address goes in once. With {A} chosen, the list "A,B" leaves {A, B}.
    for (const QString &address : entries(ipList)) {
        if (!m_chosen.contains(address))
            m_chosen.append(address);
    }
}

QStringList frmMessage::recipientsWrittenTo() const
{
    const QStringList recipients = entries(m_tag);
    // A conversation that only one member is left in is no window for that one: a member
    // may report the others gone.
    if (!m_isConversationWindow && !m_hadSeveral && recipients.size() == 1)
        return recipients;
    // Keeps the tag's order, limited to chosen or invited addresses.
    QStringList chosen;
    for (const QString &address : recipients) {
        if (m_chosen.contains(address) || m_invited.contains(address))
            chosen.append(address);
    }
    return chosen;
}

void frmMessage::BeginSendMessage(const QString &theMessage, const QString &theName, const QString &theTime,
                                  const QString &theDate, bool removeHTMLcode, bool sendLocal, bool dontCloseOrHide,
                                  bool isASystemMsg)
{
    sendMessage(theMessage, theName, theTime, theDate, removeHTMLcode, sendLocal, dontCloseOrHide, isASystemMsg);
}

bool frmMessage::isSendable(const QString &theMessage) const
{
    // Used before inviting members: it is true only when sendMessage would pass its blank and
    // length checks.
    return !isBlankText(theMessage) && charactersOverRoom(theMessage, wireText(theMessage)) == 0;
}

// Returns how many characters of theMessage must go so that its wire form fits. The result is 0
// when the text already fits.
qsizetype frmMessage::charactersOverRoom(const QString &theMessage, const QString &text) const
{
    // The datagram to each recipient holds the frame and the text, and must fit one
    // datagram; the text must also fit a stored field whole, since both sides keep it
    // in their history (and the store keeps it for a recipient until later).
    qsizetype room = HistoryCipher::kMaxPlainLength;
    const QString ownAddress = LocalIP();
    for (const QString &address : entries(m_tag)) {
        // The frame is measured per recipient with empty text, because addresses of different
        // lengths give frames of different sizes.
        const qsizetype frame = MessageStores::offlineDatagram(ownAddress, address, QString(), m_sessionId).size();
        room = std::min(room, PeerProtocol::kMaxDatagramSize - frame);
    }
    // The quick case: the wire text already fits, so nothing has to be cut.
    if (text.size() <= room)
        return 0;
    // The count is measured on the typed text, but each trial is checked in wire form through
    // wireText, because character references can make one typed character take several.
    return MessageText::charactersOver(theMessage, room, wireText);
}

bool frmMessage::sendMessage(const QString &theMessage, const QString &theName, const QString &theTime,
                             const QString &theDate, bool removeHTMLcode, bool sendLocal, bool dontCloseOrHide,
                             bool isASystemMsg)
{
    AppSettings &settings = m_windows.settings();
    const double f = ScreenTwips::twipsPerPixel(this);
    // For a minimized or maximized window, the normal geometry is saved, so the next window opens
    // at the restored size and not at the full-screen or minimized one.
    const QRect bounds = isMinimized() || isMaximized() ? normalGeometry() : geometry();
    // The size is saved before any check, so a refused message still records the window's size.
    m_windows.store().writeSingle(kSettingsSection, kWidthKey, float(ScreenTwips::toTwips(bounds.width(), f)));
    m_windows.store().writeSingle(kSettingsSection, kHeightKey, float(ScreenTwips::toTwips(bounds.height(), f)));

    // The caller gets false and a notice, and nothing is stored or sent.
    if (isBlankText(theMessage)) {
        m_windows.prompts().ShowNotice(this, QStringLiteral("You have not entered a message!"), false);
        return false;
    }
    const QString text = wireText(theMessage);
    // Nothing goes anywhere unless it can reach every recipient whole.
    if (const qsizetype over = charactersOverRoom(theMessage, text); over > 0) {
        m_windows.prompts().ShowNotice(this,
                                       QLatin1String("The message is too long to send. Shorten it by ")
                                           + QString::number(over)
                                           + (over == 1 ? QLatin1String(" character.") : QLatin1String(" characters.")),
                                       false);
        return false;
    }
    for (const QString &address : entries(m_tag)) {
        // Stored before anything leaves, and kept until the recipient shows it is there
        // after it left: sent at once to a contact shown present, otherwise held.
        switch (m_windows.stores().AddOutgoingMessage(address, text, m_sessionId, !heldFor(address))) {
        // A failure is reported per address, and the loop still stores the text for the remaining
        // recipients.
        case MessageStores::KeptAs::Nothing:
            reportSendFailure(kStoreFailedError,
                              QLatin1String("The message could not be stored for ") + address + u'.');
            break;
        case MessageStores::KeptAs::Held: m_windows.reportMessageHeld(address); break;
        case MessageStores::KeptAs::Queued: break;
        }
        // A history write that fails is only logged and does not stop the send.
        if (!m_windows.history().AddHistoryEvent(false, address, text))
            qCDebug(lcHistory).noquote().nospace() << "BeginSendMessage: history not written for " << address;
    }
    // The local echo uses the last known own address and the wire text, so it shows what was
    // actually sent.
    if (sendLocal) {
        m_conversation->AddOwnMessage(text, settings.LastKnownLocalIP, theName, theTime, theDate, removeHTMLcode,
                                      isASystemMsg, false);
    }
    // The window neither closes nor minimizes when the caller asked for that.
    if (dontCloseOrHide)
        return true;
    // Closing takes precedence; minimizing applies only when closing on send is off.
    if (settings.CloseMessageOnSend)
        close();
    else if (settings.MinimizeMessageOnSend)
        showMinimized();
    return true;
}

void frmMessage::reportSendFailure(int number, const QString &description)
{
    // Builds a multi-line notice with CR LF breaks that gives the error number and the description
    // passed in.
    m_windows.prompts().ShowNotice(this,
                                   QLatin1String("Error occured, Message not sent. ") + kLineBreak + kLineBreak
                                       + QLatin1String("Details are below.") + kLineBreak
                                       + QLatin1String("Error Number: ") + QString::number(number) + kLineBreak
                                       + QLatin1String("Error Description: ") + description,
                                   true);
}

bool frmMessage::isReachable(const QString &address) const
{
    // The store's send side asks the contact's reachability.
    return m_windows.stores().contactThere(address);
}

bool frmMessage::heldFor(const QString &address) const
{
    // True when the store will not send to this address now, in which case the message is held.
    return !m_windows.stores().messageGoesNow(address);
}

void frmMessage::cmdSendFile_Click()
{
    QString recipients = m_tag;
    const QString title = QLatin1String("Send a file to ") + m_windows.GetUserNamesFromIpList(recipients);
    const QString filter = QStringLiteral("All Files (*.*)") + QChar(0) + QStringLiteral("*.*") + QChar(0);
    // The file dialog answers later, possibly after the window has closed or been deleted. The
    // guard drops the choice in either case.
    const QPointer<frmMessage> self(this);
    m_windows.prompts().ChooseFileToOpen(
        this, title, filter, m_windows.mainWindow().LastImageSendDir(), [self](const QString &path) {
            if (!self || self->m_closing)
                return;
            // The chosen file's folder becomes the starting folder for the next send.
            self->m_windows.mainWindow().setLastImageSendDir(QFileInfo(path).absolutePath());
            // The offer goes to the whole recipient list under this window's session.
            self->m_windows.OfferFile(self->m_tag, path, self->m_sessionId);
        });
}

void frmMessage::cmdHistory_Click()
{
    // Focus goes back to the message box first, then one history view opens per recipient.
    txtMessage->setFocus();
    for (const QString &address : entries(m_tag))
        m_windows.mainWindow().ShowHistory(address);
}

void frmMessage::cmdAddUser_Click()
{
    m_windows.mainWindow().ShowContactPicker(*this);
}

void frmMessage::cmdCancel_Click()
{
    close();
}

// ---- fonts, copy and select all -----------------------------------------------------------

void frmMessage::cmdChangeFont_Click()
{
    const AppSettings &settings = m_windows.settings();
    // The font dialog answers later; the pointer guard ignores the answer if the window is gone by
    // then.
    const QPointer<frmMessage> self(this);
    m_windows.prompts().ChooseFont(this, settings.MessageFont, settings.MessageSize, settings.MessageColor,
                                   [self](const QString &fontName, qint16 fontSize, qint32 colour) {
                                       if (!self)
                                           return;
                                       AppSettings &chosen = self->m_windows.settings();
                                       chosen.MessageFont = fontName;
                                       chosen.MessageSize = fontSize;
                                       chosen.MessageColor = colour;
                                       // The choice is stored in the shared settings, and every
                                       // open message window is then refreshed, not only this one.
                                       self->m_windows.UpdateMessageFontDataOfOpenWindows();
                                   });
}

void frmMessage::UpdateMessageFontData()
{
    const AppSettings &settings = m_windows.settings();
    QFont font(settings.MessageFont);
    // A size of zero or less leaves the font at its default point size.
    if (settings.MessageSize > 0)
        font.setPointSize(settings.MessageSize);
    txtHistory->setFont(font);
    txtMessage->setFont(font);
    QPalette palette = txtHistory->palette();
    // The colour is applied to the plain history only; the conversation view handles its own
    // display through UpdateMessageFontData.
    palette.setColor(QPalette::Text, mdlCommonDialog::colourFromLong(settings.MessageColor));
    txtHistory->setPalette(palette);
    m_conversation->UpdateMessageFontData();
}

void frmMessage::cmdCopy_Click()
{
    if (WBHistory)
        WBHistory->copySelection();
    else
        txtHistory->copy();
}

void frmMessage::cmdSelectAll_Click()
{
    if (WBHistory)
        WBHistory->selectAll();
    else
        txtHistory->selectAll();
}

// ---- the message box ----------------------------------------------------------------------

void frmMessage::setHintState(bool hint)
{
    // The hint shows in the application's disabled text colour, and real text in the normal one;
    // the colours are read from the application palette, not the box's modified one.
    m_hintState = hint;
    QPalette palette = txtMessage->palette();
    const QPalette standard = QApplication::palette(txtMessage);
    palette.setColor(QPalette::Text,
                     hint ? standard.color(QPalette::Disabled, QPalette::Text) : standard.color(QPalette::Text));
    txtMessage->setPalette(palette);
}

void frmMessage::txtMessage_GotFocus()
{
    // Nothing happens outside the hint state. Leaving it clears the hint text, so the first key
    // lands in an empty box.
    if (!m_hintState)
        return;
    setHintState(false);
    txtMessage->clear();
    cmdSend->setEnabled(false);
}

void frmMessage::txtMessage_LostFocus()
{
    // Only an empty box goes back to the hint state. The hint text reappears while
    // TypeMessageHintRemainingCount is above zero; after that the box stays empty, still in the
    // hint state.
    if (!txtMessage->toPlainText().isEmpty())
        return;
    setHintState(true);
    if (m_windows.settings().TypeMessageHintRemainingCount > 0)
        txtMessage->setPlainText(kHint);
    cmdSend->setEnabled(false);
}

bool frmMessage::IsMessageTextBlank() const
{
    const QString text = txtMessage->toPlainText();
    // Text equal to the hint counts as typed when the box is not in the hint state.
    return text.isEmpty() || (m_hintState && text == kHint);
}

bool frmMessage::txtMessage_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Every key asks for a typing notice; SendTypingNotice itself limits how often one goes out.
    SendTypingNotice();
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Ctrl+Enter always sends. Plain Enter sends only with SendOnEnter, and Shift or Alt with
    // Enter never sends. The key is consumed even while Send is disabled, so no line break is
    // added.
    if (enter && (ctrl || (!shift && !alt && m_windows.settings().SendOnEnter))) {
        if (cmdSend->isEnabled())
            cmdSend_Click();
        return true;
    }
    if (enter && alt) {
        // The text box types nothing for Alt+Enter on its own; it is a line break here,
        // as Shift+Enter is.
        txtMessage->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    // Ctrl+A selects the message text here, before the window-level handler would swallow it.
    if (ctrl && key == Qt::Key_A) {
        txtMessage->selectAll();
        return true;
    }
    if (ctrl && key == Qt::Key_Backspace) {
        // Through the box's cursor, as one edit: Ctrl+Z brings the word back. A
        // selection goes whole, as Backspace takes it.
        QTextCursor cursor = txtMessage->textCursor();
        if (!cursor.hasSelection()) {
            // With no selection, the text from the previous word's start to the caret is selected
            // and removed.
            const int caret = cursor.position();
            cursor.setPosition(PreviousWordStart(txtMessage->toPlainText(), caret), QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
        txtMessage->setTextCursor(cursor);
        return true;
    }
    return false;
}

int frmMessage::PreviousWordStart(const QString &text, int caret)
{
    // A blank here is a space or a tab; line breaks are handled separately, so one Ctrl+Backspace
    // never crosses a line.
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // The plain text shows both kinds of line break as "\n"; the document's own
    // separators are taken too.
    const auto isLineBreak = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    // A caret beyond the text is clamped to its end, and one below zero to 0.
    int start = std::clamp(caret, 0, int(text.size()));
    // A line break just before the caret is removed alone. For "ab\ncd" with the caret at 3, the
    // result is 2.
    if (start > 0 && isLineBreak(text.at(start - 1)))
        return start - 1;
    while (start > 0 && isBlank(text.at(start - 1)))
        --start;
    // Blanks first, then the word. For "ab cd  " with the caret at 7, the blanks take it to 5, the
    // word to 3, and "cd  " is removed.
    while (start > 0 && !isBlank(text.at(start - 1)) && !isLineBreak(text.at(start - 1)))
        --start;
    return start;
}

void frmMessage::keyPressEvent(QKeyEvent *event)
{
    // Keys that no control of the window took: typing goes to the message box.
    if (m_forwardingKey || m_storedMessageView || txtMessage->hasFocus()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Ctrl combinations are not typed into the message. Ctrl+A is accepted, so it goes no further,
    // and the rest keep their normal handling.
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        if (event->key() == Qt::Key_A)
            event->accept();
        else
            QWidget::keyPressEvent(event);
        return;
    }
    forwardKeyToMessageBox(event);
}

void frmMessage::forwardKeyToMessageBox(QKeyEvent *event)
{
    // The box leaves its hint now, not when the window system gets round to telling it
    // that it has the keyboard: the key must not land in the hint.
    txtMessage->setFocus();
    txtMessage_GotFocus();
    // The key is typed at the end of the text, wherever the caret was left.
    txtMessage->moveCursor(QTextCursor::End);
    m_forwardingKey = true;
    QCoreApplication::sendEvent(txtMessage, event);
    m_forwardingKey = false;
    event->accept();
}

bool frmMessage::eventFilter(QObject *watched, QEvent *event)
{
    // Only keys that type something are taken from the plain history. Others, such as arrows or
    // Ctrl+C, stay in it.
    if (watched == txtHistory && event->type() == QEvent::KeyPress && !m_storedMessageView
        && HtmlView::isTypingKey(*static_cast<QKeyEvent *>(event))) {
        forwardKeyToMessageBox(static_cast<QKeyEvent *>(event));
        return true;
    }
    if (watched == txtMessage) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            // A key txtMessage_KeyDown handled is consumed and never reaches the box.
            if (txtMessage_KeyDown(key->key(), key->modifiers()))
                return true;
            break;
        }
        case QEvent::FocusIn: txtMessage_GotFocus(); break;
        case QEvent::FocusOut: txtMessage_LostFocus(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- typing notices -----------------------------------------------------------------------

void frmMessage::SendTypingNotice()
{
    // Seconds since midnight from the window list's clock.
    const double now = m_windows.now().time().msecsSinceStartOfDay() / 1000.0;
    // At most one notice every 2 seconds; a clock that went back past midnight counts.
    if (!(now - m_lastTypingNoticeTime > 2 || m_lastTypingNoticeTime - now > 2))
        return;
    const QString notice = PeerProtocol::Command::Typing + LocalIP();
    for (const QString &address : entries(m_tag)) {
        if (!isReachable(address))
            continue;
        m_windows.network().SendWinsockData(address, notice);
        // The stopped-typing timer starts only when at least one reachable recipient got a notice.
        // Each notice restarts it, so it fires one interval after the last one.
        tmrStoppedTyping.start();
    }
    // The time is recorded even if nobody was reachable, so the next attempt also waits 2 seconds.
    m_lastTypingNoticeTime = now;
}

void frmMessage::tmrStoppedTyping_Timer()
{
    tmrStoppedTyping.stop();
    SendStoppedTypingNotice();
}

void frmMessage::SendStoppedTypingNotice()
{
    // The payload ends in "0" when the box is blank (empty or only the hint) and "1" when it holds
    // text. HostStoppedTyping reads this flag on the other side.
    const QString notice = PeerProtocol::Command::StoppedTyping + LocalIP() + kSeparator
        + (IsMessageTextBlank() ? QLatin1String("0") : QLatin1String("1"));
    for (const QString &address : entries(m_tag)) {
        if (isReachable(address))
            m_windows.network().SendWinsockData(address, notice);
    }
}

void frmMessage::showTypingLine(const QString &text)
{
    lblTyping->setText(text);
}

void frmMessage::HostIsTyping(const QString &hostIP)
{
    // The name is isolated for bidirectional text, so a right-to-left name cannot reorder the rest
    // of the line.
    showTypingLine(BidiText::isolated(m_windows.network().GetNameFromIP(hostIP))
                   + QLatin1String(" is typing a message."));
    // If no further notice restarts it, the timer puts the last message caption back.
    tmrNotTyping.start();
}

void frmMessage::tmrNotTyping_Timer()
{
    showTypingLine(m_lastMessageCaption);
    tmrNotTyping.stop();
}

void frmMessage::HostStoppedTyping(const QString &hostIP, const QString &textThere)
{
    // An explicit stop ends any pending restore from the typing timer.
    tmrNotTyping.stop();
    // "0" means the sender cleared the box, so the last caption returns; any other value says that
    // text is waiting there.
    if (textThere != QLatin1String("0"))
        showTypingLine(BidiText::isolated(m_windows.network().GetNameFromIP(hostIP))
                       + QLatin1String(" has entered text."));
    else
        showTypingLine(m_lastMessageCaption);
}

// ---- conversation membership --------------------------------------------------------------

void frmMessage::NotifyAddUsersToMessageWindow(const QString &ipList)
{
    // The invitation carries the session id and the whole current member list, so each invitee
    // learns of everyone.
    const QString invitation = PeerProtocol::Command::ConversationInvite + m_sessionId + kSeparator + m_tag;
    const QStringList members = entries(m_tag);
    for (const QString &address : entries(ipList)) {
        // Every listed address gets the invitation, including current members.
        m_windows.network().AddDelayedWinsockMsg(address, invitation);
        // Only new addresses are remembered as invited, up to kMaxConversationMembers, and
        // recipientsWrittenTo counts them as chosen.
        if (!members.contains(address) && !m_invited.contains(address)
            && m_invited.size() < MessageWindows::kMaxConversationMembers)
            m_invited.append(address);
    }
}

void frmMessage::HostClosedTheirWindow(const QString &hostIP)
{
    // Only a conversation with several members reacts to a member leaving.
    if (!m_isConversationWindow || !m_tag.contains(u','))
        return;
    // Only a member still listed leaves: a notice about someone already gone (another
    // member's forwarded copy) changes nothing and is not forwarded again.
    if (!entries(m_tag).contains(hostIP))
        return;
    // The member is dropped from the tag first, so the forwarded notice goes only to those who
    // remain.
    m_tag = RecipientLists::RemoveIpAddressFromIpAddressList(m_tag, hostIP);
    const QString notice = PeerProtocol::Command::ConversationLeft + m_sessionId + kSeparator + hostIP;
    for (const QString &address : entries(m_tag))
        m_windows.network().AddDelayedWinsockMsg(address, notice);
    // The row, name and leave line follow. The name is looked up after removal, so a contact still
    // shows by name.
    RemoveConvoUser(hostIP);
    if (m_windows.settings().ChatLeaveNotification) {
        const QString name = m_windows.network().GetNameFromIP(hostIP);
        AddMessage(BidiText::isolated(memberName(hostIP)) + QLatin1String(" has left the Conversation"), hostIP, name,
                   CurrentTimeText(), CurrentDateText(), true, true, false);
    }
    // With fewer than two rows left, the window drops the member list and becomes a single message
    // window.
    if (LVConvoUsers->topLevelItemCount() < 2)
        SetupAsConversationWindow(false);
    UpdateCaption();
}

QString frmMessage::memberName(const QString &address) const
{
    const QString name = m_windows.network().GetNameFromIP(address);
    return name.isEmpty() ? address : name;
}

void frmMessage::HostJoined(const QString &hostIP, const QString &inviter)
{
    // Always shown: a member the user did not bring in gets every reply from now on.
    QString line = BidiText::isolated(memberName(hostIP)) + QLatin1String(" has joined the Conversation");
    // Compared with the network's own address, so the user's own invitations read "invited by
    // you".
    if (inviter == m_windows.network().LocalIP())
        line += QLatin1String(", invited by you");
    else if (!inviter.isEmpty())
        line += QLatin1String(", invited by ") + BidiText::isolated(memberName(inviter));
    // Added as a system message, whether or not leave notifications are switched on.
    AddMessage(line, hostIP, m_windows.network().GetNameFromIP(hostIP), CurrentTimeText(), CurrentDateText(), true,
               true, false);
}

namespace {

QString rowKey(const QString &ip)
{
    // Rows are keyed "ip" plus the address in the item's user data, which findRow matches exactly.
    return QLatin1String("ip") + ip;
}

QTreeWidgetItem *findRow(QTreeWidget *list, const QString &key)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() == key)
            return item;
    }
    return nullptr;
}

} // namespace

void frmMessage::AddUniqueConvoUser(const QString &ip)
{
    const QString key = rowKey(ip);
    const colUsers::Pointer user = m_windows.network().userCollection().Item(ip);
    // A member that is no contact gets every reply as well: it shows as its address.
    const QString text = user ? user->GetUserName(false, m_windows.settings().CustomContactLabel) : ip;
    // An existing row only has its text updated; its icon stays and no sorting is done.
    if (QTreeWidgetItem *row = findRow(LVConvoUsers, key)) {
        // A renamed participant shows the new name.
        if (row->text(0) != text)
            row->setText(0, text);
        return;
    }
    auto *row = new QTreeWidgetItem(LVConvoUsers, {text});
    row->setData(0, Qt::UserRole, key);
    // Only contacts get an icon; an address-only row has none.
    if (user)
        row->setIcon(0, m_windows.mainWindow().PictureIcon(user->IconName));
    // The list is sorted again after each new row, by the contact list's sort direction.
    LVConvoUsers->sortItems(0, m_windows.settings().SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void frmMessage::RemoveConvoUser(const QString &ip)
{
    // Deleting the item removes it from the list. When no row matches, the null pointer is
    // deleted, which does nothing.
    delete findRow(LVConvoUsers, rowKey(ip));
}

void frmMessage::SetupAsConversationWindow(bool asConversationWindow)
{
    m_isConversationWindow = asConversationWindow;
    if (asConversationWindow) {
        LVConvoUsers->show();
        splitterMain->show();
    } else {
        LVConvoUsers->hide();
        // Rows are cleared on leaving conversation mode; UpdateCaption adds them again if the
        // window becomes a conversation later.
        LVConvoUsers->clear();
        splitterMain->hide();
    }
    // The layout changes because the content area switches between splitterMain and splitter.
    Form_Resize();
}

void frmMessage::UpdateCaption()
{
    // A stored message keeps the caption it was opened with.
    if (m_storedMessageView)
        return;
    QStringList names;
    for (const QString &address : entries(m_tag)) {
        names.append(BidiText::isolated(memberName(address)));
        if (m_isConversationWindow)
            AddUniqueConvoUser(address);
    }
    // Example: two members named Ann and Bob give "Ann,Bob - Conversation".
    setWindowTitle(names.join(u',')
                   + (m_isConversationWindow ? QLatin1String(" - Conversation") : QLatin1String(" - Message")));
}

void frmMessage::UpdateInfoText()
{
    QString line;
    // A contact is looked up only for a single recipient. A comma list has no contact, so only the
    // offline line can show for it.
    const colUsers::Pointer user = m_tag.contains(u',') ? nullptr : m_windows.network().userCollection().Item(m_tag);
    // The user's own offline status comes first and covers every recipient.
    if (m_windows.network().MyStatus() == StatusCode::Offline && !m_tag.isEmpty()) {
        // Every message waits while the user is offline, whoever it is for.
        line = QStringLiteral("You are offline. Messages you send will be delivered when you are back online.");
    } else if (user) {
        QString notice;
        // Messages held for a contact shown present that does not ask for them wait as
        // they would for an offline one, and the window says so.
        switch (m_windows.heldMessagesWait(m_tag) ? StatusCode::Offline : user->ActiveMode) {
        case StatusCode::Offline:
        case StatusCode::Invisible:
            notice = QStringLiteral(" appears to be offline. Messages you send will be delivered when they are "
                                    "next online.");
            break;
        case StatusCode::Away: notice = QStringLiteral(" is Away and may not reply."); break;
        case StatusCode::DoNotDisturb: notice = QStringLiteral(" is Busy and may not reply."); break;
        default: break;
        }
        if (!notice.isEmpty())
            line = user->GetUserName(false, m_windows.settings().CustomContactLabel) + notice;
    }
    if (line.isEmpty()) {
        txtInfo->hide();
    } else {
        txtInfo->setText(line);
        txtInfo->show();
    }
    // Showing or hiding the info line moves the content area's top, so the window is laid out
    // again.
    Form_Resize();
}

// ---- the conversation view ----------------------------------------------------------------

void frmMessage::AddMessage(const QString &theMessage, const QString &FromIP, const QString &FromName,
                            const QString &theTime, const QString &theDate, bool removeHTMLcode, bool isSystemMessage,
                            bool isActionMessage)
{
    m_conversation->AddMessage(theMessage, FromIP, FromName, theTime, theDate, removeHTMLcode, isSystemMessage,
                               isActionMessage);
}

void frmMessage::AddStoredMessage(const QString &theMessage, const QString &FromIP, const QString &FromName,
                                  const QString &theTime, const QString &theDate, bool own)
{
    // Own stored messages are drawn as the user's own; others as received. Both remove HTML.
    if (own)
        m_conversation->AddOwnMessage(theMessage, FromIP, FromName, theTime, theDate, true);
    else
        m_conversation->AddMessage(theMessage, FromIP, FromName, theTime, theDate, true);
}

void frmMessage::RefreshTextWithMissingEmotes()
{
    m_conversation->RefreshTextWithMissingEmotes();
}

void frmMessage::UpdateFileTransferPercentage(const QString &fileName, int percentage)
{
    m_conversation->UpdateFileTransferPercentage(fileName, percentage);
}

void frmMessage::StopFileTransferProgress(const QString &fileName)
{
    m_conversation->StopFileTransferProgress(fileName);
}

void frmMessage::ExecuteSpecialHTMLCommand(const QString &command)
{
    m_conversation->ExecuteSpecialHTMLCommand(command);
}

void frmMessage::ShowAsStoredMessage()
{
    // The flag also blocks key forwarding, drafts, caption updates and file-offer news for this
    // window.
    m_storedMessageView = true;
    cmdSend->setEnabled(false);
    for (QWidget *control :
         {static_cast<QWidget *>(cmdSend), static_cast<QWidget *>(txtMessage), static_cast<QWidget *>(cmdHistory),
          static_cast<QWidget *>(cmdEmotes), static_cast<QWidget *>(cmdSendFile), static_cast<QWidget *>(cmdAddUser),
          static_cast<QWidget *>(cmdChangeFont), static_cast<QWidget *>(lblTyping), static_cast<QWidget *>(splitter)})
        control->hide();
    // The layout then gives the history the whole window down to the bottom of the button row.
    Form_Resize();
}

// ---- emoticons ----------------------------------------------------------------------------

void frmMessage::cmdEmotes_Click()
{
    // The button's checked state decides the action. When unchecking, the button is already in the
    // right state, so it is not reset.
    if (cmdEmotes->isChecked())
        ShowEmotesWindow(true, false);
    else
        ShowEmotesWindow(false, true);
}

void frmMessage::ShowEmotesWindow(bool show, bool dontSetValue)
{
    if (show) {
        // Plain mode has no picker, because the picker needs the browser.
        if (!WBHistory)
            return;
        // One picker is made per window, on first use, with its own browser view and named by this
        // window's handle.
        if (!m_emotePicker) {
            m_emotePicker = new EmotePicker(m_windows.createHtmlView(nullptr), m_windows.settings(),
                                            QString::number(m_handle), this);
            connect(m_emotePicker, &EmotePicker::emoteChosen, this, &frmMessage::InsertEmoteCode);
            // Once shown, the picker takes the history's place and the browser hides underneath.
            connect(m_emotePicker, &EmotePicker::shown, this, [this] {
                placeEmotePicker();
                m_emotePicker->raise();
                WBHistory->hide();
            });
            connect(m_emotePicker, &EmotePicker::warning, this,
                    [this](const QString &text) { m_windows.prompts().ShowNotice(this, text, true); });
        }
        m_emotePicker->ShowEmotesWindow(true);
        return;
    }
    if (m_emotePicker)
        m_emotePicker->ShowEmotesWindow(false);
    // Hiding the picker brings the browser back and returns the focus to the end of the message.
    if (WBHistory)
        WBHistory->show();
    if (!dontSetValue)
        cmdEmotes->setChecked(false);
    txtMessage->setFocus();
    txtMessage->moveCursor(QTextCursor::End);
}

void frmMessage::placeEmotePicker()
{
    if (m_emotePicker && WBHistory)
        m_emotePicker->setGeometry(WBHistory->geometry());
}

void frmMessage::InsertEmoteCode(const QString &code)
{
    // A blank box (empty or showing the hint) is replaced by the code, and Send is enabled
    // directly, since the hint state was left without a focus change.
    if (IsMessageTextBlank()) {
        setHintState(false);
        txtMessage->setPlainText(code);
        cmdSend->setEnabled(true);
    } else {
        // Otherwise the code is appended at the end of the text, not at the caret.
        txtMessage->moveCursor(QTextCursor::End);
        txtMessage->insertPlainText(code);
    }
    // Picking an emoticon closes the picker and unchecks its button.
    ShowEmotesWindow(false, false);
}

// ---- what the conversation view asks of the window -----------------------------------------

const AppSettings &frmMessage::Settings() const
{
    return m_windows.settings();
}

QString frmMessage::LocalIP() const
{
    return m_windows.network().LocalIP();
}

QString frmMessage::ContactIconName(const QString &address) const
{
    const colUsers::Pointer user = m_windows.network().userCollection().Item(address);
    return user ? user->IconName : QString();
}

QString frmMessage::OwnIconName() const
{
    return m_windows.settings().MyImage;
}

QString frmMessage::CurrentTimeText() const
{
    // Time and date come from the window list's clock in the regional format, so messages and
    // notices share one time source.
    return RegionalTime::timeText(m_windows.now().time());
}

QString frmMessage::CurrentDateText() const
{
    return RegionalTime::dateText(m_windows.now().date());
}

void frmMessage::ShowLastMessageCaption(const QString &caption)
{
    // Kept so the typing timers and stop notices can put this caption back after a typing line.
    m_lastMessageCaption = caption;
    tmrNotTyping.stop();
    showTypingLine(caption);
}

int frmMessage::AppendPlainHistoryLine(const QString &line)
{
    const QTextDocument *document = txtHistory->document();
    // An empty document still has one block, so it counts as 0. Appending "a\r\nb" there gives
    // "a\nb", two blocks, and returns 2.
    const int before = document->isEmpty() ? 0 : document->blockCount();
    txtHistory->appendPlainText(QString(line).replace(kLineBreak, QLatin1String("\n")));
    txtHistory->moveCursor(QTextCursor::End);
    // The returned count lets the caller remove this entry later through RemovePlainHistoryLines.
    return document->blockCount() - before;
}

void frmMessage::RemovePlainHistoryLines(int lineCount)
{
    // The cursor starts at the top, so the first lineCount blocks, the oldest lines, are removed.
    QTextCursor cursor(txtHistory->document());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, lineCount);
    cursor.removeSelectedText();
}

void frmMessage::SendWinsockMessageToMultiple(const QString &addressList, const QString &head, const QString &payload,
                                              int versionFilter)
{
    m_windows.network().SendWinsockMessageToMultiple(addressList, head, payload, versionFilter);
}

void frmMessage::FetchEmotePicture(const QString &name)
{
    // Without a file-transfer service the request is dropped; otherwise each recipient is asked
    // for the picture.
    if (FileTransfers *transfers = m_windows.fileTransfers()) {
        for (const QString &address : entries(m_tag))
            transfers->FetchEmote(address, name);
    }
}

void frmMessage::ContactPictureShown(const QString &fileName)
{
    m_windows.network().PictureShown(fileName);
}

void frmMessage::EmoticonShown(const QString &fileName)
{
    if (FileTransfers *transfers = m_windows.fileTransfers())
        transfers->EmoticonShown(fileName);
}

void frmMessage::RegisterFileOffer(const QString &fileName)
{
    if (FileTransfers *transfers = m_windows.fileTransfers()) {
        for (const QString &address : entries(m_tag))
            transfers->RegisterFileOffer(address, fileName);
    }
}

void frmMessage::WithdrawFileOffer(const QString &fileName)
{
    if (FileTransfers *transfers = m_windows.fileTransfers()) {
        for (const QString &address : entries(m_tag))
            transfers->WithdrawFileOffer(address, fileName);
    }
}

void frmMessage::FileOfferAccepted(const QString &peer, const QString &fileName)
{
    // A stored message shown again is no news of a transfer.
    if (m_storedMessageView)
        return;
    if (FileTransfers *transfers = m_windows.fileTransfers())
        transfers->OfferAccepted(peer, fileName);
}

void frmMessage::OpenLink(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void frmMessage::ConfirmOpenFileLink(const QUrl &url)
{
    // The file opens only if the user answers Yes.
    m_windows.prompts().AskYesNo(this, QLatin1String("Do you want to open ") + url.toLocalFile() + u'?',
                                 [url] { QDesktopServices::openUrl(url); });
}

// ---- layout, attention and closing --------------------------------------------------------

void frmMessage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmMessage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Minimizing, maximizing and restoring also lay the window out again, even though the size
    // does not always change.
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

bool frmMessage::keepMinimumSize()
{
    const double f = ScreenTwips::twipsPerPixel(this);
    // One line of the text boxes, with their frames and margins, in twips.
    const int line = ScreenTwips::toTwips(txtMessage->fontMetrics().height() + 2 * txtMessage->frameWidth()
                                              + 2 * int(txtMessage->document()->documentMargin()) + 2,
                                          f);
    // The conversation and the message box share the content area by the splitter's
    // share; the area is high enough for one line in the smaller of the two.
    const double share = std::clamp(splitter->GetTilePct(), 10, 90) / 100.0;
    // Example: a 30% share and a 300-twip line need 300/0.3 = 1000 twips for the history and (300
    // + bar)/0.7 for the box plus the splitter bar; the larger of the two, rounded up, is the
    // content height.
    const int content = int(std::ceil(std::max(line / share, (line + ctlSplitterExLayout::kBarSize) / (1.0 - share))));
    const int top = txtInfo->isHidden() ? kMargin : kMargin + kInfoHeight;
    const int belowContent = kTypingHeight + kTypingSpace + kButtonHeight + kMargin;
    int height = top + content + belowContent;
    // A conversation reserves its taller button band when that band needs more than the normal
    // row.
    if (m_isConversationWindow)
        height = std::max(height, top + content + kTypingHeight + kTypingSpace + kConversationRowSpace);
    // 2520 + 420 + 120 + 1095 + 120 = 4275 twips, which keeps a 120-twip gap between Add User and
    // Send.
    const int width = kAddUserLeft + kPictureButtonWidth + kSendGap + kSendWidth + kMargin;
    // One pixel is added to each dimension, so rounding down in the conversion never leaves the
    // minimum a pixel short.
    const QSize least(ScreenTwips::toPixels(width, f) + 1, ScreenTwips::toPixels(height, f) + 1);
    if (minimumSize() == least)
        return false;
    const QSize before = size();
    setMinimumSize(least);
    // True only when the new minimum actually changed the window's size.
    return size() != before;
}

void frmMessage::Form_Resize()
{
    // When the minimum resized the window, the resulting resize event runs Form_Resize again with
    // the new size, so this pass stops.
    if (keepMinimumSize())
        return;
    // A window that opens minimized (an invitation, a message in the background) is laid
    // out all the same: its controls must never keep their tiny initial sizes, in which
    // the scroll areas show and hide their bars without end.
    if (!isMinimized())
        mdlWindowFlash::FlashWindowStop(this);

    const double f = ScreenTwips::twipsPerPixel(this);
    const int clientWidth = ScreenTwips::toTwips(width(), f);
    const int clientHeight = ScreenTwips::toTwips(height(), f);

    // Example: a window 4000 twips high puts the button row at 4000 - 375 - 120 = 3505.
    const int rowTop = clientHeight - kButtonHeight - kMargin;
    const int sendLeft = clientWidth - kSendWidth - kMargin;
    place(cmdSend, sendLeft, rowTop, kSendWidth, kButtonHeight);
    // The cancel button sits entirely left of the window, at -1195; only the Escape shortcut
    // reaches it.
    place(cmdCancel, -(kCancelWidth + kCancelGap), rowTop, kCancelWidth, kButtonHeight);
    place(cmdHistory, kHistoryButtonLeft, rowTop, kHistoryButtonWidth, kButtonHeight);
    place(cmdEmotes, kEmotesLeft, rowTop, kPictureButtonWidth, kButtonHeight);
    place(cmdSendFile, kSendFileLeft, rowTop, kPictureButtonWidth, kButtonHeight);
    place(cmdChangeFont, kChangeFontLeft, rowTop, kPictureButtonWidth, kButtonHeight);
    place(cmdAddUser, kAddUserLeft, rowTop, kPictureButtonWidth, kButtonHeight);

    const int top = txtInfo->isHidden() ? kMargin : kMargin + kInfoHeight;
    // sendLeft + kSendWidth - kMargin equals clientWidth - 240, so the area keeps a 120-twip
    // margin on each side.
    const int areaWidth = sendLeft + kSendWidth - kMargin;
    // With the info line hidden, a 4000-twip window gives 3505 - 120 - 315 = 3070 for a message
    // window and 4000 - 120 - 600 - 315 = 2965 for a conversation.
    const int areaHeight = m_isConversationWindow
        ? clientHeight - top - kConversationRowSpace - kTypingHeight - kTypingSpace
        : rowTop - top - kTypingHeight - kTypingSpace;
    if (m_storedMessageView) {
        // A stored message has the whole window down to the button row's bottom.
        place(historyWidget(), kMargin, top, areaWidth, rowTop + kButtonHeight - top);
    } else {
        // A conversation lays out splitterMain, which holds the inner splitter and the member
        // list; otherwise the inner splitter alone fills the area.
        ctlSplitterEx *area = m_isConversationWindow ? splitterMain : splitter;
        place(area, kMargin, top, areaWidth, areaHeight);
        area->Refresh();
    }
    // The typing line sits 45 twips under the content area, whatever the area's height.
    place(lblTyping, kMargin, top + std::max(0, areaHeight) + kTypingGap, areaWidth, kTypingHeight);
    // Measured after the area was placed and refreshed, so the info line takes the history's
    // current width.
    place(txtInfo, kMargin, kMargin, widthInTwips(historyWidget()), kInfoHeight);
    placeEmotePicker();

    // The list's width is divided evenly by its columns before the margin is taken off; a negative
    // result gives a zero-width section.
    const int columnWidth = widthInTwips(LVConvoUsers) / LVConvoUsers->columnCount() - kColumnMargin;
    LVConvoUsers->header()->resizeSection(0, std::max(0, ScreenTwips::toPixels(columnWidth, f)));

    // Both histories are scrolled to the end after each layout, so the newest line stays in view
    // when the window is resized.
    m_conversation->ScrollHistoryToBottom();
    txtHistory->verticalScrollBar()->setValue(txtHistory->verticalScrollBar()->maximum());
}

void frmMessage::tmrCheckFocus_Timer()
{
    // The flash ends once the window becomes active; the timer keeps checking until Form_Unload
    // stops it.
    if (isActiveWindow())
        mdlWindowFlash::FlashWindowStop(this);
}

bool frmMessage::isShownOnScreen() const
{
    return isVisible();
}

bool frmMessage::isInFront() const
{
    return isActiveWindow() && !isMinimized();
}

void frmMessage::bringToFront()
{
    // Clears the flag left by a quiet show, so this show takes the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void frmMessage::showWithoutActivating()
{
    // In its last size and place (a minimized window comes back), leaving the keyboard
    // with the window the user works in.
    if (!isVisible())
        setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void frmMessage::requestAttention()
{
    // The focus check ends the request once the window is in front.
    mdlWindowFlash::FlashWindowStart(this, MessageWindows::kFlashCount);
    // The check timer ends the flash once the window is active, without the user having to click
    // the window.
    tmrCheckFocus.start();
}

void frmMessage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The draft is restored on the first show only. Later shows, after minimizing for example,
    // leave the box as it is.
    if (!m_draftRestored) {
        m_draftRestored = true;
        restoreDraft();
    }
}

void frmMessage::restoreDraft()
{
    if (m_storedMessageView)
        return;
    const QString draft = m_windows.drafts()->draftFor(MessageDrafts::Window::Message, m_tag).text;
    // The recipients are recorded even when there is no draft, so keepDraft knows which draft this
    // window took up.
    m_draftRecipients = m_tag;
    // A draft never overwrites text already in the box, such as an emoticon inserted before the
    // first show.
    if (draft.isEmpty() || !IsMessageTextBlank())
        return;
    setHintState(false);
    txtMessage->setPlainText(draft);
    txtMessage->moveCursor(QTextCursor::End);
}

void frmMessage::keepDraft(const QString &recipients)
{
    // A window never shown has not taken up the recipients' draft: it leaves it alone.
    if (m_storedMessageView || !m_draftRestored)
        return;
    MessageDrafts &drafts = *m_windows.drafts();
    // A conversation whose members changed keeps its draft under its members now.
    if (m_draftRecipients != recipients)
        drafts.forget(MessageDrafts::Window::Message, m_draftRecipients);
    m_draftRecipients = recipients;
    // Text being sent counts as sent, not as unsent, so an empty draft replaces it.
    const bool unsent = !m_sendingTypedText && !IsMessageTextBlank();
    // An empty draft is stored when nothing is unsent, clearing any older draft for these
    // recipients.
    drafts.keep(MessageDrafts::Window::Message, recipients, {unsent ? txtMessage->toPlainText() : QString()});
}

void frmMessage::closeEvent(QCloseEvent *event)
{
    // Every close, by the user, Escape or sending, goes through Form_Unload before the window is
    // deleted.
    Form_Unload();
    event->accept();
}

void frmMessage::Form_Unload()
{
    // The guard makes the unload steps run once, even if the window receives more close events.
    if (m_closing)
        return;
    m_closing = true;
    AppSettings &settings = m_windows.settings();
    // Each closed window uses up one hint showing until the count reaches zero.
    if (settings.TypeMessageHintRemainingCount > 0)
        --settings.TypeMessageHintRemainingCount;

    // No lookup finds a closing window.
    const QString recipients = std::exchange(m_tag, QString());
    // No stopped-typing notice is sent from a window that is closing.
    tmrStoppedTyping.stop();
    // Closing loses nothing typed: the next window for the recipients shows it again.
    keepDraft(recipients);
    m_windows.windowClosing(this);
    // The leave notice carries the session and the user's own address, and goes only to recipients
    // that are reachable now.
    const QString notice = PeerProtocol::Command::ConversationLeft + m_sessionId + kSeparator + LocalIP();
    for (const QString &address : entries(recipients)) {
        if (isReachable(address))
            m_windows.network().AddDelayedWinsockMsg(address, notice);
    }

    const double f = ScreenTwips::twipsPerPixel(this);
    // Position and size are stored from the normal geometry when the window is minimized or
    // maximized, as in sendMessage.
    const QRect bounds = isMinimized() || isMaximized() ? normalGeometry() : geometry();
    SettingsStore &store = m_windows.store();
    store.writeSingle(kSettingsSection, kLeftKey, float(ScreenTwips::toTwips(bounds.x(), f)));
    store.writeSingle(kSettingsSection, kTopKey, float(ScreenTwips::toTwips(bounds.y(), f)));
    store.writeSingle(kSettingsSection, kWidthKey, float(ScreenTwips::toTwips(bounds.width(), f)));
    store.writeSingle(kSettingsSection, kHeightKey, float(ScreenTwips::toTwips(bounds.height(), f)));
    // The splitter shares go back into the settings that Form_Load applies to the next window.
    settings.MessageSplitPos = splitter->GetTilePct();
    settings.MessageSplitLVPos = splitterMain->GetTilePct();
    tmrNotTyping.stop();
    tmrCheckFocus.stop();
}
