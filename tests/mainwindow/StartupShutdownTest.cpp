/*
 * Tests how the program starts and ends, from the plain rules in ProgramLifecycle up to whole
 * frmMain runs through Form_Load and cmdExit_Click. The rules cover the uninstall word, the
 * command-line text, the restored status and when to ask for a local address. The frmMain runs
 * cover uninstall, a second copy, autostart, the close box, a signal during a start-up box,
 * damaged list files and a full disk. Tests that touch files each make a ScopedXdgHome, so every
 * write lands in a throwaway home. treeOf snapshots of that home show whether a run created or
 * changed anything. BoxAnswerer plays the user at message boxes that open inside Form_Load, and
 * records what each box said.
 */
#include "AppSettings.h"
#include "AutostartEntry.h"
#include "ContactMenus.h"
#include "ContactTestSupport.h"
#include "HistoryTestSupport.h"
#include "IniFile.h"
#include "NetworkFakes.h"
#include "PeerNetwork.h"
#include "PresenceExchange.h"
#include "ProgramFolders.h"
#include "ProgramLifecycle.h"
#include "ScopedXdgHome.h"
#include "SettingsStore.h"
#include "ShutdownSignals.h"
#include "SingleInstance.h"
#include "SystemMenu.h"
#include "clsInTray.h"
#include "frmChangeMe.h"
#include "frmHideHelp.h"
#include "frmMain.h"
#include "mdlRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QSignalSpy>
#include <QCloseEvent>
#include <QSpontaneKeyEvent>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <csignal>

using testsupport::ScopedXdgHome;
namespace Lifecycle = ProgramLifecycle;

namespace {

// Every file and folder below a folder, with the size and time of each file.
QStringList treeOf(const QString &folder)
{
    // Each entry has the form "path|size|modification time in ms". A new or removed entry, or an
    // existing file whose size or time changed, makes two snapshots differ. For example, a 17-byte
    // userlist.dat gives "…/userlist.dat|17|…".
    QStringList entries;
    // Hidden brings in dot-files, NoDotAndDotDot leaves out "." and "..", and Subdirectories walks
    // the whole tree. Folders are listed too, so a new empty folder also changes the snapshot.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries.append(info.filePath() + u'|' + QString::number(info.size()) + u'|'
                       + QString::number(info.lastModified().toMSecsSinceEpoch()));
    }
    // Sorting makes two snapshots comparable whatever order the iterator visited the entries in.
    entries.sort();
    return entries;
}

// Answers every message box that opens while it lives, as the user would, and keeps
// its title and text.
class BoxAnswerer
{
public:
    // The chosen answer is clicked when the box has that button. Otherwise Ok is clicked, and a
    // box with neither is rejected. For example, answering No to a box that has only Ok clicks Ok.
    explicit BoxAnswerer(QMessageBox::StandardButton answer)
    {
        // Runs at each turn of the event loop, which only a box's own loop turns here.
        m_timer.setInterval(0);
        // The timer is a member, so it is destroyed with the answerer and the captured this is
        // never used after that.
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            // Only the active modal widget is looked at, so a modal window that is not a
            // QMessageBox is left alone.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A box that exists but is not shown yet is skipped until a later turn, when it is
            // visible.
            if (!box || !box->isVisible())
                return;
            // The title and text are kept before clicking, because the box may be gone once it is
            // answered.
            seen << box->windowTitle() + u'|' + box->text();
            QAbstractButton *button = box->button(answer) ? box->button(answer) : box->button(QMessageBox::Ok);
            if (button)
                button->click();
            else
                box->reject();
        });
        m_timer.start();
    }

    // One "title|text" entry for each box answered, in the order the boxes appeared.
    QStringList seen;

private:
    QTimer m_timer;
};

} // namespace

