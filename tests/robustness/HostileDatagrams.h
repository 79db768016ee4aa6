/*
 * Generates the inputs of the robustness tests: valid peer datagrams for each command, field
 * values and message texts that no well-behaved peer sends, and a seeded mutator that derives
 * broken datagrams from them. A datagram is a command head followed directly by its fields, joined
 * by kSeparator and turned into Windows-1252 bytes by wire; some fields are first scrambled with
 * mdlCipher keyed on kOwn. Template builds the valid datagrams. DatagramMutator copies them,
 * together with hostile messages, into a corpus at construction and afterwards only picks and
 * alters copies, so one seed always yields the same sequence.
 */
#pragma once

#include "ProgramSandbox.h"
#include "Windows1252.h"
#include "mdlCipher.h"
#include "mdlEnc64.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace robustnesstest {

// Goes between fields, never between the command head and the first field; several hostile values
// contain it or part of it, so splitting on it is tried too.
inline const QString kSeparator = QStringLiteral("~!@~");

// One arriving datagram: its source address and its bytes.
struct Arrival {
    QString sender;
    QByteArray bytes;
};

inline QByteArray wire(const QString &text)
{
    return Windows1252::fromUnicode(text);
}

// A field as the sender scrambles it for this copy.
inline QString scrambled(const QString &text)
{
    // The key is the receiving copy's own address kOwn, the same key used for the fields a
    // Template lists in scrambledFields.
    return mdlCipher::EncryptText(kOwn, text);
}

