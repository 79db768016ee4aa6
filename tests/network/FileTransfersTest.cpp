#include "TransferRig.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <utility>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace networktest;

namespace {

const QString kOwn = TransferRig::kOwn;
const QString kPeer = TransferRig::kPeer;

QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

QString chunkRequest(const QString &name, qint64 position, qint64 total)
{
    return QStringLiteral("%1 FLCNK?%2~!@~%3~!@~%4~!@~%5")
        .arg(kPeer, kOwn, TransferRig::toPeer(name))
        .arg(position)
        .arg(total);
}

QString chunkAnswer(const QString &name, const QString &field, qint64 total)
{
    return QStringLiteral("%1 FLCNK!%2~!@~%3~!@~%4").arg(kPeer, TransferRig::toPeer(name), field).arg(total);
}

// The descriptors of this process open on the file at path.
int openHandlesTo(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        char link[4096];
        const ssize_t length = ::readlink(QFile::encodeName(fd.filePath()).constData(), link, sizeof link - 1);
        if (length > 0 && !target.isEmpty() && QFile::decodeName(QByteArray(link, length)) == target)
            ++count;
    }
    return count;
}

// The lines a window shows at the end of a transfer, its progress aside.
QStringList endLines(const RecordingMessageWindow &window)
{
    QStringList lines;
    for (const QString &call : window.calls) {
        if (!call.startsWith(QStringLiteral("UpdateFileTransferPercentage")))
            lines << call;
    }
    return lines;
}

// ---- serving ------------------------------------------------------------------------------

TEST(FileTransfers, ServesPiecesFromTheAskedPosition)
{
    TransferRig rig;
    rig.addContact(kPeer, StatusCode::Online); // emoticons are served to contacts
    const QByteArray content = patterned(4097);
    rig.writeFile(QStringLiteral("data/Emotes/smile.gif"), content);

    // The bare name stands for the emoticon; the name goes back as it came.
    rig.arrive(QStringLiteral("FILES?10.0.0.2~!@~") + TransferRig::toUs(QStringLiteral("smile")));
    rig.arrive(QStringLiteral("FILES?10.0.0.2~!@~") + TransferRig::toUs(QStringLiteral("emotes\\smile.gif")));
    EXPECT_EQ(rig.sentTexts(),
              (QStringList{"10.0.0.2 FILES!" + TransferRig::toPeer(QStringLiteral("smile")) + "~!@~4097",
                           "10.0.0.2 FILES!" + TransferRig::toPeer(QStringLiteral("emotes\\smile.gif")) + "~!@~4097"}));

    struct Case {
        const char *position;
        QString field;
    };
    const Case cases[] = {
        {"1", TransferRig::chunk(content.left(4096))},
        {"4097", TransferRig::chunk(content.mid(4096))},
        {"4096", TransferRig::chunk(content.mid(4095))},
        {"2.6", TransferRig::chunk(content.mid(2, 4096))},
        {"4098", "EOF"},
        {"0", "EOF"},
        {"-3", "EOF"},
        {"x", "EOF"},
    };
    for (const Case &c : cases) {
        rig.transport.sent.clear();
        rig.arrive(QStringLiteral("FLCNK?10.0.0.2~!@~") + TransferRig::toUs(QStringLiteral("smile")) + "~!@~"
                   + c.position + "~!@~4097");
        EXPECT_EQ(rig.sentTexts(), QStringList{chunkAnswer(QStringLiteral("smile"), c.field, 4097)}) << c.position;
    }
    // A piece of 4096 bytes is 5464 characters in lines of 72.
    EXPECT_EQ(TransferRig::chunk(content.left(4096)).remove(QStringLiteral("\r\n")).size(), 5464);

    // A file that went away is "FNF"; one that is not there at all gets no answer.
    rig.transport.sent.clear();
    QFile::remove(rig.dataPath(QStringLiteral("Emotes/smile.gif")));
    rig.arrive(QStringLiteral("FLCNK?10.0.0.2~!@~") + TransferRig::toUs(QStringLiteral("smile")) + "~!@~1~!@~4097");
    rig.arrive(QStringLiteral("FILES?10.0.0.2~!@~") + TransferRig::toUs(QStringLiteral("smile")));
    EXPECT_EQ(rig.sentTexts(), QStringList{chunkAnswer(QStringLiteral("smile"), "FNF", 4097)});
}

// A file is found and opened once for its transfer and kept open while the peer asks
// for its pieces; it is closed when the transfer ends, when the offer is withdrawn, and
// when the peer has asked for nothing over as many ticks of the quiet timer as end a
// transfer.
TEST(FileTransfers, AServedFileIsOpenOnlyWhileItsTransferGoesOn)
{
    TransferRig rig;
    const QString name = QStringLiteral("Sent files\\big.bin");
    const QString path = rig.dataPath(QStringLiteral("Sent files/big.bin"));
    const QByteArray content = patterned(3 * 4096);
    rig.writeFile(QStringLiteral("data/Sent files/big.bin"), content);
    rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("big.bin"));
    const auto ask = [&](qint64 position) {
        rig.transport.sent.clear();
        rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(name) + "~!@~" + QString::number(position) + "~!@~12288");
        return rig.sentTexts();
    };

    rig.arrive("FILES?10.0.0.2~!@~" + TransferRig::toUs(name));
    EXPECT_EQ(openHandlesTo(path), 1) << "found when the transfer starts";
    EXPECT_EQ(ask(1), QStringList{chunkAnswer(name, TransferRig::chunk(content.left(4096)), 12288)});
    EXPECT_EQ(ask(4097), QStringList{chunkAnswer(name, TransferRig::chunk(content.mid(4096, 4096)), 12288)});
    EXPECT_EQ(openHandlesTo(path), 1) << "one handle for the whole transfer";
    // The same request from a peer the file was not offered to is not served from it.
    rig.transport.sent.clear();
    rig.arrive("FLCNK?10.0.0.3~!@~" + TransferRig::toUs(name) + "~!@~8193~!@~12288", QStringLiteral("10.0.0.3"));
    EXPECT_TRUE(rig.sentTexts().isEmpty());

    // The tick after a request keeps it, and so do quiet ticks short of the limit; the
    // next quiet tick ends the transfer and closes its file.
    for (int tick = 0; tick < FileTransfers::kServedQuietTicks; ++tick) {
        rig.transfers.tmrServedFiles_Timer();
        EXPECT_EQ(openHandlesTo(path), 1) << tick;
    }
    rig.transfers.tmrServedFiles_Timer();
    EXPECT_EQ(openHandlesTo(path), 0) << "a quiet transfer keeps its file open";
    EXPECT_FALSE(rig.transfers.servedFilesTimer().isActive());

    // A repeated request after that finds the file again and goes on where it was.
    EXPECT_EQ(ask(8193), QStringList{chunkAnswer(name, TransferRig::chunk(content.mid(8192)), 12288)});
    EXPECT_EQ(openHandlesTo(path), 1);
    EXPECT_TRUE(rig.transfers.servedFilesTimer().isActive());
    EXPECT_EQ(ask(12289), QStringList{chunkAnswer(name, "EOF", 12288)});
    EXPECT_EQ(openHandlesTo(path), 0) << "the transfer has ended";

    // Withdrawing the offer closes the file of a transfer under way.
    rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("big.bin"));
    ask(1);
    EXPECT_EQ(openHandlesTo(path), 1);
    rig.transfers.WithdrawFileOffer(kPeer, QStringLiteral("big.bin"));
    EXPECT_EQ(openHandlesTo(path), 0) << "withdrawn";
    EXPECT_TRUE(ask(4097).isEmpty());
}

