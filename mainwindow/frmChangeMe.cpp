/*
 * Builds the non-modal Preferences dialog in code, fills it from the host's settings and writes
 * the edited settings back through the host on Save. A top tab strip switches five pages in a
 * stacked widget, and the Settings page has its own sub-strip. The Image page shows a grid of
 * picture cells driven by a PictureChooser and a scroll bar; the Message Appearance page previews
 * a chosen design in an HTML view made on demand. m_isLoading keeps change handlers quiet while
 * code fills controls, and prompt callbacks check the dialog still exists before touching it.
 */
#include "frmChangeMe.h"

#include "AppSettings.h"
#include "ContactPictures.h"
#include "DesignFolder.h"
#include "HtmlView.h"
#include "MessageText.h"
#include "MySettings.h"
#include "PictureFiles.h"
#include "PreferencesHost.h"
#include "PreferencesPrompts.h"
#include "PreferencesRules.h"
#include "ProgramFolders.h"
#include "ProgramLifecycle.h"
#include "Windows1252.h"
#include "mdlCommonDialog.h"
#include "mdlSpeaker.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QPointer>
#include <QVBoxLayout>
#include <QEvent>

#include <cmath>
#include <utility>

namespace Rules = PreferencesRules;

namespace {

// The page each design folder offers for the preview; it is also the file name of the base URL, so
// the page's relative links resolve inside the design folder.
const QLatin1String kPreviewPage("preview.html");

// Page scripts never run in the preview and it loads nothing from outside the
// machine; the design's own pictures and styles still load.
const QLatin1String
    kPreviewPolicy("<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'; "
                   "default-src 'none'; img-src file: data:; style-src file: 'unsafe-inline'; font-src file: data:\">");

// The preview page with the policy in front of everything after its document type.
QString withPreviewPolicy(const QString &page)
{
    // The insert point defaults to the very start. Only when the first 64 characters, trimmed,
    // begin with a doctype does it move past the page's first '>', so the doctype stays first.
    // Example: "<!DOCTYPE html><html>" has its first '>' at 14, so the meta tag goes in at 15.
    qsizetype at = 0;
    const QString start = page.left(64).trimmed();
    if (start.startsWith(QLatin1String("<!doctype"), Qt::CaseInsensitive)) {
        const qsizetype close = page.indexOf(u'>');
        if (close >= 0)
            at = close + 1;
    }
    QString result = page;
    result.insert(at, kPreviewPolicy);
    return result;
}

} // namespace

