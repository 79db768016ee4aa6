#include "MySettings.h"
#include "PresenceRig.h"

#include <gtest/gtest.h>

#include <optional>

using namespace networktest;

namespace {

const QString kPeer = QStringLiteral("10.0.0.2");
const QString kAnswer = QStringLiteral("10.0.0.2 ALIVE!10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~%1");
const QString kOffmg = QStringLiteral("10.0.0.2 OFFMG?10.0.0.1~!@~");

struct Stored {
    QString name;
    QString icon;
    QString version;
    qint32 mode;
    qint32 lastMode;
};

void expectStored(const colUsers::Pointer &user, const Stored &s, const char *caseName)
{
    ASSERT_TRUE(user) << caseName;
    EXPECT_EQ(user->Username, s.name) << caseName;
    EXPECT_EQ(user->IconName, s.icon) << caseName;
    EXPECT_EQ(user->ClientVersion, s.version) << caseName;
    EXPECT_EQ(user->ActiveMode, s.mode) << caseName;
    EXPECT_EQ(user->LastActiveMode, s.lastMode) << caseName;
}

// The rig online with the own status given and, when known is set, the peer as a
// contact with that status; then the datagram arrives from the peer.
void arriveFromPeer(PresenceRig &rig, qint32 myStatus, std::optional<qint32> known, const char *datagram)
{
    rig.goOnline();
    rig.network.setMyStatusValue(myStatus);
    if (known)
        rig.addContact(kPeer, *known);
    rig.transport.arrive(kPeer, QString::fromLatin1(datagram));
}

TEST(PresenceExchange, ProbesAndAnswersAsTheyArrive)
{
    struct Case {
        const char *name;
        qint32 myStatus;
        std::optional<qint32> known; // the sender's stored status, when it is a contact
        const char *datagram;
        QStringList sent;
        QStringList queued;
        Stored stored;
    };
    const Case cases[] = {
        {"probe with every field",
         StatusCode::Online,
         {},
         "ALIVE?10.0.0.2~!@~Bob~!@~bob.gif~!@~1.0.1032~!@~2",
         {kAnswer.arg(0)},
         {kOffmg},
         {"Bob", "bob.gif", "1.0.1032", StatusCode::Away, StatusCode::Offline}},
        {"probe without version: no answer",
         StatusCode::Online,
         {},
         "ALIVE?10.0.0.2~!@~Bob",
         {},
         {kOffmg},
         {"Bob", "people", "", StatusCode::Online, StatusCode::Offline}},
        {"probe without status field: online",
         StatusCode::Away,
         {},
         "ALIVE?10.0.0.2~!@~Bob~!@~bob.gif~!@~1.0.5",
         {kAnswer.arg(2)},
         {kOffmg},
         {"Bob", "bob.gif", "1.0.5", StatusCode::Online, StatusCode::Offline}},
        {"probe while invisible: stored, not answered",
         StatusCode::Invisible,
         {},
         "ALIVE?10.0.0.2~!@~Bob~!@~bob.gif~!@~1.0.5~!@~0",
         {},
         {kOffmg},
         {"Bob", "bob.gif", "1.0.5", StatusCode::Online, StatusCode::Offline}},
        {"probe from a known contact",
         StatusCode::DoNotDisturb,
         StatusCode::Away,
         "ALIVE?10.0.0.2~!@~Bob~!@~bob.gif~!@~1.0.5~!@~3",
         {kAnswer.arg(3)},
         {kOffmg},
         {"Bob", "bob.gif", "1.0.5", StatusCode::DoNotDisturb, StatusCode::Away}},
        {"picture that is no plain name",
         StatusCode::Online,
         {},
         "ALIVE?10.0.0.2~!@~Bob~!@~..\\..\\x.gif~!@~1.0.5~!@~0",
         {kAnswer.arg(0)},
         {kOffmg},
         {"Bob", "people", "1.0.5", StatusCode::Online, StatusCode::Offline}},
        {"status outside the five is ignored",
         StatusCode::Online,
         {},
         "ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~9",
         {kAnswer.arg(0)},
         {kOffmg},
         {"Bob", "b.gif", "1.0.5", StatusCode::Offline, StatusCode::Offline}},
        {"status that is no number is ignored",
         StatusCode::Online,
         StatusCode::Away,
         "ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~x",
         {kAnswer.arg(0)},
         {kOffmg},
         {"Bob", "b.gif", "1.0.5", StatusCode::Away, StatusCode::Away}},
        {"answer from an unknown address",
         StatusCode::Online,
         {},
         "ALIVE!10.0.0.2~!@~Bob~!@~bob.gif~!@~1.0.5~!@~3",
         {},
         {},
         {"Bob", "bob.gif", "1.0.5", StatusCode::DoNotDisturb, StatusCode::Online}},
        {"answer with only a name",
         StatusCode::Online,
         StatusCode::Offline,
         "ALIVE!10.0.0.2~!@~Bob",
         {},
         {},
         {"Bob", "people", "", StatusCode::Online, StatusCode::Offline}},
    };
    for (const Case &c : cases) {
        PresenceRig rig;
        arriveFromPeer(rig, c.myStatus, c.known, c.datagram);
        EXPECT_EQ(rig.sentTexts(), c.sent) << c.name;
        EXPECT_EQ(rig.queuedTexts(), c.queued) << c.name;
        expectStored(rig.network.userCollection().Item(kPeer), c.stored, c.name);
        EXPECT_EQ(rig.mainWindow.calls, QStringList{"AddUserToList 10.0.0.2"}) << c.name;
    }
}

// What a peer announces is kept only as long as a row of the contact list shows: the
// name and version are cut, a picture name no row can show (nor a file have) becomes the
// default picture; a probe or an answer, from a stranger or a contact alike. The probe
// is still answered.
TEST(PresenceExchange, AnnouncedTextsAreCutToWhatAListRowShows)
{
    const QString sep = QStringLiteral("~!@~");
    const QString longest(kMaxShownTextLength, u'n');
    const QString longestPicture = QString(kMaxShownTextLength - 4, u'p') + QStringLiteral(".gif");
    const struct {
        const char *name;
        QString nameSent;
        QString pictureSent;
        QString versionSent;
        QString nameKept;
        QString pictureKept;
        QString versionKept;
    } cases[] = {
        {"60,000 characters", QString(60000, u'n'), QString(60000, u'p') + QStringLiteral(".gif"),
         QStringLiteral("1.0.1032.") + QString(60000, u'7'), longest, QStringLiteral("people"),
         (QStringLiteral("1.0.1032.") + QString(60000, u'7')).left(kMaxShownTextLength)},
        {"one character too many", longest + u'x', longestPicture + u'x', QStringLiteral("1.0.5"), longest,
         QStringLiteral("people"), QStringLiteral("1.0.5")},
        {"as long as a row shows", longest, longestPicture, QStringLiteral("1.0.5"), longest, longestPicture,
         QStringLiteral("1.0.5")},
    };
    for (const auto &c : cases) {
        for (const char *command : {"ALIVE?", "ALIVE!"}) {
            for (const bool known : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << command << (known ? ", a contact" : ""));
                PresenceRig rig;
                rig.goOnline();
                if (known)
                    rig.addContact(kPeer, StatusCode::Online);
                rig.transport.arrive(kPeer,
                                     QLatin1String(command) + kPeer + sep + c.nameSent + sep + c.pictureSent + sep
                                         + c.versionSent + sep + QStringLiteral("2"));
                const colUsers::Pointer user = rig.network.userCollection().Item(kPeer);
                ASSERT_TRUE(user);
                EXPECT_EQ(user->Username, c.nameKept);
                EXPECT_EQ(user->IconName, c.pictureKept);
                EXPECT_EQ(user->ClientVersion, c.versionKept);
                EXPECT_EQ(user->ActiveMode, StatusCode::Away);
                if (QLatin1String(command) == QLatin1String("ALIVE?")) {
                    EXPECT_EQ(rig.sentTexts(), QStringList{kAnswer.arg(0)});
                }
            }
        }
    }
}