TEST(ProgramLifecycle, CommandLineAndStatusRules)
{
    // The word matches whatever its letter case, but only as the whole command line.
    for (const char *word : {"uninstall", "UnInstall", "UNINSTALL"})
        EXPECT_TRUE(Lifecycle::isUninstallCommand(QLatin1String(word))) << word;
    // Nothing is trimmed and no prefix or extra word is accepted. A leading space, a dash or a
    // trailing " now" each make the word fail.
    for (const char *word : {"", "uninstall now", " uninstall", "uninstal", "-uninstall"})
        EXPECT_FALSE(Lifecycle::isUninstallCommand(QLatin1String(word))) << word;
    // The first element, the program itself, is dropped and the rest are joined with single
    // spaces. An argument that contains a space is not quoted: {"varlo","a","b c"} gives "a b c".
    EXPECT_EQ(Lifecycle::commandLineText({QStringLiteral("varlo"), QStringLiteral("a"), QStringLiteral("b c")}),
              QStringLiteral("a b c"));
    // With only the program name there is nothing left, so the text is empty.
    EXPECT_EQ(Lifecycle::commandLineText({QStringLiteral("varlo")}), QString());

    const struct {
        qint32 saved;
        qint32 started;
    } statuses[] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {-1, 0}, {1000, 0}};
    for (const auto &s : statuses)
        EXPECT_EQ(Lifecycle::restoredStatus(s.saved), s.started) << s.saved;

    const struct {
        const char *chosen;
        int count;
        int lastCount;
        bool ask;
    } questions[] = {
        {"", 2, 0, true},  {"", 3, 2, true},  {"", 2, 2, false},
        {"", 1, 0, false}, {"", 0, 3, false}, {"10.0.0.1", 3, 0, false},
    };
    // The table shows the question is asked only when no address is chosen, there are at least two
    // addresses, and the count differs from the last one seen. (2,0) and (3,2) ask. (2,2) does
    // not, because the count is unchanged. One or no address never asks, and neither does a chosen
    // address.
    for (const auto &q : questions)
        EXPECT_EQ(Lifecycle::shouldAskForLocalAddress(QLatin1String(q.chosen), q.count, q.lastCount), q.ask)
            << q.chosen << ' ' << q.count << ' ' << q.lastCount;
}

