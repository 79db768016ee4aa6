// What a copy answers to the requests for files, pictures and helper files: nothing to
// an address that is no contact (a request under another machine's address must not
// make the copy send to it), and to a contact no more bytes per second than its budget.
// Files the user offered to a peer go to that peer whatever it is, at full speed.

#include "FileTransfers.h"
#include "HelperFiles.h"
#include "PresenceRig.h"
#include "WholeFileTransfers.h"
#include "mdlCipher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace networktest;

namespace {

const QString kOwn = QStringLiteral("10.0.0.1");
const QString kContact = QStringLiteral("10.0.0.2");
const QString kOtherContact = QStringLiteral("10.0.0.3");
const QString kStranger = QStringLiteral("10.0.0.77");
const QString kHelper = HelperFiles::kIdleCheckLibrary;
constexpr qint64 kHelperSize = 60000;

struct BoundsRig : PresenceRig {
    QTemporaryDir data;
    FileTransfers files{network, messageWindows};
    WholeFileTransfers whole{network, presence};
    qint64 clock = 5000;

    BoundsRig()
    {
        goOnline();
        addContact(kContact, StatusCode::Online);
        addContact(kOtherContact, StatusCode::Offline);
        files.setDataFolder(data.path());
        network.answerBudget().setClock([this] { return clock; });
        write(QStringLiteral("Emotes/smile.gif"), "GIF89a" + QByteArray(100, 's'));
        write(QStringLiteral("Images/cat.gif"), "GIF89a" + QByteArray(5000, 'c'));
        write(QStringLiteral("Sent files/big.bin"), QByteArray(3 * 1024 * 1024, 'b'));
        mainWindow.imageFiles.insert(QStringLiteral("cat.ico"), QByteArray(1000, 'i'));
        mainWindow.programFiles.insert(kHelper, QByteArray(kHelperSize, 'h'));
    }