TEST(PresenceExchange, RepeatedProbesLeaveOneStoredMessagesRequestQueued)
{
    PresenceRig rig;
    rig.goOnline();
    for (int i = 0; i < 2; ++i)
        rig.transport.arrive(kPeer, QStringLiteral("ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0"));
    EXPECT_EQ(rig.queuedTexts(), QStringList{kOffmg});
    EXPECT_EQ(rig.sentTexts(), (QStringList{kAnswer.arg(0), kAnswer.arg(0)}));
}

TEST(PresenceExchange, ComingOnlineSoundsOnlyAfterStartUp)
{
    PresenceRig rig;
    rig.goOnline();
    rig.presence.setStartupInProgress(true);
    rig.transport.arrive(kPeer, QStringLiteral("ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0"));
    EXPECT_TRUE(rig.mainWindow.sounds.isEmpty());
    EXPECT_EQ(rig.messageWindows.notices, QStringList{"10.0.0.2|Bob|Bob is back online"});

    rig.presence.setStartupInProgress(false);
    rig.transport.arrive(QStringLiteral("10.0.0.3"), QStringLiteral("ALIVE?10.0.0.3~!@~Ann~!@~a.gif~!@~1.0.5~!@~2"));
    EXPECT_EQ(rig.mainWindow.sounds, QStringList{"online.wav"});

    rig.settings.MyPlayOnline = false;
    rig.transport.arrive(QStringLiteral("10.0.0.4"), QStringLiteral("ALIVE?10.0.0.4~!@~Cy~!@~c.gif~!@~1.0.5~!@~0"));
    EXPECT_EQ(rig.mainWindow.sounds, QStringList{"online.wav"});

    // Learned from an answer, a contact starts online: nothing is announced.
    rig.settings.MyPlayOnline = true;
    rig.transport.arrive(QStringLiteral("10.0.0.5"), QStringLiteral("ALIVE!10.0.0.5~!@~Di~!@~d.gif~!@~1.0.5~!@~0"));
    EXPECT_EQ(rig.mainWindow.sounds, QStringList{"online.wav"});
}

