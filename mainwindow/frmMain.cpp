#include "frmMain.h"

#include "AppSettings.h"
#include "ConnectionsLink.h"
#include "ContactCommands.h"
#include "ContactList.h"
#include "ContactListDialogs.h"
#include "ContactListFiles.h"
#include "ContactListNetworkLink.h"
#include "ContactListSync.h"
#include "ContactListView.h"
#include "ContactLookups.h"
#include "ContactMenus.h"
#include "FileTransfers.h"
#include "ContactPictures.h"
#include "HistoryFile.h"
#include "IdleDetection.h"
#include "IdleLibrary.h"
#include "IncomingMessages.h"
#include "LogCategories.h"
#include "MainWindowPlacement.h"
#include "MenuSkin.h"
#include "MessageBoxPrompts.h"
#include "MessageCommands.h"
#include "MessageStoreLink.h"
#include "MessageFiles.h"
#include "MessageStores.h"
#include "MessageText.h"
#include "MessageWindows.h"
#include "ModuleInterface.h"
#include "MySettings.h"
#include "PeerNetwork.h"
#include "PictureFiles.h"
#include "PowerBroadcastEvent.h"
#include "ProgramStatusLink.h"
#include "PreferencesPrompts.h"
#include "PresenceExchange.h"
#include "TcpUpdateSocket.h"
#include "ProgramFolders.h"
#include "ProgramLifecycle.h"
#include "ScreenTwips.h"
#include "SessionChangeEvent.h"
#include "SessionPowerEvents.h"
#include "SetOnTop.h"
#include "SettingsStore.h"
#include "ShutdownSignals.h"
#include "SingleInstance.h"
#include "SubMessage.h"
#include "SystemMenu.h"
#include "UdpPeerTransport.h"
#include "WholeFileTransfers.h"
#include "WindowPlacement.h"
#include "WindowStacking.h"
#include "clsInTray.h"
#include "frmChangeMe.h"
#include "frmHideHelp.h"
#include "frmHistory.h"
#include "frmMultipleIpsDetected.h"
#include "frmNewSubnet.h"
#include "frmManageGroup.h"
#include "frmMoveUserToGroup.h"
#include "frmSelectContacts.h"
#include "frmSendMsgToUser.h"
#include "frmUpdateNews.h"
#include "frmNotify.h"
#include "frmPleaseWait.h"
#include "mdlGlobals.h"
#include "mdlIPAddressTable.h"
#include "mdlInIDE.h"
#include "mdlPlaySound.h"
#include "mdlScreenDetection.h"
#include "mdlSessionNotify.h"
#include "mdlSpeaker.h"
#include "mdlSpecialFolders.h"
#include "mdlVarloPackedFile.h"
#include "mdlWindowsObjectSizes.h"
#include "NoticeBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <malloc.h>

namespace Lifecycle = ProgramLifecycle;

namespace {

const QLatin1String kMyVersionRaw("MyVersionRaw");
const QLatin1String kDebugFile("VarloDebug.txt");
const QLatin1String kHelpFile("Varlo.chm");

// The smallest size of the main window, in twips.
constexpr int kMinimumWidthTwips = 2235;
constexpr int kMinimumHeightTwips = 2145;

// Twips to pixels on the primary screen.
int twipsToPixels(int twips)
{
    return twips * 96 / mdlWindowsObjectSizes::kTwipsPerInch;
}

// Ends the running event loop with the exit code. Without one (the window driven
// directly) there is nothing to end; a request made then would stay pending and end the
// next loop that starts, such as a later message box, at once.
void quitEventLoop(int exitCode)
{
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(exitCode);
}

} // namespace

frmMain::frmMain(QWidget *parent)
    : frmMain(std::make_unique<UdpPeerTransport>(), parent)
{
}

frmMain::frmMain(std::unique_ptr<PeerTransport> transport, QWidget *parent)
    : frmMain(std::move(transport), ProgramFolders::defaults(), parent)
{
}

