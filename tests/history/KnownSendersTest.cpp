// Who the user acted on: only the user's own acts make a sender one, they survive every
// restart, and the first start of this build finds them in what only those acts wrote.
#include "HistoryCipher.h"
#include "HistoryTestSupport.h"
#include "KnownSenders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace historytest;

namespace {

const QString kWrote = QStringLiteral("10.0.0.2");     // has the user's own message in its history
const QString kHeld = QStringLiteral("10.0.0.3");      // has a message of the user's in "Outgoing"
const QString kRenamed = QStringLiteral("10.0.0.4");   // named or grouped by the user, in the lists
const QString kStranger = QStringLiteral("10.0.0.5");  // sent one message, which was read
const QString kAnnounced = QStringLiteral("10.0.0.6"); // only announced itself
const QString kWaiting = QStringLiteral("10.0.0.7");   // has messages waiting unread

QByteArray field(const QString &text)
{
    return HistoryCipher(QString(kDefaultHistoryKey)).encryptText(text);
}

QByteArray storeRecord(const QList<QByteArray> &fields)
{
    QByteArray out;
    for (const QByteArray &f : fields)
        out += textField(f);
    return out;
}

class KnownSendersTest : public ::testing::Test
{
protected:
    KnownSendersTest()
    {
        for (const char *folder : {"History", "Outgoing", "Incoming"})
            QDir().mkpath(host.path(QLatin1String(folder)));
    }

    void writeHistory(const QString &address, const QByteArray &records)
    {
        writeFile(host.path(QStringLiteral("History/") + address), QByteArray("lehntcq000") + records);
    }
    QByteArray received(const QString &text) const
    {
        return historyRecord(-1, field(text), field(QStringLiteral("Someone")), 45000.5);
    }
    QByteArray sent(const QString &text) const
    {
        return historyRecord(0, field(text), field(QStringLiteral("Someone")), 45000.6);
    }
    // The data folder an earlier build left.
    void leaveEarlierData()
    {
        writeHistory(kWrote, received(QStringLiteral("hello")) + sent(QStringLiteral("hi")));
        writeHistory(kStranger, received(QStringLiteral("buy now")));
        writeFile(host.path(QStringLiteral("Outgoing/") + kHeld),
                  storeRecord({field(QStringLiteral("held")), "", kHeld.toLatin1(), "", "t", "d", "S"}));
        writeFile(host.path(QStringLiteral("Incoming/") + kWaiting),
                  storeRecord({field(QStringLiteral("wait")), "", kWaiting.toLatin1(), "", "t", "d", "S"}));
    }
    QString ownFile() const { return KnownSenders::filePath(host.userPath); }