// A file that changes while a peer fetches it is not served further: the peer would
// get a mix of old and new bytes, or a length other than the one announced, and take it
// for the file. It is answered "FNF", so the peer drops what it has; its handle is
// closed and the transfer ends, which the offering window says. This holds whether the
// file stayed open, or was closed meanwhile because more transfers ran than files may
// be open (kOpenServedFiles; the least recently asked for is closed first) and is
// opened again at its next piece: it is checked against the file its transfer started
// with. A file only moved away is still the same bytes and is served to the end while
// it stays open; closed, it is no longer there to be opened.
TEST(FileTransfers, AFileChangedDuringItsTransferIsNotServedOn)
{
    const QString name = QStringLiteral("Sent files\\big.bin");
    const QByteArray content = patterned(3 * 4096);
    struct Case {
        const char *label;
        std::function<void(const QString &path)> change;
        bool servedOnWhileOpen;
        bool servedOnOpenedAgain;
    };
    const auto rewrite = [](const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode) {
        QFile file(path);
        ASSERT_TRUE(file.open(mode));
        file.write(bytes);
    };
    const Case cases[] = {
        {"unchanged", [](const QString &) {}, true, true},
        {"rewritten in place",
         [&](const QString &p) {
             rewrite(p, QByteArray(3 * 4096, 'x'), QIODevice::ReadWrite);
             // As an editor saves: a later modification time, the length kept.
             QFile file(p);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
         },
         false, false},
        {"truncated", [&](const QString &p) { rewrite(p, QByteArray(), QIODevice::WriteOnly | QIODevice::Truncate); },
         false, false},
        {"grown", [&](const QString &p) { rewrite(p, QByteArray(100, 'x'), QIODevice::Append); }, false, false},
        {"replaced by another file of the same length",
         [&](const QString &p) {
             rewrite(p + QStringLiteral(".new"), QByteArray(3 * 4096, 'x'), QIODevice::WriteOnly);
             ASSERT_EQ(
                 ::rename(QFile::encodeName(p + QStringLiteral(".new")).constData(), QFile::encodeName(p).constData()),
                 0);
         },
         false, false},
        {"removed", [](const QString &p) { QFile::remove(p); }, false, false},
        {"moved away", [](const QString &p) { QFile::rename(p, p + QStringLiteral(".moved")); }, true, false},
    };
    for (const bool closedMeanwhile : {false, true}) {
        for (const Case &c : cases) {
            const std::string label = std::string(c.label) + (closedMeanwhile ? ", opened again" : ", kept open");
            TransferRig rig;
            rig.settings.LastKnownLocalIP = kOwn;
            RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);
            const QString path = rig.dataPath(QStringLiteral("Sent files/big.bin"));
            rig.writeFile(QStringLiteral("data/Sent files/big.bin"), content);
            rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("big.bin"));
            const auto ask = [&](qint64 position) {
                rig.transport.sent.clear();
                rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(name) + "~!@~" + QString::number(position)
                           + "~!@~12288");
                return rig.sentTexts();
            };
            rig.arrive("FILES?10.0.0.2~!@~" + TransferRig::toUs(name));
            ASSERT_EQ(ask(1), QStringList{chunkAnswer(name, TransferRig::chunk(content.left(4096)), 12288)}) << label;
            if (closedMeanwhile) {
                for (int other = 0; other < FileTransfers::kOpenServedFiles; ++other) {
                    const QString file = QStringLiteral("other-%1.bin").arg(other);
                    rig.writeFile(QStringLiteral("data/Sent files/") + file, QByteArray("other"));
                    rig.transfers.RegisterFileOffer(kPeer, file);
                    rig.arrive("FILES?10.0.0.2~!@~" + TransferRig::toUs(QStringLiteral("Sent files\\") + file));
                }
                ASSERT_EQ(openHandlesTo(path), 0) << label;
            }
            c.change(path);
            const bool servedOn = closedMeanwhile ? c.servedOnOpenedAgain : c.servedOnWhileOpen;
            const QStringList expected = servedOn
                ? QStringList{chunkAnswer(name, TransferRig::chunk(content.mid(4096, 4096)), 12288)}
                : QStringList{chunkAnswer(name, "FNF", 12288)};
            EXPECT_EQ(ask(4097), expected) << label;
            if (servedOn)
                continue;
            EXPECT_EQ(openHandlesTo(path), 0) << label << ": still open";
            // The offering side says so.
            EXPECT_EQ(endLines(window),
                      (QStringList{"StopFileTransferProgress big.bin",
                                   "AddMessage Could not send file: big.bin - the file is gone or has changed."
                                   "<br><br>|10.0.0.1|Me|011"}))
                << label;
        }
    }
}

// A piece asked for where this copy knows no transfer under way (a picture's ended
// meanwhile, or was forgotten among many) is served only from a file of the length the
// peer was told, which every request carries.
TEST(FileTransfers, APieceAskedForOutsideATransferIsServedOnlyAtTheToldLength)
{
    TransferRig rig;
    RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);
    rig.addContact(kPeer, StatusCode::Online);
    const QByteArray content = QByteArray("GIF89a") + patterned(5000);
    rig.writeFile(QStringLiteral("data/images/cat.gif"), content);
    const QString picture = QStringLiteral("images\\cat.gif");
    rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(picture) + "~!@~4097~!@~4000");
    rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(picture) + "~!@~4097~!@~5006");
    EXPECT_EQ(rig.sentTexts(),
              (QStringList{chunkAnswer(picture, "FNF", 4000),
                           chunkAnswer(picture, TransferRig::chunk(content.mid(4096)), 5006)}));

    // Refused so, an offered file ends no transfer: none was under way.
    rig.transport.sent.clear();
    const QString offered = QStringLiteral("Sent files\\report.txt");
    rig.writeFile(QStringLiteral("data/Sent files/report.txt"), QByteArray("12345"));
    rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("report.txt"));
    rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(offered) + "~!@~1~!@~7");
    rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(offered) + "~!@~1~!@~5");
    EXPECT_EQ(rig.sentTexts(),
              (QStringList{chunkAnswer(offered, "FNF", 7), chunkAnswer(offered, TransferRig::chunk("12345"), 5)}));
    EXPECT_TRUE(endLines(window).isEmpty());
}

TEST(FileTransfers, OfferedFilesGoOnlyToThePeerTheyWereOfferedTo)
{
    TransferRig rig;
    const QString name = QStringLiteral("Sent files\\report.doc");
    rig.writeFile(QStringLiteral("data/Sent files/report.doc"), QByteArray("12345"));
    const auto ask = [&](const QString &from) {
        rig.arrive("FILES?" + from + "~!@~" + TransferRig::toUs(name), from);
        rig.arrive("FLCNK?" + from + "~!@~" + TransferRig::toUs(name) + "~!@~1~!@~5", from);
    };
    const QStringList served{"10.0.0.2 FILES!" + TransferRig::toPeer(name) + "~!@~5",
                             chunkAnswer(name, TransferRig::chunk("12345"), 5)};

    ask(kPeer);
    EXPECT_TRUE(rig.sentTexts().isEmpty()) << "never offered";

    rig.transfers.RegisterFileOffer(QStringLiteral("10.0.0.3"), QStringLiteral("report.doc"));
    ask(kPeer);
    EXPECT_TRUE(rig.sentTexts().isEmpty()) << "offered to someone else";

    rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("report.doc"));
    ask(kPeer);
    EXPECT_EQ(rig.sentTexts(), served);

    rig.transport.sent.clear();
    rig.transfers.WithdrawFileOffer(kPeer, QStringLiteral("report.doc"));
    ask(kPeer);
    EXPECT_TRUE(rig.sentTexts().isEmpty()) << "withdrawn";

    // Fetched to the end: the last request may come again and is answered "EOF", but
    // nothing of the file is served any more.
    rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("report.doc"));
    rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(name) + "~!@~6~!@~5");
    rig.transport.sent.clear();
    ask(kPeer);
    rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(name) + "~!@~6~!@~5");
    EXPECT_EQ(rig.sentTexts(), (QStringList{chunkAnswer(name, "EOF", 5), chunkAnswer(name, "EOF", 5)}));

    rig.transport.sent.clear();
    rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("report.doc"));
    ask(kPeer);
    EXPECT_EQ(rig.sentTexts(), served) << "offered again";

    // The offer stays with the other peer.
    rig.transport.sent.clear();
    ask(QStringLiteral("10.0.0.3"));
    EXPECT_EQ(rig.sentTexts().size(), 2);
}