frmMain::frmMain(std::unique_ptr<PeerTransport> transport, ProgramFolders folders, QWidget *parent)
    : QMainWindow(parent),
      m_folders(std::move(folders)),
      m_transport(std::move(transport))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Lifecycle::kApplicationTitle);

    m_store = std::make_unique<SettingsStore>();
    m_networkPrompts = std::make_unique<MessageBoxPrompts>(this);
    m_network = std::make_unique<PeerNetwork>(*m_transport, m_settings, *m_store, *this, *m_networkPrompts);
    m_unread = std::make_unique<IncomingMessages>(*this);
    m_storeLink = std::make_unique<MessageStoreLink>(*m_network);
    m_stores = std::make_unique<MessageStores>(*this, *m_storeLink, *m_unread);
    m_storeLink->setStores(m_stores.get());
    m_unread->setMessageFiles(m_stores.get());
    m_historyFile = std::make_unique<HistoryFile>(*this);
    m_historyFile->setKnownSenders(&m_knownSenders);
    m_stores->setKnownSenders(&m_knownSenders);
    // A sender the user acts on leaves the rooms that the others share.
    m_knownSenders.setListener([this](const QString &address) {
        m_historyFile->senderActedOn(address);
        m_stores->senderActedOn(address);
    });
    m_messageWindows =
        std::make_unique<MessageWindows>(*m_network, *m_store, *m_historyFile, *m_stores, *this, *m_unread);
    m_presence = std::make_unique<PresenceExchange>(*m_network, *m_messageWindows, *m_storeLink);
    m_storeLink->setReachability(&m_presence->reachability());
    m_sync = std::make_unique<ContactListSync>(*m_network, *m_presence);
    m_messageCommands = std::make_unique<MessageCommands>(*m_network, *m_messageWindows);
    m_fileTransfers = std::make_unique<FileTransfers>(*m_network, *m_messageWindows);
    m_fileTransfers->setDataFolder(m_folders.personal);
    // Emoticons and pictures from the senders the user acted on take room of their own,
    // as their waiting messages do.
    const auto alreadyHad = [this](const QString &address) { return m_knownSenders.alreadyHad(address); };
    m_fileTransfers->setSendersAlreadyHad(alreadyHad);
    m_network->pictureRoom().setAlreadyHad(alreadyHad);
    // What the open message windows show stays while they show it.
    m_fileTransfers->setEmoticonsInUse([this] { return m_messageWindows->emoticonsShown(); });
    m_network->pictureRoom().setPicturesInUse([this] { return m_messageWindows->picturesShown(); });
    m_messageWindows->setFileTransfers(m_fileTransfers.get());
    m_wholeFileTransfers = std::make_unique<WholeFileTransfers>(*m_network, *m_presence);
    m_contactNetwork = std::make_unique<ContactListNetworkLink>(*m_network, *m_presence);
    m_pictures = std::make_unique<ContactPictures>();
    m_contactList = std::make_unique<ContactList>(m_network->userCollection(), m_network->groupCollection(),
                                                  *m_pictures, *m_contactNetwork, *this, m_settings);
    m_lookups = std::make_unique<ContactLookups>(m_network->userCollection(), *m_contactNetwork, m_settings);
    m_dialogs = std::make_unique<ContactListDialogs>(this);
    m_listFiles = std::make_unique<ContactListFiles>(m_folders.personal, *m_dialogs);
    m_listFiles->setActedOn(alreadyHad);
    m_commands = std::make_unique<ContactCommands>(*m_contactList, *m_contactNetwork, *this, *m_dialogs, m_settings);
    m_menus = std::make_unique<ContactMenus>(*m_contactList, *m_commands);
    m_systemMenu = std::make_unique<SystemMenu>(*m_commands);
    m_statusLink = std::make_unique<ProgramStatusLink>(*m_network, *m_presence, *m_wholeFileTransfers);
    m_idle = std::make_unique<IdleDetection>(*m_statusLink, std::make_unique<IdleLibrary>(), m_folders.app);
    m_sessionPower = std::make_unique<SessionPowerEvents>(*m_statusLink);
    connect(m_presence.get(), &PresenceExchange::statusChosen, m_sessionPower.get(), &SessionPowerEvents::statusChosen);
    m_localAddresses = [] { return mdlIPAddressTable::LocalIpAddresses(); };
    m_connections = std::make_unique<ConnectionsLink>(*m_network, *m_presence, *m_store, m_settings, *this,
                                                      [this] { return m_localAddresses(); });
    m_menuSkin = std::make_unique<MenuSkin>([this](const QString &key) { return m_pictures->ILSmall.image(key); });
    m_preferencePrompts = std::make_unique<DialogPreferencesPrompts>();
    m_updateSocket = std::make_unique<TcpUpdateSocket>(*m_transport);
    m_selfUpdate =
        std::make_unique<SelfUpdate>(*m_updateSocket, *m_presence, *this, QCoreApplication::applicationFilePath());
    m_selfUpdate->setWindowSetup([this](QWidget &window) {
        WindowStacking::keepAbove(window, this);
        // The wizard places itself; the what's-new window opens where the program's
        // other windows open.
        if (qobject_cast<frmUpdateNews *>(&window))
            WindowStacking::placeOnOpening(window, this);
    });

    connect(m_systemMenu->cmdHideShow, &QAction::triggered, this, &frmMain::cmdHideShow_Click);
    connect(m_systemMenu->cmdExit, &QAction::triggered, this, &frmMain::cmdExit_Click);
    connect(m_systemMenu.get(), &SystemMenu::viewMessagesRequested, this, &frmMain::cmdViewMessages_Click);
    connect(&m_systemMenu->mnuMessagePopup, &QMenu::aboutToHide, this, [this] { m_trayMenuBusy = false; });
    connect(m_commands.get(), &ContactCommands::systemMenuRequested, this,
            [this](const QPoint &pos) { m_systemMenu->mnuTray.popup(pos); });
    // A message held for a contact: the contact is probed as its held messages ask.
    connect(m_messageWindows.get(), &MessageWindows::messageHeld, &m_presence->reachability(),
            &ContactReachability::messageHeld);
    // Message windows name their recipients as the list does.
    connect(m_contactList.get(), &ContactList::usersListRefreshed, m_messageWindows.get(),
            &MessageWindows::UpdateCaptionsOfOpenWindows);

    buildControls();

    // A module beside the program that cannot be used (missing, damaged, made for another
    // version) is named to the user once, in a box that holds nothing up.
    ModuleInterface::setUserNotice([this](const QString &text) {
        auto *box =
            new QMessageBox(QMessageBox::Information, Lifecycle::kApplicationTitle, text, QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        WindowStacking::keepAbove(*box, this);
        box->show();
    });

    // The end of the desktop session quits the application; what this copy has to do
    // before it goes happens here, as on the Exit command.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_loaded && !m_unloaded)
            sessionEnding();
    });
}

frmMain::~frmMain()
{
    ModuleInterface::setUserNotice(nullptr);
    m_selfUpdate.reset();
    // The toast, the contact list and the windows that use these parts go first.
    delete m_preferences;
    m_menuSkin.reset();
    m_notify.reset();
    delete LVUsers;
    LVUsers = nullptr;
    m_messageWindows.reset();
}

