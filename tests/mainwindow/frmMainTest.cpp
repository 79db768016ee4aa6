#include "ContactTestSupport.h"
#include "MessageWindows.h"
#include "NetworkFakes.h"
#include "ScopedXdgHome.h"
#include "ModuleInterface.h"
#include "SoundModule.h"
#include "frmHistory.h"
#include "frmMain.h"
#include "mdlPlaySound.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

TEST(frmMain, CaptionIsTheApplicationTitle)
{
    frmMain w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Varlo"));
}

// A module the program cannot use is named to the user in a box that holds nothing up:
// the sound that asked for it returns at once, and the program runs on.
TEST(frmMain, AModuleThatCannotBeUsedIsNamedInANoticeThatHoldsNothingUp)
{
    QTemporaryDir dir;
    QFile wave(dir.filePath(QStringLiteral("message.wav")));
    ASSERT_TRUE(wave.open(QIODevice::WriteOnly));
    wave.write("RIFF");
    wave.close();
    const auto boxes = [] {
        QList<QMessageBox *> found;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                found << box;
        }
        return found;
    };
    {
        frmMain main;
        SoundModule::setModulePath(dir.filePath(QStringLiteral("libvarlo_sound.so")));
        mdlPlaySound::setSoundFolder(dir.path());
        mdlPlaySound::PlaySoundFile(QStringLiteral("message.wav"));
        mdlPlaySound::PlaySoundFile(QStringLiteral("message.wav"));
        mdlPlaySound::setSoundFolder(QString());
        const QList<QMessageBox *> shown = boxes();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_FALSE(shown.first()->isModal());
        EXPECT_EQ(shown.first()->windowTitle(), QStringLiteral("Varlo"));
        EXPECT_TRUE(shown.first()->text().startsWith(QLatin1String("Varlo plays no sounds: its sound module")))
            << qPrintable(shown.first()->text());
    }
    // The main window gone, a late notice goes to the log only.
    ModuleInterface::tellUser(QStringLiteral("late"));
    EXPECT_TRUE(boxes().isEmpty());
}

TEST(frmMain, MessageWindowsOpenFromTheContactListAndFromTheHistory)
{
    testsupport::ScopedXdgHome home;
    frmMain main;
    main.SendMessageToUser(QStringLiteral("10.0.0.2,10.0.0.2"), false, QString());
    ASSERT_EQ(main.messageWindows().openWindows().size(), 1);
    frmMessage *window = main.messageWindows().openWindows().first();
    EXPECT_EQ(window->Tag(), QStringLiteral("10.0.0.2"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(main.GetUserNamesFromIpList(QStringLiteral("10.0.0.2")), QString());

    // A double-clicked history row opens in a window of its own.
    main.ShowHistory(QStringList{QStringLiteral("10.0.0.2")});
    frmHistory *history = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<frmHistory *>(widget))
            history = found;
    }
    ASSERT_NE(history, nullptr);
    HistoryViewer::OpenRequest request;
    request.text = QStringLiteral("kept");
    request.caption = QStringLiteral("Message from Bob");
    emit history->openHistoryRecord(request);
    ASSERT_EQ(main.messageWindows().openWindows().size(), 2);
    EXPECT_EQ(main.messageWindows().openWindows().last()->windowTitle(), QStringLiteral("Message from Bob"));
    delete history;
}

// View History with several contacts selected shows each one's history in a window of
// its own, none hiding another exactly.
TEST(frmMain, HistoryOfSeveralContactsOpensAWindowForEach)
{
    testsupport::ScopedXdgHome home;
    frmMain main;
    const QStringList addresses{QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.4")};
    main.ShowHistory(addresses);
    QList<frmHistory *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<frmHistory *>(widget))
            windows << found;
    }
    QStringList shown;
    QSet<QPoint> places;
    for (const frmHistory *window : std::as_const(windows)) {
        EXPECT_TRUE(window->isVisible());
        shown << window->viewer().address();
        places.insert(window->pos());
    }
    shown.sort();
    EXPECT_EQ(shown, addresses);
    EXPECT_EQ(places.size(), windows.size());
    qDeleteAll(windows);
}

// Two runs one after the other, each in a home of its own: the second sees only its own
// settings file and folders, nothing the first one changed in memory, and the first
// one's exit leaves no quit request behind for a later event loop.
TEST(frmMain, ConsecutiveRunsSeeOnlyTheirOwnSettingsAndFolders)
{
    const struct {
        const char *name;
        const char *label;
    } runs[] = {{"Ann", "FullName"}, {"Bob", "NickName"}};
    QString earlierFolder;
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        testsupport::ScopedXdgHome home;
        contacttest::writeSettingsFile(QStringLiteral("[Me]\nMyName=%1\nCustomContactLabel=%2\nShowHideHelp=False\n"
                                                      "LastKnownLocalIP=127.0.0.204\n"
                                                      "[Connections]\nMAXBroadcastAddresses=0\n")
                                           .arg(QLatin1String(run.name), QLatin1String(run.label)));
        frmMain window(std::make_unique<networktest::RecordingTransport>(), home.folders());
        ASSERT_TRUE(window.Form_Load(QString()));
        EXPECT_EQ(window.settings().MyName, QLatin1String(run.name));
        EXPECT_EQ(window.settings().CustomContactLabel, QLatin1String(run.label));
        EXPECT_FALSE(window.settings().UseGroups) << "the earlier run's change is not seen";
        EXPECT_EQ(window.folders().app, home.programFolder());
        EXPECT_EQ(window.UserPath(), home.folders().personal);
        EXPECT_NE(window.UserPath(), earlierFolder);

        // A labelled contact follows this run's template.
        auto contact = contacttest::makeContact(QStringLiteral("10.0.0.2"), QStringLiteral("Nick"), StatusCode::Online);
        contact->FullName = QStringLiteral("Full Name");
        window.AddUserToList(contact, false, false);
        window.contactList().RefreshUsersList();
        const QString expectedLabel = QLatin1String(run.label) == QLatin1String("FullName")
            ? QStringLiteral("Full Name")
            : QStringLiteral("Nick");
        EXPECT_EQ(window.contactList().UserListGetText(1), expectedLabel);

        // Changed in memory and saved into this home only.
        window.mutableSettings().UseGroups = true;
        window.mutableSettings().MyName = QStringLiteral("Changed");
        earlierFolder = window.UserPath();
        window.cmdExit_Click();

        // A loop started after the exit runs until it is told to stop.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
        EXPECT_EQ(loop.exec(), 7) << "no quit request was left pending";
    }
}