TEST(FileTransfers, OfferingSideShowsTheProgressOfRegularFiles)
{
    TransferRig rig;
    RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);
    rig.writeFile(QStringLiteral("data/Sent files/big.bin"), patterned(8192));
    rig.writeFile(QStringLiteral("data/images/cat.gif"), patterned(8192));
    rig.writeFile(QStringLiteral("data/Sent files/empty.txt"), QByteArray());
    rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("big.bin"));
    rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("empty.txt"));
    const auto ask = [&](const char *name, const char *position, const char *total) {
        rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(QString::fromLatin1(name)) + "~!@~" + position + "~!@~"
                   + total);
    };
    ask("Sent files\\big.bin", "4097", "8192");
    ask("Sent files\\big.bin", "8193", "8192");
    ask("images\\cat.gif", "4097", "8192");
    ask("Sent files\\empty.txt", "1", "0");
    EXPECT_EQ(window.calls,
              (QStringList{"UpdateFileTransferPercentage big.bin 50", "UpdateFileTransferPercentage big.bin 100",
                           "UpdateFileTransferPercentage empty.txt 100"}));
}

// A window's progress is redrawn at once, then at most once a tick of the progress
// timer with the latest figure, and the end at once: a fast transfer does not redraw
// its window for each of its pieces.
TEST(FileTransfers, ProgressIsShownAtMostOnceATickAndTheEndAtOnce)
{
    TransferRig rig;
    RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);
    rig.writeFile(QStringLiteral("data/Sent files/big.bin"), patterned(10 * 4096));
    rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("big.bin"));
    const auto ask = [&](qint64 position) {
        rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(QStringLiteral("Sent files\\big.bin")) + "~!@~"
                   + QString::number(position) + "~!@~40960");
    };
    const auto shown = [&] { return std::exchange(window.calls, {}); };
    const QTimer &timer = rig.transfers.progressTimer();
    EXPECT_EQ(timer.interval(), FileTransfers::kProgressInterval);

    for (int piece = 0; piece < 4; ++piece)
        ask(piece * 4096 + 1);
    EXPECT_EQ(shown(), QStringList{"UpdateFileTransferPercentage big.bin 0"});
    EXPECT_TRUE(timer.isActive());
    rig.transfers.tmrShowProgress_Timer();
    EXPECT_EQ(shown(), QStringList{"UpdateFileTransferPercentage big.bin 30"}) << "the latest, once";
    rig.transfers.tmrShowProgress_Timer();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_FALSE(timer.isActive()) << "nothing moved over a whole tick";

    for (int piece = 4; piece < 10; ++piece)
        ask(piece * 4096 + 1);
    ask(40961);
    EXPECT_EQ(shown(),
              (QStringList{"UpdateFileTransferPercentage big.bin 40", "UpdateFileTransferPercentage big.bin 100"}));
    rig.transfers.tmrShowProgress_Timer();
    EXPECT_TRUE(shown().isEmpty()) << "nothing is shown after the end";
}

// The offering side learns from the recipient's notice that it accepted, and follows the
// fetching from then on: a recipient that never asks for the file, or stops asking for
// it, ends the transfer there after kServedQuietTicks quiet ticks (a recipient that
// still tries asks again within two), with a plain line in its window and the bar
// stopped. The offer itself stays until it is withdrawn: a later request starts a
// transfer of its own.
TEST(FileTransfers, AnOfferThatIsNoLongerFetchedEndsWithAPlainLine)
{
    const QString name = QStringLiteral("Sent files\\big.bin");
    const QString didNotAsk =
        "AddMessage Could not send file: big.bin - the recipient did not ask for it.<br><br>|10.0.0.1|Me|011";
    const QString stoppedAsking =
        "AddMessage Could not send file: big.bin - the recipient stopped asking for it.<br><br>|10.0.0.1|Me|011";
    struct Case {
        const char *label;
        bool accepted;      // the recipient's notice arrived
        int piecesAsked;    // -1: not even the length
        QStringList ending; // the window's lines at the end
    };
    const Case cases[] = {
        {"accepted, never asked", true, -1, {"StopFileTransferProgress big.bin", didNotAsk}},
        {"accepted, asked for the length only", true, 0, {"StopFileTransferProgress big.bin", stoppedAsking}},
        {"accepted, asked for a piece", true, 1, {"StopFileTransferProgress big.bin", stoppedAsking}},
        {"asked without a notice", false, 1, {"StopFileTransferProgress big.bin", stoppedAsking}},
    };
    for (const Case &c : cases) {
        TransferRig rig;
        rig.settings.LastKnownLocalIP = kOwn;
        RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);
        rig.writeFile(QStringLiteral("data/Sent files/big.bin"), patterned(3 * 4096));
        rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("big.bin"));
        if (c.accepted)
            rig.transfers.OfferAccepted(kPeer, QStringLiteral("big.bin"));
        if (c.piecesAsked >= 0)
            rig.arrive("FILES?10.0.0.2~!@~" + TransferRig::toUs(name));
        for (int piece = 0; piece < c.piecesAsked; ++piece)
            rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(name) + "~!@~" + QString::number(piece * 4096 + 1)
                       + "~!@~12288");
        EXPECT_TRUE(rig.transfers.servedFilesTimer().isActive()) << c.label;
        for (int tick = 0; tick < FileTransfers::kServedQuietTicks; ++tick)
            rig.transfers.tmrServedFiles_Timer();
        EXPECT_TRUE(endLines(window).isEmpty()) << c.label << ": ended early";
        rig.transfers.tmrServedFiles_Timer();
        EXPECT_EQ(endLines(window), c.ending) << c.label;
        EXPECT_TRUE(rig.messageWindows.calls.isEmpty()) << c.label << ": a window opened for it";
        EXPECT_FALSE(rig.transfers.servedFilesTimer().isActive()) << c.label;

        rig.transport.sent.clear();
        rig.arrive("FILES?10.0.0.2~!@~" + TransferRig::toUs(name));
        EXPECT_EQ(rig.sentTexts(), QStringList{"10.0.0.2 FILES!" + TransferRig::toPeer(name) + "~!@~12288"}) << c.label;
    }

    // An accepted offer whose file is gone when it is asked for ends at once.
    {
        TransferRig rig;
        rig.settings.LastKnownLocalIP = kOwn;
        RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);
        rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("big.bin"));
        rig.transfers.OfferAccepted(kPeer, QStringLiteral("big.bin"));
        rig.arrive("FILES?10.0.0.2~!@~" + TransferRig::toUs(name));
        EXPECT_TRUE(rig.sentTexts().isEmpty());
        EXPECT_EQ(endLines(window),
                  (QStringList{"StopFileTransferProgress big.bin",
                               "AddMessage Could not send file: big.bin - the file is gone or has changed."
                               "<br><br>|10.0.0.1|Me|011"}));
        EXPECT_FALSE(rig.transfers.servedFilesTimer().isActive());
    }

    // A recipient that asks again within every two ticks, as one does while it still
    // tries, keeps the transfer going to its end, which needs no line.
    TransferRig rig;
    RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);
    rig.writeFile(QStringLiteral("data/Sent files/big.bin"), patterned(3 * 4096));
    rig.transfers.RegisterFileOffer(kPeer, QStringLiteral("big.bin"));
    rig.transfers.OfferAccepted(kPeer, QStringLiteral("big.bin"));
    rig.arrive("FILES?10.0.0.2~!@~" + TransferRig::toUs(name));
    for (int round = 0; round < 3 * FileTransfers::kServedQuietTicks; ++round) {
        rig.transfers.tmrServedFiles_Timer();
        rig.transfers.tmrServedFiles_Timer();
        rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(name) + "~!@~1~!@~12288");
    }
    for (const qint64 position : {4097, 8193, 12289})
        rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(name) + "~!@~" + QString::number(position) + "~!@~12288");
    for (int tick = 0; tick < 2 * FileTransfers::kServedQuietTicks; ++tick)
        rig.transfers.tmrServedFiles_Timer();
    EXPECT_TRUE(endLines(window).isEmpty());
    EXPECT_EQ(window.calls.last(), QStringLiteral("UpdateFileTransferPercentage big.bin 100"));
    EXPECT_FALSE(rig.transfers.servedFilesTimer().isActive());
}