frmChangeMe::frmChangeMe(PreferencesHost &host, PreferencesPrompts &prompts, HtmlViewFactory viewFactory,
                         QWidget *parent)
    : QDialog(parent),
      m_host(host),
      m_prompts(prompts),
      m_viewFactory(std::move(viewFactory)),
      m_chooser(PictureFiles::imagesFolderPath(), [] { return ContactPictures::iconList(); })
{
    setObjectName(QStringLiteral("frmChangeMe"));
    setWindowTitle(QStringLiteral("Preferences"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    buildControls();

    // Opening: the fixed lists, the icon, the picture list and its search list, the
    // settings, the selected page, the sample text.
    cmboAutoAway->addItems(Rules::autoAwayChoices());
    // Index 1 is the default auto-away choice; LoadSettingsIntoForm falls back to the same index
    // for a stored value out of range.
    cmboAutoAway->setCurrentIndex(1);
    cmboUserImageLimit->addItems(Rules::userImageLimitChoices());
    cmboContactLabels->addItems(Rules::contactLabelChoices());
    setWindowIcon(m_host.mainWindowIcon());

    // While loading, the tab and list change handlers do nothing, so filling the controls triggers
    // no page switch or picture refresh; TS_Click then runs once by hand for the tab
    // LoadSettingsIntoForm picked.
    m_isLoading = true;
    // The search list holds one entry per picture, in the chooser's list order, under its search
    // name; showPickedName later finds the chosen one by that text, ignoring case.
    m_chooser.reread();
    for (const QString &name : m_chooser.list())
        cmboFileNames->addItem(PictureChooser::searchName(name));
    LoadSettingsIntoForm();
    m_isLoading = false;
    TS_Click();
    if (m_host.settings().MessagesAlwaysOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    txtMessage->setPlainText(sampleText());
    // The Settings page always opens on its first sub-page, whatever was shown last.
    selectSettingsTab(1);
    // Clear History and the keep-history box show only where the settings allow deleting history;
    // saveAndClose and cmdClearHistory_Click check the same setting.
    const bool historyDeletion = m_host.settings().AllowHistoryDeletion;
    cmdClearHistory->setVisible(historyDeletion);
    chkKeepHistory->setVisible(historyDeletion);
}

frmChangeMe::~frmChangeMe() = default;

QString frmChangeMe::sampleText()
{
    return QStringLiteral("Mirel <5:30 AM>: Hi Tobrin, How are you going today?\r\n"
                          "Tobrin <5:30 AM>: I'm feeling good! :)");
}

// ---- controls ---------------------------------------------------------------------------

QCheckBox *frmChangeMe::addCheck(QWidget *parent, const char *name, const QString &text)
{
    // The box joins the parent's layout only when the parent has one; otherwise it is just a
    // child. Every caller here passes a group box that already has a vertical layout.
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    if (parent->layout())
        parent->layout()->addWidget(box);
    return box;
}

void frmChangeMe::buildControls()
{
    // From top to bottom: the tab strip, the stacked pages, then a right-aligned Save and Cancel
    // row. Pages must be added in tab order, since the code switches pages by tab index minus one.
    auto *layout = new QVBoxLayout(this);
    TS = new QTabBar(this);
    TS->setObjectName(QStringLiteral("TS"));
    for (const char *caption : {"Personal", "Image", "Settings", "Message Appearance", "Sent/Received Files"})
        TS->addTab(QLatin1String(caption));
    layout->addWidget(TS);
    picHolder = new QStackedWidget(this);
    picHolder->setObjectName(QStringLiteral("picHolder"));
    picHolder->addWidget(buildPersonalPage());
    picHolder->addWidget(buildImagePage());
    picHolder->addWidget(buildSettingsPage());
    picHolder->addWidget(buildAppearancePage());
    picHolder->addWidget(buildFilesPage());
    layout->addWidget(picHolder, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdSave = new QPushButton(QStringLiteral("&Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Cancel, like the other plain buttons here, does not become the default when focused, so
    // Enter keeps pressing Save.
    cmdCancel->setAutoDefault(false);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    // The page follows the strip whatever moved it: a click, the arrow keys while the
    // strip has the focus, or the mouse wheel over it.
    connect(TS, &QTabBar::currentChanged, this, [this] {
        // The guard keeps the page from being redrawn while LoadSettingsIntoForm sets the stored
        // tab.
        if (!m_isLoading)
            TS_Click();
    });
    connect(cmdSave, &QPushButton::clicked, this, &frmChangeMe::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmChangeMe::cmdCancel_Click);
}

QWidget *frmChangeMe::buildPersonalPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("picHolder0"));
    auto *layout = new QVBoxLayout(page);
    auto *info = new QGroupBox(QStringLiteral("Information"), page);
    auto *grid = new QGridLayout(info);
    // Each row gives the box's object name, its label and the member pointer the loop fills; rows
    // go down the grid in this order.
    const struct {
        const char *name;
        const char *label;
        QLineEdit **box;
    } fields[] = {{"txtMyName", "Nick Name:", &txtMyName},
                  {"txtFullName", "Full Name:", &txtFullName},
                  {"txtDepartment", "Department:", &txtDepartment},
                  {"txtLocation", "Location:", &txtLocation}};
    int row = 0;
    for (const auto &field : fields) {
        *field.box = new QLineEdit(info);
        (*field.box)->setObjectName(QLatin1String(field.name));
        (*field.box)->setMaxLength(int(kMaxOwnTextLength));
        grid->addWidget(new QLabel(QLatin1String(field.label), info), row, 0);
        grid->addWidget(*field.box, row++, 1);
    }
    // The nick-name box selects its whole text when it gets the focus.
    txtMyName->installEventFilter(this);
    layout->addWidget(info);

    auto *history = new QGroupBox(QStringLiteral("History"), page);
    auto *historyLayout = new QVBoxLayout(history);
    chkKeepHistory =
        addCheck(history, "chkKeepHistory", QStringLiteral("Automatically keep a History of my Message Sessions"));
    cmdClearHistory = new QPushButton(QStringLiteral("Clear History"), history);
    cmdClearHistory->setObjectName(QStringLiteral("cmdClearHistory"));
    cmdClearHistory->setAutoDefault(false);
    historyLayout->addWidget(cmdClearHistory, 0, Qt::AlignLeft);
    connect(cmdClearHistory, &QPushButton::clicked, this, &frmChangeMe::cmdClearHistory_Click);
    layout->addWidget(history);
    layout->addStretch(1);
    return page;
}

QWidget *frmChangeMe::buildImagePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("picHolder1"));
    // The Image page has no layout: the cells and scroll bar get fixed geometry and the highlight
    // a fixed size, all derived from PictureChooser's cell positions.
    new QLabel(QStringLiteral("My Image:"), page);
    HighLight = new QFrame(page);
    HighLight->setObjectName(QStringLiteral("HighLight"));
    HighLight->setFrameShape(QFrame::Box);
    HighLight->setLineWidth(2);
    HighLight->setStyleSheet(QStringLiteral("QFrame#HighLight { border: 2px solid palette(highlight); }"));
    // The frame is one cell plus one margin on each side, so moving it to a cell's origin minus
    // the margin frames that cell evenly.
    HighLight->resize(PictureChooser::kCellPixels + 2 * PictureChooser::kHighlightMargin,
                      PictureChooser::kCellPixels + 2 * PictureChooser::kHighlightMargin);
    // Drawn over the pictures, open in the middle; clicks go through to them.
    HighLight->setAttribute(Qt::WA_TransparentForMouseEvents);
    HighLight->hide();
    for (int i = 0; i < PictureChooser::kCellCount; ++i) {
        auto *cell = new QLabel(page);
        cell->setObjectName(QStringLiteral("imgMe%1").arg(i));
        cell->setGeometry(
            QRect(PictureChooser::cellOrigin(i), QSize(PictureChooser::kCellPixels, PictureChooser::kCellPixels)));
        cell->setAlignment(Qt::AlignCenter);
        // Cells have no click signal; eventFilter turns a mouse release on one into imgMe_Click
        // with its index.
        cell->installEventFilter(this);
        imgMe[size_t(i)] = cell;
    }
    // The grid's right edge comes from the last cell and its bottom from cell kRows - 1. The
    // scroll bar, search label and list sit below that bottom, and the page's minimum size leaves
    // an 8-pixel margin right of the grid.
    const int gridRight = PictureChooser::cellOrigin(PictureChooser::kCellCount - 1).x() + PictureChooser::kCellPixels;
    const int gridBottom = PictureChooser::cellOrigin(PictureChooser::kRows - 1).y() + PictureChooser::kCellPixels;
    HScroll = new QScrollBar(Qt::Horizontal, page);
    HScroll->setObjectName(QStringLiteral("HScroll"));
    HScroll->setGeometry(8, gridBottom + 6, gridRight - 8, 17);
    // One page step moves a whole grid's worth of cells and one single step kRows cells.
    HScroll->setPageStep(PictureChooser::kCellCount);
    HScroll->setSingleStep(PictureChooser::kRows);
    auto *search = new QLabel(QStringLiteral("Search by Filename:"), page);
    search->setGeometry(8, gridBottom + 34, 130, 22);
    cmboFileNames = new QComboBox(page);
    cmboFileNames->setObjectName(QStringLiteral("cmboFileNames"));
    cmboFileNames->setEditable(false);
    cmboFileNames->setGeometry(140, gridBottom + 32, 220, 24);
    page->setMinimumSize(gridRight + 8, gridBottom + 64);

    connect(HScroll, &QScrollBar::valueChanged, this, &frmChangeMe::HScroll_Change);
    // activated fires only on the user's choice, not on setCurrentIndex from code, so
    // showPickedName's updates do not come back here.
    connect(cmboFileNames, &QComboBox::activated, this, &frmChangeMe::cmboFileNames_Click);
    return page;
}

QWidget *frmChangeMe::buildSettingsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("picHolder2"));
    auto *layout = new QVBoxLayout(page);
    TSSettings = new QTabBar(page);
    TSSettings->setObjectName(QStringLiteral("TSSettings"));
    for (const char *caption : {"Contact List", "Messages", "Sounds", "System", "Auto"})
        TSSettings->addTab(QLatin1String(caption));
    layout->addWidget(TSSettings);
    fraSettings = new QStackedWidget(page);
    fraSettings->setObjectName(QStringLiteral("fraSettings"));
    layout->addWidget(fraSettings);

    // Each sub-page is a group box with an empty vertical layout, added to fraSettings in the
    // order of the TSSettings tabs; TSSettings_Click relies on that order.
    auto frame = [this](const char *caption) {
        auto *box = new QGroupBox(QLatin1String(caption));
        new QVBoxLayout(box);
        fraSettings->addWidget(box);
        return box;
    };

    QGroupBox *list = frame("Contact List");
    chkSmallIcons = addCheck(list, "chkSmallIcons", QStringLiteral("Small Icons in list"));
    chkHorizontal = addCheck(list, "chkHorizontal", QStringLiteral("Horizontal Arrange"));
    chkHighlightOnRecv = addCheck(list, "chkHighlightOnRecv", QStringLiteral("Highlight Contact on Receive"));
    chkHighlightOnRecv->setToolTip(QStringLiteral("Highlight the Contact that sent the last message"));
    chkAlwaysOnTop = addCheck(list, "chkAlwaysOnTop", QStringLiteral("Always on top of other Windows"));
    chkDisplayIcons = addCheck(list, "chkDisplayIcons", QStringLiteral("Display Icons"));
    chkSortAsc = addCheck(list, "chkSortAsc", QStringLiteral("Sort Ascending"));
    chkSortAsc->setToolTip(QStringLiteral("Sort Ascending (else Descending)"));
    chkUseGrouping = addCheck(list, "chkUseGrouping", QStringLiteral("Enable Group Support"));
    chkHideOfflineUsers = addCheck(list, "chkHideOfflineUsers", QStringLiteral("Hide Offline Contacts"));
    chkMoveOfflineToEnd = addCheck(list, "chkMoveOfflineToEnd", QStringLiteral("Move Offline Contacts to end"));
    auto *labelRow = new QHBoxLayout;
    labelRow->addWidget(new QLabel(QStringLiteral("Default Contact Name:"), list));
    cmboContactLabels = new QComboBox(list);
    cmboContactLabels->setObjectName(QStringLiteral("cmboContactLabels"));
    cmboContactLabels->setEditable(true);
    labelRow->addWidget(cmboContactLabels, 1);
    // frame made this box's layout a QVBoxLayout, which is what makes the cast hold.
    static_cast<QVBoxLayout *>(list->layout())->addLayout(labelRow);

    QGroupBox *messages = frame("Messages");
    chkShowMsgOnRecv = addCheck(messages, "chkShowMsgOnRecv", QStringLiteral("Show Message on Receive"));
    chkCloseOnSend = addCheck(messages, "chkCloseOnSend", QStringLiteral("Close Message on Send"));
    chkMinimizeOnSend = addCheck(messages, "chkMinimizeOnSend", QStringLiteral("Minimize Message on Send"));
    chkShowNotifier = addCheck(messages, "chkShowNotifier", QStringLiteral("Show Notifier on Receive"));
    chkMessagesAlwaysOnTop =
        addCheck(messages, "chkMessagesAlwaysOnTop", QStringLiteral("Message Window always on top"));
    chkSendOnEnter = addCheck(messages, "chkSendOnEnter", QStringLiteral("Send Message on Enter"));
    chkTruncateURLs = addCheck(messages, "chkTruncateURLs", QStringLiteral("Automatically truncate long URLs"));
    chkAutoHideNotifier = addCheck(messages, "chkAutoHideNotifier", QStringLiteral("Automatically hide Notifier"));
    chkShowMsgPreviewInNotifier =
        addCheck(messages, "chkShowMsgPreviewInNotifier", QStringLiteral("Preview Message in Notifier"));
    auto *limitRow = new QHBoxLayout;
    limitRow->addWidget(new QLabel(QStringLiteral("Limit User Image Dimensions to:"), messages));
    cmboUserImageLimit = new QComboBox(messages);
    cmboUserImageLimit->setObjectName(QStringLiteral("cmboUserImageLimit"));
    limitRow->addWidget(cmboUserImageLimit, 1);
    static_cast<QVBoxLayout *>(messages->layout())->addLayout(limitRow);
    chkShowChatLeaveNotification =
        addCheck(messages, "chkShowChatLeaveNotification", QStringLiteral("Show Chat leave notification"));
    chkSoundOnlyWhenNoFocused =
        addCheck(messages, "chkSoundOnlyWhenNoFocused", QStringLiteral("Sound only when not focused"));
    chkSoundOnlyWhenNoFocused->setToolTip(
        QStringLiteral("Play the Message sound only when the message window is not focused/active window. When "
                       "turned off, the message sound will always play, even with focus"));

    QGroupBox *sounds = frame("Sounds");
    chkOffline = addCheck(sounds, "chkOffline", QStringLiteral("Play Offline Sound"));
    chkOnline = addCheck(sounds, "chkOnline", QStringLiteral("Play Online Sound"));
    chkMessage = addCheck(sounds, "chkMessage", QStringLiteral("Play Message Sound"));
    chkBeep = addCheck(sounds, "chkBeep", QStringLiteral("Beep PC Speaker"));
    auto *beepRow = new QHBoxLayout;
    // Frequency and length start as 1000 and 100; LoadSettingsIntoForm overwrites both with the
    // stored values.
    txtFreq = new QLineEdit(QStringLiteral("1000"), sounds);
    txtFreq->setObjectName(QStringLiteral("txtFreq"));
    txtFreq->setToolTip(QStringLiteral("Frequency"));
    txtLength = new QLineEdit(QStringLiteral("100"), sounds);
    txtLength->setObjectName(QStringLiteral("txtLength"));
    txtLength->setToolTip(QStringLiteral("Length"));
    cmdPlay = new QPushButton(QStringLiteral("Play"), sounds);
    cmdPlay->setObjectName(QStringLiteral("cmdPlay"));
    cmdPlay->setAutoDefault(false);
    beepRow->addWidget(txtFreq);
    beepRow->addWidget(txtLength);
    beepRow->addWidget(cmdPlay);
    static_cast<QVBoxLayout *>(sounds->layout())->addLayout(beepRow);
    connect(cmdPlay, &QPushButton::clicked, this, &frmChangeMe::cmdPlay_Click);

    QGroupBox *system = frame("System");
    chkShowHideHelp = addCheck(system, "chkShowHideHelp", QStringLiteral("Show Hide Help on Hide"));
    chkAutoStart = addCheck(system, "chkAutoStart", QStringLiteral("Auto-Start with the Desktop Session"));

    QGroupBox *away = frame("Auto Away");
    auto *awayRow = new QHBoxLayout;
    awayRow->addWidget(new QLabel(QStringLiteral("Auto Away After:"), away));
    cmboAutoAway = new QComboBox(away);
    cmboAutoAway->setObjectName(QStringLiteral("cmboAutoAway"));
    cmboAutoAway->setToolTip(QStringLiteral("Set away mode after idle for x seconds (Can consume ~3% CPU)"));
    awayRow->addWidget(cmboAutoAway, 1);
    static_cast<QVBoxLayout *>(away->layout())->addLayout(awayRow);

    // A stretch at the end of every sub-page keeps its controls at the top.
    for (int i = 0; i < fraSettings->count(); ++i)
        static_cast<QVBoxLayout *>(fraSettings->widget(i)->layout())->addStretch(1);

    // The font box sits below the sub-pages on the Settings page itself; TSSettings_Click shows it
    // only for the Messages sub-page.
    fraChooseFont = new QGroupBox(QStringLiteral("Choose Font"), page);
    fraChooseFont->setObjectName(QStringLiteral("fraChooseFont"));
    auto *fontRow = new QHBoxLayout(fraChooseFont);
    lblFont = new QLabel(fraChooseFont);
    lblFont->setObjectName(QStringLiteral("lblFont"));
    // Plain text, so a font name is never read as markup.
    lblFont->setTextFormat(Qt::PlainText);
    cmdChooseFont = new QPushButton(QStringLiteral("..."), fraChooseFont);
    cmdChooseFont->setObjectName(QStringLiteral("cmdChooseFont"));
    cmdChooseFont->setAutoDefault(false);
    cmdResetFontToDefault = new QPushButton(QStringLiteral("Reset to Default"), fraChooseFont);
    cmdResetFontToDefault->setObjectName(QStringLiteral("cmdResetFontToDefault"));
    cmdResetFontToDefault->setAutoDefault(false);
    fontRow->addWidget(lblFont, 1);
    fontRow->addWidget(cmdChooseFont);
    fontRow->addWidget(cmdResetFontToDefault);
    layout->addWidget(fraChooseFont);
    layout->addStretch(1);

    connect(TSSettings, &QTabBar::currentChanged, this, &frmChangeMe::TSSettings_Click);
    connect(cmdChooseFont, &QPushButton::clicked, this, &frmChangeMe::cmdChooseFont_Click);
    connect(cmdResetFontToDefault, &QPushButton::clicked, this, &frmChangeMe::cmdResetFontToDefault_Click);
    return page;
}

