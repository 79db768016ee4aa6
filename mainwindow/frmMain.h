#pragma once

#include "ContactListWindows.h"
#include "HistoryHost.h"
#include "IncomingMessagesHost.h"
#include "KnownSenders.h"
#include "MainWindowServices.h"
#include "MessagingMainWindow.h"
#include "NotifierHost.h"
#include "PreferencesHost.h"
#include "ProgramFolders.h"
#include "SelfUpdate.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ConnectionsLink;
class ContactCommands;
class ContactList;
class ContactListDialogs;
class ContactListFiles;
class ContactListNetworkLink;
class ContactListSync;
class FileTransfers;
class MessageCommands;
class WholeFileTransfers;
class ContactListView;
class ContactLookups;
class ContactMenus;
class ContactPictures;
class DialogPreferencesPrompts;
class MenuSkin;
class QMessageBox;
class frmChangeMe;
class HistoryFile;
class IdleDetection;
class IncomingMessages;
class MessageBoxPrompts;
class MessageStoreLink;
class MessageStores;
class MessageWindows;
class PeerNetwork;
class PeerTransport;
class PresenceExchange;
class ProgramStatusLink;
class SessionPowerEvents;
class QFrame;
class QLabel;
class SettingsStore;
class ShutdownSignals;
class SingleInstance;
class TcpUpdateSocket;
class SystemMenu;
class clsInTray;
class frmMultipleIpsDetected;
class frmNewSubnet;
class frmNotify;