// The notice names the file as the recipient read the offer: a name with characters
// the wire cannot carry arrives with "?" in their place. It still belongs to the offer
// it answers, so that offer ends when the recipient cannot fetch it under that name.
// A notice for an offer this copy did not make to that peer changes nothing.
TEST(FileTransfers, AnAcceptedOfferIsKnownByTheNameItsRecipientRead)
{
    TransferRig rig;
    rig.settings.LastKnownLocalIP = kOwn;
    RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);
    RecordingMessageWindow &other = rig.messageWindows.openWindow(QStringLiteral("10.0.0.3"));
    const QString offered = QStringLiteral("my file Привет ü.txt");
    const QString asRead = QStringLiteral("my file ?????? ü.txt");
    rig.writeFile(QStringLiteral("data/Sent files/") + offered, QByteArray("hello"));
    rig.transfers.RegisterFileOffer(kPeer, offered);
    rig.transfers.OfferAccepted(QStringLiteral("10.0.0.3"), asRead); // offered to another peer
    rig.transfers.OfferAccepted(kPeer, QStringLiteral("other.txt")); // never offered
    rig.transfers.OfferAccepted(kPeer, QStringLiteral("my file ?????? u.txt"));
    EXPECT_FALSE(rig.transfers.servedFilesTimer().isActive());

    rig.transfers.OfferAccepted(kPeer, asRead);
    // The recipient asks under the name it read, which is not the offered name.
    rig.arrive("FILES?10.0.0.2~!@~" + TransferRig::toUs(QStringLiteral("Sent files\\") + asRead));
    EXPECT_TRUE(rig.sentTexts().isEmpty());
    for (int tick = 0; tick <= FileTransfers::kServedQuietTicks; ++tick)
        rig.transfers.tmrServedFiles_Timer();
    EXPECT_EQ(endLines(window),
              (QStringList{"StopFileTransferProgress " + asRead,
                           "AddMessage Could not send file: " + offered
                               + " - the recipient did not ask for it.<br><br>|10.0.0.1|Me|011"}));
    EXPECT_TRUE(other.calls.isEmpty());
}

// An empty file is complete as soon as it is asked for: the offering side's bar is full
// when the last request comes, as the receiving side's is at the end.
TEST(FileTransfers, AnEmptyFileFillsTheBarsOnBothSides)
{
    const QString name = QStringLiteral("Sent files\\empty.txt");
    TransferRig offering;
    RecordingMessageWindow &offeringWindow = offering.messageWindows.openWindow(kPeer);
    offering.writeFile(QStringLiteral("data/Sent files/empty.txt"), QByteArray());
    offering.transfers.RegisterFileOffer(kPeer, QStringLiteral("empty.txt"));
    offering.transfers.OfferAccepted(kPeer, QStringLiteral("empty.txt"));
    offering.arrive("FILES?10.0.0.2~!@~" + TransferRig::toUs(name));
    offering.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(name) + "~!@~1~!@~0");
    EXPECT_EQ(offering.sentTexts(),
              (QStringList{"10.0.0.2 FILES!" + TransferRig::toPeer(name) + "~!@~0", chunkAnswer(name, "EOF", 0)}));
    EXPECT_EQ(offeringWindow.calls, QStringList{"UpdateFileTransferPercentage empty.txt 100"});
    EXPECT_FALSE(offering.transfers.servedFilesTimer().isActive()) << "the transfer has ended";

    TransferRig receiving;
    RecordingMessageWindow &receivingWindow = receiving.messageWindows.openWindow(kPeer);
    receiving.request(name);
    receiving.arrive("FILES!" + TransferRig::toUs(name) + "~!@~0");
    receiving.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~0");
    ASSERT_FALSE(receivingWindow.calls.isEmpty());
    EXPECT_EQ(receivingWindow.calls.first(), QStringLiteral("UpdateFileTransferPercentage empty.txt 100"));
    EXPECT_TRUE(receivingWindow.calls.at(1).startsWith(QStringLiteral("AddMessage Successfully received file: ")));
}

// ---- receiving ----------------------------------------------------------------------------

TEST(FileTransfers, AnAcceptedFileArrivesWholeBesideAnEarlierOneOfItsName)
{
    TransferRig rig;
    const QString name = QStringLiteral("Sent files\\report <b>.doc");
    const QByteArray content = patterned(5000);
    rig.writeFile(QStringLiteral("data/Received files/report <b>.doc"), QByteArray("earlier"));
    rig.settings.LastKnownLocalIP = kOwn;
    RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);

    rig.request(name);
    rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~5000");
    EXPECT_EQ(rig.sentTexts(), QStringList{chunkRequest(name, 1, 5000)});

    rig.transport.sent.clear();
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + TransferRig::chunk(content.left(4096)) + "~!@~5000");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + TransferRig::chunk(content.mid(4096)) + "~!@~5000");
    EXPECT_EQ(rig.sentTexts(), (QStringList{chunkRequest(name, 4097, 5000), chunkRequest(name, 5001, 5000)}));
    const QString earlierPath = rig.dataPath(QStringLiteral("Received files/report <b>.doc"));
    const QString target = rig.dataPath(QStringLiteral("Received files/report <b> (2).doc"));
    EXPECT_FALSE(QFileInfo::exists(target)) << "stored only once complete";

    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~5000");
    QFile earlier(earlierPath);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier")) << "an earlier file of the name is never replaced";
    QFile received(target);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), content);
    EXPECT_FALSE(QFileInfo(target).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    EXPECT_EQ(rig.snapshot().size(), 2) << "no temporary file is left";
    EXPECT_EQ(rig.transfers.pendingCount(), 0);

    // The bar and the notice to the sender go by the offered name; the line names the
    // file stored, and both its links open what was stored.
    const QString folder = rig.dataPath(QStringLiteral("Received files"));
    EXPECT_EQ(window.calls,
              (QStringList{
                  "UpdateFileTransferPercentage report <b>.doc 82",
                  "UpdateFileTransferPercentage report <b>.doc 100",
                  "UpdateFileTransferPercentage report <b>.doc 100",
                  "AddMessage Successfully received file: <a href=\"" + QString(target).replace("<b>", "&lt;b&gt;")
                      + "\">report &lt;b&gt; (2).doc</a><br>(<a href=\"" + folder
                      + "\">Open Containing Folder</a>)<br><br>|10.0.0.1|Me|011",
                  "BeginSendMessage cancelfilead:!report <b>.doc~!@~Successfully sent file: report <b>.doc<br><br>|Me|"
                  "0000",
              }));
}