TEST(ProgramLifecycle, DataFoldersArePrivateAndExistingOnesKept)
{
    {
        // A fresh home: the data folder and its three subfolders are made, each with mode 0700
        // (owner only).
        ScopedXdgHome home;
        ASSERT_TRUE(Lifecycle::createDataFolders(PersonalPath()));
        for (const char *folder : {"", "Incoming", "Outgoing", "History"})
            EXPECT_EQ(testsupport::unixMode(PersonalPath() + QLatin1String(folder)), 0700) << folder;
    }
    ScopedXdgHome home;
    // An existing data folder with mode 0750 and a lowercase "incoming" must survive as it is.
    // createDataFolders neither tightens the mode nor adds "Incoming" beside "incoming".
    QDir().mkpath(PersonalPath() + QStringLiteral("incoming"));
    QFile::setPermissions(PersonalPath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    ASSERT_TRUE(Lifecycle::createDataFolders(PersonalPath()));
    EXPECT_EQ(testsupport::unixMode(PersonalPath()), 0750) << "an existing folder is left as it is";
    EXPECT_FALSE(QFileInfo::exists(PersonalPath() + QStringLiteral("Incoming")))
        << "the folder found in another letter case serves";
}

TEST(ProgramLifecycle, UninstallRemovesTheProgramsValuesOnly)
{
    ScopedXdgHome home;
    // registerProgram writes the program's own section, which the uninstall must remove.
    ASSERT_TRUE(Lifecycle::registerProgram(QStringLiteral("/opt/varlo/varlo"), QStringLiteral("1.0.1032")));
    // Setting the program's Run value also writes the desktop autostart file, as the assertion
    // below checks.
    ASSERT_TRUE(mdlRegistry::RegSetStringValue(mdlRegistry::RootKey::CurrentUser, mdlRegistry::kRunKey,
                                               QStringLiteral("Varlo"), QStringLiteral("/opt/varlo/varlo")));
    // Another program's Run value under the same key, which the uninstall must leave in place.
    ASSERT_TRUE(mdlRegistry::RegSetStringValue(mdlRegistry::RootKey::CurrentUser, mdlRegistry::kRunKey,
                                               QStringLiteral("Other"), QStringLiteral("/bin/other")));
    ASSERT_TRUE(QFile::exists(AutostartEntry::filePath()));
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nMyName=Ann\n"));
    QDir().mkpath(PersonalPath());
    QFile userList(PersonalPath() + QStringLiteral("userlist.dat"));
    ASSERT_TRUE(userList.open(QIODevice::WriteOnly));
    // A small valid user list, so the data folder has a file whose size and time the snapshot
    // records.
    userList.write("version1.2\r\n 0 \r\n");
    userList.close();
    // The data tree is snapshot before the uninstall, so any change to it shows up afterwards.
    const QStringList dataBefore = treeOf(home.path(QStringLiteral("data")));

    SettingsStore store;
    store.load();
    // The uninstall should remove the program's section, its own Run value, the autostart file and
    // the settings file. The other Run value and the data folder must stay untouched.
    Lifecycle::uninstall(store);

    IniFile registry(mdlRegistry::registryFilePath());
    ASSERT_TRUE(registry.load());
    EXPECT_FALSE(registry.hasSection(Lifecycle::programKey()));
    EXPECT_FALSE(registry.value(mdlRegistry::kRunKey, QStringLiteral("Varlo")).has_value());
    EXPECT_EQ(registry.value(mdlRegistry::kRunKey, QStringLiteral("Other")), QStringLiteral("/bin/other"));
    EXPECT_FALSE(QFile::exists(AutostartEntry::filePath()));
    EXPECT_FALSE(QFile::exists(SettingsStore::defaultFilePath()));
    EXPECT_EQ(treeOf(home.path(QStringLiteral("data"))), dataBefore);
}

TEST(frmMain, UninstallRunInAFreshHomeCreatesNothing)
{
    ScopedXdgHome home;
    const QStringList before = treeOf(home.path());
    // Each spelling gets a fresh frmMain in the same home, so the second run also proves the first
    // left nothing behind.
    for (const char *word : {"uninstall", "UnInstall"}) {
        frmMain window;
        // An uninstall run returns false from Form_Load with exit code 0. It sets both MustQuit
        // and QuitWithoutSaving, so the way out saves nothing, and it never creates a tray icon.
        EXPECT_FALSE(window.Form_Load(QLatin1String(word)));
        EXPECT_EQ(window.exitCode(), 0);
        EXPECT_TRUE(window.MustQuit());
        EXPECT_TRUE(window.QuitWithoutSaving());
        EXPECT_EQ(window.Tray1(), nullptr);
    }
    EXPECT_EQ(treeOf(home.path()), before);
}

TEST(frmMain, UninstallRunRemovesSettingsAndRegistryValues)
{
    ScopedXdgHome home;
    ASSERT_TRUE(Lifecycle::registerProgram(QStringLiteral("/opt/varlo/varlo"), QStringLiteral("1.0.1032")));
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nStatus=2\n"));
    frmMain window;
    // Uppercase also counts as uninstall. With a registered program and a settings file present,
    // Form_Load removes both.
    EXPECT_FALSE(window.Form_Load(QStringLiteral("UNINSTALL")));
    EXPECT_FALSE(QFile::exists(SettingsStore::defaultFilePath()));
    IniFile registry(mdlRegistry::registryFilePath());
    ASSERT_TRUE(registry.load());
    EXPECT_FALSE(registry.hasSection(Lifecycle::programKey()));
    EXPECT_FALSE(QFileInfo::exists(PersonalPath())) << "no data folder is made";
}

// What the preferences show under "start with the session" is true from the first start
// on: the setting (on unless the user turned it off) makes the start write the
// desktop's autostart entry for this program, in its present place, or take away an
// entry left behind once it is off.
TEST(frmMain, TheAutostartEntryFollowsTheSettingFromTheFirstStart)
{
    // The path the test binary runs from, which the autostart entry must point to after the start.
    const QString program = QCoreApplication::applicationFilePath();
    const struct {
        const char *setting; // the stored "LaunchWithWindows"; null: none stored yet
        const char *runValueBefore;
        bool entry;
    } cases[] = {
        {nullptr, nullptr, true},
        {"True", "\"/opt/old place/varlo\"", true},
        {"False", nullptr, false},
        {"False", "\"/opt/old place/varlo\"", false},
    };
    // Each case runs in its own fresh home, so an autostart file from one case cannot leak into
    // the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "first start");
        ScopedXdgHome home;
        // An old Run value pointing at another place also creates the autostart file, so a later
        // "off" case shows the start removing a leftover entry.
        if (c.runValueBefore) {
            ASSERT_TRUE(mdlRegistry::RegSetStringValue(mdlRegistry::RootKey::CurrentUser, mdlRegistry::kRunKey,
                                                       QStringLiteral("Varlo"), QLatin1String(c.runValueBefore)));
            ASSERT_TRUE(QFile::exists(AutostartEntry::filePath()));
        }
        // In the first-start case no LaunchWithWindows line is written, and the setting must still
        // come out on.
        contacttest::writeSettingsFile(
            QStringLiteral("[Me]\nLastKnownLocalIP=10.0.0.1\n")
            + (c.setting ? QStringLiteral("LaunchWithWindows=%1\n").arg(QLatin1String(c.setting)) : QString()));
        // The recording transport stands in for real sockets, and the home's folders serve as the
        // program folders.
        frmMain window(std::make_unique<networktest::RecordingTransport>(), home.folders());
        ASSERT_TRUE(window.Form_Load(QString()));
        EXPECT_EQ(window.settings().LaunchWithWindows, c.entry);
        window.ShowPreferences(false);
        ASSERT_NE(window.preferencesWindow(), nullptr);
        // The preferences checkbox shows the same value as the loaded setting.
        EXPECT_EQ(window.preferencesWindow()->chkAutoStart->isChecked(), c.entry);
        window.preferencesWindow()->close();

        ASSERT_EQ(QFile::exists(AutostartEntry::filePath()), c.entry);
        IniFile registry(mdlRegistry::registryFilePath());
        ASSERT_TRUE(registry.load());
        const std::optional<QString> run = registry.value(QString(mdlRegistry::kRunKey), QStringLiteral("Varlo"));
        if (c.entry) {
            // The Run value is rewritten to the present path in double quotes, replacing the
            // old-place value.
            EXPECT_EQ(run.value_or(QString()), u'"' + program + u'"');
            QFile entry(AutostartEntry::filePath());
            ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
            // The Exec line of the entry is built by execArgument from the same path, with a
            // newline on each side so it is a whole line.
            EXPECT_TRUE(entry.readAll().contains("\nExec=" + AutostartEntry::execArgument(program).toUtf8() + '\n'));
        } else {
            // When the setting is off, the Run value is gone even if one was stored before the
            // start.
            EXPECT_FALSE(run.has_value());
        }
        // The copy is ended in order before the home is removed at the end of the loop body.
        window.cmdExit_Click();
    }
}