void frmMain::buildControls()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    picMe = new QFrame(central);
    picMe->setObjectName(QStringLiteral("picMe"));
    auto *meLayout = new QHBoxLayout(picMe);
    meLayout->setContentsMargins(4, 4, 4, 4);
    imgMe = new QLabel(picMe);
    imgMe->setObjectName(QStringLiteral("imgMe"));
    imgMe->setFixedSize(ContactPictures::kLargeSize, ContactPictures::kLargeSize);
    lblMyName = new QLabel(picMe);
    lblMyName->setObjectName(QStringLiteral("lblMyName"));
    lblMyName->setTextFormat(Qt::PlainText);
    meLayout->addWidget(imgMe);
    meLayout->addWidget(lblMyName, 1);
    layout->addWidget(picMe);

    for (int i = 0; i < 2; ++i) {
        Lines[i] = new QFrame(central);
        Lines[i]->setObjectName(QStringLiteral("Lines%1").arg(i));
        Lines[i]->setFrameShape(QFrame::HLine);
        Lines[i]->setFrameShadow(QFrame::Sunken);
    }
    layout->addWidget(Lines[0]);
    LVUsers = new ContactListView(*m_contactList, *m_commands, central);
    layout->addWidget(LVUsers, 1);
    layout->addWidget(Lines[1]);
    setCentralWidget(central);

    QStatusBar *Status = statusBar();
    Status->setObjectName(QStringLiteral("Status"));
    picStatus = new QLabel(Status);
    picStatus->setObjectName(QStringLiteral("picStatus"));
    picStatus->setFixedSize(ContactPictures::kSmallSize, ContactPictures::kSmallSize);
    m_statusText = new QLabel(Status);
    m_statusText->setTextFormat(Qt::PlainText);
    Status->addWidget(picStatus);
    Status->addWidget(m_statusText, 1);

    for (QWidget *control :
         {static_cast<QWidget *>(picMe), static_cast<QWidget *>(imgMe), static_cast<QWidget *>(lblMyName),
          static_cast<QWidget *>(Status), static_cast<QWidget *>(m_statusText), static_cast<QWidget *>(picStatus)})
        control->installEventFilter(this);

    setMinimumSize(twipsToPixels(kMinimumWidthTwips), twipsToPixels(kMinimumHeightTwips));
    // Never larger than the primary screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setMaximumSize(screen->size());
    setWindowIcon(iconOf(QStringLiteral("online")));
}

// ---- start-up --------------------------------------------------------------------------

bool frmMain::Form_Load(const QString &commandLine)
{
    m_loading = true;
    // The window lives on in the tray when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);

    const QString documents = mdlSpecialFolders::GetSpecialFolder(mdlSpecialFolders::kPersonalFolderId);
    setLastImageSendDir(documents.isEmpty() ? QDir::rootPath() : documents + u'/');

    if (Lifecycle::isUninstallCommand(commandLine)) {
        Lifecycle::uninstall(*m_store);
        m_quitWithoutSaving = m_mustQuit = true;
        return endDuringLoad(0);
    }
    setWindowTitle(Lifecycle::kApplicationTitle);
    // A second copy leaves every file as it was, so it goes before anything is written.
    if (handOverToFirstCopy(commandLine)) {
        m_quitWithoutSaving = m_mustQuit = true;
        return endDuringLoad(0);
    }
    m_signals = std::make_unique<ShutdownSignals>();
    // A signal that comes while a start-up question is open closes the question
    // unanswered, which takes the start-up down its way out; a start-up that goes on
    // regardless ends as soon as it is done.
    connect(m_signals.get(), &ShutdownSignals::shutdownRequested, this, [this] {
        if (m_loaded) {
            cmdExit_Click();
            return;
        }
        m_exitWhenLoaded = true;
        // An open start-up question (the local address, a socket error) is closed as
        // unanswered; the start-up then finishes or ends, in order.
        if (m_localAddressQuestion)
            m_localAddressQuestion->reject();
        else if (auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            question->reject();
    });

    Lifecycle::registerProgram(QCoreApplication::applicationFilePath(), Lifecycle::kRunningVersion);
    Lifecycle::createDataFolders(m_folders.personal);
    if (QFile::exists(m_folders.app + kDebugFile))
        QFile::remove(m_folders.app + kDebugFile);
    m_selfUpdate->RemoveUnfinishedDownload();
    m_fileTransfers->RemoveUnfinishedFiles();

    m_store->load();
    bool newVersion = false;
    if (!mdlInIDE::InIDE()
        && mdlVarloPackedFile::shouldUnpackResources(m_store->value(SettingsSection::Me, kMyVersionRaw),
                                                     Lifecycle::kRunningVersion, m_folders.personal)) {
        const auto unpacked = frmPleaseWait::unpackWithProgress(this, m_folders.personal, m_folders.app);
        if (unpacked == mdlVarloPackedFile::UnpackOutcome::EndProgram) {
            m_quitWithoutSaving = m_mustQuit = true;
            return endDuringLoad(1);
        }
        newVersion = true;
        ShowUpdateNews();
        // Files that did not fit on a full disk are written at the next start.
        if (unpacked != mdlVarloPackedFile::UnpackOutcome::DiskFull) {
            m_store->setValue(SettingsSection::Me, kMyVersionRaw, Lifecycle::kRunningVersion);
            m_store->save();
        }
    }

    LoadMySettings(*m_store, m_settings, m_network->MyStatus());
    if (newVersion)
        m_settings.LastEmoteFileCount = 0;
    // Starting with the desktop session is on unless the user turned it off: the
    // desktop's autostart entry is there (for the program where it runs now) from the
    // first start, as the preferences show it.
    if (!Lifecycle::applyStartWithSession(m_settings.LaunchWithWindows, QCoreApplication::applicationFilePath()))
        qCDebug(lcUi) << "Form_Load: start-with-session entry not written";
    mdlPlaySound::setSoundFolder(m_folders.personal + resolveFolderName(m_folders.personal, QStringLiteral("Sounds")));

    if (askForLocalAddress())
        return true;
    return finishLoad();
}

bool frmMain::askForLocalAddress()
{
    const QStringList addresses = m_localAddresses();
    const qint16 count = mdlIPAddressTable::CountLocalIpAddresses(addresses);
    if (!Lifecycle::shouldAskForLocalAddress(m_settings.LastKnownLocalIP, count, m_settings.LastKnownIPCount))
        return false;
    // Modal over the main window, without a nested event loop: the start-up goes on
    // when the question closes, however it is closed.
    auto *question = new frmMultipleIpsDetected(addresses, m_settings.LastKnownLocalIP, this);
    m_localAddressQuestion = question;
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QDialog::finished, this, [this, question, count](int result) {
        if (result == QDialog::Accepted)
            m_settings.LastKnownLocalIP = question->chosenAddress();
        m_settings.LastKnownIPCount = count;
        m_localAddressQuestion = nullptr;
        if (!finishLoad())
            quitEventLoop(m_exitCode);
    });
    question->open();
    return true;
}