// Files of one name, from several peers or one after another, each kept whole under a
// name of its own that keeps the extension.
TEST(FileTransfers, FilesOfOneNameAreKeptUnderFreeNames)
{
    const QString other = QStringLiteral("10.0.0.3");
    struct Case {
        const char *label;
        QString offered;
        QStringList there;  // below "Received files" before
        QStringList stored; // below "Received files" after, in the order of the answers
    };
    const Case cases[] = {
        {"a free name", "report.txt", {}, {"report.txt", "report (2).txt"}},
        {"numbered names taken", "report.txt", {"report.txt", "report (2).txt"}, {"report (3).txt", "report (4).txt"}},
        {"no extension", "README", {"README"}, {"README (2)", "README (3)"}},
        {"a leading dot", ".profile", {".profile"}, {".profile (2)", ".profile (3)"}},
        {"two extensions", "data.tar.gz", {}, {"data.tar.gz", "data.tar (2).gz"}},
        {"a folder of the name", "photos", {"photos/"}, {"photos (2)", "photos (3)"}},
    };
    for (const Case &c : cases) {
        TransferRig rig;
        for (const QString &there : c.there) {
            if (there.endsWith(u'/'))
                QDir().mkpath(rig.dataPath(QStringLiteral("Received files/") + there));
            else
                rig.writeFile(QStringLiteral("data/Received files/") + there, QByteArray("there"));
        }
        const QString name = QStringLiteral("Sent files\\") + c.offered;
        // Both peers answer before either transfer ends: each writes a target of its own.
        rig.request(name);
        rig.request(name, other);
        rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~3");
        rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~3", other);
        rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + TransferRig::chunk("one") + "~!@~3");
        rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + TransferRig::chunk("two") + "~!@~3", other);
        rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~3");
        rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~3", other);
        EXPECT_EQ(rig.transfers.pendingCount(), 0) << c.label;
        const QByteArray contents[] = {"one", "two"};
        for (int i = 0; i < 2; ++i) {
            QFile stored(rig.dataPath(QStringLiteral("Received files/") + c.stored.at(i)));
            ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << c.label << ": " << c.stored.at(i).toStdString();
            EXPECT_EQ(stored.readAll(), contents[i]) << c.label;
        }
        for (const QString &there : c.there) {
            if (!there.endsWith(u'/')) {
                EXPECT_EQ(rig.snapshot().value(QStringLiteral("data/Received files/") + there), QByteArray("there"))
                    << c.label;
            }
        }
        // Each peer's window links the file that peer sent.
        const QString peers[] = {kPeer, other};
        for (int i = 0; i < 2; ++i) {
            const QStringList lines = rig.messageWindows.windowCalls().filter(
                peers[i] + QStringLiteral(": AddMessage Successfully received"));
            ASSERT_EQ(lines.size(), 1) << c.label;
            EXPECT_TRUE(lines.first().contains("<a href=\""
                                               + rig.dataPath(QStringLiteral("Received files/") + c.stored.at(i))
                                               + "\">" + c.stored.at(i) + "</a>"))
                << c.label << ": " << lines.first().toStdString();
        }
    }
}

// A file that appears under the chosen name while the transfer runs is not replaced:
// the received one takes the next free name.
TEST(FileTransfers, AFileThatAppearsUnderTheNameMeanwhileIsKept)
{
    TransferRig rig;
    const QString name = QStringLiteral("Sent files\\notes.txt");
    rig.request(name);
    rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~3");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + TransferRig::chunk("new") + "~!@~3");
    rig.writeFile(QStringLiteral("data/Received files/notes.txt"), QByteArray("mine"));
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~3");
    const QMap<QString, QByteArray> files = rig.snapshot();
    EXPECT_EQ(files.value(QStringLiteral("data/Received files/notes.txt")), QByteArray("mine"));
    EXPECT_EQ(files.value(QStringLiteral("data/Received files/notes (2).txt")), QByteArray("new"));
    EXPECT_EQ(files.size(), 2);
}

// A name as long as a file name may be still gets a free name of its own, cut before
// its extension.
TEST(FileTransfers, ALongNameIsCutToTakeItsNumber)
{
    TransferRig rig;
    const QString offered = QString(251, u'x') + QStringLiteral(".txt");
    rig.writeFile(QStringLiteral("data/Received files/") + offered, QByteArray("there"));
    const QString name = QStringLiteral("Sent files\\") + offered;
    rig.request(name);
    rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~3");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + TransferRig::chunk("new") + "~!@~3");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~3");
    const QString numbered = QString(247, u'x') + QStringLiteral(" (2).txt");
    EXPECT_EQ(rig.snapshot().value(QStringLiteral("data/Received files/") + numbered), QByteArray("new"));
}

TEST(FileTransfers, CompletedPicturesRefreshTheListAndTheEmoticons)
{
    TransferRig rig;
    rig.addContact(kPeer, StatusCode::Online);
    RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);
    const QByteArray gif = "GIF89a" + patterned(10);

    struct Case {
        QString requested;
        QString stored; // below the data folder
        QStringList mainWindowCalls;
    };
    const Case cases[] = {
        {"images\\cat.gif",
         "images/cat.gif",
         {"LoadUserImageIntoImageLists cat.gif", "RefreshUserIcons 10.0.0.2 cat.gif"}},
        {"smile", "emotes/smile.gif", {}},
        {"Emotes\\wink.gif", "emotes/wink.gif", {}},
    };
    for (const Case &c : cases) {
        rig.mainWindow.calls.clear();
        window.calls.clear();
        rig.request(c.requested);
        rig.arrive("FILES!" + TransferRig::toUs(c.requested) + "~!@~16");
        rig.arrive("FLCNK!" + TransferRig::toUs(c.requested) + "~!@~" + TransferRig::chunk(gif) + "~!@~16");
        // Every request carries the name as this copy first asked for it.
        EXPECT_EQ(rig.sentTexts().last(), chunkRequest(c.requested, 17, 16)) << c.requested.toStdString();
        rig.arrive("FLCNK!" + TransferRig::toUs(c.requested) + "~!@~~!@~16"); // an empty field ends it too
        QFile stored(rig.dataPath(c.stored));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << c.requested.toStdString();
        EXPECT_EQ(stored.readAll(), gif);
        EXPECT_EQ(rig.mainWindow.calls, c.mainWindowCalls) << c.requested.toStdString();
        EXPECT_EQ(window.calls, QStringList{"RefreshTextWithMissingEmotes"}) << c.requested.toStdString();
    }
    EXPECT_TRUE(rig.messageWindows.calls.isEmpty()) << "no window is opened for a picture";
}