TEST(frmMain, SecondCopyHandsOverAndTouchesNothing)
{
    ScopedXdgHome home;
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nStatus=3\n"));
    // A listening first copy, which makes each later Form_Load a second copy that hands over and
    // stops.
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    QSignalSpy commandLines(&first, &SingleInstance::commandLineReceived);
    // Only data and config are snapshot: the hand-over must write settings, lists and folders
    // nowhere.
    const QStringList before = treeOf(home.path(QStringLiteral("data"))) + treeOf(home.path(QStringLiteral("config")));

    // One hand-over with an empty command line and one with text.
    for (const char *commandLine : {"", "--open something"}) {
        frmMain window;
        // A second copy returns false with exit code 0, saves nothing on the way out and shows no
        // tray icon.
        EXPECT_FALSE(window.Form_Load(QLatin1String(commandLine)));
        EXPECT_EQ(window.exitCode(), 0);
        EXPECT_TRUE(window.QuitWithoutSaving());
        EXPECT_EQ(window.Tray1(), nullptr);
    }
    // The messages reach the first copy through its event loop, so the loop is turned for up to
    // 200 rounds of 10 ms each until both signals have come.
    for (int i = 0; i < 200 && (activations.size() < 1 || commandLines.size() < 1); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The two hand-overs give one activation request in all, and only the non-empty command line
    // arrives as text.
    EXPECT_EQ(activations.size(), 1);
    ASSERT_EQ(commandLines.size(), 1);
    EXPECT_EQ(commandLines.at(0).at(0).toString(), QStringLiteral("--open something"));
    EXPECT_EQ(treeOf(home.path(QStringLiteral("data"))) + treeOf(home.path(QStringLiteral("config"))), before);
}

TEST(clsInTray, TipIsCutAndClicksBecomeButtonEvents)
{
    clsInTray tray;
    // A 70-character tip keeps its first 64 characters, while a short tip is kept whole.
    tray.setTip(QString(70, u'x'));
    EXPECT_EQ(tray.Tip(), QString(64, u'x'));
    tray.setTip(QStringLiteral("Online"));
    EXPECT_EQ(tray.Tip(), QStringLiteral("Online"));

    QSignalSpy ups(&tray, &clsInTray::MouseUp);
    QSignalSpy doubles(&tray, &clsInTray::DblClick);
    // Five activation reasons are fed straight in, in the order the MouseUp checks below expect.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick,
                        QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Unknown})
        tray.ProcessMessage(reason);
    // A double click also releases the left button once more.
    ASSERT_EQ(ups.size(), 4);
    // Trigger maps to the left button, Context to the right and MiddleClick to the middle. Unknown
    // gives no event.
    EXPECT_EQ(ups.at(0).at(0).toInt(), clsInTray::kLeftButton);
    EXPECT_EQ(ups.at(1).at(0).toInt(), clsInTray::kRightButton);
    EXPECT_EQ(ups.at(2).at(0).toInt(), clsInTray::kMiddleButton);
    EXPECT_EQ(ups.at(3).at(0).toInt(), clsInTray::kLeftButton);
    // Only the double click also emits DblClick.
    EXPECT_EQ(doubles.size(), 1);

    // The icon is not in the tray until AddIcon, and RemoveIcon takes it out again.
    EXPECT_FALSE(tray.isAdded());
    tray.AddIcon();
    EXPECT_TRUE(tray.isAdded());
    tray.RemoveIcon();
    EXPECT_FALSE(tray.isAdded());
}