bool frmMain::finishLoad()
{
    if (!m_network->StartWinsockControls())
        return endDuringLoad(1);

    addTrayIcon();
    m_pictures->LoadUserImageIntoImageLists(QStringLiteral("people"));
    m_pictures->LoadUserImageIntoImageLists(QStringLiteral("unknownimage"));
    readContactAndGroupLists();
    m_contactList->SetupListView();
    // The senders the user acted on keep room of their own, whatever others send. The
    // names the user gave and the groups' members are such acts, kept in the lists.
    QStringList actedOn;
    for (const colUsers::Pointer &user : m_network->userCollection().NewEnum()) {
        if (!user->LocalUserName.isEmpty())
            actedOn << user->ipAddress;
    }
    for (const colGroups::Pointer &group : m_network->groupCollection().NewEnum()) {
        for (const colUsers::Pointer &member : group->UsersInGroup.NewEnum())
            actedOn << member->ipAddress;
    }
    m_knownSenders.startRun(
        m_folders.personal, actedOn, m_settings.HistoryKey, SubMessage::isTypedByUser,
        [this](const QString &address) { return m_network->userCollection().Item(address) != nullptr; });
    // What waited unread at the last exit is put back once the start-up is complete;
    // a message that comes before then is shown after it.
    m_stores->findLeftOverMessages();

    m_presence->SetMyStatus(Lifecycle::restoredStatus(m_settings.SavedStatus), false);
    if (m_quitWithoutSaving)
        return endDuringLoad(1);

    SetOnTop(this, m_settings.ContactListAlwaysOnTop, false, false);
    WindowPlacement placement = readWindowPlacement(*m_store, MainWindowPlacement::capture(*this));
    // Without a tray the window is the only way back to the program.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        placement.Visible = true;
    MainWindowPlacement::apply(*this, placement);

    m_systemMenu->cmdHelp->setVisible(QFile::exists(m_folders.app + kHelpFile));
    if (m_settings.IdleTimeoutForAway != 0)
        m_idle->StartIdleHook();
    m_presence->setStartupInProgress(true);
    m_presence->EnableStartupCompleteTimer();
    // What the start-up allocated and freed again goes back to the system once it is over.
    connect(
        &m_presence->startupCompleteTimer(), &QTimer::timeout, this, [] { malloc_trim(0); }, Qt::SingleShotConnection);
    createPrivateFolder(m_folders.personal + resolveFolderName(m_folders.personal, QStringLiteral("History")));
    m_contactList->RefreshUserMenuItems();
    if (!mdlInIDE::InIDE())
        m_menuSkin->SkinMenuSystem({&m_systemMenu->mnuTray, &m_menus->mnuUsers, &m_menus->mnuStatus});
    loadNotifier();
    mdlSessionNotify::RegisterSessionNotification(this, mdlSessionNotify::kThisSessionOnly);
    mdlSessionNotify::HoldSleepDelay(m_network->MyStatus() != StatusCode::Offline);

    m_loading = false;
    m_loaded = true;
    if (m_exitWhenLoaded)
        QTimer::singleShot(0, this, &frmMain::cmdExit_Click);
    return true;
}

bool frmMain::endDuringLoad(int exitCode)
{
    m_exitCode = exitCode;
    m_mustQuit = true;
    Form_Unload();
    m_loading = false;
    return false;
}

bool frmMain::handOverToFirstCopy(const QString &commandLine)
{
    m_instance = std::make_unique<SingleInstance>();
    // Taking the lock answers the question by itself: a copy that gets it is the first.
    if (m_instance->listen()) {
        connect(m_instance.get(), &SingleInstance::activationRequested, this, [this] {
            showNormal();
            raise();
            activateWindow();
        });
        // A command line handed over is accepted and needs nothing done.
        return false;
    }
    if (!SingleInstance::isAnotherCopyRunning()) {
        // No copy answers, yet this one cannot listen (no runtime folder): run alone.
        qCDebug(lcUi) << "Form_Load: single-instance socket not available";
        return false;
    }
    if (!commandLine.isEmpty())
        SingleInstance::SendCommandLineToWindow(commandLine);
    else
        SingleInstance::requestActivation();
    return true;
}

void frmMain::addTrayIcon()
{
    m_tray = std::make_unique<clsInTray>();
    m_tray->setHIcon(iconOf(QStringLiteral("offline")));
    m_tray->setTip(Lifecycle::kApplicationTitle + QLatin1String(" - Starting up..."));
    m_tray->AddIcon();
    connect(m_tray.get(), &clsInTray::MouseUp, this, &frmMain::Tray1_MouseUp);
    connect(m_tray.get(), &clsInTray::DblClick, this, &frmMain::Tray1_DblClick);
}

void frmMain::readContactAndGroupLists()
{
    // Still offline: while a notice about a list file is open, no datagram is handled.
    m_listFiles->read([this](const colUsers::Pointer &user) { m_contactList->AddUserToList(user, false, false); },
                      m_network->groupCollection(), QDate::currentDate());
}

// ---- shut-down -------------------------------------------------------------------------

