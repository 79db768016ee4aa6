/*
 * Checks how MessageCommands turns arriving datagrams into calls on recorded message windows:
 * message text unscrambled with the key the sender names, announcements, questions and their
 * answers, typing notices, conversation invitations and departures, and the trace lines written on
 * the way. Each case builds a fresh MessageRig, feeds one or more datagrams through its transport
 * with a chosen source address, and compares the recorded calls as plain strings. TraceCapture
 * replaces the Qt message handler and the logging filter rules only for its own lifetime.
 */
#include "MessageCommands.h"
#include "NetworkFakes.h"
#include "mdlCipher.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace networktest;

namespace {

const QString kOwn = QStringLiteral("10.0.0.1"); // the recording transport's address
const QString kPeer = QStringLiteral("10.0.0.2");

// messageWindows is declared before commands on purpose: members are built in declaration order,
// so commands receives a window collection that already exists.
struct MessageRig : NetworkRig {
    RecordingMessageWindows messageWindows;
    MessageCommands commands{network, messageWindows};

    // Every rig is put online in its constructor, before any datagram arrives.
    MessageRig() { goOnline(); }

    // The source defaults to kPeer; tests pass another address to show that the transport's
    // sender, not a field in the text, is what counts.
    void arrive(const QString &text, const QString &from = kPeer) { transport.arrive(from, text); }
};

// Scrambles Latin-1 text with an address used as the key, as a sender would before putting it in
// field 2.
QString scrambled(const QString &key, const char *text)
{
    return mdlCipher::EncryptText(key, QString::fromLatin1(text));
}

TEST(MessageCommands, MessageTextIsUnscrambledWithTheKeyTheSenderNamed)
{
    struct Case {
        const char *name;
        QString key;      // what the sender scrambled with
        QString keyField; // field 4
        QString from;
    };
    const Case cases[] = {
        {"no key field: the own address", kOwn, QString(), kPeer},
        {"key field holds the own address", kOwn, kOwn, kPeer},
        {"key field holds another address of this copy", QStringLiteral("192.168.7.3"), QStringLiteral("192.168.7.3"),
         kPeer},
        {"from the own address", kOwn, kOwn, kOwn},
    };
    for (const Case &c : cases) {
        MessageRig rig;
        rig.arrive(QStringLiteral("MESSG!9.9.9.9~!@~") + scrambled(c.key, "Hello there, 100% sure?")
                       + QStringLiteral("~!@~1A2B3C~!@~") + c.keyField,
                   c.from);
        EXPECT_EQ(rig.messageWindows.calls,
                  QStringList{"ReceiveIncomingMessage " + c.from + "|Hello there, 100% sure?|1A2B3C||"})
            << c.name;
    }

    // Scrambled for another address than the one named: it reads as something else.
    MessageRig rig;
    // The key field is empty here, so the text is read with the own address. One call is still
    // made, but its text differs from "Hello".
    rig.arrive(QStringLiteral("MESSG!10.0.0.2~!@~") + scrambled(QStringLiteral("10.0.0.77"), "Hello")
               + QStringLiteral("~!@~s~!@~"));
    ASSERT_EQ(rig.messageWindows.calls.size(), 1);
    EXPECT_NE(rig.messageWindows.calls.first(), QStringLiteral("ReceiveIncomingMessage 10.0.0.2|Hello|s||"));
}

// Collects what the trace categories write while it lives.
struct TraceCapture {
    // Static, because the handler below is a captureless lambda converted to a QtMessageHandler
    // function pointer, so it can only reach static storage.
    static inline QStringList lines;
    QtMessageHandler previous;

    explicit TraceCapture(const QString &rules)
    {
        // Cleared on construction so each capture sees only its own lines.
        lines.clear();
        QLoggingCategory::setFilterRules(rules);
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            lines.append(QLatin1String(context.category) + QLatin1String(": ") + text);
        });
    }
    // Restores the previous handler and empties the rules, so nothing logged after the capture
    // ends is collected or shown.
    ~TraceCapture()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
};

TEST(MessageCommands, TracesShowTheDatagramsCommandButNeverItsText)
{
    const QString datagram =
        QStringLiteral("MESSG!10.0.0.2~!@~") + scrambled(kOwn, "Meet at noon") + QStringLiteral("~!@~s1~!@~");
    {
        MessageRig rig;
        // Enables debug output for every category under the varlo prefix. Both the receive and the
        // send trace must name the command, but never the scrambled or the plain text.
        const TraceCapture capture(QStringLiteral("varlo.*.debug=true"));
        rig.arrive(datagram);
        rig.network.SendWinsockData(kPeer, datagram);
        const QString all = TraceCapture::lines.join(u'\n');
        EXPECT_TRUE(all.contains(QStringLiteral("varlo.network: Broadcast_DataArrival: Receiving Data: MESSG! (")))
            << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("WSOCK Send: 10.0.0.2 - MESSG! ("))) << all.toStdString();
        EXPECT_FALSE(all.contains(scrambled(kOwn, "Meet at noon")));
        EXPECT_FALSE(all.contains(QStringLiteral("Meet at noon")));
        EXPECT_EQ(rig.messageWindows.calls.size(), 1);
    }
    {
        // Off by default: nothing at all is written.
        MessageRig rig;
        const TraceCapture capture{QString()};
        rig.arrive(datagram);
        EXPECT_EQ(TraceCapture::lines, QStringList());
    }
}