TEST(frmMain, SystemMenuItemsInOrder)
{
    frmMain window;
    QStringList items;
    // Separators are listed by object name with empty text, such as "break5=".
    for (const QAction *action : window.systemMenu().mnuTray.actions())
        items.append(action->objectName() + u'=' + action->text());
    EXPECT_EQ(items,
              (QStringList{"cmdHideShow=Hide/&Show", "cmdChangeMe=&Preferences", "break5=",
                           "cmdAddUserFromIP=&Manage Connections", "break8=", "cmdsubSend=Send Message to User",
                           "break6=", "cmdShowLatestNews=&What's New?", "cmdHelp=&Help", "break1=", "cmdExit=E&xit"}));
    EXPECT_FALSE(window.systemMenu().cmdHelp->isVisible()) << "no help file";
}

TEST(frmHideHelp, TickedBoxSuppressesTheHint)
{
    AppSettings settings;
    for (bool ticked : {true, false}) {
        // The setting starts at the same value as the tick, so a passing check shows that
        // cmdOk_Click wrote the opposite of the checkbox.
        settings.ShowHideHelp = ticked;
        auto *hint = new frmHideHelp(settings);
        hint->show();
        hint->chkDontShow->setChecked(ticked);
        // Ticked leaves ShowHideHelp false, and unticked leaves it true.
        hint->cmdOk_Click();
        EXPECT_EQ(settings.ShowHideHelp, !ticked);
    }
}

TEST(ShutdownSignals, TermAndIntArriveOnTheEventLoop)
{
    ShutdownSignals handlers;
    ASSERT_TRUE(handlers.isInstalled());
    QSignalSpy requests(&handlers, &ShutdownSignals::shutdownRequested);
    for (int signalNumber : {SIGTERM, SIGINT}) {
        const qsizetype before = requests.size();
        // std::raise runs the handler before it returns, so the unchanged count right after shows
        // the handler only queues the request.
        ASSERT_EQ(std::raise(signalNumber), 0);
        EXPECT_EQ(requests.size(), before) << "nothing runs inside the handler";
        // The request reaches the spy on a later turn of the event loop, which is turned for up to
        // 100 rounds of 10 ms each.
        for (int i = 0; i < 100 && requests.size() == before; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Exactly one request comes for each signal, SIGTERM and SIGINT alike.
        EXPECT_EQ(requests.size(), before + 1);
    }
}

TEST(frmMain, StartRestoresTheOwnStatusAndExitSavesItInOrder)
{
    const struct {
        const char *stored;
        qint32 started;
    } cases[] = {
        {"7", StatusCode::Online}, {"1", StatusCode::Online}, {"2", StatusCode::Away}, {"4", StatusCode::Invisible}};
    for (const auto &c : cases) {
        ScopedXdgHome home;
        contacttest::writeSettingsFile(QStringLiteral("[Me]\nStatus=%1\nLastKnownLocalIP=127.0.0.157\n"
                                                      "[Connections]\nMAXBroadcastAddresses=0\nAddress0=127.0.0.158\n")
                                           .arg(QLatin1String(c.stored)));
        frmMain window;
        ASSERT_TRUE(window.Form_Load(QString())) << c.stored;
        EXPECT_EQ(window.network().MyStatus(), c.started) << c.stored;
        ASSERT_NE(window.Tray1(), nullptr);
        // A successful start leaves the start-up timer running.
        EXPECT_TRUE(window.presence().startupCompleteTimer().isActive());

        // Exit removes the tray icon, goes Offline and closes the datagram socket. The file still
        // holds the started status, which shows the save came first.
        window.cmdExit_Click();
        EXPECT_EQ(window.Tray1(), nullptr);
        EXPECT_EQ(window.network().MyStatus(), StatusCode::Offline);
        EXPECT_FALSE(window.network().transport().isDatagramSocketOpen());
        IniFile stored(SettingsStore::defaultFilePath());
        ASSERT_TRUE(stored.load());
        EXPECT_EQ(stored.value(QStringLiteral("Me"), QStringLiteral("Status")), QString::number(c.started))
            << "the status is saved before the copy goes offline";
        // The exit also writes both list files, which did not exist in this fresh home.
        EXPECT_TRUE(QFile::exists(PersonalPath() + QStringLiteral("userlist.dat")));
        EXPECT_TRUE(QFile::exists(PersonalPath() + QStringLiteral("groups.dat")));
    }
}

// The close box ends nothing: the copy stays online with its sockets open and saves
// nothing; the window goes to the tray, or is minimized where the desktop has no tray.
TEST(frmMain, CloseBoxOnlyPutsTheWindowAway)
{
    ScopedXdgHome home;
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nLastKnownLocalIP=127.0.0.147\nShowHideHelp=False\n"
                                                  "[Connections]\nMAXBroadcastAddresses=0\nAddress0=127.0.0.148\n"));
    frmMain window;
    ASSERT_TRUE(window.Form_Load(QString()));
    window.show();
    // The snapshot is taken after the start and the show, so only what the close box does can
    // change it.
    const QStringList before = treeOf(home.path());
    ASSERT_TRUE(window.network().transport().isDatagramSocketOpen());

    // Closed by the user: the close event comes from the window system. (Sending it
    // through the application would mark it as the program's own.)
    QCloseEvent close;
    // A QCloseEvent made here is not spontaneous by itself, so it is marked as one from the window
    // system.
    QSpontaneKeyEvent::setSpontaneous(&close);
    // QWidget::event is protected, while QObject::event is public. The cast makes the call
    // allowed, and it still reaches frmMain's own handler as a virtual call.
    static_cast<QObject &>(window).event(&close);
    // Lets any hide or minimize that was queued by the close take effect before the checks.
    QCoreApplication::processEvents();

    EXPECT_FALSE(window.MustQuit());
    EXPECT_NE(window.Tray1(), nullptr);
    EXPECT_EQ(window.network().MyStatus(), StatusCode::Online);
    EXPECT_TRUE(window.network().transport().isDatagramSocketOpen());
    // Where a system tray exists the window is hidden. Otherwise it is only minimized, so it can
    // still be reached.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        EXPECT_FALSE(window.isVisible());
    else
        EXPECT_TRUE(window.isMinimized());
    // The lists are joined with newlines so that a failing check prints a readable listing.
    EXPECT_EQ(treeOf(home.path()).join(u'\n'), before.join(u'\n')) << "nothing is saved";

    // The real exit still works after the close box and ends the copy.
    window.cmdExit_Click();
    EXPECT_EQ(window.Tray1(), nullptr);
    EXPECT_EQ(window.network().MyStatus(), StatusCode::Offline);
}