void frmMain::Form_Unload()
{
    if (m_unloading || m_unloaded)
        return;
    m_unloading = true;

    // An automatic away is never saved as the own status.
    if (m_idle->AutoAwayActive())
        m_presence->SetMyStatus(StatusCode::Online, false);
    m_network->SendQueuedDatagramsNow();
    if (!m_quitWithoutSaving)
        saveEverything();
    if (!m_mustQuit) {
        hide();
        m_unloading = false;
        return;
    }
    if (m_tray)
        m_presence->SetMyStatus(StatusCode::Offline, false);
    m_menuSkin->UnSkinMenuSystem();
    mdlSessionNotify::UnregisterSessionNotification(this);

    // The unread messages wait for the next run, oldest first. Their files were kept in
    // step with the queue all along; this also writes what could not be written then.
    m_unread->tmrMessageQueue.stop();
    if (!m_stores->WriteIncomingMessageFiles())
        qCDebug(lcUi) << "Form_Unload: unread messages not all kept";

    closeOtherWindows();
    m_notify.reset();
    if (m_tray) {
        m_tray->RemoveIcon();
        m_tray.reset();
    }
    m_unloaded = true;
    m_unloading = false;
    hide();
    if (!m_loading)
        quitEventLoop(m_exitCode);
}

void frmMain::saveEverything()
{
    // Each step runs even when an earlier one failed.
    if (!writeWindowPlacement(*m_store, MainWindowPlacement::capture(*this)))
        qCDebug(lcUi) << "Form_Unload: window placement not saved";
    if (!writeBroadcastAddresses(*m_store, m_network->BroadcastAddresses()))
        qCDebug(lcUi) << "Form_Unload: connections not saved";
    if (!::SaveMySettings(*m_store, m_settings, m_network->MyStatus()))
        qCDebug(lcUi) << "Form_Unload: settings not saved";
    if (!m_listFiles->saveUserList(m_network->userCollection(), QDate::currentDate()))
        qCDebug(lcUi) << "Form_Unload: contact list not saved";
    if (!m_listFiles->saveGroups(m_network->groupCollection()))
        qCDebug(lcUi) << "Form_Unload: groups not saved";
}

void frmMain::closeOtherWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isWindow() && window->isVisible())
            window->close();
    }
}

void frmMain::sessionEnding()
{
    // The peers hear that this copy goes before anything is saved.
    m_mustQuit = true;
    m_presence->SetMyStatus(StatusCode::Offline, false);
    Form_Unload();
}

void frmMain::cmdExit_Click()
{
    if (!m_loaded || m_unloaded)
        return;
    m_mustQuit = true;
    closeOtherWindows();
    Form_Unload();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    if (m_unloaded) {
        event->accept();
        return;
    }
    event->ignore();
    if (!m_loaded)
        return;
    m_mustQuit = false;
    if (qApp->isSavingSession()) {
        sessionEnding();
        return;
    }
    if (event->spontaneous()) {
        hideToTray(true);
        return;
    }
    m_mustQuit = true;
    Form_Unload();
}

bool frmMain::event(QEvent *event)
{
    if (event->type() == SessionChangeEvent::eventType()) {
        if (m_loaded && !m_unloaded)
            m_sessionPower->sessionChanged(static_cast<SessionChangeEvent *>(event)->reason());
        return true;
    }
    if (event->type() == PowerBroadcastEvent::eventType()) {
        if (m_loaded && !m_unloaded)
            m_sessionPower->powerBroadcast(static_cast<PowerBroadcastEvent *>(event)->reason());
        return true;
    }
    return QMainWindow::event(event);
}

void frmMain::hideToTray(bool fromCloseBox)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray a hidden window could not be brought back.
        showMinimized();
        return;
    }
    hide();
    if (fromCloseBox && m_settings.ShowHideHelp)
        (new frmHideHelp(m_settings, this))->show();
}

void frmMain::cmdHideShow_Click()
{
    if (isVisible() && !isMinimized()) {
        hideToTray(false);
        return;
    }
    SetOnTop(this, m_settings.ContactListAlwaysOnTop, true, true);
    showNormal();
    raise();
    activateWindow();
}

void frmMain::Tray1_MouseUp(int button)
{
    if (button == clsInTray::kRightButton) {
        m_systemMenu->mnuTray.popup(QCursor::pos());
        return;
    }
    if (button != clsInTray::kLeftButton || m_trayMenuBusy)
        return;
    // Messages of several senders wait: the user chooses whose to read. Clicks while
    // that menu is open do nothing.
    if (m_systemMenu->setWaitingMessages(m_unread->waitingEntries()) > 1) {
        m_trayMenuBusy = true;
        m_systemMenu->mnuMessagePopup.popup(QCursor::pos());
        return;
    }
    if (!m_unread->ShowNextMessage(QString(), false))
        cmdHideShow_Click();
}

void frmMain::cmdViewMessages_Click(const QString &address)
{
    m_unread->ShowNextMessage(address, false);
}

void frmMain::Tray1_DblClick(int)
{
}

void frmMain::Form_MouseUp(Qt::MouseButton button, const QPoint &globalPos)
{
    if (button == Qt::RightButton)
        m_systemMenu->mnuTray.popup(globalPos);
}

void frmMain::mouseReleaseEvent(QMouseEvent *event)
{
    Form_MouseUp(event->button(), event->globalPosition().toPoint());
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    const bool release = event->type() == QEvent::MouseButtonRelease;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (!release && !doubleClick)
        return QMainWindow::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = mouse->globalPosition().toPoint();
    if (watched == imgMe || watched == lblMyName) {
        if (release)
            Form_MouseUp(mouse->button(), pos);
        else if (watched == imgMe)
            m_commands->imgMe_DblClick();
        else
            m_commands->lblMyName_DblClick();
        return true;
    }
    if (watched == picMe) {
        if (release)
            m_commands->picMe_MouseUp(mouse->button(), pos);
        else
            m_commands->picMe_DblClick();
        return true;
    }
    if (watched == picStatus) {
        if (release)
            m_commands->picStatus_MouseUp(mouse->button(), pos);
        return true;
    }
    // The status bar and its text.
    if (release)
        m_commands->Status_MouseUp(mouse->button(), pos);
    else
        m_commands->Status_DblClick();
    return true;
}