TEST(FileTransfers, EmptyFileIsAskedForOnceAndStored)
{
    TransferRig rig;
    const QString name = QStringLiteral("Sent files\\empty.txt");
    rig.request(name);
    rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~0");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~0");
    EXPECT_EQ(rig.sentTexts(), QStringList{chunkRequest(name, 1, 0)});
    EXPECT_TRUE(QFileInfo(rig.dataPath(QStringLiteral("Received files/empty.txt"))).isFile());
    EXPECT_EQ(QFileInfo(rig.dataPath(QStringLiteral("Received files/empty.txt"))).size(), 0);
    EXPECT_EQ(rig.messageWindows.calls, QStringList{"created 10.0.0.2"});
}

TEST(FileTransfers, FailedTransfersLeaveNothingBehind)
{
    const QString picture = QStringLiteral("images\\cat.gif");
    const QString regular = QStringLiteral("Sent files\\report.doc");
    struct Case {
        const char *name;
        QString requested;
        QString size;
        QStringList answers; // chunk fields, in order
    };
    const Case cases[] = {
        {"picture that is no GIF", picture, "10", {TransferRig::chunk("PNG1234567")}},
        {"damaged Base64", regular, "10", {"QUJD!!!!"}},
        {"Base64 cut short", regular, "10", {"QUJDRA"}},
        {"more bytes than announced", regular, "10", {TransferRig::chunk(patterned(11))}},
        {"more bytes than announced, later",
         regular,
         "4100",
         {TransferRig::chunk(patterned(4096)), TransferRig::chunk(patterned(5))}},
        {"a piece larger than a piece", regular, "5000", {TransferRig::chunk(patterned(4097))}},
        {"end before the announced length", regular, "10", {TransferRig::chunk(patterned(5)), "EOF"}},
        {"file not found", regular, "10", {"FNF"}},
        {"size that is no number", regular, "ten", {TransferRig::chunk(patterned(5))}},
        {"negative size", regular, "-1", {"EOF"}},
    };
    for (const Case &c : cases) {
        TransferRig rig;
        rig.writeFile(QStringLiteral("data/Received files/report.doc"), QByteArray("earlier"));
        rig.writeFile(QStringLiteral("data/images/cat.gif"), QByteArray("GIF-earlier"));
        const QMap<QString, QByteArray> before = rig.snapshot();
        rig.request(c.requested);
        rig.arrive("FILES!" + TransferRig::toUs(c.requested) + "~!@~" + c.size);
        for (const QString &answer : c.answers)
            rig.arrive("FLCNK!" + TransferRig::toUs(c.requested) + "~!@~" + answer + "~!@~" + c.size);
        const int requests = rig.transport.sent.size();
        EXPECT_EQ(rig.snapshot(), before) << c.name;
        EXPECT_EQ(rig.transfers.pendingCount(), 0) << c.name;
        EXPECT_TRUE(rig.messageWindows.windowCalls().isEmpty()) << c.name;
        EXPECT_TRUE(rig.messageWindows.calls.isEmpty()) << c.name;
        EXPECT_TRUE(rig.mainWindow.calls.isEmpty()) << c.name;
        // Ended for good: nothing is asked again.
        for (int tick = 0; tick < 6; ++tick)
            rig.transfers.tmrTransferRetry_Timer();
        EXPECT_EQ(rig.transport.sent.size(), requests) << c.name;
    }
}

// A transfer cut off by a kill leaves its temporary file beside its target. At the next
// start every such file in "Received files", "Emotes" and "Images" goes, whatever the
// letter case of the folder's name; nothing else does, a link's target included.
TEST(FileTransfers, PartialFilesLeftByAKillAreRemoved)
{
    TransferRig rig;
    const QStringList leftovers{
        QStringLiteral("data/Received files/.partial-AbCdEf"), QStringLiteral("data/Received files/.partial-x1Y2z3"),
        QStringLiteral("data/emotes/.partial-QWERTY"), QStringLiteral("data/Images/.partial-zxcvbn")};
    for (const QString &relative : leftovers)
        rig.writeFile(relative, QByteArray("half a file"));
    rig.writeFile(QStringLiteral("outside.txt"), QByteArray("the user's"));
    ASSERT_EQ(::symlink(QFile::encodeName(rig.root.filePath(QStringLiteral("outside.txt"))).constData(),
                        QFile::encodeName(rig.dataPath(QStringLiteral("Images/.partial-LINKED"))).constData()),
              0);
    const QStringList kept{QStringLiteral("data/Received files/.partial-notes.txt"),
                           QStringLiteral("data/Received files/report.partial-AbCdEf"),
                           QStringLiteral("data/Received files/.partial-ABCDEFG"),
                           QStringLiteral("data/Sent files/.partial-AbCdEf"),
                           QStringLiteral("data/.partial-AbCdEf"),
                           QStringLiteral("data/emotes/smile.gif"),
                           QStringLiteral("outside.txt")};
    for (const QString &relative : kept)
        if (!QFileInfo::exists(rig.root.filePath(relative)))
            rig.writeFile(relative, QByteArray("kept"));
    QDir(rig.dataPath(QString())).mkpath(QStringLiteral("Images/.partial-FOLDER"));

    rig.transfers.RemoveUnfinishedFiles();
    QStringList left = rig.snapshot().keys();
    left.sort();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo(rig.dataPath(QStringLiteral("Images/.partial-FOLDER"))).isDir());
}

TEST(FileTransfers, AnswersNobodyAskedForChangeNothing)
{
    TransferRig rig;
    const QString name = QStringLiteral("images\\cat.gif");
    const QString gif = TransferRig::chunk("GIF89a");
    const QMap<QString, QByteArray> before = rig.snapshot();

    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + gif + "~!@~6");
    rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~6");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~6");

    // Asked of one peer: another peer's answers, and the asked peer's pieces before its
    // size, count for nothing.
    rig.request(name);
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + gif + "~!@~6");
    rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~6", QStringLiteral("10.0.0.3"));
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + gif + "~!@~6", QStringLiteral("10.0.0.3"));
    EXPECT_TRUE(rig.transport.sent.isEmpty());
    EXPECT_EQ(rig.snapshot(), before);
    EXPECT_TRUE(rig.mainWindow.calls.isEmpty());

    // Once under way, a piece that does not return the requested total is not taken,
    // and a repeated size answer does not start over.
    rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~6");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + gif + "~!@~7");
    rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~6");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + gif + "~!@~6");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~6");
    EXPECT_EQ(rig.sentTexts(), (QStringList{chunkRequest(name, 1, 6), chunkRequest(name, 7, 6)}));
    QFile stored(rig.dataPath(QStringLiteral("images/cat.gif")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("GIF89a"));

    // Done: the same answers again change nothing.
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + gif + "~!@~6");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~6");
    EXPECT_EQ(rig.mainWindow.calls.size(), 2);
}