TEST(PresenceExchange, StatusNoticesUpdateTheContact)
{
    PresenceRig rig;
    rig.goOnline();
    auto bob = rig.addContact(kPeer, StatusCode::Online);

    rig.transport.arrive(kPeer, QStringLiteral("STTUS!10.0.0.2~!@~4"));
    EXPECT_EQ(bob->ActiveMode, StatusCode::Invisible);
    EXPECT_EQ(bob->LastActiveMode, StatusCode::Online);
    EXPECT_TRUE(rig.mainWindow.calls.isEmpty()) << "an invisible contact's row is not redrawn";
    EXPECT_EQ(rig.messageWindows.infoTextUpdates, 1);

    // Each later notice of the same moment shows when the display interval ends.
    rig.transport.arrive(kPeer, QStringLiteral("STTUS!10.0.0.2~!@~0"));
    EXPECT_TRUE(rig.mainWindow.calls.isEmpty());
    rig.endDisplayInterval();
    EXPECT_EQ(bob->ActiveMode, StatusCode::Online);
    EXPECT_EQ(rig.mainWindow.calls,
              (QStringList{"RefreshUserStatus 10.0.0.2", "RefreshUsersList", "UserListResetSorting"}));

    rig.mainWindow.calls.clear();
    rig.transport.arrive(kPeer, QStringLiteral("STTUS!10.0.0.2~!@~12"));
    rig.endDisplayInterval();
    EXPECT_EQ(bob->ActiveMode, StatusCode::Online) << "a status outside the five is ignored";
    EXPECT_EQ(rig.mainWindow.calls, QStringList{"RefreshUserStatus 10.0.0.2"});

    rig.mainWindow.calls.clear();
    rig.transport.arrive(QStringLiteral("10.0.0.9"), QStringLiteral("STTUS!10.0.0.9~!@~0"));
    rig.endDisplayInterval();
    EXPECT_FALSE(rig.network.userCollection().Item(QStringLiteral("10.0.0.9"))) << "no contact is created";
    EXPECT_TRUE(rig.mainWindow.calls.isEmpty());
    EXPECT_EQ(rig.messageWindows.infoTextUpdates, 4);
    EXPECT_TRUE(rig.transport.sent.isEmpty());
}

TEST(PresenceExchange, GoingAwayIsShownEveryTime)
{
    PresenceRig rig;
    rig.goOnline();
    auto bob = rig.addContact(kPeer, StatusCode::Away);
    bob->Username = QStringLiteral("Bob");
    for (int i = 0; i < 2; ++i) {
        rig.transport.arrive(kPeer, i == 0 ? QStringLiteral("DYING!10.0.0.2~!@~bobhost") : QStringLiteral("DYING!"));
        rig.endDisplayInterval();
        EXPECT_EQ(bob->ActiveMode, StatusCode::Offline);
    }
    EXPECT_EQ(bob->LastActiveMode, StatusCode::Offline);
    EXPECT_EQ(rig.mainWindow.sounds, (QStringList{"offline.wav", "offline.wav"}));
    EXPECT_EQ(rig.messageWindows.notices,
              (QStringList{"10.0.0.2|Bob|Bob has gone offline", "10.0.0.2|Bob|Bob has gone offline"}));
    EXPECT_EQ(rig.mainWindow.statusBarTexts.last(), QStringLiteral("     Online  (1 user online)"));

    rig.settings.MyPlayOffline = false;
    rig.clearRecords();
    rig.transport.arrive(QStringLiteral("10.0.0.9"), QStringLiteral("DYING!10.0.0.9~!@~x"));
    rig.endDisplayInterval();
    EXPECT_TRUE(rig.mainWindow.sounds.isEmpty());
    EXPECT_EQ(rig.mainWindow.calls, QStringList{"RefreshUsersList"});
    EXPECT_FALSE(rig.network.userCollection().Item(QStringLiteral("10.0.0.9")));
}

// A contact that goes invisible is shown gone (its "DYING!" comes first); when it then
// goes offline, its window says nothing more: the user sees it gone already.
TEST(PresenceExchange, AContactGoingInvisibleThenOfflineIsShownGoneOnce)
{
    PresenceRig rig;
    rig.goOnline();
    auto bob = rig.addContact(kPeer, StatusCode::Online);
    bob->Username = QStringLiteral("Bob");
    for (const char *datagram : {"DYING!10.0.0.2~!@~bobhost", "STTUS!10.0.0.2~!@~4", "DYING!10.0.0.2~!@~bobhost"}) {
        rig.transport.arrive(kPeer, QString::fromLatin1(datagram));
        rig.endDisplayInterval();
    }
    EXPECT_EQ(bob->ActiveMode, StatusCode::Offline);
    EXPECT_EQ(rig.messageWindows.notices, QStringList{"10.0.0.2|Bob|Bob has gone offline"});
}