// ---- what the network asks of the window ------------------------------------------------

void frmMain::AddUserToList(const std::shared_ptr<clsUser> &user, bool refreshList, bool requestPicture)
{
    m_contactList->AddUserToList(user, refreshList, requestPicture);
}

void frmMain::RefreshUsersList()
{
    m_contactList->RefreshUsersList();
}

void frmMain::RefreshUserStatus(const QString &address)
{
    m_contactList->RefreshUserStatus(address);
}

void frmMain::UserListResetSorting()
{
    m_contactList->UserListResetSorting();
}

void frmMain::ShowPresence(const QString &statusBarText, const QString &ownName)
{
    m_statusText->setText(statusBarText);
    lblMyName->setText(ownName);
    // An own picture that cannot be loaded gives way to the default one, which is
    // also what the peers are told. The stand-in for a missing picture counts as one
    // that cannot be loaded: it is what reading the settings made of a missing file.
    if (m_settings.MyImage != m_checkedOwnImage) {
        if (m_settings.MyImage.compare(ContactPictures::kUnknownPicture, Qt::CaseInsensitive) == 0
            || !m_pictures->canLoadPicture(m_settings.MyImage))
            m_settings.MyImage = QStringLiteral("people");
        m_checkedOwnImage = m_settings.MyImage;
    }
    const QString myImage = m_settings.MyImage;
    QString key = m_pictures->GetUserImageKey(myImage, m_network->MyStatus());
    if (m_pictures->GetImageListIndexFromKey(key) == -1) {
        m_pictures->LoadUserImageIntoImageLists(myImage);
        key = m_pictures->GetUserImageKey(myImage, m_network->MyStatus());
    }
    imgMe->setPixmap(QPixmap::fromImage(m_pictures->IL.image(m_pictures->shownKey(key))));
}

void frmMain::ShowOwnStatus(const QString &trayPictureKey, const QString &trayTip, const QString &statusPictureKey)
{
    // While this copy is online the machine waits for its "DYING!" before it sleeps.
    mdlSessionNotify::HoldSleepDelay(m_network->MyStatus() != StatusCode::Offline);
    if (m_tray) {
        m_tray->setHIcon(iconOf(trayPictureKey));
        m_tray->setTip(trayTip);
        m_tray->ModifyIcon();
    }
    if (!statusPictureKey.isEmpty())
        picStatus->setPixmap(QPixmap::fromImage(m_pictures->ILSmall.image(statusPictureKey)));
}

QIcon frmMain::iconOf(const QString &pictureKey) const
{
    return QIcon(QPixmap::fromImage(m_pictures->IL.image(pictureKey)));
}

void frmMain::PlaySoundFile(const QString &fileName)
{
    mdlPlaySound::PlaySoundFile(fileName);
}

bool frmMain::ReadImageFileBytes(const QString &fileName, QByteArray &bytes)
{
    return PictureFiles::ReadImageFileBytes(fileName, bytes);
}

bool frmMain::ReadProgramFileBytes(const QString &fileName, QByteArray &bytes)
{
    return PictureFiles::ReadProgramFileBytes(m_folders.app, fileName, bytes);
}

bool frmMain::WriteImageFileBytes(const QString &fileName, const QByteArray &bytes)
{
    return PictureFiles::WriteImageFileBytes(fileName, bytes);
}

bool frmMain::RemoveImageFile(const QString &fileName)
{
    return PictureFiles::RemoveImageFile(fileName);
}

bool frmMain::WriteProgramFileBytes(const QString &fileName, const QByteArray &bytes)
{
    return PictureFiles::WriteProgramFileBytes(m_folders.app, fileName, bytes);
}

bool frmMain::LoadUserImageIntoImageLists(const QString &pictureName)
{
    return m_pictures->LoadUserImageIntoImageLists(pictureName);
}

void frmMain::RefreshUserIcons(const QString &address, const QString &pictureName)
{
    m_contactList->RefreshUserIcons(address, pictureName);
}

void frmMain::StartIdleHook()
{
    m_idle->StartIdleHook();
}

void frmMain::EndWithoutSaving()
{
    m_quitWithoutSaving = true;
    m_mustQuit = true;
    m_exitCode = 1;
    // During the start-up the load handler ends the run itself.
    if (!m_loading)
        QMetaObject::invokeMethod(this, &frmMain::Form_Unload, Qt::QueuedConnection);
}

QString frmMain::GetNameFromIP(const QString &address) const
{
    return m_lookups->GetNameFromIP(address);
}

// ---- windows of the contact list ---------------------------------------------------------
// The news window and the help are not part of this program: their commands open nothing.

bool frmMain::AnyMessageWaiting() const
{
    return m_unread->AnyMessageWaiting();
}

void frmMain::ShowNextMessage(const QString &address, bool dontActivateMessageWindow)
{
    m_unread->ShowNextMessage(address, dontActivateMessageWindow);
}

void frmMain::SendMessageToUser(const QString &recipients, bool conversation, const QString &sessionId)
{
    m_messageWindows->SendMessageToUser(recipients, conversation, sessionId);
}

void frmMain::SendAnnouncementToUser(const QString &recipients)
{
    m_messageWindows->SendAnnouncementToUser(recipients);
}

void frmMain::OfferFile(const QString &recipients, const QString &chosenFile)
{
    m_messageWindows->OfferFile(recipients, chosenFile, QString(), true);
}

QString frmMain::GetUserNamesFromIpList(const QString &recipients)
{
    QString list = recipients;
    return m_messageWindows->GetUserNamesFromIpList(list);
}