QWidget *frmChangeMe::buildAppearancePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("picHolder3"));
    auto *layout = new QHBoxLayout(page);
    lstMessages = new QListWidget(page);
    lstMessages->setObjectName(QStringLiteral("lstMessages"));
    lstMessages->setMaximumWidth(160);
    layout->addWidget(lstMessages);
    // previewHolder holds the plain sample text now, and later the HTML view, which
    // lstMessages_Click adds to the same layout and switches with the sample.
    previewHolder = new QWidget(page);
    auto *previewLayout = new QVBoxLayout(previewHolder);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    txtMessage = new QPlainTextEdit(previewHolder);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setReadOnly(true);
    previewLayout->addWidget(txtMessage);
    layout->addWidget(previewHolder, 1);
    // Row changes made while m_isLoading is set, as during FillDesignList's clearing and filling,
    // do not select a design.
    connect(lstMessages, &QListWidget::currentRowChanged, this, [this] {
        if (!m_isLoading)
            lstMessages_Click();
    });
    return page;
}

QWidget *frmChangeMe::buildFilesPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("picHolder4"));
    auto *layout = new QVBoxLayout(page);
    auto *folders = new QGroupBox(QStringLiteral("Folders"), page);
    auto *grid = new QGridLayout(folders);
    // Each folder gives a button spanning two grid rows, with the file count beside its first row
    // and the total size beside its second; the loop advances two rows per folder.
    const struct {
        const char *button;
        const char *caption;
        QPushButton **view;
        QLabel **count;
        QLabel **size;
    } rows[] = {{"cmdViewSent", "View Sent Files", &cmdViewSent, &lblSentCount, &lblSentSize},
                {"cmdViewReceived", "View Received Files", &cmdViewReceived, &lblReceivedCount, &lblReceivedSize}};
    int row = 0;
    for (const auto &r : rows) {
        *r.view = new QPushButton(QLatin1String(r.caption), folders);
        (*r.view)->setObjectName(QLatin1String(r.button));
        (*r.view)->setAutoDefault(false);
        *r.count = new QLabel(folders);
        *r.size = new QLabel(folders);
        grid->addWidget(*r.view, row, 0, 2, 1);
        grid->addWidget(*r.count, row, 1);
        grid->addWidget(*r.size, row + 1, 1);
        row += 2;
    }
    layout->addWidget(folders);
    layout->addStretch(1);
    connect(cmdViewSent, &QPushButton::clicked, this, &frmChangeMe::cmdViewSent_Click);
    connect(cmdViewReceived, &QPushButton::clicked, this, &frmChangeMe::cmdViewReceived_Click);
    return page;
}