TEST(FileTransfers, HostileNamesAreRefusedOnBothSides)
{
    struct Case {
        QString name;
        bool servingOnly; // a name this copy may well ask for, but may not be served
    };
    const Case cases[] = {
        {"..\\x", false},
        {"Sent files\\..\\x", false},
        {"Sent files\\..", false},
        {"C:x", false},
        {"C:\\x", false},
        {"images\\a/b", false},
        {"images\\", false},
        {"", false},
        {".", false},
        {"..", false},
        {"smi\x01le", false},
        {"emotes\\a\tb.gif", false},
        {"/etc/passwd", false},
        {"\\x", false},
        {"Sent files\\/x", false},
        {"Other\\x.gif", false},
        {"report.doc", false},
        {"images\\a\\b.gif", false},
        {"Sent files\\report.doc", true},
    };
    for (const Case &c : cases) {
        TransferRig rig;
        rig.transfers.RegisterFileOffer(QStringLiteral("10.0.0.3"), QStringLiteral("report.doc"));
        // Files a careless join of each name could reach.
        for (const char *path : {"x", "data/x", "data/Sent files/report.doc", "data/Sent files/x", "data/report.doc",
                                 "data/images/a/b", "data/images/a/b.gif", "data/Other/x.gif", "data/emotes/.gif",
                                 "data/emotes/...gif", "data/emotes/smi\x01le.gif"})
            rig.writeFile(QString::fromLatin1(path), QByteArray("GIF89a secret"));
        const QMap<QString, QByteArray> before = rig.snapshot();
        const std::string label = c.name.toStdString();

        rig.arrive("FILES?10.0.0.2~!@~" + TransferRig::toUs(c.name));
        rig.arrive("FLCNK?10.0.0.2~!@~" + TransferRig::toUs(c.name) + "~!@~1~!@~13");
        EXPECT_TRUE(rig.transport.sent.isEmpty()) << label << ": served";
        if (c.servingOnly)
            continue;

        rig.request(c.name);
        EXPECT_EQ(rig.transfers.pendingCount(), 0) << label;
        rig.arrive("FILES!" + TransferRig::toUs(c.name) + "~!@~13");
        rig.arrive("FLCNK!" + TransferRig::toUs(c.name) + "~!@~" + TransferRig::chunk("GIF89a secret") + "~!@~13");
        rig.arrive("FLCNK!" + TransferRig::toUs(c.name) + "~!@~EOF~!@~13");
        EXPECT_TRUE(rig.transport.sent.isEmpty()) << label << ": asked on";
        EXPECT_EQ(rig.snapshot(), before) << label << ": written";
        EXPECT_TRUE(rig.mainWindow.calls.isEmpty()) << label;
        EXPECT_TRUE(rig.messageWindows.calls.isEmpty()) << label;
    }
}

// What a peer announces as its picture is fetched only as a picture: a ".gif" stored in
// its picture folder, no larger than the cap. Any other name in a picture folder is
// fetched nowhere, so no answer can plant or replace a file of "Received files".
TEST(FileTransfers, PictureFoldersTakeOnlyGifsWithinTheCap)
{
    // As large as a picture or an emoticon a user may pick.
    const qint64 picture = ContactPictureRoom::kMaxPictureSize;
    const qint64 emoticon = FileTransfers::kMaxEmoticonSize;
    struct Case {
        QString requested;
        qint64 size;
        bool fetched;
    };
    const Case cases[] = {
        {"images\\report.pdf", 48, false},       {"images\\.bashrc", 48, false},
        {"images\\run-me.sh", 48, false},        {"images\\Varlo.ini", 48, false},
        {"images\\cat.gif.sh", 48, false},       {"images\\cat", 48, false},
        {"emotes\\smile.txt", 48, false},        {"Images\\cat.GIF", 48, true},
        {"images\\big.gif", picture + 1, false}, {"images\\huge.gif", 20000000, false},
        {"images\\largest.gif", picture, true},  {"emotes\\big.gif", emoticon + 1, false},
        {"emotes\\largest.gif", emoticon, true}, {"party", emoticon + 1, false},
    };
    for (const Case &c : cases) {
        TransferRig rig;
        const std::string label = c.requested.toStdString();
        const QString fileName = c.requested.mid(c.requested.indexOf(u'\\') + 1);
        rig.writeFile(QStringLiteral("data/Received files/") + fileName, QByteArray("the user's own file"));
        const QMap<QString, QByteArray> before = rig.snapshot();

        rig.request(c.requested);
        rig.arrive("FILES!" + TransferRig::toUs(c.requested) + "~!@~" + QString::number(c.size));
        EXPECT_EQ(rig.sentTexts(), c.fetched ? QStringList{chunkRequest(c.requested, 1, c.size)} : QStringList())
            << label;
        rig.arrive("FLCNK!" + TransferRig::toUs(c.requested) + "~!@~" + TransferRig::chunk("GIF89a" + patterned(42))
                   + "~!@~" + QString::number(c.size));
        if (c.fetched)
            continue;
        rig.arrive("FLCNK!" + TransferRig::toUs(c.requested) + "~!@~EOF~!@~" + QString::number(c.size));
        EXPECT_EQ(rig.snapshot(), before) << label << ": written";
        EXPECT_EQ(rig.transfers.pendingCount(), 0) << label;
        EXPECT_TRUE(rig.messageWindows.calls.isEmpty()) << label << ": a window or a notice";
        EXPECT_TRUE(rig.messageWindows.windowCalls().isEmpty()) << label;
        EXPECT_TRUE(rig.mainWindow.calls.isEmpty()) << label;
    }
}

// A fetch of an accepted file that cannot start or stops moving ends on the fetching
// side too, with a plain line in the peer's window and the bar stopped where it was;
// no window is opened for it. Pictures and emoticons end without a word, as before.
TEST(FileTransfers, AFetchThatCannotGoOnEndsWithAPlainLine)
{
    const QString name = QStringLiteral("Sent files\\report.doc");
    const auto ending = [](const char *why) {
        return QStringList{"StopFileTransferProgress report.doc",
                           QStringLiteral("AddMessage Could not receive file: report.doc - %1<br><br>|10.0.0.1|Me|011")
                               .arg(QLatin1String(why))};
    };
    struct Case {
        const char *label;
        QString size; // "": the length never comes
        QStringList answers;
        QStringList ending;
    };
    const Case cases[] = {
        {"never answered", "", {}, ending("the sender did not answer.")},
        {"answers stop mid-way",
         "8000",
         {TransferRig::chunk(patterned(4096))},
         ending("the sender stopped answering.")},
        {"answers stop before the first piece", "8000", {}, ending("the sender stopped answering.")},
        {"file not found", "8000", {"FNF"}, ending("the sender's file is gone or has changed.")},
        {"damaged piece", "10", {"QUJD!!!!"}, ending("it did not arrive intact.")},
        {"more bytes than announced", "10", {TransferRig::chunk(patterned(11))}, ending("it did not arrive intact.")},
        {"end before the announced length",
         "10",
         {TransferRig::chunk(patterned(5)), "EOF"},
         ending("it did not arrive intact.")},
        {"size that is no number", "ten", {}, ending("it did not arrive intact.")},
    };
    for (const Case &c : cases) {
        TransferRig rig;
        rig.settings.LastKnownLocalIP = kOwn;
        RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);
        rig.request(name);
        if (!c.size.isEmpty())
            rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~" + c.size);
        for (const QString &answer : c.answers)
            rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + answer + "~!@~" + c.size);
        for (int tick = 0; tick < 2 + TransferRetry::kMaxRetries; ++tick)
            rig.transfers.tmrTransferRetry_Timer();
        EXPECT_EQ(rig.transfers.pendingCount(), 0) << c.label;
        EXPECT_EQ(endLines(window), c.ending) << c.label;
        EXPECT_TRUE(rig.messageWindows.calls.isEmpty()) << c.label << ": a window opened for it";
    }

    // A picture ends without a word; with no window open for the peer none is opened.
    // A name with markup in it is shown as written.
    TransferRig rig;
    RecordingMessageWindow &window = rig.messageWindows.openWindow(kPeer);
    rig.request(QStringLiteral("images\\cat.gif"));
    rig.request(name, QStringLiteral("10.0.0.3"));
    rig.request(QStringLiteral("Sent files\\a <b>.doc"));
    for (int tick = 0; tick < 2 + TransferRetry::kMaxRetries; ++tick)
        rig.transfers.tmrTransferRetry_Timer();
    EXPECT_EQ(rig.transfers.pendingCount(), 0);
    EXPECT_EQ(window.calls,
              (QStringList{"StopFileTransferProgress a <b>.doc",
                           "AddMessage Could not receive file: a &lt;b&gt;.doc - the sender did not "
                           "answer.<br><br>||Me|011"}));
    EXPECT_TRUE(rig.messageWindows.calls.isEmpty());
}