void frmMain::ShowHistory(const QStringList &addresses)
{
    // Each contact's history in a window of its own; a window opened where another one
    // is moves on, so that none hides another.
    QList<QPoint> taken;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<const frmHistory *>(widget) && widget->isVisible())
            taken << widget->pos();
    }
    const int step = ScreenTwips::toPixels(WindowStacking::kCascadeStepTwips, ScreenTwips::twipsPerPixel(this));
    QStringList contacts = addresses;
    contacts.removeDuplicates();
    for (const QString &address : std::as_const(contacts)) {
        auto *window = new frmHistory(*m_historyFile, *this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        WindowStacking::keepAbove(*window, this);
        connect(window, &frmHistory::openHistoryRecord, m_messageWindows.get(), &MessageWindows::OpenStoredMessage);
        window->ReadHistory(address, HistoryViewer::Both);
        WindowStacking::placeOnOpening(*window, this, taken, step);
        window->show();
        taken << window->pos();
    }
}

void frmMain::ShowMoveToGroupPicker()
{
    auto *picker = new frmMoveUserToGroup(*m_contactList, *m_store, this);
    connect(picker, &frmMoveUserToGroup::contactsGrouped, this, &frmMain::contactsGrouped);
    picker->Form_Load(iconOf(QStringLiteral("message")), m_settings.MessagesAlwaysOnTop);
    WindowStacking::keepAbove(*picker, this);
    picker->show();
}

void frmMain::ShowGroupEditor(const colGroups::Pointer &group)
{
    // The editor has no owner; it still goes when the main window does.
    auto *editor = new frmManageGroup(m_network->userCollection(), *m_lookups);
    connect(editor, &frmManageGroup::contactsGrouped, this, &frmMain::contactsGrouped);
    connect(this, &QObject::destroyed, editor, [editor] { delete editor; });
    editor->Form_Load(windowIcon(), m_settings.MessagesAlwaysOnTop);
    WindowStacking::keepAbove(*editor, this);
    editor->LoadGroup(group);
    WindowStacking::placeOnOpening(*editor, this);
    editor->show();
}

frmChangeMe *frmMain::preferencesWindow() const
{
    return m_preferences.data();
}

void frmMain::ShowPreferences(bool selectLastTab)
{
    if (!m_preferences) {
        m_preferences = new frmChangeMe(
            *this, *m_preferencePrompts, [this](QWidget *parent) { return m_messageWindows->createHtmlView(parent); },
            this);
        WindowStacking::keepAbove(*m_preferences, this);
        m_preferences->show();
    } else if (selectLastTab) {
        m_preferences->selectTab(m_settings.MyLastTab);
    }
    m_preferences->raise();
    m_preferences->activateWindow();
}

frmNewSubnet *frmMain::connectionsEditor() const
{
    return m_connectionsEditor;
}

frmMultipleIpsDetected *frmMain::localAddressQuestion() const
{
    return m_localAddressQuestion;
}

void frmMain::ShowConnectionsEditor()
{
    // One editor: opening it again brings the open one forward as the user left it.
    if (!m_connectionsEditor) {
        m_connectionsEditor = new frmNewSubnet(*m_connections, this);
        m_connections->setDialogOwner(m_connectionsEditor);
        m_connectionsEditor->Form_Load();
        WindowStacking::keepAbove(*m_connectionsEditor, this);
    }
    m_connectionsEditor->show();
    m_connectionsEditor->raise();
    m_connectionsEditor->activateWindow();
}

void frmMain::ShowQuickSendPicker()
{
    auto *picker = new frmSendMsgToUser(*m_contactList, *this, *m_store, this);
    picker->Form_Load(iconOf(QStringLiteral("message")), m_settings.MessagesAlwaysOnTop);
    WindowStacking::keepAbove(*picker, this);
    picker->show();
}

void frmMain::ShowUpdateNews()
{
    m_selfUpdate->ShowUpdateNews();
}

void frmMain::SetMainCaption(const QString &caption)
{
    setWindowTitle(caption);
}

QString frmMain::PublisherKey() const
{
    return m_store->value(SettingsSection::Me, QStringLiteral("PublisherKey"));
}

void frmMain::ExitForRestart()
{
    cmdExit_Click();
}

void frmMain::ShowHelp()
{
}

void frmMain::RefreshMenuLook()
{
    if (mdlInIDE::InIDE())
        return;
    m_menuSkin->UnSkinMenuSystem();
    m_menuSkin->SkinMenuSystem({&m_systemMenu->mnuTray, &m_menus->mnuUsers, &m_menus->mnuStatus});
}

void frmMain::actedOn(const QString &address)
{
    m_knownSenders.actedOn(address);
}

void frmMain::contactsGrouped(const QStringList &addresses)
{
    for (const QString &address : addresses)
        m_knownSenders.actedOn(address);
}

// ---- what the preferences window asks of the window -------------------------------------

void frmMain::applyIdleTimeout()
{
    m_idle->IdleTimeoutChanged();
}

void frmMain::EnableStartupCompleteTimer()
{
    m_presence->EnableStartupCompleteTimer();
}

void frmMain::RefreshServers()
{
    m_presence->RefreshServers();
}

void frmMain::refreshContactList()
{
    m_contactList->SetupListView();
    m_contactList->UserListResetSorting();
    m_contactList->RefreshUsersList();
}

bool frmMain::SaveMySettings()
{
    return ::SaveMySettings(*m_store, m_settings, m_network->MyStatus());
}

void frmMain::UpdateMessageFontDataOfOpenWindows()
{
    m_messageWindows->UpdateMessageFontDataOfOpenWindows();
}

void frmMain::applyContactListOnTop()
{
    const bool onTop = m_settings.ContactListAlwaysOnTop;
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Changing the flag hides the window; it comes back as it was, without the focus.
    const bool visible = isVisible();
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible)
        show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