// ---- loading ----------------------------------------------------------------------------

void frmChangeMe::LoadSettingsIntoForm()
{
    // Fills every control from the host's current settings; the constructor calls it with
    // m_isLoading set, so no handler reacts.
    const AppSettings &s = m_host.settings();
    txtMyName->setText(s.MyName);
    txtFullName->setText(s.MyNameFull);
    txtDepartment->setText(s.MyDepartment);
    txtLocation->setText(s.MyLocation);
    // The chooser gets the stored picture before setUp, and the scroll bar then takes its range
    // and position from the chooser.
    m_chooser.SelectedImageFile = s.MyImage;
    m_chooser.setUp();
    HScroll->setRange(0, m_chooser.maximum());
    HScroll->setValue(m_chooser.position());
    showPickedName();

    chkOffline->setChecked(s.MyPlayOffline);
    chkOnline->setChecked(s.MyPlayOnline);
    chkMessage->setChecked(s.MyPlayMessage);
    chkAutoStart->setChecked(s.LaunchWithWindows);

    // A stored tab outside 1 to kTabCount falls back to the Personal tab; tabs count from 1,
    // indices from 0. Example: a stored 0 opens Personal.
    const int tab = s.MyLastTab >= 1 && s.MyLastTab <= Rules::kTabCount ? s.MyLastTab : Rules::kPersonalTab;
    TS->setCurrentIndex(tab - 1);
    // The page is set along with the strip because the strip's change handler does nothing while
    // loading.
    picHolder->setCurrentIndex(tab - 1);

    // Box and setting pairs for the plain yes/no settings; the keep-history box is set even where
    // it is hidden.
    const std::pair<QCheckBox *, bool> boxes[] = {
        {chkShowMsgOnRecv, s.ShowMsgOnRecv},
        {chkShowHideHelp, s.ShowHideHelp},
        {chkSmallIcons, s.SmallIcons},
        {chkHorizontal, s.Horizontal},
        {chkHighlightOnRecv, s.HighlightOnRecv},
        {chkBeep, s.BeepOnRecv},
        {chkCloseOnSend, s.CloseMessageOnSend},
        {chkMinimizeOnSend, s.MinimizeMessageOnSend},
        {chkShowNotifier, s.ShowNotifierOnRecv},
        {chkMessagesAlwaysOnTop, s.MessagesAlwaysOnTop},
        {chkSendOnEnter, s.SendOnEnter},
        {chkMoveOfflineToEnd, s.MoveOfflineToEnd},
        {chkHideOfflineUsers, s.HideOfflineUsers},
        {chkUseGrouping, s.UseGroups},
        {chkTruncateURLs, s.TruncateURLs},
        {chkSortAsc, s.SortAscending},
        {chkDisplayIcons, s.DisplayIcons},
        {chkAutoHideNotifier, s.AutoHideNotifier},
        {chkKeepHistory, s.KeepHistory},
        {chkShowMsgPreviewInNotifier, s.PreviewMessageInNotifer},
        {chkAlwaysOnTop, s.ContactListAlwaysOnTop},
        {chkShowChatLeaveNotification, s.ChatLeaveNotification},
        {chkSoundOnlyWhenNoFocused, s.SoundOnlyWhenNoFocus},
    };
    for (const auto &[box, on] : boxes)
        box->setChecked(on);
    txtFreq->setText(QString::number(s.BeepFreq));
    txtLength->setText(QString::number(s.BeepLength));

    m_selectedDesign = s.MessageDesign;
    cmboContactLabels->setEditText(s.CustomContactLabel);
    setFontLabel(s.MessageFont, s.MessageSize, s.MessageColor);
    // Stored indices out of range fall back to 1 for auto away and 0 for the image limit. Example:
    // a stored -1 gives auto-away index 1.
    cmboAutoAway->setCurrentIndex(
        s.IdleTimeoutForAway >= 0 && s.IdleTimeoutForAway < cmboAutoAway->count() ? int(s.IdleTimeoutForAway) : 1);
    cmboUserImageLimit->setCurrentIndex(
        s.UserImageLimitIndex >= 0 && s.UserImageLimitIndex < cmboUserImageLimit->count() ? s.UserImageLimitIndex : 0);
}