// A burst of notices from many peers (a flood of valid datagrams) must not redraw the
// whole list and the status bar once per datagram: the first notice shows at once,
// the rest of the burst together when the display interval ends.
TEST(PresenceExchange, ABurstOfNoticesRedrawsListAndStatusBarOncePerInterval)
{
    struct Case {
        const char *name;
        std::function<QString(int i, const QString &from)> datagram;
        qint32 finalMode;   // of every contact, once the burst is over
        const char *status; // the status bar then; null: not redrawn
        bool resorted;      // status notices: rows redrawn, the list re-sorted
    };
    const Case cases[] = {
        {"going offline", [](int, const QString &from) { return QStringLiteral("DYING!%1~!@~host").arg(from); },
         StatusCode::Offline, "     Online  (1 user online)", false},
        // Invisible, then back: each return rebuilds and re-sorts the list.
        {"invisible and back",
         [](int i, const QString &from) { return QStringLiteral("STTUS!%1~!@~%2").arg(from).arg(i % 2 ? 0 : 4); },
         StatusCode::Online, nullptr, true},
    };
    constexpr int kContacts = 50;
    constexpr int kNotices = 1000; // 20 per contact
    for (const Case &c : cases) {
        PresenceRig rig;
        rig.goOnline();
        QStringList contacts;
        for (int i = 0; i < kContacts; ++i)
            contacts << rig.addContact(QStringLiteral("10.0.%1.%2").arg(i / 200 + 1).arg(i % 200 + 2),
                                       StatusCode::Online)
                            ->ipAddress;
        for (int i = 0; i < kNotices; ++i) {
            const QString &from = contacts.at(i % kContacts);
            rig.transport.arrive(from, c.datagram(i / kContacts, from));
        }
        EXPECT_LE(rig.mainWindow.calls.count(QStringLiteral("RefreshUsersList")), 1) << c.name;
        EXPECT_LE(rig.mainWindow.calls.count(QStringLiteral("UserListResetSorting")), 1) << c.name;
        EXPECT_LE(rig.mainWindow.calls.filter(QStringLiteral("RefreshUserStatus")).size(), kContacts) << c.name;
        EXPECT_LE(rig.mainWindow.statusBarTexts.size(), 1) << c.name;
        EXPECT_LE(rig.mainWindow.sounds.size(), 1) << c.name;
        EXPECT_LE(rig.messageWindows.infoTextUpdates, 1) << c.name;
        for (const QString &address : std::as_const(contacts))
            EXPECT_EQ(rig.network.userCollection().Item(address)->ActiveMode, c.finalMode) << c.name;

        // The interval ends: the rest of the burst is shown, once, in its final state.
        const qsizetype before = rig.mainWindow.calls.size();
        rig.endDisplayInterval();
        const QStringList after = rig.mainWindow.calls.mid(before);
        EXPECT_EQ(after.count(QStringLiteral("RefreshUsersList")), 1) << c.name;
        EXPECT_EQ(after.count(QStringLiteral("UserListResetSorting")), c.resorted ? 1 : 0) << c.name;
        EXPECT_EQ(after.filter(QStringLiteral("RefreshUserStatus")).size(), c.resorted ? kContacts : 0) << c.name;
        if (c.status)
            EXPECT_EQ(rig.mainWindow.statusBarTexts.value(1), QString::fromLatin1(c.status)) << c.name;
        else
            EXPECT_TRUE(rig.mainWindow.statusBarTexts.isEmpty()) << c.name;
        EXPECT_EQ(rig.messageWindows.infoTextUpdates, c.resorted ? 2 : 0) << c.name;
        EXPECT_EQ(rig.mainWindow.sounds.size(), c.resorted ? 0 : 2) << c.name;
        // Nothing more is due: the next interval ends without redrawing.
        rig.mainWindow.calls.clear();
        rig.endDisplayInterval();
        EXPECT_TRUE(rig.mainWindow.calls.isEmpty()) << c.name;
    }
}

// A contact for whom this copy holds messages is probed when it is seen to come back
// (it asks for them with "OFFMG?" in answer, and they reach it before anything newer),
// and only then.
TEST(PresenceExchange, AContactSeenComingBackIsProbedWhenMessagesAreHeldForIt)
{
    const char *probe = "ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0";
    struct Case {
        const char *name;
        std::optional<qint32> known; // the sender's stored status, when it is a contact
        bool held;
        qint32 myStatus;
        const char *datagram;
        bool probed;
    };
    const Case cases[] = {
        {"probe from an offline contact", StatusCode::Offline, true, StatusCode::Online, probe, true},
        {"probe from an address not yet a contact", {}, true, StatusCode::Away, probe, true},
        {"status from an offline contact", StatusCode::Offline, true, StatusCode::Online, "STTUS!10.0.0.2~!@~3", true},
        {"status invisible from an offline contact", StatusCode::Offline, true, StatusCode::Online,
         "STTUS!10.0.0.2~!@~4", true},
        {"status still offline", StatusCode::Offline, true, StatusCode::Online, "STTUS!10.0.0.2~!@~1", false},
        {"status from an address that is no contact", {}, true, StatusCode::Online, "STTUS!10.0.0.2~!@~0", false},
        {"nothing held", StatusCode::Offline, false, StatusCode::Online, probe, false},
        // Shown present, it probes: it started again without this copy hearing it go.
        {"probe from a contact shown present", StatusCode::Online, true, StatusCode::Online, probe, true},
        {"status from a contact shown present", StatusCode::Online, true, StatusCode::Online, "STTUS!10.0.0.2~!@~2",
         false},
        // The answer to a probe of this copy: the probe has made it ask already.
        {"answer from an offline contact", StatusCode::Offline, true, StatusCode::Online,
         "ALIVE!10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0", false},
        // Invisible, this copy hands nothing over to a contact the user has not written
        // to since: no reason to show itself.
        {"while invisible", StatusCode::Offline, true, StatusCode::Invisible, probe, false},
    };
    for (const Case &c : cases) {
        PresenceRig rig;
        if (c.held)
            rig.messageStore.held.insert(kPeer);
        arriveFromPeer(rig, c.myStatus, c.known, c.datagram);
        EXPECT_EQ(rig.sentTexts().filter(QStringLiteral("10.0.0.2 ALIVE?")).size(), c.probed ? 1 : 0) << c.name;
    }
}