    FakeHistoryHost host;
};

// The first start of this build finds the senders the user acted on in what only the
// user's acts wrote: its own messages in the history and in "Outgoing", and the names
// and groups of the lists. A message received and read, waiting messages or an address
// in the contact list make nobody one, at that start or any later one; what a
// stranger's history held then is the user's and is kept aside from what comes later.
TEST_F(KnownSendersTest, TheFirstStartFindsOnlyWhomTheUserActedOn)
{
    leaveEarlierData();
    const qint64 strangersHistory = QFileInfo(host.path(QStringLiteral("History/") + kStranger)).size();
    for (int start = 0; start < 3; ++start) {
        KnownSenders known;
        known.startRun(host.userPath, {kRenamed});
        for (const QString &own : {kWrote, kHeld, kRenamed})
            EXPECT_TRUE(known.alreadyHad(own)) << qPrintable(own) << " at start " << start;
        for (const QString &other : {kStranger, kAnnounced, kWaiting})
            EXPECT_FALSE(known.alreadyHad(other)) << qPrintable(other) << " at start " << start;
        EXPECT_EQ(known.historyKeptBefore(kStranger), strangersHistory) << start;
        EXPECT_EQ(known.historyKeptBefore(kWrote), 0) << start;
        // The stranger goes on writing; nothing it sends, and no restart, changes its standing.
        writeHistory(kStranger, received(QStringLiteral("buy now")).repeated(start + 2));
    }
    EXPECT_TRUE(QFileInfo::exists(ownFile()));
}

// The program logs what it sends on its own (its answer to a click on a question or an
// offer, its own file offers) as sent messages and keeps them in "Outgoing" until they
// are confirmed, but the user wrote none of them: only a sent text the caller tells a
// typed one counts at the first start, in the history (encrypted or in the older plain
// form) and in "Outgoing" alike. A sent text that cannot be read counts; without the
// caller's word every sent text does.
TEST_F(KnownSendersTest, TheProgramsOwnTextsAreNoMessagesTheUserWrote)
{
    const QString yes = QStringLiteral("Response to: Lunch?\r\nYes");
    const QString no = QStringLiteral("Response to: Coffee?\r\nNo");
    const QString declined = QStringLiteral("cancelfilead:!a.txt~!@~Declined receiving of: a.txt<br><br>");
    const QStringList programs{yes, no, declined};
    const KnownSenders::TypedByUser typed = [&](const QString &text) { return !programs.contains(text); };
    const auto held = [&](const QString &address, const QStringList &texts) {
        QByteArray records;
        for (const QString &text : texts)
            records += storeRecord({field(text), "", address.toLatin1(), "", "t", "d", "S"});
        writeFile(host.path(QStringLiteral("Outgoing/") + address), records);
    };

    const QString answered = QStringLiteral("10.0.0.30");
    const QString answeredPlain = QStringLiteral("10.0.0.31");
    const QString answeredAndWrote = QStringLiteral("10.0.0.32");
    const QString unreadable = QStringLiteral("10.0.0.33");
    const QString heldAnswers = QStringLiteral("10.0.0.34");
    const QString heldAnswerAndTyped = QStringLiteral("10.0.0.35");
    const QString heldUnreadable = QStringLiteral("10.0.0.36");
    writeHistory(answered, received(QStringLiteral("query:!Lunch?")) + sent(yes) + sent(no) + sent(declined));
    writeFile(host.path(QStringLiteral("History/") + answeredPlain),
              historyRecord(0, no.toLatin1(), "Someone", 45000.7));
    writeHistory(answeredAndWrote, sent(yes) + sent(QStringLiteral("See you at noon")));
    writeHistory(unreadable, historyRecord(0, "not a cipher text", field(QStringLiteral("Someone")), 45000.6));
    held(heldAnswers, {declined, yes});
    held(heldAnswerAndTyped, {no, QStringLiteral("on my way")});
    writeFile(host.path(QStringLiteral("Outgoing/") + heldUnreadable),
              storeRecord({"not a cipher text", "", heldUnreadable.toLatin1(), "", "t", "d", "S"}));

    {
        KnownSenders known;
        known.startRun(host.userPath, {}, QString(kDefaultHistoryKey), typed);
        for (const QString &address : {answered, answeredPlain, heldAnswers})
            EXPECT_FALSE(known.alreadyHad(address)) << qPrintable(address);
        for (const QString &address : {answeredAndWrote, unreadable, heldAnswerAndTyped, heldUnreadable})
            EXPECT_TRUE(known.alreadyHad(address)) << qPrintable(address);
        // Their history is the user's from before, as any stranger's.
        EXPECT_GT(known.historyKeptBefore(answered), 0);
    }
    QFile::remove(ownFile());
    KnownSenders withoutWord;
    withoutWord.startRun(host.userPath, {}, QString(kDefaultHistoryKey));
    for (const QString &address : {answered, answeredPlain, heldAnswers})
        EXPECT_TRUE(withoutWord.alreadyHad(address)) << qPrintable(address);
}

// A message typed in a conversation, or in a window for several, is logged and kept for
// every member at once: the same text of the same moment (within a second or two) in
// several histories, and under one session id in several "Outgoing" files. The first
// start makes none of them the user's own by it, whoever brought them in; only a message
// typed for one contact alone counts, also when its text was sent to several at another
// time. A member's record held in "Outgoing" after the others' went is known by the same
// text in its history, logged for the others too. An address the contact list does not
// hold and that never wrote had no window of its own to be written in: an invitation that
// lists no one but this copy makes a conversation of its sender alone, and the reply there
// makes it none of the user's.
TEST_F(KnownSendersTest, TheFirstStartCountsNoMemberOfAConversation)
{
    constexpr double kSecond = 1.0 / 86400;
    const auto sentAt = [](const QString &text, double when) {
        return historyRecord(0, field(text), field(QStringLiteral("Someone")), when);
    };
    const auto held = [&](const QString &address, const QString &text, const QString &session) {
        QFile file(host.path(QStringLiteral("Outgoing/") + address));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(storeRecord({field(text), "", address.toLatin1(), "", "t", "d", session.toLatin1()}));
    };
    const auto address = [](int group, int n) { return QStringLiteral("10.%1.0.%2").arg(group).arg(n); };
    const double t = 45000.5;

    // A stranger's join naming a contact, and the user's reply: both logged; and an
    // invitation whose conversation holds its sender alone, replied to there.
    const QString joiner = address(1, 1);
    const QString namedContact = address(1, 2);
    writeHistory(joiner, received(QStringLiteral("hi all")) + sentAt(QStringLiteral("who are you?"), t));
    writeHistory(namedContact, sentAt(QStringLiteral("who are you?"), t + kSecond));
    const QString aloneInviter = address(1, 3);
    writeHistory(aloneInviter, sentAt(QStringLiteral("and you?"), t + 50 * kSecond));
    held(aloneInviter, QStringLiteral("and you?"), QStringLiteral("I2"));
    // An invitation listing 20 addresses, and one reply, logged for all and held for the
    // silent ones; and a conversation whose history is off, held for every member.
    QStringList listed;
    for (int n = 1; n <= 20; ++n) {
        listed << address(2, n);
        writeHistory(address(2, n), sentAt(QStringLiteral("ok"), t + 2 * kSecond + (n % 3) * kSecond));
        held(address(2, n), QStringLiteral("ok"), QStringLiteral("INV"));
    }
    for (int n = 1; n <= 62; ++n) {
        listed << address(3, n);
        held(address(3, n), QStringLiteral("hello everyone"), QStringLiteral("7A1"));
    }
    // The members of a conversation whose other records were confirmed: held for one only.
    const QString leftHeld = address(4, 1);
    writeHistory(leftHeld, sentAt(QStringLiteral("see you"), t + 100 * kSecond));
    writeHistory(address(4, 2), sentAt(QStringLiteral("see you"), t + 100 * kSecond));
    held(leftHeld, QStringLiteral("see you"), QStringLiteral("C4"));

    // One-to-one windows: one text each, the same as a conversation's at another moment;
    // a contact of the list, or an address that wrote first.
    const QString wroteAlone = address(5, 1);
    const QString heldAlone = address(5, 2);
    const QString sameSecondAlone = address(5, 3);
    const QString answered = address(5, 4);
    writeHistory(wroteAlone, sentAt(QStringLiteral("ok"), t + 600 * kSecond));
    held(heldAlone, QStringLiteral("hello everyone"), QStringLiteral("1F"));
    // The same moment as the reply above, another text.
    writeHistory(sameSecondAlone, sentAt(QStringLiteral("a text of its own"), t));
    writeHistory(answered, received(QStringLiteral("are you there?")) + sentAt(QStringLiteral("yes"), t));
    const QStringList contactList{namedContact, wroteAlone, heldAlone, sameSecondAlone, address(2, 1)};

    KnownSenders known;
    known.startRun(host.userPath, {}, QString(kDefaultHistoryKey), {},
                   [&](const QString &address) { return contactList.contains(address); });
    for (const QString &member : QStringList{joiner, namedContact, aloneInviter, leftHeld, address(4, 2)} + listed)
        EXPECT_FALSE(known.alreadyHad(member)) << qPrintable(member);
    for (const QString &own : {wroteAlone, heldAlone, sameSecondAlone, answered})
        EXPECT_TRUE(known.alreadyHad(own)) << qPrintable(own);
    EXPECT_GT(known.historyKeptBefore(joiner), 0) << "what it holds is the user's from before";
}

// An act of the user's is kept at once, and every later start knows it; the listener
// hears of each sender once. Without a data folder nothing is kept on disk.
TEST_F(KnownSendersTest, AnActIsKeptAtOnceForEveryLaterStart)
{
    {
        KnownSenders known;
        known.startRun(host.userPath, {});
        QStringList heard;
        known.setListener([&](const QString &address) { heard << address; });
        known.actedOn(kStranger);
        known.actedOn(kStranger);
        known.actedOn(kAnnounced);
        EXPECT_EQ(heard, (QStringList{kStranger, kAnnounced}));
        // Killed here: nothing else is saved.
    }
    KnownSenders next;
    next.startRun(host.userPath, {});
    EXPECT_TRUE(next.alreadyHad(kStranger));
    EXPECT_TRUE(next.alreadyHad(kAnnounced));
    EXPECT_FALSE(next.alreadyHad(kWaiting));
    EXPECT_EQ(QFileInfo(ownFile()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    KnownSenders withoutFolder;
    withoutFolder.startRun(QString(), {kRenamed});
    withoutFolder.actedOn(kWrote);
    EXPECT_TRUE(withoutFolder.alreadyHad(kRenamed));
    EXPECT_TRUE(withoutFolder.alreadyHad(kWrote));
}

// A file that cannot be read as written is kept aside, never written over; the senders
// are found again as at the first start, so the user's acts recorded in the message
// files and lists still count. Lines that name no address are passed over.
TEST_F(KnownSendersTest, ADamagedFileIsKeptAsideAndTheSendersFoundAgain)
{
    leaveEarlierData();
    writeFile(ownFile(), "not the version\r\n10.0.0.99\r\n");
    KnownSenders known;
    known.startRun(host.userPath, {});
    EXPECT_EQ(readFile(ownFile() + QStringLiteral(".damaged")), "not the version\r\n10.0.0.99\r\n");
    EXPECT_TRUE(known.alreadyHad(kWrote));
    EXPECT_FALSE(known.alreadyHad(QStringLiteral("10.0.0.99")));

    writeFile(ownFile(), "version1.0\r\n10.0.0.98\r\n../etc\r\n10.0.0.97 12\r\n10.0.0.96 x\r\n\r\n");
    KnownSenders again;
    again.startRun(host.userPath, {});
    EXPECT_TRUE(again.alreadyHad(QStringLiteral("10.0.0.98")));
    EXPECT_FALSE(again.alreadyHad(QStringLiteral("../etc")));
    EXPECT_FALSE(again.alreadyHad(QStringLiteral("10.0.0.97")));
    EXPECT_EQ(again.historyKeptBefore(QStringLiteral("10.0.0.97")), 12);
    EXPECT_FALSE(again.alreadyHad(QStringLiteral("10.0.0.96")));
}

} // namespace