// The three values are kept in members for Save and the font chooser. The label shows the name in
// that font, at the size only when it is positive, and in the colour from the colour number.
void frmChangeMe::setFontLabel(const QString &name, qint16 size, qint32 colour)
{
    m_fontName = name;
    m_fontSize = size;
    m_fontColour = colour;
    lblFont->setText(name);
    QFont font(name);
    if (size > 0)
        font.setPointSize(size);
    lblFont->setFont(font);
    QPalette palette = lblFont->palette();
    palette.setColor(QPalette::WindowText, mdlCommonDialog::colourFromLong(colour));
    lblFont->setPalette(palette);
}

// ---- pages ------------------------------------------------------------------------------

void frmChangeMe::selectTab(int tab)
{
    // Tabs outside 1 to kTabCount are ignored. When the tab is already current, setCurrentIndex
    // would emit nothing, so TS_Click is called directly; otherwise the strip's change signal runs
    // it.
    if (tab < 1 || tab > Rules::kTabCount)
        return;
    if (TS->currentIndex() == tab - 1)
        TS_Click();
    else
        TS->setCurrentIndex(tab - 1);
}

int frmChangeMe::selectedTab() const
{
    return TS->currentIndex() + 1;
}

void frmChangeMe::TS_Click()
{
    // The preview is blanked on every page switch, so a design page does not stay loaded while
    // another page shows.
    blankPreview();
    const int tab = selectedTab();
    // The appearance and files pages are refreshed each time they are shown: the design list from
    // the folders on disk, and the folder counts and sizes anew.
    if (tab == Rules::kAppearanceTab)
        FillDesignList();
    if (tab == Rules::kFilesTab) {
        ShowFolderInfo(QStringLiteral("Sent files"), filesFolder(QStringLiteral("Sent files")), lblSentCount,
                       lblSentSize, cmdViewSent);
        ShowFolderInfo(QStringLiteral("Received files"), filesFolder(QStringLiteral("Received files")),
                       lblReceivedCount, lblReceivedSize, cmdViewReceived);
    }
    picHolder->setCurrentIndex(tab - 1);
    // The strip is drawn only after the page is current, since RefreshImageStrip draws only while
    // the Image tab is selected.
    if (tab == Rules::kImageTab)
        RefreshImageStrip();
    else if (tab == Rules::kSettingsTab)
        TSSettings_Click();
}