TEST(MessageCommands, AnnouncementsAndQuestionsOpenReplyWindows)
{
    struct Case {
        const char *name;
        QString datagram;
        QString call;
    };
    const QString question = scrambled(kOwn, "Brew?");
    // Expected calls read "from|text|mode|handle". ANNCE! always gives mode 1 and handle 0. ANNCR?
    // carries the handle, the scrambled question and an optional mode. A missing mode, one that is
    // no number, or one out of range such as 70000 gives 0; a handle that is no number gives 0.
    const Case cases[] = {
        {"announcement: OK only, no asker", "ANNCE!10.0.0.2~!@~" + scrambled(kOwn, "Brew, NOW!"),
         "ShowAnnouncementToUser 10.0.0.2|Brew, NOW!|1|0"},
        {"question without a mode", "ANNCR?10.0.0.2~!@~-123456~!@~" + question,
         "ShowAnnouncementToUser 10.0.0.2|Brew?|0|-123456"},
        {"question with mode 2", "ANNCR?10.0.0.2~!@~42~!@~" + question + "~!@~2",
         "ShowAnnouncementToUser 10.0.0.2|Brew?|2|42"},
        {"question with mode 1", "ANNCR?10.0.0.2~!@~42~!@~" + question + "~!@~1",
         "ShowAnnouncementToUser 10.0.0.2|Brew?|1|42"},
        {"mode that is no number", "ANNCR?10.0.0.2~!@~42~!@~" + question + "~!@~x",
         "ShowAnnouncementToUser 10.0.0.2|Brew?|0|42"},
        {"mode beyond 16 bits", "ANNCR?10.0.0.2~!@~42~!@~" + question + "~!@~70000",
         "ShowAnnouncementToUser 10.0.0.2|Brew?|0|42"},
        {"handle that is no number", "ANNCR?10.0.0.2~!@~h~!@~" + question + "~!@~3",
         "ShowAnnouncementToUser 10.0.0.2|Brew?|3|0"},
    };
    for (const Case &c : cases) {
        MessageRig rig;
        rig.arrive(c.datagram);
        EXPECT_EQ(rig.messageWindows.calls, QStringList{c.call}) << c.name;
    }
}

TEST(MessageCommands, AnswersGoToTheAskingWindowWithTheirSource)
{
    MessageRig rig;
    rig.arrive(QStringLiteral("ANNCR!10.0.0.2~!@~77~!@~YES"));
    rig.arrive(QStringLiteral("ANNCR!10.0.0.3~!@~-5~!@~closed"), QStringLiteral("10.0.0.3"));
    // The first field is not trusted: the source address answers.
    rig.arrive(QStringLiteral("ANNCR!10.0.0.2~!@~77~!@~no"), QStringLiteral("10.0.0.9"));
    // A handle that is no number names no window.
    rig.arrive(QStringLiteral("ANNCR!10.0.0.2~!@~x~!@~yes"));
    // Calls keep arrival order and read "handle|source|text".
    EXPECT_EQ(rig.messageWindows.calls,
              QStringList({QStringLiteral("ReceiveAnnouncementAnswer 77|10.0.0.2|YES"),
                           QStringLiteral("ReceiveAnnouncementAnswer -5|10.0.0.3|closed"),
                           QStringLiteral("ReceiveAnnouncementAnswer 77|10.0.0.9|no"),
                           QStringLiteral("ReceiveAnnouncementAnswer 0|10.0.0.2|yes")}));
}

TEST(MessageCommands, TypingNoticesReachOnlyTheOneToOneWindowOfTheSender)
{
    MessageRig rig;
    // The conversation window, listing two members under session c1, must not receive typing
    // notices even from one of its members.
    RecordingMessageWindow &conversation = rig.messageWindows.openWindow("10.0.0.2,10.0.0.3", "c1");
    rig.arrive(QStringLiteral("TYPNG!10.0.0.2"));
    rig.arrive(QStringLiteral("STPTP!10.0.0.2~!@~1"));
    EXPECT_TRUE(conversation.calls.isEmpty());

    RecordingMessageWindow &single = rig.messageWindows.openWindow(kPeer);
    rig.arrive(QStringLiteral("TYPNG!10.0.0.2"));
    rig.arrive(QStringLiteral("STPTP!10.0.0.2~!@~1"));
    // The trailing field of STPTP is passed through unchanged, 1 or 0.
    rig.arrive(QStringLiteral("STPTP!10.0.0.2~!@~0"));
    rig.arrive(QStringLiteral("TYPNG!10.0.0.3"), QStringLiteral("10.0.0.3"));
    EXPECT_EQ(single.calls,
              (QStringList{"HostIsTyping 10.0.0.2", "HostStoppedTyping 10.0.0.2 1", "HostStoppedTyping 10.0.0.2 0"}));
    EXPECT_TRUE(conversation.calls.isEmpty());
}