TEST(PresenceExchange, StoredMessagesAreHandedOverUnlessInvisible)
{
    PresenceRig rig;
    rig.goOnline();
    rig.transport.arrive(kPeer, QStringLiteral("OFFMG?10.0.0.2~!@~"));
    EXPECT_EQ(rig.messageStore.calls, QStringList{"SendUserTheirOfflineMessages 10.0.0.2"});
    rig.network.setMyStatusValue(StatusCode::Invisible);
    rig.transport.arrive(kPeer, QStringLiteral("OFFMG?10.0.0.2~!@~"));
    EXPECT_EQ(rig.messageStore.calls.size(), 1);
}

TEST(PresenceExchange, StartupCompleteWaitsForTheLastPresenceMessage)
{
    PresenceRig rig;
    rig.goOnline();
    const QTimer &timer = rig.presence.startupCompleteTimer();
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.interval(), 5000);

    rig.presence.setStartupInProgress(true);
    rig.presence.EnableStartupCompleteTimer();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 5000);

    rig.transport.arrive(kPeer, QStringLiteral("ALIVE!10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0"));
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 500);

    rig.addContact(QStringLiteral("10.0.0.3"), StatusCode::Offline);
    rig.addContact(QStringLiteral("10.0.0.4"), StatusCode::Invisible);
    // 10.0.0.4 probed a moment ago: its request for stored messages still waits (behind
    // the copy's own datagrams, as work the probe caused).
    rig.transport.arrive(QStringLiteral("10.0.0.4"), QStringLiteral("ALIVE?10.0.0.4~!@~Ann~!@~a.gif~!@~1.0.5~!@~4"));
    rig.mainWindow.calls.clear();
    rig.presence.tmrStartupComplete_Timer();
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(rig.presence.StartupInProgress());
    EXPECT_EQ(rig.mainWindow.calls, QStringList{"RefreshUsersList"});
    EXPECT_EQ(rig.messageStore.calls, QStringList{"ReadIncomingMessageFiles"});
    EXPECT_EQ(rig.queuedTexts(),
              (QStringList{"10.0.0.2 OFFMG?10.0.0.1~!@~", "10.0.0.2 NWUS2?10.0.0.1~!@~", "10.0.0.4 NWUS2?10.0.0.1~!@~",
                           "10.0.0.4 OFFMG?10.0.0.1~!@~"}))
        << "each present contact asked once for its stored messages";

    // A presence message after it fired leaves it disabled; it keeps the short interval.
    rig.transport.arrive(kPeer, QStringLiteral("ALIVE!10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0"));
    EXPECT_FALSE(timer.isActive());
    rig.presence.cmdStatusOnline_Click();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 500);
}

// Presence messages make the start-up wait a moment for more, but whatever keeps
// arriving, it completes at the latest half a second after its interval: a probe every
// 0.4 s from anyone does not hold it open. A quiet moment ends it sooner.
TEST(PresenceExchange, StartupCompletesInAFixedTimeWhateverArrives)
{
    PresenceRig rig;
    rig.goOnline();
    rig.presence.setClock([&] { return rig.now; });
    const QTimer &timer = rig.presence.startupCompleteTimer();
    const QString probe = QStringLiteral("ALIVE?10.0.0.7~!@~Eve~!@~e.gif~!@~1.0.5~!@~0");

    struct Case {
        int interval; // of the enabling
        int firstAt;  // the first presence message, then one every 400 ms
    };
    // The first enabling waits 5 s; once a message came, later enablings wait 500 ms.
    for (const Case c : {Case{5000, 0}, Case{500, 100}}) {
        const qint64 enabled = rig.now;
        rig.presence.EnableStartupCompleteTimer();
        ASSERT_EQ(timer.interval(), c.interval);
        const qint64 deadline = c.interval + PresenceExchange::kStartupSettleInterval;
        for (qint64 t = c.firstAt; t < deadline + 800; t += 400) {
            rig.now = enabled + t;
            rig.transport.arrive(QStringLiteral("10.0.0.7"), probe);
            ASSERT_TRUE(timer.isActive());
            EXPECT_LE(t + timer.interval(), std::max(t, deadline)) << "due past the deadline at " << t;
        }
        rig.presence.tmrStartupComplete_Timer();
        EXPECT_FALSE(timer.isActive());
    }

    // A message and then a quiet moment: due half a second after the message.
    const qint64 enabled = rig.now;
    rig.presence.EnableStartupCompleteTimer();
    rig.now = enabled + 200;
    rig.transport.arrive(QStringLiteral("10.0.0.7"), probe);
    EXPECT_EQ(timer.interval(), 500);
}