void frmChangeMe::selectSettingsTab(int subTab)
{
    // Same pattern as selectTab, for the sub-strip; the range is the number of sub-pages built.
    if (subTab < 1 || subTab > fraSettings->count())
        return;
    if (TSSettings->currentIndex() == subTab - 1)
        TSSettings_Click();
    else
        TSSettings->setCurrentIndex(subTab - 1);
}

void frmChangeMe::TSSettings_Click()
{
    const int index = TSSettings->currentIndex();
    fraSettings->setCurrentIndex(index);
    // The font belongs to the "Messages" sub-page.
    fraChooseFont->setVisible(index == 1);
}

QString frmChangeMe::filesFolder(const QString &name)
{
    // resolveFolderName gets the personal folder and the wanted name; the result always ends in a
    // slash.
    return PersonalPath() + resolveFolderName(PersonalPath(), name) + u'/';
}

// ---- picture chooser --------------------------------------------------------------------

void frmChangeMe::RefreshImageStrip()
{
    // Away from the Image tab, or while loading, the chooser only rereads its list and nothing is
    // drawn; TS_Click draws the strip when the tab is next shown.
    if (selectedTab() != Rules::kImageTab || m_isLoading) {
        m_chooser.reread();
        return;
    }
    showStrip(m_chooser.RefreshImageStrip());
}

void frmChangeMe::showStrip(const PictureChooser::Strip &strip)
{
    // Every cell takes its pixmap from the strip, empty ones included, and imgMe_Click treats an
    // empty cell as not clickable.
    for (int i = 0; i < PictureChooser::kCellCount; ++i)
        imgMe[size_t(i)]->setPixmap(strip.cells[size_t(i)]);
    // A negative picked index hides the highlight and leaves the search list's entry as it is.
    if (strip.picked < 0) {
        HighLight->hide();
        return;
    }
    HighLight->move(PictureChooser::cellOrigin(strip.picked)
                    - QPoint(PictureChooser::kHighlightMargin, PictureChooser::kHighlightMargin));
    HighLight->show();
    HighLight->raise();
    showPickedName();
}

void frmChangeMe::showPickedName()
{
    // The search list must not react to its own update.
    const bool loading = std::exchange(m_isLoading, true);
    const QString name = m_chooser.chosenSearchName();
    // No chosen picture clears the list's selection; a name findText cannot find gives -1, which
    // clears it too.
    cmboFileNames->setCurrentIndex(name.isEmpty() ? -1 : cmboFileNames->findText(name, Qt::MatchFixedString));
    m_isLoading = loading;
}

void frmChangeMe::imgMe_Click(int cell)
{
    // Clicks outside the grid or on an empty cell are ignored.
    if (cell < 0 || cell >= PictureChooser::kCellCount || imgMe[size_t(cell)]->pixmap().isNull())
        return;
    HighLight->move(PictureChooser::cellOrigin(cell)
                    - QPoint(PictureChooser::kHighlightMargin, PictureChooser::kHighlightMargin));
    HighLight->show();
    HighLight->raise();
    // Only the choice changes here; the strip is not redrawn, since the clicked cell is already
    // shown.
    m_chooser.SelectedImageFile = m_chooser.entryOfCell(cell);
    showPickedName();
}

void frmChangeMe::cmboFileNames_Click()
{
    if (m_isLoading || cmboFileNames->currentIndex() < 0)
        return;
    const PictureChooser::Strip strip = m_chooser.chooseName(cmboFileNames->currentText());
    // The scroll bar moves under the loading flag so HScroll_Change does not refresh the strip a
    // second time; showStrip then draws the strip chooseName returned.
    m_isLoading = true;
    HScroll->setValue(m_chooser.position());
    m_isLoading = false;
    showStrip(strip);
}

void frmChangeMe::HScroll_Change()
{
    if (m_isLoading)
        return;
    // The chooser takes the scroll position first, so RefreshImageStrip draws the cells from
    // there.
    m_chooser.setPosition(HScroll->value());
    RefreshImageStrip();
}

// ---- message appearance -----------------------------------------------------------------