// The program's main window: the own picture and name, the contact list and the
// status bar, the tray icon and the system menu. It owns the network, the contact
// list, the message stores, the unread-message queue and the toast for the whole run
// and wires them together; its load handler is the program's start-up and its unload
// handler the shut-down.
class frmMain : public QMainWindow,
                public MainWindowServices,
                public ContactListWindows,
                public HistoryHost,
                public MessagingMainWindow,
                public IncomingMessagesHost,
                public NotifierHost,
                public PreferencesHost,
                public SelfUpdateHost
{
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    // With the sockets of the given transport in place of the real ones.
    explicit frmMain(std::unique_ptr<PeerTransport> transport, QWidget *parent = nullptr);
    // With the given data and program folders in place of this user's and this
    // executable's.
    frmMain(std::unique_ptr<PeerTransport> transport, ProgramFolders folders, QWidget *parent = nullptr);
    ~frmMain() override;

    // The start-up, with the program's command line. False when the run ended inside
    // it (an uninstall, a second copy, sockets that could not be opened, the user's
    // "No" while unpacking); exitCode() then tells how. While the question for the
    // local address is open it returns true and the start-up goes on when it closes.
    bool Form_Load(const QString &commandLine);
    // The shut-down; while MustQuit is not set it saves and only hides the window.
    void Form_Unload();
    // 0 for an orderly end, 1 when the program could not run.
    int exitCode() const { return m_exitCode; }

    // Menu commands and the tray icon.
    void cmdExit_Click();
    void cmdHideShow_Click();
    void Tray1_MouseUp(int button);
    void Tray1_DblClick(int button);
    // An entry of the tray's menu of waiting messages: that sender's messages.
    void cmdViewMessages_Click(const QString &address);
    // A right click on the window (or the own picture or name) opens the system menu.
    void Form_MouseUp(Qt::MouseButton button, const QPoint &globalPos);

    QString GetNameFromIP(const QString &address) const override;

    // MainWindowServices
    void AddUserToList(const std::shared_ptr<clsUser> &user, bool refreshList, bool requestPicture) override;
    void RefreshUsersList() override;
    void RefreshUserStatus(const QString &address) override;
    void UserListResetSorting() override;
    void ShowPresence(const QString &statusBarText, const QString &ownName) override;
    void ShowOwnStatus(const QString &trayPictureKey, const QString &trayTip, const QString &statusPictureKey) override;
    void PlaySoundFile(const QString &fileName) override;
    bool ReadImageFileBytes(const QString &fileName, QByteArray &bytes) override;
    bool ReadProgramFileBytes(const QString &fileName, QByteArray &bytes) override;
    bool WriteImageFileBytes(const QString &fileName, const QByteArray &bytes) override;
    bool RemoveImageFile(const QString &fileName) override;
    bool WriteProgramFileBytes(const QString &fileName, const QByteArray &bytes) override;
    bool LoadUserImageIntoImageLists(const QString &pictureName) override;
    void RefreshUserIcons(const QString &address, const QString &pictureName) override;
    void StartIdleHook() override;
    bool QuitWithoutSaving() const override { return m_quitWithoutSaving; }
    void EndWithoutSaving() override;

    // ContactListWindows (MustQuit and ShowNextMessage also serve the toast)
    bool MustQuit() const override { return m_mustQuit; }
    bool AnyMessageWaiting() const override;
    void ShowNextMessage(const QString &address, bool dontActivateMessageWindow) override;
    void SendMessageToUser(const QString &recipients, bool conversation, const QString &sessionId) override;
    void SendAnnouncementToUser(const QString &recipients) override;
    void OfferFile(const QString &recipients, const QString &chosenFile) override;
    QString GetUserNamesFromIpList(const QString &recipients) override;
    void ShowHistory(const QStringList &addresses) override;
    void ShowMoveToGroupPicker() override;
    void ShowGroupEditor(const colGroups::Pointer &group) override;
    void ShowPreferences(bool selectLastTab) override;
    void ShowConnectionsEditor() override;
    void ShowQuickSendPicker() override;
    void ShowUpdateNews() override;
    void ShowHelp() override;
    void RefreshMenuLook() override;
    // The user acted on the contact (ContactListWindows, MessagingMainWindow): added it,
    // named it, or typed and sent a message or an announcement to it. The one way into
    // the user's own contacts; see KnownSenders.
    void actedOn(const QString &address) override;
    // The user put these contacts in a group.
    void contactsGrouped(const QStringList &addresses);

    // HistoryHost
    QString UserPath() const override;
    QString PlainMessageText(const QString &text) const override;

    // MessagingMainWindow
    QIcon PictureIcon(const QString &key) const override;
    void ShowHistory(const QString &address) override;
    void ShowContactPicker(frmMessage &window) override;
    // The folder the send-file dialogs start in.
    QString LastImageSendDir() const override;
    void setLastImageSendDir(const QString &folder) override;
    QWidget *ContactListWindow() const override;

    // IncomingMessagesHost, HistoryHost, NotifierHost and PreferencesHost
    const AppSettings &settings() const override;
    qint32 MyStatus() const override;
    void SetMyStatus(qint32 status, bool messageWaiting) override;
    QDateTime currentDateTime() const override;
    void AddHistoryEvent(bool incoming, const QString &address, const QString &text) override;
    HistoryRoom::Made makeHistoryRoom(const QString &address, const QString &text) override;
    QString GetImageNameFromIP(const QString &address) const override;
    QString GetCleanImageName(const QString &key) const override;
    void setContactRowIcon(const QString &address, const QString &iconKey) override;
    void selectOnlyContactRow(const QString &address) override;
    bool FindMessageWindowByIpList(const QString &sessionId, const QString &ipList) override;
    UnreadMessageWindow *GetMessageWindow(const QString &sessionId, const QString &ipList, bool create) override;
    UnreadMessageWindow *messageWindowOnArrival(const QString &sessionId, const QString &address) override;
    bool sessionHasWindowOfItsOwn(const QString &sessionId, const QString &address) override;
    void showCriticalMessage(const QString &text) override;
    void showRefusedMessagesNotice(const QString &text) override;
    void showUnreadableMessagesNotice(const QString &text) override;
    bool IsFullScreenAppRunning() const override;
    bool isNotifierVisible() const override;
    void ShowNotifier(const NotifierContents &contents, bool keepPosition) override;
    void HideNotifier() override;
    void SpeakerBeep(qint16 frequency, float lengthMs) override;

    // NotifierHost
    QRect TrayIconGeometry() const override;

    // PreferencesHost
    void setSettings(const AppSettings &settings) override;
    void applyIdleTimeout() override;
    void EnableStartupCompleteTimer() override;
    void RefreshServers() override;
    void refreshContactList() override;
    bool SaveMySettings() override;
    void UpdateMessageFontDataOfOpenWindows() override;
    void applyContactListOnTop() override;
    QIcon mainWindowIcon() const override;
    // SelfUpdateHost (GetNameFromIP and MustQuit above serve it too)
    void SetMainCaption(const QString &caption) override;
    QString PublisherKey() const override;
    void ExitForRestart() override;

    // The program's settings, which the window owns for the whole run, for the parts
    // that change them.
    AppSettings &mutableSettings() { return m_settings; }
    // The data and program folders of the run.
    const ProgramFolders &folders() const { return m_folders; }

    // The parts the window wires together.
    PeerNetwork &network() const { return *m_network; }
    PresenceExchange &presence() const { return *m_presence; }
    SelfUpdate &selfUpdate() const { return *m_selfUpdate; }
    ContactList &contactList() const { return *m_contactList; }
    ContactMenus &contactMenus() const { return *m_menus; }
    ContactCommands &contactCommands() const { return *m_commands; }
    const KnownSenders &knownSenders() const { return m_knownSenders; }
    ContactPictures &pictures() const { return *m_pictures; }
    MessageWindows &messageWindows() const { return *m_messageWindows; }
    IncomingMessages &unreadMessages() const { return *m_unread; }
    // The toast; null before the start-up loads it and after the shut-down.
    frmNotify *notifier() const { return m_notify.get(); }
    SystemMenu &systemMenu() const { return *m_systemMenu; }
    // The tray icon; null before the start-up adds it and after the shut-down.
    clsInTray *Tray1() const { return m_tray.get(); }
    IdleDetection &idleDetection() const { return *m_idle; }
    SessionPowerEvents &sessionPowerEvents() const { return *m_sessionPower; }
    // The open connections editor, and the start-up's question for the local address.
    frmNewSubnet *connectionsEditor() const;
    frmMultipleIpsDetected *localAddressQuestion() const;
    // Where the machine's local addresses come from (the interfaces; tests set a list).
    void setLocalAddressSource(std::function<QStringList()> source) { m_localAddresses = std::move(source); }
    // The open preferences window; null when none is open.
    frmChangeMe *preferencesWindow() const;
    // The menus' own look.
    MenuSkin &menuSkin() const { return *m_menuSkin; }

    // Controls, by their design names.
    QFrame *picMe = nullptr;
    QLabel *imgMe = nullptr;
    QLabel *lblMyName = nullptr;
    QFrame *Lines[2] = {};
    ContactListView *LVUsers = nullptr;
    QLabel *picStatus = nullptr;

protected:
    // Session and power notices (SessionChangeEvent, PowerBroadcastEvent).
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    // Ends a start-up that cannot go on: the shut-down runs, nothing is saved.
    bool endDuringLoad(int exitCode);
    // The start-up from the opening of the sockets on, after the local address is known.
    bool finishLoad();
    // Asks for the local address when the machine has several and none was chosen;
    // true when the question is open and the start-up goes on when it closes.
    bool askForLocalAddress();
    // A second copy hands over its command line; false when this copy is the first.
    bool handOverToFirstCopy(const QString &commandLine);
    void refreshResources();
    void addTrayIcon();
    // Creates the toast, hidden.
    void loadNotifier();
    void readContactAndGroupLists();
    void saveEverything();
    // Hides the window to the tray; the hint on how to get it back only when the close
    // box did it.
    void hideToTray(bool fromCloseBox);
    QIcon iconOf(const QString &pictureKey) const;
    void closeOtherWindows();
    void sessionEnding();

    AppSettings m_settings; // loaded by the start-up, saved by the shut-down
    ProgramFolders m_folders;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<PeerTransport> m_transport;
    std::unique_ptr<MessageBoxPrompts> m_networkPrompts;
    std::unique_ptr<PeerNetwork> m_network;
    std::unique_ptr<IncomingMessages> m_unread;
    std::unique_ptr<MessageStoreLink> m_storeLink;
    std::unique_ptr<MessageStores> m_stores;
    KnownSenders m_knownSenders; // whom the user acted on, for the rooms of what senders send
    std::unique_ptr<HistoryFile> m_historyFile;
    std::unique_ptr<MessageWindows> m_messageWindows;
    std::unique_ptr<PresenceExchange> m_presence;
    std::unique_ptr<ContactListSync> m_sync;
    std::unique_ptr<MessageCommands> m_messageCommands;
    std::unique_ptr<FileTransfers> m_fileTransfers;
    std::unique_ptr<WholeFileTransfers> m_wholeFileTransfers;
    std::unique_ptr<ContactListNetworkLink> m_contactNetwork;
    std::unique_ptr<ContactPictures> m_pictures;
    std::unique_ptr<ContactList> m_contactList;
    std::unique_ptr<ContactLookups> m_lookups;
    std::unique_ptr<ContactListDialogs> m_dialogs;
    std::unique_ptr<ContactListFiles> m_listFiles;
    std::unique_ptr<ContactCommands> m_commands;
    std::unique_ptr<ContactMenus> m_menus;
    std::unique_ptr<SystemMenu> m_systemMenu;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<ConnectionsLink> m_connections;
    std::function<QStringList()> m_localAddresses;
    QPointer<frmNewSubnet> m_connectionsEditor;
    QPointer<frmMultipleIpsDetected> m_localAddressQuestion;
    std::unique_ptr<ShutdownSignals> m_signals;
    std::unique_ptr<ProgramStatusLink> m_statusLink;
    std::unique_ptr<IdleDetection> m_idle;
    std::unique_ptr<SessionPowerEvents> m_sessionPower;
    std::unique_ptr<clsInTray> m_tray;
    std::unique_ptr<frmNotify> m_notify;
    std::unique_ptr<MenuSkin> m_menuSkin;
    std::unique_ptr<DialogPreferencesPrompts> m_preferencePrompts;
    QPointer<frmChangeMe> m_preferences;
    QPointer<QMessageBox> m_refusedMessagesNotice;    // messages of some senders are refused
    QPointer<QMessageBox> m_unreadableMessagesNotice; // waiting messages could not be read back
    QLabel *m_statusText = nullptr;
    QString m_checkedOwnImage; // the own picture last found loadable
    std::unique_ptr<TcpUpdateSocket> m_updateSocket;
    std::unique_ptr<SelfUpdate> m_selfUpdate;

    bool m_mustQuit = false;
    bool m_quitWithoutSaving = false;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_exitWhenLoaded = false; // a shutdown signal came during the start-up
    bool m_unloading = false;
    bool m_unloaded = false;
    bool m_trayMenuBusy = false;
    int m_exitCode = 0;
};