TEST(PresenceExchange, StatusBarCountsTheUserAndEveryPresentContact)
{
    PresenceRig rig;
    rig.goOnline();
    EXPECT_EQ(PresenceExchange::GetStatusText(7), QString());
    EXPECT_EQ(PresenceExchange::GetStatusText(3), QStringLiteral("Do Not Disturb"));

    struct Case {
        qint32 myStatus;
        QList<qint32> contacts;
        const char *text;
    };
    const Case cases[] = {
        {StatusCode::Online, {}, "     Online  (1 user online)"},
        {StatusCode::DoNotDisturb, {StatusCode::Online}, "     Do Not Disturb  (2 users online)"},
        {StatusCode::Away,
         {StatusCode::Online, StatusCode::Invisible, StatusCode::Offline},
         "     Away  (3 users online)"},
        {StatusCode::Offline, {StatusCode::Online}, "     Offline"},
    };
    for (const Case &c : cases) {
        PresenceRig r;
        r.network.setMyStatusValue(c.myStatus);
        for (qsizetype i = 0; i < c.contacts.size(); ++i)
            r.addContact(QStringLiteral("10.0.1.%1").arg(i + 2), c.contacts.at(i));
        r.presence.UpdateOnlineCount();
        EXPECT_EQ(r.mainWindow.statusBarTexts.last(), QString::fromLatin1(c.text));
        EXPECT_EQ(r.mainWindow.ownNames.last(), QStringLiteral("Me"));
    }
}

// ---- own status ---------------------------------------------------------------------------

class OwnStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.transport.address = QStringLiteral("10.0.0.1");
        writeBroadcastAddresses(rig.settingsFile.store, {QStringLiteral("10.0.0.255")});
        rig.network.StartWinsockControls();
        // Two contacts: one present, one offline.
        rig.addContact(QStringLiteral("10.0.0.2"), StatusCode::Online);
        rig.addContact(QStringLiteral("10.0.0.3"), StatusCode::Offline);
    }

    static QString alive(const char *to, qint32 status)
    {
        return QStringLiteral("%1 ALIVE?10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~%2").arg(QLatin1String(to)).arg(status);
    }

    PresenceRig rig;
};

// Every way back to being seen asks the contacts again for what they hold for this copy
// (the start-up-complete exchange): from offline, and from invisible, whose requests the
// contacts never heard.
TEST_F(OwnStatusTest, EachChangeTellsThePeersWhatItShould)
{
    const QString dying = QStringLiteral("10.0.0.2 DYING!10.0.0.1~!@~testhost");
    const auto status = [](qint32 s) { return QStringLiteral("10.0.0.2 STTUS!10.0.0.1~!@~%1").arg(s); };
    const auto sweep = [](qint32 s) {
        return QStringList{alive("10.0.0.255", s), alive("10.0.0.2", s), alive("10.0.0.3", s)};
    };
    struct Case {
        const char *name;
        qint32 from;
        qint32 to;
        QStringList sent;
        bool socketsOpenAfter;
        bool asksForHeld;
    };
    const Case cases[] = {
        {"offline to online: one sweep", StatusCode::Offline, StatusCode::Online, sweep(0), true, true},
        {"offline to away (the saved status at start): two sweeps", StatusCode::Offline, StatusCode::Away,
         sweep(2) + sweep(2), true, true},
        {"offline to do not disturb: two sweeps", StatusCode::Offline, StatusCode::DoNotDisturb, sweep(3) + sweep(3),
         true, true},
        {"offline to invisible: silent", StatusCode::Offline, StatusCode::Invisible, {}, true, false},
        {"online to invisible", StatusCode::Online, StatusCode::Invisible, {dying, status(4)}, true, false},
        {"invisible to online: one sweep, as from offline", StatusCode::Invisible, StatusCode::Online, sweep(0), true,
         true},
        {"invisible to do not disturb: one sweep", StatusCode::Invisible, StatusCode::DoNotDisturb, sweep(3), true,
         true},
        {"online to away", StatusCode::Online, StatusCode::Away, {status(2)}, true, false},
        {"away to offline", StatusCode::Away, StatusCode::Offline, {dying}, false, false},
        {"online to online", StatusCode::Online, StatusCode::Online, {}, true, false},
    };
    for (const Case &c : cases) {
        PresenceRig r;
        writeBroadcastAddresses(r.settingsFile.store, {QStringLiteral("10.0.0.255")});
        if (c.from != StatusCode::Offline)
            r.network.StartWinsockControls();
        r.addContact(QStringLiteral("10.0.0.2"),
                     c.from == StatusCode::Offline ? StatusCode::Offline : StatusCode::Online);
        r.addContact(QStringLiteral("10.0.0.3"), StatusCode::Offline);
        r.network.setMyStatusValue(c.from);
        r.presence.SetMyStatus(c.to, false);
        EXPECT_EQ(r.sentTexts(), c.sent) << c.name;
        EXPECT_EQ(r.network.MyStatus(), c.to) << c.name;
        EXPECT_EQ(r.transport.isDatagramSocketOpen(), c.socketsOpenAfter) << c.name;

        // A contact answers; when the exchange is due, it is asked for what it holds.
        r.transport.arrive(QStringLiteral("10.0.0.2"), QStringLiteral("ALIVE!10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0"));
        EXPECT_EQ(r.presence.startupCompleteTimer().isActive(), c.asksForHeld) << c.name;
        if (r.presence.startupCompleteTimer().isActive())
            r.presence.tmrStartupComplete_Timer();
        EXPECT_EQ(r.queuedTexts().contains(QStringLiteral("10.0.0.2 OFFMG?10.0.0.1~!@~")), c.asksForHeld) << c.name;
    }
}