// SIGTERM while a start-up box is open (a port in use, an error with "Do you want to
// continue?") closes the box unanswered and ends the program in order: nothing was
// loaded, so nothing is saved over the lists, and no socket stays open.
TEST(frmMain, ShutdownSignalDuringAStartUpBoxClosesItAndEndsTheProgram)
{
    const struct {
        const char *name;
        // Each error has a kind, a numeric code and a text. The two kinds lead to the two
        // different start-up boxes.
        SocketOpenError error;
    } cases[] = {
        {"port in use", SocketOpenError{SocketOpenError::AddressInUse, 10048, QStringLiteral("Address in use")}},
        {"error question", SocketOpenError{SocketOpenError::Other, 10055, QStringLiteral("No buffer space")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedXdgHome home;
        contacttest::writeSettingsFile(
            QStringLiteral("[Me]\nLastKnownLocalIP=127.0.0.149\nShowHideHelp=False\n"
                           "[Connections]\nMAXBroadcastAddresses=0\nAddress0=127.0.0.150\n"));
        auto transport = std::make_unique<networktest::RecordingTransport>();
        // A reference is kept because the window takes ownership of the transport below.
        networktest::RecordingTransport &sockets = *transport;
        // Every attempt to open the datagram socket fails with this case's error, which makes the
        // start-up open its box.
        transport->datagramOpenError = [&c](const QString &) { return c.error; };
        frmMain window(std::move(transport));

        QPointer<QMessageBox> asked;
        // With a delay of 0 this runs at the first turn of an event loop, which is the box's own
        // loop inside Form_Load.
        QTimer::singleShot(0, &window, [&] {
            asked = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!asked)
                return;
            EXPECT_EQ(std::raise(SIGTERM), 0);
            // Waits up to 50 rounds of 10 ms for the signal to close the box. QPointer turns null
            // if the box is deleted.
            for (int i = 0; i < 50 && asked && asked->isVisible(); ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Had the box stayed, the start-up would wait for an answer for ever.
            if (asked && asked->isVisible()) {
                ADD_FAILURE() << "the box stayed open";
                // The box is answered by hand so that Form_Load returns and the test reports a
                // failure instead of hanging.
                asked->button(QMessageBox::Yes) ? asked->button(QMessageBox::Yes)->click()
                                                : asked->button(QMessageBox::Ok)->click();
            }
        });
        EXPECT_FALSE(window.Form_Load(QString())) << "the start-up ends at the box";
        EXPECT_TRUE(window.MustQuit());
        // A start cut short by the signal ends with exit code 1, with no tray icon and no open
        // socket.
        EXPECT_EQ(window.exitCode(), 1);
        EXPECT_EQ(window.Tray1(), nullptr);
        EXPECT_FALSE(sockets.isDatagramSocketOpen());
        EXPECT_FALSE(QFile::exists(PersonalPath() + QStringLiteral("userlist.dat")))
            << "lists that were never read are not saved over";
        // Lets queued deletions of the box and windows run before the home is removed.
        QCoreApplication::processEvents();
    }
}

// The status menu goes through the network layer's own status commands: Away is marked
// as chosen by hand, and Online asks the contacts again as at start-up.
TEST(frmMain, StatusMenuChoosesTheStatusThroughThePresenceCommands)
{
    ScopedXdgHome home;
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nLastKnownLocalIP=127.0.0.151\nShowHideHelp=False\n"
                                                  "[Connections]\nMAXBroadcastAddresses=0\nAddress0=127.0.0.152\n"));
    frmMain window(std::make_unique<networktest::RecordingTransport>());
    ASSERT_TRUE(window.Form_Load(QString()));
    // The start-up timer's slot is called by hand, which ends the start-up wait and stops the
    // timer.
    window.presence().tmrStartupComplete_Timer();
    ASSERT_FALSE(window.presence().startupCompleteTimer().isActive());

    ContactMenus &menus = window.contactMenus();
    // Away from the menu is marked ManuallySetAway and does not restart the start-up timer.
    menus.item(QStringLiteral("cmdStatusAway"))->trigger();
    EXPECT_EQ(window.network().MyStatus(), StatusCode::Away);
    EXPECT_TRUE(window.settings().ManuallySetAway);
    EXPECT_FALSE(window.presence().startupCompleteTimer().isActive());

    // Online clears ManuallySetAway and restarts the start-up timer, so the contacts are asked
    // again.
    menus.item(QStringLiteral("cmdStatusOnline"))->trigger();
    EXPECT_EQ(window.network().MyStatus(), StatusCode::Online);
    EXPECT_FALSE(window.settings().ManuallySetAway);
    EXPECT_TRUE(window.presence().startupCompleteTimer().isActive()) << "the contacts are asked again";
    window.cmdExit_Click();
}