TEST(MessageCommands, InvitationsCarryAddressesOnlyAndMalformedOnesAreDropped)
{
    QStringList many;
    for (int i = 0; i < MessageCommands::kMaxConversationMembers; ++i)
        many << QStringLiteral("10.1.0.%1").arg(i);
    struct Case {
        const char *name;
        QString datagram;
        QStringList calls;
    };
    const Case cases[] = {
        {"invitation",
         "MLTCT?s1~!@~10.0.0.3,10.0.0.4",
         {"SendMultiChatAnswers s1|10.0.0.3,10.0.0.4,10.0.0.2|10.0.0.2"}},
        {"empty member list", "MLTCT?s1~!@~", {}},
        {"no member list", "MLTCT?s1", {}},
        {"only empty entries", "MLTCT?s1~!@~,,,", {}},
        {"empty entries pass", "MLTCT?s1~!@~10.0.0.3,,", {"SendMultiChatAnswers s1|10.0.0.3,,,10.0.0.2|10.0.0.2"}},
        {"as many members as allowed",
         "MLTCT?s1~!@~" + many.join(u','),
         {"SendMultiChatAnswers s1|" + many.join(u',') + ",10.0.0.2|10.0.0.2"}},
        {"one member too many", "MLTCT?s1~!@~" + many.join(u',') + ",10.2.0.1", {}},
        {"a name instead of an address", "MLTCT?s1~!@~10.0.0.3,Images\\x", {}},
        {"an address in another spelling", "MLTCT?s1~!@~010.0.0.3", {}},
        {"joined with the inviter", "MLTCT!s1~!@~10.0.0.3", {"AddUserToExistingMultiChatSession 10.0.0.2|s1|10.0.0.3"}},
        {"joined without inviter", "MLTCT!s1~!@~", {}},
        {"joined without an inviter field", "MLTCT!s1", {}},
        {"joined with an inviter that is no address", "MLTCT!s1~!@~bob", {}},
    };
    for (const Case &c : cases) {
        MessageRig rig;
        rig.arrive(c.datagram);
        EXPECT_EQ(rig.messageWindows.calls, c.calls) << c.name;
    }
}

TEST(MessageCommands, DeparturesAreTakenOnlyFromMembersOfTheConversation)
{
    MessageRig rig;
    RecordingMessageWindow &conversation = rig.messageWindows.openWindow("10.0.0.2,10.0.0.3", "c1");
    RecordingMessageWindow &single = rig.messageWindows.openWindow("10.0.0.5");

    rig.arrive(QStringLiteral("CLSCH!c1~!@~10.0.0.3"), QStringLiteral("10.0.0.9"));
    rig.arrive(QStringLiteral("CLSCH!c2~!@~10.0.0.6"));
    EXPECT_TRUE(rig.messageWindows.windowCalls().isEmpty()) << "not a member; no such session";

    rig.arrive(QStringLiteral("CLSCH!c1~!@~10.0.0.3"));                             // forwarded by a member
    rig.arrive(QStringLiteral("CLSCH!c1~!@~10.0.0.2"));                             // the leaver itself
    // Session c9 is unknown, yet the sender's own one-to-one window still takes its departure.
    rig.arrive(QStringLiteral("CLSCH!c9~!@~10.0.0.5"), QStringLiteral("10.0.0.5")); // its one-to-one window
    EXPECT_EQ(conversation.calls, (QStringList{"HostClosedTheirWindow 10.0.0.3", "HostClosedTheirWindow 10.0.0.2"}));
    EXPECT_EQ(single.calls, QStringList{"HostClosedTheirWindow 10.0.0.5"});
}

TEST(MessageCommands, AddressListsMatchWholeEntries)
{
    EXPECT_TRUE(MessageCommands::listHoldsAddress(QStringLiteral("10.0.0.2,10.0.0.3"), QStringLiteral("10.0.0.3")));
    EXPECT_FALSE(MessageCommands::listHoldsAddress(QStringLiteral("10.0.0.23"), QStringLiteral("10.0.0.2")));
    // The trailing comma makes an empty entry, yet an empty address is still not found.
    EXPECT_FALSE(MessageCommands::listHoldsAddress(QStringLiteral("10.0.0.2,"), QString()));
}

} // namespace