// Accepting in a conversation asks every member for the file, though only the one who
// offered it has it: the others' silence is no failure. A name asked of several peers
// gets one line when none of them answers, and none when one of them does.
TEST(FileTransfers, AFileAskedOfSeveralPeersEndsWithOneLineAtMost)
{
    const QString name = QStringLiteral("Sent files\\report.doc");
    const QString carol = QStringLiteral("10.0.0.3");
    const auto giveUp = [](TransferRig &rig) {
        for (int tick = 0; tick < 2 + TransferRetry::kMaxRetries; ++tick)
            rig.transfers.tmrTransferRetry_Timer();
    };
    {
        TransferRig rig;
        rig.messageWindows.openWindow(kPeer);
        rig.messageWindows.openWindow(carol);
        rig.request(name);
        rig.request(name, carol);
        giveUp(rig);
        EXPECT_EQ(rig.messageWindows.windowCalls().filter(QStringLiteral("did not answer")).size(), 1);
    }
    {
        TransferRig rig;
        RecordingMessageWindow &bob = rig.messageWindows.openWindow(kPeer);
        RecordingMessageWindow &carolsWindow = rig.messageWindows.openWindow(carol);
        rig.request(name);
        rig.request(name, carol);
        rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~5");
        rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + TransferRig::chunk("12345") + "~!@~5");
        rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~5");
        giveUp(rig);
        EXPECT_TRUE(carolsWindow.calls.isEmpty());
        EXPECT_EQ(bob.calls.filter(QStringLiteral("Could not")).size(), 0);
        EXPECT_EQ(bob.calls.filter(QStringLiteral("Successfully received")).size(), 1);
    }
}

TEST(FileTransfers, QuietRequestsAreRepeatedThenGivenUp)
{
    TransferRig rig;
    const QString name = QStringLiteral("Sent files\\report.doc");
    const QString fileRequest = "10.0.0.2 FILES?10.0.0.1~!@~" + TransferRig::toPeer(name);
    const QTimer &timer = rig.transfers.retryTimer();
    EXPECT_FALSE(timer.isActive());

    rig.request(name);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), TransferRetry::kInterval);
    rig.transfers.tmrTransferRetry_Timer(); // the request had the whole interval
    EXPECT_TRUE(rig.transport.sent.isEmpty());
    rig.transfers.tmrTransferRetry_Timer();
    EXPECT_EQ(rig.sentTexts(), QStringList{fileRequest});

    // The answer starts the count afresh; a lost piece is asked for again at its place.
    rig.transport.sent.clear();
    rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~8000");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + TransferRig::chunk(patterned(4096)) + "~!@~8000");
    rig.transport.sent.clear();
    for (int tick = 0; tick < 1 + TransferRetry::kMaxRetries; ++tick)
        rig.transfers.tmrTransferRetry_Timer();
    QStringList repeated;
    for (int i = 0; i < TransferRetry::kMaxRetries; ++i)
        repeated << chunkRequest(name, 4097, 8000);
    EXPECT_EQ(rig.sentTexts(), repeated);
    EXPECT_FALSE(QFileInfo::exists(rig.dataPath(QStringLiteral("Received files/report.doc"))))
        << "an incomplete file is not at its target";

    // Still nothing: the transfer is given up and its partial file removed.
    rig.transfers.tmrTransferRetry_Timer();
    EXPECT_EQ(rig.transport.sent.size(), TransferRetry::kMaxRetries);
    EXPECT_EQ(rig.transfers.pendingCount(), 0);
    EXPECT_TRUE(rig.snapshot().isEmpty());
    EXPECT_FALSE(timer.isActive());
}

TEST(FileTransfers, APieceAnsweredTwiceAfterARepeatedRequestIsStoredOnce)
{
    const QString name = QStringLiteral("Sent files\\report.doc");
    const QByteArray content = patterned(8192);
    const QByteArray same(8192, 'z'); // two pieces with the same bytes
    struct Case {
        const char *label;
        QByteArray content;
        bool slowPeer;      // the first request is repeated, then both answers come
        int answersToFirst; // answers that arrive for the first piece
    };
    const Case cases[] = {
        {"slow peer answers both requests", content, true, 2},
        {"first request lost, the repeat answered", content, true, 1},
        {"equal pieces, no repeat", same, false, 1},
        {"equal pieces, first request lost", same, true, 1},
    };
    for (const Case &c : cases) {
        TransferRig rig;
        rig.request(name);
        rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~8192");
        if (c.slowPeer) {
            rig.transfers.tmrTransferRetry_Timer();
            rig.transfers.tmrTransferRetry_Timer();
        }
        rig.transport.sent.clear();
        const QString first = TransferRig::chunk(c.content.left(4096));
        for (int i = 0; i < c.answersToFirst; ++i)
            rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + first + "~!@~8192");
        EXPECT_EQ(rig.sentTexts(), QStringList{chunkRequest(name, 4097, 8192)}) << c.label;

        // The next piece, and the end; a piece that looks like the earlier one but
        // answers the new request is still taken, after one more ask at worst.
        rig.transport.sent.clear();
        const QString second = TransferRig::chunk(c.content.mid(4096));
        rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + second + "~!@~8192");
        if (rig.transport.sent.isEmpty()) {
            rig.transfers.tmrTransferRetry_Timer();
            rig.transfers.tmrTransferRetry_Timer();
            EXPECT_EQ(rig.sentTexts(), QStringList{chunkRequest(name, 4097, 8192)}) << c.label;
            rig.transport.sent.clear();
            rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + second + "~!@~8192");
        }
        EXPECT_EQ(rig.sentTexts(), QStringList{chunkRequest(name, 8193, 8192)}) << c.label;
        rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~8192");
        QFile stored(rig.dataPath(QStringLiteral("Received files/report.doc")));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << c.label;
        EXPECT_EQ(stored.readAll(), c.content) << c.label;
    }
}

TEST(FileTransfers, OneTargetIsFetchedFromOnePeerAtATime)
{
    TransferRig rig;
    const QString other = QStringLiteral("10.0.0.3");
    const QString name = QStringLiteral("emotes\\party.gif");
    rig.request(name);
    rig.request(name, other);
    EXPECT_EQ(rig.transfers.pendingCount(), 2);

    rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~6");
    rig.arrive("FILES!" + TransferRig::toUs(name) + "~!@~6", other);
    EXPECT_EQ(rig.sentTexts(), QStringList{chunkRequest(name, 1, 6)});
    EXPECT_EQ(rig.transfers.pendingCount(), 1);
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~" + TransferRig::chunk("GIF89a") + "~!@~6");
    rig.arrive("FLCNK!" + TransferRig::toUs(name) + "~!@~EOF~!@~6");
    QFile stored(rig.dataPath(QStringLiteral("emotes/party.gif")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("GIF89a"));
}

} // namespace
