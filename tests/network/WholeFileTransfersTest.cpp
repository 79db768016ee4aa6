/*
 * Drives the whole-file exchange of pictures and helper files through a simulated network rig.
 * Peers' requests and answers are injected as datagrams, and the tests read what the transport
 * sent and which main-window calls followed. When serving, only contacts get replies, names shaped
 * like paths get none, and a file that is missing or not a helper file yields the header alone.
 * When receiving, a picture is taken only from the peer asked and only once, and unanswered
 * requests are repeated and then dropped. A helper file is stored only when requested and
 * byte-identical to the program's packed copy, and the packed-record search is checked on its own.
 */
#include "HelperFiles.h"
#include "PresenceRig.h"
#include "WholeFileTransfers.h"
#include "mdlCipher.h"

#include <gtest/gtest.h>

using namespace networktest;

namespace {

// kOwn is the rig's own address. Names sent to it are scrambled with kOwn, and names it sends back
// to kPeer are scrambled with kPeer, so each side scrambles with the recipient's address.
const QString kOwn = QStringLiteral("10.0.0.1");
const QString kPeer = QStringLiteral("10.0.0.2");
const QString kHelper = HelperFiles::kIdleCheckLibrary;

// Every test starts with the rig already online and with transfers wired to the rig's network and
// presence.
struct WholeFileRig : PresenceRig {
    WholeFileTransfers transfers{network, presence};

    WholeFileRig() { goOnline(); }