TEST_F(OwnStatusTest, GoingOfflineSendsTheQueueFirstAndMarksEveryoneOffline)
{
    rig.network.setMyStatusValue(StatusCode::Online);
    rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.2"),
                                     QStringLiteral("MESSG!10.0.0.1~!@~hello~!@~s1~!@~10.0.0.2"));
    rig.presence.cmdStatusOffline_Click();
    EXPECT_EQ(
        rig.sentTexts(),
        (QStringList{"10.0.0.2 MESSG!10.0.0.1~!@~hello~!@~s1~!@~10.0.0.2", "10.0.0.2 DYING!10.0.0.1~!@~testhost"}));
    EXPECT_EQ(rig.network.sendQueue().Count(), 0);
    for (const auto &user : rig.network.userCollection())
        EXPECT_EQ(user->ActiveMode, StatusCode::Offline);
    EXPECT_EQ(rig.network.userCollection().Item(QStringLiteral("10.0.0.2"))->LastActiveMode, StatusCode::Online);
    EXPECT_FALSE(rig.transport.isDatagramSocketOpen());
    EXPECT_EQ(rig.mainWindow.statusBarTexts.last(), QStringLiteral("     Offline"));

    // Offline again: nothing sent, the sockets closed again.
    rig.clearRecords();
    rig.transport.opens.clear();
    rig.presence.SetMyStatus(StatusCode::Offline, false);
    EXPECT_TRUE(rig.transport.sent.isEmpty());
    EXPECT_EQ(rig.transport.opens, QStringList{"close"});
}