void frmChangeMe::FillDesignList()
{
    // The list always starts with the standard design, then one entry per subfolder of the
    // personal MessageWindow folder, in the unsorted order the file system gives.
    const bool loading = std::exchange(m_isLoading, true);
    lstMessages->clear();
    lstMessages->addItem(QString(DesignFolder::kStandardText));
    const QString root = PersonalPath() + resolveFolderName(PersonalPath(), QStringLiteral("MessageWindow"));
    const QDir designs(root);
    if (designs.exists()) {
        const QStringList names = designs.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        lstMessages->addItems(names);
    }
    // The flag is restored before the current row is set, so selecting the stored design runs
    // lstMessages_Click and shows its preview.
    m_isLoading = loading;
    for (int i = 0; i < lstMessages->count(); ++i) {
        if (lstMessages->item(i)->text() == m_selectedDesign) {
            lstMessages->setCurrentRow(i);
            return;
        }
    }
}

void frmChangeMe::blankPreview()
{
    // Only a view already made is blanked; before the first non-standard design is chosen there is
    // none.
    if (m_preview)
        m_preview->load(QUrl(QStringLiteral("about:blank")));
}

void frmChangeMe::lstMessages_Click()
{
    QListWidgetItem *item = lstMessages->currentItem();
    if (!item)
        return;
    const QString design = item->text();
    m_selectedDesign = design;
    // The standard design has no page to preview: the view is blanked and hidden, and the plain
    // sample text shows instead.
    if (design == DesignFolder::kStandardText) {
        blankPreview();
        if (m_preview)
            m_preview->hide();
        txtMessage->show();
        return;
    }
    // The view is made once, on the first non-standard design and only when a factory was given;
    // it is reused for every later design.
    if (!m_preview && m_viewFactory) {
        m_preview = m_viewFactory(previewHolder);
        if (m_preview) {
            m_preview->setObjectName(QStringLiteral("WBPreview"));
            previewHolder->layout()->addWidget(m_preview);
            // The view's menu is not offered here: a right click does nothing.
        }
    }
    // Without a view, as when the factory gives none, the choice is still recorded but nothing is
    // previewed.
    if (!m_preview)
        return;
    const QString folder = DesignFolder::folderPath(design);
    const std::optional<QString> page = DesignFolder::readFile(design, kPreviewPage);
    // A design with no folder or no readable preview page shows a blank page. Otherwise the page
    // gets the policy tag and a base URL at the page file inside the design folder, so its
    // relative pictures and styles load from there.
    if (folder.isEmpty() || !page)
        m_preview->load(QUrl(QStringLiteral("about:blank")));
    else
        m_preview->setHtml(withPreviewPolicy(*page), QUrl::fromLocalFile(folder + kPreviewPage));
    txtMessage->hide();
    m_preview->show();
}

// ---- font, beep, history, folders -------------------------------------------------------

void frmChangeMe::cmdChooseFont_Click()
{
    // The answer comes through a callback; the guarded pointer makes it do nothing once the
    // dialog, which deletes itself on close, no longer exists.
    QPointer<frmChangeMe> self(this);
    m_prompts.ChooseFont(this, m_fontName, m_fontSize, m_fontColour,
                         [self](const QString &name, qint16 size, qint32 colour) {
                             if (self)
                                 self->setFontLabel(name, size, colour);
                         });
}

void frmChangeMe::cmdResetFontToDefault_Click()
{
    QPointer<frmChangeMe> self(this);
    m_prompts.AskYesNo(this, QStringLiteral("Are you sure you want to reset the Font to the Default?"),
                       QStringLiteral("Reset Font to Default"), [self] {
                           if (!self)
                               return;
                           // The desktop's button-text colour, as a colour number.
                           const QColor text = QApplication::palette().color(QPalette::ButtonText);
                           self->setFontLabel(QStringLiteral("Tahoma"), 8, mdlCommonDialog::longFromColour(text));
                       });
}

void frmChangeMe::cmdPlay_Click()
{
    // Both boxes go through the same beepValue rule that saveAndClose stores with, so Play sounds
    // what Save would keep.
    mdlSpeaker::SpeakerBeep(Rules::beepValue(txtFreq->text()), float(Rules::beepValue(txtLength->text())));
}

void frmChangeMe::cmdClearHistory_Click()
{
    // The button is hidden where deletion is not allowed, and the same rule is checked again here
    // before anything is asked.
    if (!m_host.settings().AllowHistoryDeletion)
        return;
    QPointer<frmChangeMe> self(this);
    m_prompts.AskYesNo(
        this, QStringLiteral("Are you sure you want to clear the History for all users now?"),
        QString(ProgramLifecycle::kApplicationTitle), [self] {
            // The deletion runs even if the dialog has closed in the meantime; only the notice
            // about failures needs the dialog.
            const QString folder = PersonalPath() + resolveFolderName(PersonalPath(), QStringLiteral("History"));
            const int failed = Rules::deleteFilesIn(folder);
            if (failed > 0 && self)
                self->m_prompts.ShowNotice(self, QStringLiteral("%1 history files could not be deleted.").arg(failed));
        });
}

void frmChangeMe::ShowFolderInfo(const QString &folderName, const QString &folderPath, QLabel *countLabel,
                                 QLabel *sizeLabel, QPushButton *viewButton)
{
    // folderSummary gives the count and size texts and whether the folder exists; the view button
    // is enabled only for an existing folder.
    const Rules::FolderSummary summary = Rules::folderSummary(folderName, folderPath);
    countLabel->setText(summary.countText);
    sizeLabel->setText(summary.sizeText);
    viewButton->setEnabled(summary.exists);
}

void frmChangeMe::cmdViewSent_Click()
{
    m_prompts.OpenFolder(filesFolder(QStringLiteral("Sent files")));
}

void frmChangeMe::cmdViewReceived_Click()
{
    m_prompts.OpenFolder(filesFolder(QStringLiteral("Received files")));
}

// ---- save and cancel --------------------------------------------------------------------