QIcon frmMain::mainWindowIcon() const
{
    return windowIcon();
}

// ---- what the message files ask of the window ------------------------------------------

QString frmMain::UserPath() const
{
    return m_folders.personal;
}

QString frmMain::PlainMessageText(const QString &text) const
{
    return MessageText::plainText(text);
}

// ---- what the message windows ask of the window ----------------------------------------

QIcon frmMain::PictureIcon(const QString &key) const
{
    if (m_pictures->GetImageListIndexFromKey(key) >= 0)
        return iconOf(key);
    return iconOf(m_pictures->shownKey(m_pictures->GetUserImageKey(key, StatusCode::Online)));
}

void frmMain::ShowHistory(const QString &address)
{
    ShowHistory(QStringList{address});
}

void frmMain::ShowContactPicker(frmMessage &window)
{
    frmSelectContacts::ShowFor(window, m_network->userCollection(), windowIcon(), m_settings.MessagesAlwaysOnTop);
}

QString frmMain::LastImageSendDir() const
{
    return m_commands->LastImageSendDir;
}

void frmMain::setLastImageSendDir(const QString &folder)
{
    m_commands->LastImageSendDir = folder;
}

QWidget *frmMain::ContactListWindow() const
{
    return const_cast<frmMain *>(this);
}

// ---- the unread-message queue and the toast ---------------------------------------------

void frmMain::loadNotifier()
{
    // One toast for the whole run, hidden until a message is announced.
    if (!m_notify)
        m_notify = std::make_unique<frmNotify>(*this);
}

const AppSettings &frmMain::settings() const
{
    return m_settings;
}

void frmMain::setSettings(const AppSettings &settings)
{
    m_settings = settings;
}

qint32 frmMain::MyStatus() const
{
    return m_network->MyStatus();
}

void frmMain::SetMyStatus(qint32 status, bool messageWaiting)
{
    m_presence->SetMyStatus(status, messageWaiting);
}

QDateTime frmMain::currentDateTime() const
{
    return QDateTime::currentDateTime();
}

void frmMain::AddHistoryEvent(bool incoming, const QString &address, const QString &text)
{
    if (!m_historyFile->AddHistoryEvent(incoming, address, text))
        qCDebug(lcHistory) << "AddHistoryEvent: history not written";
}

HistoryRoom::Made frmMain::makeHistoryRoom(const QString &address, const QString &text)
{
    return m_historyFile->makeRoom(address, text);
}

QString frmMain::GetImageNameFromIP(const QString &address) const
{
    return m_lookups->GetImageNameFromIP(address);
}

QString frmMain::GetCleanImageName(const QString &key) const
{
    return ContactPictures::GetCleanImageName(key);
}

void frmMain::setContactRowIcon(const QString &address, const QString &iconKey)
{
    m_contactList->UserListSetSmallIcon(m_contactList->GetListIndexFromIP(address), iconKey);
}

void frmMain::selectOnlyContactRow(const QString &address)
{
    m_contactList->UserListSelectNone();
    m_contactList->UserListSetSelected(m_contactList->GetListIndexFromIP(address));
}

bool frmMain::FindMessageWindowByIpList(const QString &sessionId, const QString &ipList)
{
    return m_messageWindows->FindMessageWindowByIpList(sessionId, ipList);
}

UnreadMessageWindow *frmMain::GetMessageWindow(const QString &sessionId, const QString &ipList, bool create)
{
    return m_messageWindows->GetMessageWindow(sessionId, ipList, create);
}

UnreadMessageWindow *frmMain::messageWindowOnArrival(const QString &sessionId, const QString &address)
{
    return m_messageWindows->windowOnArrival(sessionId, address, m_knownSenders.alreadyHad(address));
}

bool frmMain::sessionHasWindowOfItsOwn(const QString &sessionId, const QString &address)
{
    return m_messageWindows->sessionHasWindowOfItsOwn(sessionId, address);
}

void frmMain::showCriticalMessage(const QString &text)
{
    showNoticeBox(this, text, QMessageBox::Critical);
}

namespace {

// One notice of its kind at a time: an open one takes the latest text. It comes of what
// peers did meanwhile, so it never stands between the user and the windows.
void showOrUpdateNotice(QWidget *parent, QPointer<QMessageBox> &notice, const QString &text)
{
    if (notice)
        notice->setText(text);
    else
        notice = showBackgroundNoticeBox(parent, text, QMessageBox::Warning);
}

} // namespace

void frmMain::showRefusedMessagesNotice(const QString &text)
{
    showOrUpdateNotice(this, m_refusedMessagesNotice, text);
}

void frmMain::showUnreadableMessagesNotice(const QString &text)
{
    showOrUpdateNotice(this, m_unreadableMessagesNotice, text);
}

bool frmMain::IsFullScreenAppRunning() const
{
    return mdlScreenDetection::IsFullScreenAppRunning();
}

bool frmMain::isNotifierVisible() const
{
    return m_notify && m_notify->slide().isVisible();
}

void frmMain::ShowNotifier(const NotifierContents &contents, bool keepPosition)
{
    loadNotifier();
    m_notify->setSenderName(contents.senderName);
    m_notify->setSenderPicture(PictureIcon(contents.pictureKey).pixmap(ContactPictures::kLargeSize),
                               contents.senderName);
    m_notify->setMessageText(contents.messageText);
    m_notify->setQueueCountText(contents.queueCountText);
    m_notify->setSenderAddress(contents.senderAddress);
    m_notify->ShowNotifier(keepPosition);
}

void frmMain::HideNotifier()
{
    if (m_notify)
        m_notify->HideNotifier();
}

void frmMain::SpeakerBeep(qint16 frequency, float lengthMs)
{
    mdlSpeaker::SpeakerBeep(frequency, lengthMs);
}

QRect frmMain::TrayIconGeometry() const
{
    return m_tray ? m_tray->geometry() : QRect();
}