// Every byte value once, as one field.
inline QByteArray everyByte()
{
    // 256 bytes from 0 to 255 in order, so NUL, CR, LF and every byte above 127 appear in one
    // field.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Field values that no well-behaved peer sends.
inline QList<QByteArray> hostileValues()
{
    // The values run through integer limits on both sides of 32 and 64 bits, path forms, broken
    // encodings, the separator, addresses and markup; "a\0b" is built with an explicit length
    // because a plain string literal would end at its NUL byte.
    QList<QByteArray> values = {
        "",
        " ",
        "0",
        "-1",
        " 1",
        "1 ",
        "+1",
        "5",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "4294967296",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "99999999999999999999",
        "1e308",
        "-1e308",
        "1.5",
        "NaN",
        "inf",
        "-inf",
        "0x10",
        "..",
        ".",
        "..\\x",
        "..\\..\\..\\..\\..\\tmp\\pwned",
        "/etc/passwd",
        "C:x",
        "C:\\Windows\\x",
        "\\\\server\\share\\x",
        "Images\\..\\..\\x",
        "Sent files\\..\\..\\x",
        "Sent files\\",
        "emotes\\..\\x.gif",
        "images\\",
        "Received files\\x",
        QByteArray("a\0b", 3),
        "a\r\nb",
        "a\rb\nc",
        QByteArray(10000, 'A'),
        QByteArray(10000, '.'),
        QByteArray(10000, '\\'),
        "!!!!",
        "====",
        "QUJD=",
        "QU=JD",
        "~!@~",
        "~!@",
        "255.255.255.255",
        "224.0.0.1",
        "239.255.255.250",
        "0.0.0.0",
        "127.0.0.1",
        "10.0.0.255",
        "10.0.0.1",
        "10.0.0.256",
        "010.000.000.002",
        "1.2.3",
        "1.2.3.4.5",
        "::1",
        "::ffff:10.0.0.2",
        ",,,,",
        "10.0.0.2,10.0.0.2,10.0.0.3,,",
        "unknown",
        "<script>alert(1)</script>",
        "\"'><img src=x onerror=alert(1)>",
        "');alert(1);('",
        "%00%2e%2e%5c",
        "\xff\xfe\x80\x81\x8d\x8f\x90\x9d",
        everyByte(),
    };
    return values;
}

// A valid datagram of each command as a peer (Bob) sends it, and which of its fields
// are scrambled for this copy.
struct Template {
    // The command head, written in front of the first field with no separator.
    QLatin1String command;
    QStringList fields;
    // Indexes into fields of the values that are sent scrambled.
    QList<int> scrambledFields;

    QByteArray build(const QList<QByteArray> &values) const
    {
        // For {"a", "b"} the result is the head, "a", the separator and "b"; an empty list gives
        // the bare head, and more or fewer values than fields are joined the same way.
        QByteArray out = QByteArray(command.data(), command.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += wire(kSeparator);
            out += values.at(i);
        }
        return out;
    }
    QList<QByteArray> validValues() const
    {
        QList<QByteArray> values;
        for (qsizetype i = 0; i < fields.size(); ++i)
            values << wire(scrambledFields.contains(int(i)) ? scrambled(fields.at(i)) : fields.at(i));
        return values;
    }
    QByteArray valid() const { return build(validValues()); }
};

inline QList<Template> templates()
{
    using namespace PeerProtocol::Command;
    // A ten-byte piece encoded with MyEncode, used as the piece field of the FileChunkAnswer
    // template.
    const QString chunk = QString::fromLatin1(mdlEnc64::MyEncode(QByteArray("0123456789")));
    // Each entry lists the command, its field texts and the indexes that are scrambled. Most
    // commands start with the sender kBob, while the answers to file, image and system-file
    // requests carry the scrambled name in field 0 instead.
    return {
        {Status, {kBob, QStringLiteral("2")}, {}},
        {OfflineMessages, {kBob, QString()}, {}},
        {GetUser, {kBob, QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("1")}, {}},
        {GetUserAnswer, {kBob, QStringLiteral("2"), QStringLiteral("0"), kCarol, QStringLiteral("1")}, {}},
        {NewUsers, {kBob, QString()}, {}},
        {NewUsersAnswer, {kBob, QStringLiteral("12345"), QStringLiteral("2")}, {}},
        {Alive,
         {kBob, QStringLiteral("Bob"), QStringLiteral("people"), QStringLiteral("1.0.1032"), QStringLiteral("0")},
         {}},
        {AliveAnswer,
         {kBob, QStringLiteral("Bob"), QStringLiteral("people"), QStringLiteral("1.0.1032"), QStringLiteral("0")},
         {}},
        {Message, {kBob, QStringLiteral("Hello"), QStringLiteral("S1"), kOwn}, {1}},
        {Dying, {kBob, QStringLiteral("bobhost")}, {}},
        {FileSize, {kBob, QStringLiteral("Sent files\\report.txt")}, {1}},
        {FileSizeAnswer, {QStringLiteral("Sent files\\incoming.txt"), QStringLiteral("10")}, {0}},
        {FileChunk, {kBob, QStringLiteral("Sent files\\report.txt"), QStringLiteral("1"), QStringLiteral("10")}, {1}},
        {FileChunkAnswer, {QStringLiteral("Sent files\\incoming.txt"), chunk, QStringLiteral("10")}, {0}},
        {Image, {kBob, QStringLiteral("people.gif")}, {1}},
        {ImageAnswer, {QStringLiteral("bobicon.ico"), QStringLiteral("GIF89a")}, {0}},
        {SystemFile, {kBob, QStringLiteral("VarloIdleCheck.so")}, {1}},
        {SystemFileAnswer,
         {QStringLiteral("VarloIdleCheck.so"),
          QStringLiteral("\x7f"
                         "ELF")},
         {0}},
        {Announcement, {kBob, QStringLiteral("Hello all")}, {1}},
        {Question, {kBob, QStringLiteral("4242"), QStringLiteral("Lunch?"), QStringLiteral("0")}, {2}},
        {QuestionAnswer, {kBob, QStringLiteral("4242"), QStringLiteral("yes")}, {}},
        {Typing, {kBob}, {}},
        {StoppedTyping, {kBob, QStringLiteral("1")}, {}},
        {ConversationInvite, {QStringLiteral("S9"), kCarol + u',' + kOwn}, {}},
        {ConversationJoined, {QStringLiteral("S9"), kCarol}, {}},
        {ConversationLeft, {QStringLiteral("S9"), kCarol}, {}},
    };
}

inline Template templateOf(QLatin1String command)
{
    const QList<Template> all = templates();
    // A linear search over a freshly built list; a command without a template gives a default
    // Template whose valid datagram is empty.
    const auto it = std::find_if(all.cbegin(), all.cend(), [&](const Template &t) { return t.command == command; });
    return it == all.cend() ? Template{} : *it;
}

// Message texts (sent scrambled in "MESSG!") that try the rendering and the offers.
inline QStringList hostileMessageTexts()
{
    // 10000 characters, used as an overlong offered file name.
    const QString longName(10000, u'x');
    // The "file:!", "query:!", "filecancel:!" and "cancelfilead:!" texts put hostile names, sizes
    // and markup into the parts after those prefixes, split by the separator.
    return {
        QStringLiteral("<script>alert(1)</script>"),
        QStringLiteral("<img src=x onerror=alert(1)>"),
        QStringLiteral("<a href=\"javascript:alert(1)\">x</a>"),
        QStringLiteral("<iframe src=\"file:///etc/passwd\"></iframe>"),
        QStringLiteral("<object data=\"x\"></object><embed src=x><meta http-equiv=refresh content=0;url=x>"),
        QStringLiteral("<style>body{background:url(http://x/)}</style><div style=\"x:expression(alert(1))\">"),
        QStringLiteral("<svg><script>alert(1)</script></svg><math><mi xlink:href=\"javascript:x\">"),
        QStringLiteral("<!--<script>x</script>--><![CDATA[<script>]]><? x ?>"),
        QStringLiteral("<<script>script>alert(1)<</script>/script>"),
        QStringLiteral(
            "http://x\"onmouseover=\"alert(1) www.\"><script>x</script> \\\\server\\share file:///etc/passwd"),
        QStringLiteral("{message} {from} {image} {message_id} {time} {date} {font} %s %n"),
        QStringLiteral(":) :( ;) :-D ") + QString(2000, u':') + QStringLiteral(")"),
        QStringLiteral("file:!..\\x~!@~100"),
        QStringLiteral("file:!/etc/passwd~!@~-1"),
        QStringLiteral("file:!C:x~!@~99999999999999999999"),
        QStringLiteral("file:!a") + QChar(0) + QStringLiteral("b~!@~NaN"),
        QStringLiteral("file:!a\r\nb.txt~!@~1e308"),
        QStringLiteral("file:!<b>x</b>'\"~!@~2147483648"),
        QStringLiteral("file:!') ;alert(1);('~!@~1"),
        QStringLiteral("file:!") + longName + QStringLiteral("~!@~1"),
        QStringLiteral("file:!"),
        QStringLiteral("file:!~!@~"),
        QStringLiteral("file:!~!@~~!@~~!@~"),
        QStringLiteral("file:!Sent files\\..\\..\\x~!@~1"),
        QStringLiteral("filecancel:!x.txt~!@~<script>alert(1)</script>"),
        QStringLiteral("query:!'\"><script>alert(1)</script>"),
        QStringLiteral("query:!');alert(1);('"),
        QStringLiteral("query:!"),
        QStringLiteral("cancelfilead:!<img src=x onerror=alert(1)>~!@~<script>alert(1)</script>"),
        QStringLiteral("cancelfilead:!x~!@~Transferring: <b onclick=alert(1)>"),
        QStringLiteral("cancelfilead:!"),
        QStringLiteral("cancelfilead:!~!@~"),
        QStringLiteral("cancelfilead:!") + longName,
        QString(60000, u'<'),
        QString::fromLatin1(everyByte()),
    };
}

// Mutations of valid datagrams, the same for every run of one seed.
class DatagramMutator
{
public:
    // m_random, m_hostile and m_templates are declared before m_corpus, so they are initialised
    // before the body fills the corpus from the templates.
    explicit DatagramMutator(quint32 seed)
        : m_random(seed),
          m_hostile(hostileValues()),
          m_templates(templates())
    {
        for (const Template &t : m_templates)
            m_corpus << t.valid();
        for (const QString &text : hostileMessageTexts()) {
            // Each hostile text is wrapped as a message from kBob in session S1 to kOwn, with the
            // text scrambled as in a real message.
            m_corpus << wire(QLatin1String("MESSG!") + kBob + kSeparator + scrambled(text) + kSeparator
                             + QLatin1String("S1") + kSeparator + kOwn);
        }
    }

    QByteArray next()
    {
        // pick returns a copy, so mutations never alter the corpus.
        QByteArray datagram = pick(m_corpus);
        // below(3) gives 0 to 2, so each datagram gets one to three mutations.
        const int steps = 1 + int(below(3));
        for (int i = 0; i < steps; ++i)
            mutate(datagram);
        return datagram;
    }

    QString sender()
    {
        // kBob is listed twice, so it comes up in 2 of 9 draws; the list is static and shared by
        // all mutators.
        static const QStringList senders = {kBob,
                                            kBob,
                                            kCarol,
                                            kStranger,
                                            kOwn,
                                            QStringLiteral("127.0.0.1"),
                                            QStringLiteral("0.0.0.0"),
                                            QStringLiteral("255.255.255.255"),
                                            QStringLiteral("224.0.0.1")};
        return pick(senders);
    }

    // QRandomGenerator::bounded gives a value from 0 up to bound - 1; a bound of 0 returns 0
    // without calling the generator.
    quint32 below(quint32 bound) { return bound == 0 ? 0 : m_random.bounded(bound); }

private:
    template <typename List>
    auto pick(const List &list) -> typename List::value_type
    {
        // Picks one element with equal chance, drawing the index from the seeded generator.
        return list.at(qsizetype(below(quint32(list.size()))));
    }

    void mutate(QByteArray &d)
    {
        const QByteArray separator = wire(kSeparator);
        // Each call applies exactly one of nine mutations, each chosen with equal chance.
        switch (below(9)) {
        case 0: { // byte flips
            // One to eight bytes are overwritten with random values; the loop stops at once on an
            // empty datagram.
            const int flips = 1 + int(below(8));
            for (int i = 0; i < flips && !d.isEmpty(); ++i)
                d[qsizetype(below(quint32(d.size())))] = char(below(256));
            break;
        }
        case 1: { // a field repeated
            QList<QByteArray> parts = splitFields(d);
            if (parts.size() > 1) {
                // at ranges from 1 to size - 1, so the head part (command and first field) is
                // never repeated; the copy lands right after the original.
                const qsizetype at = 1 + qsizetype(below(quint32(parts.size() - 1)));
                parts.insert(at, parts.at(at));
                d = joinFields(parts);
            }
            break;
        }
        case 2: // cut anywhere
            // The cut may fall at 0, leaving an empty datagram, or at the end, leaving it whole.
            d.truncate(qsizetype(below(quint32(d.size() + 1))));
            break;
        case 3: { // fields dropped from the end
            QList<QByteArray> parts = splitFields(d);
            const qsizetype keep = qsizetype(below(quint32(parts.size() + 1)));
            // keep may be 0 or 1 and both keep just the head part, so this case never drops the
            // command.
            d = joinFields(parts.mid(0, qMax<qsizetype>(keep, 1)));
            break;
        }
        case 4: // a separator put anywhere
            d.insert(qsizetype(below(quint32(d.size() + 1))), separator);
            break;
        case 5: { // a field replaced by a hostile value, scrambled or not
            QList<QByteArray> parts = splitFields(d);
            if (parts.size() > 1) {
                // As in case 1 the head part is never replaced; half the time the value is
                // scrambled with the own address as key, like the scrambled fields.
                const qsizetype at = 1 + qsizetype(below(quint32(parts.size() - 1)));
                QByteArray value = pick(m_hostile);
                if (below(2) == 0)
                    value = mdlCipher::EncryptText(wire(kOwn), value);
                parts[at] = value;
                d = joinFields(parts);
            }
            break;
        }
        case 6: { // another command's head
            const Template &t = pick(m_templates);
            // Replaces the first six bytes, or all of a shorter datagram, with another template's
            // head, so "AB" becomes just that head.
            d.replace(0, qMin<qsizetype>(6, d.size()), QByteArray(t.command.data(), t.command.size()));
            break;
        }
        case 7: { // two datagrams spliced
            const QByteArray other = pick(m_corpus);
            // Keeps a random prefix of this datagram and a random suffix of another corpus entry;
            // either part may be empty.
            d = d.left(qsizetype(below(quint32(d.size() + 1))))
                + other.mid(qsizetype(below(quint32(other.size() + 1))));
            break;
        }
        case 8: { // grown to a large datagram, now and then
            // Taken in one of eight calls of this case. The datagram is padded with random bytes
            // to 1000 to 64999 bytes, and one that is already longer stays as it is.
            if (below(8) != 0)
                break;
            const qsizetype size = qsizetype(1000 + below(64000));
            while (d.size() < size)
                d.append(char(below(256)));
            break;
        }
        }
    }

    // The command with the first field, then the other fields.
    static QList<QByteArray> splitFields(const QByteArray &d)
    {
        // parts[0] is the head with the first field, so "CMDa~!@~b" gives ["CMDa", "b"]. A
        // datagram without a separator is one part, and a trailing separator adds an empty part,
        // so joinFields restores the input exactly.
        const QByteArray separator = wire(kSeparator);
        QList<QByteArray> parts;
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = d.indexOf(separator, from);
            if (at < 0) {
                parts << d.mid(from);
                return parts;
            }
            parts << d.mid(from, at - from);
            from = at + separator.size();
        }
    }
    static QByteArray joinFields(const QList<QByteArray> &parts) { return parts.join(wire(kSeparator)); }

    // Seeded in the constructor, and every draw of every method comes from it, so calls made in
    // the same order repeat across runs.
    QRandomGenerator m_random;
    QList<QByteArray> m_hostile;
    QList<Template> m_templates;
    QList<QByteArray> m_corpus;
};

} // namespace robustnesstest