void frmChangeMe::cmdSave_Click()
{
    // The nick name is the one own text the peers get, in the wire's character set.
    const QString nickName = txtMyName->text();
    // A nick name the wire's Windows-1252 character set can hold is saved at once; otherwise the
    // user is asked first, and saving goes on only after a yes.
    if (Windows1252::canEncode(nickName)) {
        saveAndClose();
        return;
    }
    const QPointer<frmChangeMe> self(this);
    m_prompts.AskYesNo(this,
                       MessageText::missingCharactersQuestion(QStringLiteral("your nick name"), nickName,
                                                              QStringLiteral("Save the nick name as it is?")),
                       QString(ProgramLifecycle::kApplicationTitle), [self] {
                           if (self)
                               self->saveAndClose();
                       });
}

void frmChangeMe::saveAndClose()
{
    // Starts from a copy of the current settings, so settings without a control here, such as
    // AllowHistoryDeletion, keep their values.
    AppSettings s = m_host.settings();
    s.MyName = txtMyName->text();
    // An empty nick name becomes the default one, and an empty full name then becomes the nick
    // name. Example: with both boxes empty, both settings get the default nick name.
    if (s.MyName.isEmpty())
        s.MyName = Rules::defaultNickName();
    s.MyNameFull = txtFullName->text();
    if (s.MyNameFull.isEmpty())
        s.MyNameFull = s.MyName;
    s.MyDepartment = txtDepartment->text();
    s.MyLocation = txtLocation->text();
    s.MyImage = m_chooser.SelectedImageFile;
    s.MyPlayOffline = chkOffline->isChecked();
    s.MyPlayOnline = chkOnline->isChecked();
    s.MyPlayMessage = chkMessage->isChecked();
    // The tab open at save is stored, and LoadSettingsIntoForm reopens it next time.
    s.MyLastTab = qint16(selectedTab());

    s.LaunchWithWindows = chkAutoStart->isChecked();
    // Session auto-start is applied at once with the program's own path, before the settings are
    // stored.
    ProgramLifecycle::applyStartWithSession(s.LaunchWithWindows, QCoreApplication::applicationFilePath());

    s.ShowMsgOnRecv = chkShowMsgOnRecv->isChecked();
    s.ShowHideHelp = chkShowHideHelp->isChecked();
    s.SmallIcons = chkSmallIcons->isChecked();
    s.Horizontal = chkHorizontal->isChecked();
    s.HighlightOnRecv = chkHighlightOnRecv->isChecked();
    s.BeepOnRecv = chkBeep->isChecked();
    s.BeepFreq = Rules::beepValue(txtFreq->text());
    s.BeepLength = Rules::beepValue(txtLength->text());
    s.CloseMessageOnSend = chkCloseOnSend->isChecked();
    s.MinimizeMessageOnSend = chkMinimizeOnSend->isChecked();
    s.ShowNotifierOnRecv = chkShowNotifier->isChecked();
    s.MessagesAlwaysOnTop = chkMessagesAlwaysOnTop->isChecked();

    s.MessageDesign = m_selectedDesign;
    s.SendOnEnter = chkSendOnEnter->isChecked();
    s.MoveOfflineToEnd = chkMoveOfflineToEnd->isChecked();
    s.HideOfflineUsers = chkHideOfflineUsers->isChecked();
    // The list index itself is stored, just as LoadSettingsIntoForm reads it back.
    s.IdleTimeoutForAway = cmboAutoAway->currentIndex();

    s.MessageFont = m_fontName;
    s.MessageSize = m_fontSize;
    s.MessageColor = m_fontColour;

    s.UseGroups = chkUseGrouping->isChecked();
    s.TruncateURLs = chkTruncateURLs->isChecked();
    s.SortAscending = chkSortAsc->isChecked();
    s.DisplayIcons = chkDisplayIcons->isChecked();
    s.AutoHideNotifier = chkAutoHideNotifier->isChecked();
    // The box is hidden, and its value kept, where history may not be deleted.
    if (s.AllowHistoryDeletion)
        s.KeepHistory = chkKeepHistory->isChecked();
    s.PreviewMessageInNotifer = chkShowMsgPreviewInNotifier->isChecked();
    s.ContactListAlwaysOnTop = chkAlwaysOnTop->isChecked();
    s.UserImageLimitIndex = qint16(cmboUserImageLimit->currentIndex());
    s.ChatLeaveNotification = chkShowChatLeaveNotification->isChecked();
    s.SoundOnlyWhenNoFocus = chkSoundOnlyWhenNoFocused->isChecked();
    s.CustomContactLabel = cmboContactLabels->currentText();

    // The host gets the new settings before anything is refreshed, so every step below works from
    // them. The file is written after servers and list are refreshed, and a failed write only
    // brings a notice.
    m_host.setSettings(s);
    m_host.applyIdleTimeout();
    m_host.EnableStartupCompleteTimer();
    m_chooser.cache().FlushCache();
    m_host.RefreshServers();
    m_host.refreshContactList();
    const bool saved = m_host.SaveMySettings();
    m_host.RefreshMenuLook();
    m_host.UpdateMessageFontDataOfOpenWindows();
    if (!saved)
        m_prompts.ShowNotice(parentWidget(), QStringLiteral("The settings could not be saved."));
    // accept may delete the dialog, since it deletes itself on close; the host reference is copied
    // first so the call after accept reads no member.
    PreferencesHost &host = m_host;
    accept();
    host.applyContactListOnTop();
}

void frmChangeMe::cmdCancel_Click()
{
    reject();
}

bool frmChangeMe::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtMyName && event->type() == QEvent::FocusIn) {
        // Selecting is queued until the focus event is handled, since a click that gave the focus
        // would otherwise place the cursor and drop the selection; the event still goes on to the
        // box.
        QMetaObject::invokeMethod(txtMyName, &QLineEdit::selectAll, Qt::QueuedConnection);
        return false;
    }
    // A release on a picture cell is taken as its click and consumed; other events go on to the
    // dialog's own filter.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < PictureChooser::kCellCount; ++i) {
            if (watched == imgMe[size_t(i)]) {
                imgMe_Click(i);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