// Back from invisible, every contact and every broadcast address is probed once, as
// from offline: the contacts that never heard from this copy (a newcomer that probed it
// while it was invisible among them) see it, and it sees them. Those messages are held
// for ask for them after that one probe; none is probed twice.
TEST_F(OwnStatusTest, LeavingInvisibleShowsTheUserToEveryoneAndEveryoneToTheUser)
{
    rig.addContact(QStringLiteral("10.0.0.4"), StatusCode::Away);
    rig.addContact(QStringLiteral("10.0.0.5"), StatusCode::Invisible);
    rig.messageStore.held = {QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.5")};
    rig.network.setMyStatusValue(StatusCode::Invisible);
    rig.transport.arrive(QStringLiteral("10.0.0.9"),
                         QStringLiteral("ALIVE?10.0.0.9~!@~Newcomer~!@~n.gif~!@~1.0.5~!@~0"));
    ASSERT_TRUE(rig.transport.sent.isEmpty()) << "an invisible copy does not answer";

    rig.presence.cmdStatusOnline_Click();
    rig.presence.reachability().timerDue();
    QStringList probed;
    for (const QString &text : rig.sentTexts()) {
        EXPECT_TRUE(text.contains(QLatin1String(" ALIVE?10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~0"))) << qPrintable(text);
        probed << text.section(u' ', 0, 0);
    }
    EXPECT_EQ(probed, (QStringList{"10.0.0.255", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.9"}));
    EXPECT_TRUE(rig.presence.startupCompleteTimer().isActive());
}

// The probe sweep shows this copy to everyone it reaches: never while it is offline or
// invisible, whoever asks for it (a saved preference, the connections editor).
TEST_F(OwnStatusTest, TheProbeSweepRevealsNothingWhileOfflineOrInvisible)
{
    for (const qint32 status : {StatusCode::Offline, StatusCode::Invisible, StatusCode::Online}) {
        rig.clearRecords();
        rig.network.setMyStatusValue(status);
        rig.presence.RefreshServers();
        EXPECT_EQ(rig.sentTexts().size(), status == StatusCode::Online ? 2 : 0) << status;
    }
}

// The sockets move to another local address (the connections editor saved one): what
// waits in the send queue leaves from the old address; seen, this copy says goodbye from
// it before it leaves it, so its contacts do not keep it there, and the sweep that
// follows asks every contact again from the new one. Invisible it tells nobody anything;
// offline the sockets stay closed.
TEST(PresenceExchange, MovingToAnotherLocalAddressSaysGoodbyeFromTheOldOneFirst)
{
    const QString probe = QStringLiteral("ALIVE?10.0.0.7~!@~Me~!@~people~!@~0.0.0~!@~%1");
    struct Case {
        const char *name;
        qint32 status;
        const char *chosen;
        QStringList sent;
        QStringList opens;
    };
    const Case cases[] = {
        {"online, another address",
         StatusCode::Online,
         "10.0.0.7",
         {"10.0.0.2 OFFMG?10.0.0.1~!@~", "10.0.0.2 DYING!10.0.0.1~!@~testhost", "10.0.0.255 " + probe.arg(0),
          "10.0.0.2 " + probe.arg(0), "10.0.0.3 " + probe.arg(0)},
         {"close", "udp 10.0.0.7", "tcp 10.0.0.7"}},
        {"away, the same address",
         StatusCode::Away,
         "10.0.0.1",
         {"10.0.0.255 ALIVE?10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~2",
          "10.0.0.3 ALIVE?10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~2"},
         {"close", "udp 10.0.0.1", "tcp 10.0.0.1"}},
        {"invisible, another address",
         StatusCode::Invisible,
         "10.0.0.7",
         {"10.0.0.2 OFFMG?10.0.0.1~!@~"},
         {"close", "udp 10.0.0.7", "tcp 10.0.0.7"}},
        {"offline, another address", StatusCode::Offline, "10.0.0.7", {}, {}},
    };
    for (const Case &c : cases) {
        PresenceRig rig;
        writeBroadcastAddresses(rig.settingsFile.store, {QStringLiteral("10.0.0.255")});
        rig.settings.LastKnownLocalIP = QStringLiteral("10.0.0.1");
        if (c.status != StatusCode::Offline)
            rig.network.StartWinsockControls();
        rig.network.setMyStatusValue(c.status);
        rig.addContact(QStringLiteral("10.0.0.2"),
                       c.status == StatusCode::Offline ? StatusCode::Offline : StatusCode::Online);
        rig.addContact(QStringLiteral("10.0.0.3"), StatusCode::Offline);
        rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.2"), QStringLiteral("OFFMG?10.0.0.1~!@~"));
        rig.transport.opens.clear();

        // The connections editor's Save: the choice, the restart, the sweep.
        rig.network.setChosenLocalIP(QString::fromLatin1(c.chosen));
        rig.network.RestartWinsockControls();
        rig.presence.RefreshServers();
        EXPECT_EQ(rig.sentTexts(), c.sent) << c.name;
        EXPECT_EQ(rig.transport.opens, c.opens) << c.name;
    }
}

TEST_F(OwnStatusTest, AnEndWithoutSavingTellsNobody)
{
    rig.network.setMyStatusValue(StatusCode::Online);
    rig.mainWindow.quitWithoutSaving = true;
    rig.presence.SetMyStatus(StatusCode::Offline, false);
    EXPECT_TRUE(rig.transport.sent.isEmpty());
}

TEST_F(OwnStatusTest, TrayShowsTheStatusOrBlinksForUnreadMessages)
{
    rig.network.setMyStatusValue(StatusCode::Online);
    rig.messageWindows.firstWaitingSender = QStringLiteral("Bob");
    rig.presence.SetMyStatus(StatusCode::DoNotDisturb, false);
    rig.presence.SetMyStatus(rig.network.MyStatus(), true);
    rig.presence.SetMyStatus(rig.network.MyStatus(), true);
    rig.presence.SetMyStatus(rig.network.MyStatus(), true);
    rig.clearRecords();
    rig.presence.SetMyStatus(rig.network.MyStatus(), false);
    EXPECT_EQ(rig.mainWindow.trayPictures, (QStringList{"dnd", "message", "messageflash", "message", "dnd"}));
    EXPECT_EQ(
        rig.mainWindow.trayTips,
        (QStringList{"Do Not Disturb", "Message from Bob", "Message from Bob", "Message from Bob", "Do Not Disturb"}));
    EXPECT_EQ(rig.mainWindow.statusPictures, (QStringList{"dnd", "", "", "", "dnd"}))
        << "the status picture keeps the status while the tray blinks";
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "blinking and repeating the status send nothing";
}

TEST_F(OwnStatusTest, MenuCommandsSetTheStatusAndTheManualAwayFlag)
{
    rig.network.setMyStatusValue(StatusCode::Online);
    struct Step {
        void (PresenceExchange::*command)();
        qint32 status;
        bool manuallyAway;
    };
    const Step steps[] = {
        {&PresenceExchange::cmdStatusAway_Click, StatusCode::Away, true},
        {&PresenceExchange::cmdStatusDND_Click, StatusCode::DoNotDisturb, false},
        {&PresenceExchange::cmdStatusAway_Click, StatusCode::Away, true},
        {&PresenceExchange::cmdStatusInvisible_Click, StatusCode::Invisible, false},
        {&PresenceExchange::cmdStatusAway_Click, StatusCode::Away, true},
        {&PresenceExchange::cmdStatusOnline_Click, StatusCode::Online, false},
        {&PresenceExchange::cmdStatusOffline_Click, StatusCode::Offline, false},
    };
    for (const Step &step : steps) {
        (rig.presence.*step.command)();
        EXPECT_EQ(rig.network.MyStatus(), step.status);
        EXPECT_EQ(rig.settings.ManuallySetAway, step.manuallyAway);
    }
    EXPECT_TRUE(rig.presence.startupCompleteTimer().isActive()) << "Online enables the start-up-complete exchange";
}

} // namespace