    void write(const QString &relative, const QByteArray &bytes) const
    {
        const QString path = data.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // A request as the peer from sends it: the name scrambled for this copy.
    void ask(const QString &from, const char *command, const QString &name, const QString &tail = {})
    {
        transport.arrive(
            from, QLatin1String(command) + from + QStringLiteral("~!@~") + mdlCipher::EncryptText(kOwn, name) + tail);
    }

    // The bytes sent so far, to every host.
    qint64 bytesSent() const
    {
        qint64 bytes = 0;
        for (const QByteArray &sent : transport.sentBytes)
            bytes += sent.size();
        return bytes;
    }

    // The bytes sent to host so far.
    qint64 bytesTo(const QString &host) const
    {
        qint64 bytes = 0;
        for (qsizetype i = 0; i < transport.sent.size(); ++i) {
            if (transport.sent.at(i).host == host)
                bytes += transport.sentBytes.at(i).size();
        }
        return bytes;
    }
};

// Every request that makes the copy send a file's bytes, or its size.
struct Request {
    const char *command;
    const char *name;
    const char *tail;
};
const Request kRequests[] = {
    {"FILES?", "images\\cat.gif", ""},
    {"FLCNK?", "images\\cat.gif", "~!@~1~!@~5006"},
    {"FILES?", "smile", ""},
    {"FLCNK?", "emotes\\smile.gif", "~!@~1~!@~106"},
    {"IMAGE?", "cat.ico", ""},
    {"IMAGE?", "missing.ico", ""},
    {"SYSDL?", "VarloIdleCheck.dll", ""},
};

TEST(AnswerBounds, OnlyContactsAreAnswered)
{
    for (const Request &r : kRequests) {
        BoundsRig rig;
        const std::string label = std::string(r.command) + ' ' + r.name;
        rig.ask(kStranger, r.command, QLatin1String(r.name), QLatin1String(r.tail));
        EXPECT_TRUE(rig.transport.sent.isEmpty()) << label << ": a stranger is answered";
        rig.ask(kContact, r.command, QLatin1String(r.name), QLatin1String(r.tail));
        rig.ask(kOtherContact, r.command, QLatin1String(r.name), QLatin1String(r.tail));
        EXPECT_EQ(rig.transport.sentTo(kContact).size(), 1) << label;
        EXPECT_EQ(rig.transport.sentTo(kOtherContact).size(), 1) << label << ": a contact shown offline";
    }
}

// A file the user offered goes to the peer it was offered to, contact or not, and is not
// slowed by the budget: a stop-and-wait transfer asks as fast as its answers come.
TEST(AnswerBounds, OfferedFilesGoToTheirPeerAtFullSpeed)
{
    BoundsRig rig;
    const QString name = QStringLiteral("Sent files\\big.bin");
    rig.files.RegisterFileOffer(kStranger, QStringLiteral("big.bin"));
    rig.ask(kStranger, "FILES?", name);
    ASSERT_EQ(rig.transport.sentTo(kStranger).size(), 1);
    const qint64 pieces = 3 * 1024 * 1024 / FileTransfers::kChunkSize;
    for (qint64 piece = 0; piece < pieces; ++piece) {
        rig.ask(kStranger, "FLCNK?", name,
                QStringLiteral("~!@~%1~!@~%2").arg(piece * FileTransfers::kChunkSize + 1).arg(3 * 1024 * 1024));
    }
    EXPECT_EQ(rig.transport.sentTo(kStranger).size(), pieces + 1);
    EXPECT_GT(rig.bytesTo(kStranger), 3 * AnswerBudget::kBurstBytes);
}

// A contact that asks and asks (or a stranger that sends under a contact's address) is
// answered with no more than the budget allows: the whole allowance at once, then what
// refills per second. Each contact has an allowance of its own.
TEST(AnswerBounds, AContactIsAnsweredWithinItsBudgetPerSecond)
{
    BoundsRig rig;
    const qint64 answer = 10 + kHelper.size() + kHelperSize;
    const auto flood = [&](const QString &from, int requests) {
        for (int i = 0; i < requests; ++i)
            rig.ask(from, "SYSDL?", kHelper);
    };

    flood(kContact, 100);
    const qint64 first = rig.bytesTo(kContact);
    EXPECT_EQ(first, AnswerBudget::kBurstBytes / answer * answer);

    flood(kOtherContact, 1);
    EXPECT_EQ(rig.bytesTo(kOtherContact), answer) << "each contact has its own allowance";

    // Half a second later half a second's worth, and nothing more however many ask.
    rig.clock += 500;
    flood(kContact, 100);
    const qint64 refilled = (AnswerBudget::kBurstBytes - first) + AnswerBudget::kBytesPerSecond / 2;
    EXPECT_EQ(rig.bytesTo(kContact) - first, refilled / answer * answer);

    // A long pause refills the allowance to its whole, never beyond.
    rig.transport.sent.clear();
    rig.transport.sentBytes.clear();
    rig.clock += 3600 * 1000;
    flood(kContact, 100);
    EXPECT_EQ(rig.bytesTo(kContact), AnswerBudget::kBurstBytes / answer * answer);

    // Pictures and pieces draw on the same allowance.
    rig.transport.sent.clear();
    rig.transport.sentBytes.clear();
    const qint64 picture = 10 + 7 + 1000;
    for (int i = 0; i < 100; ++i)
        rig.ask(kContact, "IMAGE?", QStringLiteral("cat.ico"));
    const qsizetype pictures = rig.transport.sent.size();
    EXPECT_EQ(pictures, AnswerBudget::kBurstBytes % answer / picture);
    rig.ask(kContact, "FLCNK?", QStringLiteral("images\\cat.gif"), QStringLiteral("~!@~1~!@~5006"));
    EXPECT_EQ(rig.transport.sent.size(), pictures);
    rig.clock += 1000;
    rig.ask(kContact, "FLCNK?", QStringLiteral("images\\cat.gif"), QStringLiteral("~!@~1~!@~5006"));
    EXPECT_EQ(rig.transport.sent.size(), pictures + 1);
}

// One forged announcement makes any address a contact; requests under many such
// addresses are answered, all together, with no more than the total budget: the whole
// of it at once, then what refills per second, whatever each requester has left.
TEST(AnswerBounds, AllRequestersTogetherStayWithinTheTotalBudget)
{
    const qint64 totalBurst = AnswerBudget::kTotalBurstBytes;
    const qint64 totalPerSecond = AnswerBudget::kTotalBytesPerSecond;
    BoundsRig rig;
    const qint64 answer = 10 + kHelper.size() + kHelperSize;
    QStringList requesters;
    for (int i = 1; i <= 200; ++i) {
        requesters << QStringLiteral("10.0.1.%1").arg(i);
        rig.addContact(requesters.last(), StatusCode::Online);
    }
    // The bytes answered to one request from each requester.
    const auto everyoneAsks = [&] {
        const qint64 before = rig.bytesSent();
        for (const QString &requester : std::as_const(requesters))
            rig.ask(requester, "SYSDL?", kHelper);
        return rig.bytesSent() - before;
    };

    EXPECT_EQ(everyoneAsks(), totalBurst / answer * answer);
    rig.clock += 250;
    const qint64 quarter = everyoneAsks();
    EXPECT_LE(quarter, totalPerSecond / 4 + answer);
    EXPECT_GE(quarter, totalPerSecond / 4 - answer);
    // Each requester still has most of its own allowance: only the total holds them.
    for (int second = 0; second < 5; ++second) {
        rig.clock += 1000;
        EXPECT_LE(everyoneAsks(), totalPerSecond + answer);
    }
}

TEST(AnswerBounds, AllowancesOfManyRequestersStayBounded)
{
    AnswerBudget budget;
    qint64 now = 0;
    budget.setClock([&] { return now; });
    // Many requesters, each spending a little; then, once they are whole again, one
    // more still gets a whole allowance and the earlier ones do too.
    for (int i = 0; i < 10000; ++i)
        EXPECT_TRUE(budget.spend(QStringLiteral("10.9.%1.%2").arg(i / 250).arg(i % 250), 100));
    now += 2000;
    EXPECT_TRUE(budget.spend(QStringLiteral("10.8.0.1"), AnswerBudget::kBurstBytes));
    EXPECT_FALSE(budget.spend(QStringLiteral("10.8.0.1"), 1));
    EXPECT_TRUE(budget.spend(QStringLiteral("10.9.0.0"), AnswerBudget::kBurstBytes));
    EXPECT_FALSE(budget.spend(QStringLiteral("10.9.0.1"), AnswerBudget::kBurstBytes + 1));
}

} // namespace