    // A whole-file answer from a peer: tag, name scrambled for this copy, separator, bytes.
    void answer(const char *tag, const QString &name, const QByteArray &bytes, const QString &from = kPeer)
    {
        // The name is scrambled with kOwn, the receiver's address, and turned into Windows-1252
        // bytes. The file bytes follow the separator raw, so they may contain the separator
        // themselves.
        QByteArray datagram = QByteArray(tag) + Windows1252::fromUnicode(mdlCipher::EncryptText(kOwn, name)) + "~!@~";
        datagram += bytes;
        // The effects are checked straight after this call with no event loop run, so emitting
        // datagramsPending must make the receiving code read the queued datagram here.
        transport.pending.append({datagram, from, kOwn});
        emit transport.datagramsPending();
    }
    void ask(const char *tag, const QString &name, const QString &from = kPeer)
    {
        // A request is text: the tag, the asking address, the separator, then the name scrambled
        // with the receiver's address kOwn.
        transport.arrive(from, QLatin1String(tag) + from + QStringLiteral("~!@~") + mdlCipher::EncryptText(kOwn, name));
    }
};

// A packed resource of system files holding the helper file.
QByteArray packed(const QString &name, const QByteArray &bytes)
{
    // Record layout is name, '?', byte count, '?', bytes, then a zero byte. For example,
    // packed("a.so", "abc") begins "a.so?3?abc" followed by the zero.
    return Windows1252::fromUnicode(name) + '?' + QByteArray::number(bytes.size()) + '?' + bytes + '\0'
        + QByteArray(3, '\0');
}

// The explicit length of 12 keeps the leading zero bytes, which a bare char pointer would end at.
// With the 40 further bytes the picture is 52 bytes long and has the separator inside it.
const QByteArray kIcon = QByteArray("\0\0\1\0~!@~icon", 12) + QByteArray(40, '\xFF');

TEST(WholeFileTransfers, PicturesAndHelperFilesAreServedWhole)
{
    WholeFileRig rig;
    rig.addContact(kPeer, StatusCode::Online); // served to contacts only
    // Both a helper file and an ordinary program file are on hand, so the cases can show that only
    // the helper file is ever sent.
    rig.mainWindow.imageFiles.insert(QStringLiteral("cat.ico"), kIcon);
    rig.mainWindow.programFiles.insert(kHelper, QByteArray("library"));
    rig.mainWindow.programFiles.insert(QStringLiteral("notes.txt"), QByteArray("private"));

    // answered false means nothing is sent at all. An empty bytes with answered true means the
    // reply is the header alone.
    struct Case {
        const char *request;
        QString name;
        QByteArray bytes; // what follows the header; nullopt-like: not answered
        bool answered;
    };
    // The last six rows hold a parent step, a backslash, a drive prefix or an empty name. They get
    // no reply even though kPeer is a contact.
    const Case cases[] = {
        {"IMAGE?", "cat.ico", kIcon, true},
        {"IMAGE?", "dog.ico", {}, true}, // missing: the header alone
        {"SYSDL?", kHelper, "library", true},
        // Not a helper file: the header alone, never the file itself.
        {"SYSDL?", "notes.txt", {}, true},
        {"SYSDL?", "Varlo", {}, true},
        {"IMAGE?", "..", {}, false},
        {"IMAGE?", "a\\cat.ico", {}, false},
        {"IMAGE?", "../cat.ico", {}, false},
        {"IMAGE?", "C:cat.ico", {}, false},
        {"IMAGE?", "", {}, false},
        {"SYSDL?", "../" + kHelper, {}, false},
    };
    for (const Case &c : cases) {
        // Cleared each round so sentBytes holds only the reply to this request.
        rig.transport.sentBytes.clear();
        rig.ask(c.request, c.name);
        const std::string label = std::string(c.request) + ' ' + c.name.toStdString();
        if (!c.answered) {
            EXPECT_TRUE(rig.transport.sentBytes.isEmpty()) << label;
            continue;
        }
        ASSERT_EQ(rig.transport.sentBytes.size(), 1) << label;
        // The reply tag is the request tag with '?' turned into '!', and the name is scrambled
        // with the asker's address kPeer.
        const QByteArray header = QByteArray(c.request).replace('?', '!')
            + Windows1252::fromUnicode(mdlCipher::EncryptText(kPeer, c.name)) + "~!@~";
        EXPECT_EQ(rig.transport.sentBytes.first(), header + c.bytes) << label;
        // The 10 counts the six-byte tag and the four-byte separator, and the check expects the
        // scrambled name to be as long as the plain one. For cat.ico that gives 10 + 7 + 52 = 69.
        EXPECT_EQ(rig.transport.sentBytes.first().size(), 10 + c.name.size() + c.bytes.size()) << label;
    }
}

TEST(WholeFileTransfers, PictureIsTakenOnlyFromThePeerItWasAskedOf)
{
    WholeFileRig rig;
    // Nothing has been requested yet, so the answer is dropped.
    rig.answer("IMAGE!", QStringLiteral("cat.ico"), kIcon);
    EXPECT_TRUE(rig.mainWindow.calls.isEmpty()) << "nobody asked";

    // Asked through the picture queue, as the contact list does.
    rig.network.AddDelayedImageRequest(
        kPeer, QStringLiteral("IMAGE?10.0.0.1~!@~") + mdlCipher::EncryptText(kPeer, QStringLiteral("cat.ico")));
    // One tick of the delayed-picture timer sends the queued request, which records cat.ico as
    // pending from kPeer.
    rig.network.tmrDelayedImageRequesting_Timer();
    // A matching name from a third address, and a different name from the right peer, both fail
    // the pending match.
    rig.answer("IMAGE!", QStringLiteral("cat.ico"), kIcon, QStringLiteral("10.0.0.3"));
    rig.answer("IMAGE!", QStringLiteral("dog.ico"), kIcon);
    EXPECT_TRUE(rig.mainWindow.calls.isEmpty()) << "another peer, another picture";

    rig.answer("IMAGE!", QStringLiteral("cat.ico"), kIcon);
    // An accepted picture is written, loaded, and then the icons are refreshed for the sender, in
    // that order.
    EXPECT_EQ(rig.mainWindow.calls,
              (QStringList{"WriteImageFileBytes cat.ico", "LoadUserImageIntoImageLists cat.ico",
                           "RefreshUserIcons 10.0.0.2 cat.ico"}));
    EXPECT_EQ(rig.mainWindow.imageFiles.value(QStringLiteral("cat.ico")), kIcon) << "bytes with the separator in them";

    rig.mainWindow.calls.clear();
    // The first accepted answer consumes the pending entry, so a repeat is ignored even from the
    // right peer.
    rig.answer("IMAGE!", QStringLiteral("cat.ico"), QByteArray("again"));
    EXPECT_TRUE(rig.mainWindow.calls.isEmpty()) << "answered once";

    // A peer that lacks the picture answers the header alone: an empty picture.
    rig.network.SendWinsockData(
        kPeer, QStringLiteral("IMAGE?10.0.0.1~!@~") + mdlCipher::EncryptText(kPeer, QStringLiteral("dog.ico")));
    // Nothing after the separator still counts as an answer: it is stored as an empty picture and
    // clears the pending count.
    rig.answer("IMAGE!", QStringLiteral("dog.ico"), QByteArray());
    EXPECT_TRUE(rig.mainWindow.imageFiles.contains(QStringLiteral("dog.ico")));
    EXPECT_TRUE(rig.mainWindow.imageFiles.value(QStringLiteral("dog.ico")).isEmpty());
    EXPECT_EQ(rig.transfers.pendingImageRequests(), 0);
}

TEST(WholeFileTransfers, UnansweredPictureRequestIsRepeatedThenGivenUp)
{
    WholeFileRig rig;
    const QString request =
        QStringLiteral("IMAGE?10.0.0.1~!@~") + mdlCipher::EncryptText(kPeer, QStringLiteral("cat.ico"));
    // Sending a picture request is what starts the retry timer.
    rig.network.SendWinsockData(kPeer, request);
    EXPECT_TRUE(rig.transfers.retryTimer().isActive());
    rig.transport.sent.clear();
    // After 1 + kMaxRetries ticks exactly kMaxRetries copies have gone out, so one of those ticks
    // sends nothing. With kMaxRetries of 3, four ticks would give three sends.
    for (int tick = 0; tick < 1 + TransferRetry::kMaxRetries; ++tick)
        rig.transfers.tmrImageRetry_Timer();
    EXPECT_EQ(rig.transport.sentTexts(), QStringList(TransferRetry::kMaxRetries, request));
    // The next tick drops the request and stops the timer, which is why the late answer is
    // refused.
    rig.transfers.tmrImageRetry_Timer();
    EXPECT_EQ(rig.transfers.pendingImageRequests(), 0);
    EXPECT_FALSE(rig.transfers.retryTimer().isActive());
    rig.answer("IMAGE!", QStringLiteral("cat.ico"), kIcon);
    EXPECT_TRUE(rig.mainWindow.calls.isEmpty()) << "given up";
}

TEST(WholeFileTransfers, HelperFileIsAskedForUntilItArrivesAndOnPresence)
{
    WholeFileRig rig;
    rig.addContact(QStringLiteral("10.0.0.3"), StatusCode::Offline);
    // The name stays pending even when no one can be asked, because the only contact is offline.
    rig.transfers.RequestSystemDLL(kHelper);
    EXPECT_EQ(rig.transfers.pendingSystemDLLUpdate(), kHelper);
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "every contact offline";

    // An Invisible contact is asked, unlike an Offline one.
    rig.addContact(QStringLiteral("10.0.0.4"), StatusCode::Invisible);
    // A presence message asks again, the sender included.
    rig.transport.arrive(kPeer, QStringLiteral("ALIVE!10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0"));
    QStringList asked;
    for (const SentDatagram &d : rig.transport.sent)
        asked << d.host + u' ' + d.text;
    EXPECT_EQ(asked,
              (QStringList{"10.0.0.4 SYSDL?10.0.0.1~!@~" + mdlCipher::EncryptText("10.0.0.4", kHelper),
                           "10.0.0.2 SYSDL?10.0.0.1~!@~" + mdlCipher::EncryptText(kPeer, kHelper)}));
}

TEST(WholeFileTransfers, HelperFileIsStoredOnlyWhenWantedAndIdenticalToTheOwnCopy)
{
    // The literal is split so the \x7F escape ends there; joined, the following E would be read as
    // another hex digit. The 30 bytes include the separator, so storage must keep everything after
    // the first separator.
    const QByteArray library("\x7F"
                             "ELF helper library ~!@~ bytes",
                             30);
    // pending tells whether RequestSystemDLL was called first, and packedCopy becomes the
    // program's own packed system files.
    struct Case {
        const char *name;
        bool pending;
        QString answered;
        QByteArray bytes;
        QByteArray packedCopy;
        bool stored;
    };
    // Each refused row changes one thing from the first row. In the last, the record claims 99
    // bytes but holds 30 and has no closing zero.
    const Case cases[] = {
        {"wanted and identical", true, kHelper, library, packed(kHelper, library), true},
        {"nothing wanted", false, kHelper, library, packed(kHelper, library), false},
        {"another name", true, QStringLiteral("other.so"), library, packed(QStringLiteral("other.so"), library), false},
        {"altered bytes", true, kHelper, library + 'x', packed(kHelper, library), false},
        {"cut short", true, kHelper, library.left(10), packed(kHelper, library), false},
        {"empty", true, kHelper, QByteArray(), packed(kHelper, library), false},
        {"no own copy", true, kHelper, library, QByteArray(), false},
        {"own copy under another name", true, kHelper, library, packed(QStringLiteral("x.so"), library), false},
        {"malformed own copy", true, kHelper, library, kHelper.toLatin1() + QByteArray("?99?") + library, false},
    };
    for (const Case &c : cases) {
        WholeFileRig rig;
        rig.transfers.setPackedSystemFiles(c.packedCopy);
        // Away and the count of 12 are markers: storing resets them to Online and 0, while a
        // refusal leaves them as they are.
        rig.network.setMyStatusValue(StatusCode::Away);
        rig.settings.LastEmoteFileCount = 12;
        if (c.pending)
            rig.transfers.RequestSystemDLL(kHelper);
        rig.answer("SYSDL!", c.answered, c.bytes);
        if (!c.stored) {
            EXPECT_TRUE(rig.mainWindow.calls.isEmpty()) << c.name;
            // A refused answer leaves the request pending, so a later correct answer can still be
            // taken.
            EXPECT_EQ(rig.transfers.pendingSystemDLLUpdate(), c.pending ? kHelper : QString()) << c.name;
            EXPECT_EQ(rig.network.MyStatus(), StatusCode::Away) << c.name;
            EXPECT_EQ(rig.settings.LastEmoteFileCount, 12) << c.name;
            continue;
        }
        EXPECT_EQ(rig.mainWindow.calls, (QStringList{"WriteProgramFileBytes " + kHelper, "StartIdleHook"})) << c.name;
        EXPECT_EQ(rig.mainWindow.programFiles.value(kHelper), library);
        EXPECT_TRUE(rig.transfers.pendingSystemDLLUpdate().isEmpty());
        EXPECT_EQ(rig.network.MyStatus(), StatusCode::Online);
        EXPECT_TRUE(rig.transport.sent.isEmpty()) << "the new status is not told";
        EXPECT_EQ(rig.settings.LastEmoteFileCount, 0);
    }
}

TEST(WholeFileTransfers, AcceptedHelperFileStartsTheIdleCheckOnlyWhenAutomaticAwayIsChosen)
{
    WholeFileRig rig;
    const QByteArray library("helper");
    rig.transfers.setPackedSystemFiles(packed(kHelper, library));
    // With IdleTimeoutForAway at 0, an accepted file is written but StartIdleHook is not called.
    rig.settings.IdleTimeoutForAway = 0;
    rig.transfers.RequestSystemDLL(kHelper);
    rig.answer("SYSDL!", kHelper, library);
    EXPECT_EQ(rig.mainWindow.calls, QStringList{"WriteProgramFileBytes " + kHelper});
    EXPECT_TRUE(rig.transfers.pendingSystemDLLUpdate().isEmpty());

    rig.mainWindow.calls.clear();
    // Acceptance cleared the pending name, so an identical second answer is ignored.
    rig.answer("SYSDL!", kHelper, library);
    EXPECT_TRUE(rig.mainWindow.calls.isEmpty()) << "no longer wanted";
}

TEST(WholeFileTransfers, ShippedProgramRefusesEveryReceivedHelperFile)
{
    // The program's own packed system files hold no helper file today.
    WholeFileRig rig;
    // Without setPackedSystemFiles the rig uses the program's own packed files, where no copy is
    // found. Both answers are refused and the request stays pending.
    rig.transfers.RequestSystemDLL(kHelper);
    rig.answer("SYSDL!", kHelper, QByteArray("anything"));
    rig.answer("SYSDL!", kHelper, QByteArray());
    EXPECT_TRUE(rig.mainWindow.calls.isEmpty());
    EXPECT_EQ(rig.transfers.pendingSystemDLLUpdate(), kHelper);
}

TEST(HelperFiles, OwnCopyIsFoundAmongThePackedRecords)
{
    // Two records, each closed by its zero byte.
    const QByteArray two = QByteArray("a.so?3?abc") + '\0' + QByteArray("VarloIdleCheck.dll?2?xy") + '\0';
    EXPECT_TRUE(HelperFiles::isOwnPackedCopy(kHelper, "xy", two));
    EXPECT_TRUE(HelperFiles::isOwnPackedCopy(QStringLiteral("a.so"), "abc", two));
    EXPECT_FALSE(HelperFiles::isOwnPackedCopy(kHelper, "x", two));
    // Names are compared case-sensitively.
    EXPECT_FALSE(HelperFiles::isOwnPackedCopy(QStringLiteral("varloidlecheck.dll"), "xy", two));
    // A record whose size runs past the end, or without its zero byte, ends the search.
    EXPECT_FALSE(
        HelperFiles::isOwnPackedCopy(kHelper, "xy", QByteArray("a.so?9?abc") + '\0' + "VarloIdleCheck.dll?2?xy"));
    // A size of 2 leaves 'c' where the zero byte must be, which also ends the search.
    EXPECT_FALSE(
        HelperFiles::isOwnPackedCopy(kHelper, "xy", QByteArray("a.so?2?abc") + '\0' + "VarloIdleCheck.dll?2?xy"));
    // A size that is not a number ends the search at once.
    EXPECT_FALSE(HelperFiles::isOwnPackedCopy(kHelper, "xy", QByteArray("a.so?x?abc")));
    EXPECT_TRUE(HelperFiles::isServedHelperFile(kHelper));
    EXPECT_FALSE(HelperFiles::isServedHelperFile(QStringLiteral("Varlo")));
}

} // namespace