// One damaged byte in the first line of a list file no longer erases the list: the file
// is kept aside as it is, the user is told once where, the copy goes on with an empty
// list, and its exit writes a new file beside the kept one.
TEST(frmMain, DamagedListFilesAreKeptAsideAndTheUserIsToldOnce)
{
    ScopedXdgHome home;
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nLastKnownLocalIP=127.0.0.153\nShowHideHelp=False\n"
                                                  "[Connections]\nMAXBroadcastAddresses=0\nAddress0=127.0.0.154\n"));
    const QString users = PersonalPath() + QStringLiteral("userlist.dat");
    const QString groups = PersonalPath() + QStringLiteral("groups.dat");
    // Each first line differs from a valid header by one byte. The rest of each file looks like a
    // list with one entry.
    const QByteArray damagedUsers = "versiom1.2\r\n 1 \r\n10.0.0.9\r\npeople\r\n1.0\r\nBob\r\n\r\n27-06-2008\r\n\r\n";
    const QByteArray damagedGroups = "verslon1.1\r\n 1 \r\nTeam\r\ngroup\r\n 1 \r\n10.0.0.9\r\n";
    ASSERT_TRUE(QDir().mkpath(PersonalPath()));
    historytest::writeFile(users, damagedUsers);
    historytest::writeFile(groups, damagedGroups);

    // Both runs share one home. The second run reads the files that the first run's exit wrote.
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        BoxAnswerer boxes(QMessageBox::Ok);
        frmMain window(std::make_unique<networktest::RecordingTransport>(), home.folders());
        ASSERT_TRUE(window.Form_Load(QString()));
        // Gives one turn to the event loop, so the answerer can also answer a box queued during
        // the start.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.network().userCollection().Count(), 0);
        EXPECT_EQ(window.network().groupCollection().Count(), 0);
        if (run == 1) {
            // Both damaged files are reported in a single box, which names each kept-aside
            // ".damaged" path.
            ASSERT_EQ(boxes.seen.size(), 1) << qPrintable(boxes.seen.join(u'\n'));
            const QString told = boxes.seen.first();
            EXPECT_TRUE(told.contains(users + QStringLiteral(".damaged"))) << qPrintable(told);
            EXPECT_TRUE(told.contains(groups + QStringLiteral(".damaged"))) << qPrintable(told);
            // "rror" matches both "Error" and "error".
            EXPECT_FALSE(told.contains(QStringLiteral("rror"))) << "plain words: " << qPrintable(told);
        } else {
            // The second run finds valid files, so no box opens.
            EXPECT_TRUE(boxes.seen.isEmpty()) << "told once: " << qPrintable(boxes.seen.join(u'\n'));
        }
        window.cmdExit_Click();

        // The kept copies still hold the original bytes after both runs, so the second run does
        // not overwrite them.
        EXPECT_EQ(historytest::readFile(users + QStringLiteral(".damaged")).toStdString(), damagedUsers.toStdString());
        EXPECT_EQ(historytest::readFile(groups + QStringLiteral(".damaged")).toStdString(),
                  damagedGroups.toStdString());
        // Each exit writes an empty list: the valid header followed by a count of 0.
        EXPECT_EQ(historytest::readFile(users).toStdString(), "version1.2\r\n 0 \r\n");
        EXPECT_EQ(historytest::readFile(groups).toStdString(), "version1.1\r\n 0 \r\n");
        // No second kept copy is made, because the files read in the second run were valid.
        EXPECT_FALSE(QFile::exists(users + QStringLiteral(".damaged.2")));
    }
}
// A first start whose files find the disk full says so once, in plain words, naming
// the folder it could not write; the user may go on without the files or end the
// program. Writes that fail as on a full disk come from files that lead to /dev/full.
TEST(frmMain, FirstStartOnAFullDiskSaysSoOnceInPlainWords)
{
    // Yes goes on without the files, and No ends the program.
    for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "go on" : "end");
        ScopedXdgHome home;
        contacttest::writeSettingsFile(
            QStringLiteral("[Me]\nLastKnownLocalIP=127.0.0.155\nShowHideHelp=False\n"
                           "[Connections]\nMAXBroadcastAddresses=0\nAddress0=127.0.0.156\n"));
        // The folder expected in the box text, which holds the first two links below.
        const QString designs = PersonalPath() + QStringLiteral("MessageWindow/Default");
        ASSERT_TRUE(QDir().mkpath(designs));
        ASSERT_TRUE(QDir().mkpath(PersonalPath() + QStringLiteral("Sounds")));
        // Three of the files the first start writes are symlinks to /dev/full, so every write
        // through them fails with "no space left on device".
        for (const char *file :
             {"MessageWindow/Default/header.html", "MessageWindow/Default/blank.html", "Sounds/online.wav"})
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), PersonalPath() + QLatin1String(file)));

        BoxAnswerer boxes(answer);
        frmMain window(std::make_unique<networktest::RecordingTransport>(), home.folders());
        // Form_Load succeeds only when the user chooses to go on.
        EXPECT_EQ(window.Form_Load(QString()), answer == QMessageBox::Yes);
        // The three failed writes give one box between them.
        ASSERT_EQ(boxes.seen.size(), 1) << qPrintable(boxes.seen.join(u'\n'));
        const QString told = boxes.seen.first();
        EXPECT_TRUE(told.contains(QStringLiteral("disk is full"))) << qPrintable(told);
        EXPECT_TRUE(told.contains(designs)) << "where: " << qPrintable(told);
        // The name of the routine that failed is not shown to the user.
        EXPECT_FALSE(told.contains(QStringLiteral("VPF_UnpackBuffer"))) << qPrintable(told);
        if (answer == QMessageBox::Yes) {
            // emotes.ini is not a link, so it is written in full despite the other failures.
            EXPECT_TRUE(QFileInfo(PersonalPath() + QStringLiteral("Emotes/emotes.ini")).size() > 0)
                << "what fits is written";
            // The IniFile is made before the exit, but it is loaded after it, so it reads what the
            // exit wrote.
            IniFile stored(SettingsStore::defaultFilePath());
            window.cmdExit_Click();
            ASSERT_TRUE(stored.load());
            // With no MyVersionRaw stored, the next start counts as a first start and writes the
            // files again.
            EXPECT_FALSE(stored.value(QStringLiteral("Me"), QStringLiteral("MyVersionRaw")).has_value())
                << "the next start writes the files again";
        } else {
            EXPECT_EQ(window.exitCode(), 1);
        }
    }
}
