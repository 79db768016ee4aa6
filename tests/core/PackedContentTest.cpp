/*
 * Checks the packed resources under ":/vpf/" in two ways. First, UnpackResourceFiles unpacks all
 * of them into temporary data and program folders. Second, each resource is read with a parser of
 * the test's own that splits it into named records plus a trailer. The unpacked folders must hold
 * exactly the parsed records, byte for byte. The record contents are then checked by kind: GIF
 * pictures, message-window designs with their pages and placeholders, the emoticon list, contact
 * pictures and sound files. Targets ties each resource to the folder it unpacks to.
 */
#include "UnpackTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <map>

namespace {

// A packed resource read the plain way: name "?" size "?" bytes and a zero byte, one
// after the other, until no "?" is left; what follows the last record is the trailer.
struct Packed {
    // A std::map keeps names sorted, which the comparison with a name-sorted folder listing relies
    // on.
    std::map<QString, QByteArray> files;
    QByteArray trailer;
};

// The name runs from pos to the next '?', and the size is the decimal text up to the following
// '?'. The bytes are taken by that size, so a '?' inside the data is never searched. pos then
// moves past the data and the one separator byte. For example, "a.gif?3?xyz\0" gives a.gif =
// "xyz", and the next name starts at index 7+1+3+1 = 12.
Packed parse(const QByteArray &bytes)
{
    Packed packed;
    qsizetype pos = 0;
    for (qsizetype nameEnd; (nameEnd = bytes.indexOf('?', pos)) >= 0;) {
        const qsizetype sizeEnd = bytes.indexOf('?', nameEnd + 1);
        const qsizetype size = bytes.mid(nameEnd + 1, sizeEnd - nameEnd - 1).toLongLong();
        packed.files[QString::fromLatin1(bytes.mid(pos, nameEnd - pos))] = bytes.mid(sizeEnd + 1, size);
        pos = sizeEnd + 1 + size + 1;
    }
    packed.trailer = bytes.mid(pos);
    return packed;
}

Packed resource(const char *name)
{
    return parse(readFile(QStringLiteral(":/vpf/") + QLatin1String(name)));
}

struct Target {
    const char *resource;
    const char *folder; // below the data folder; nullptr: the program folder
};

const Target Targets[] = {
    {"AQUALINES", "MessageWindow/Aqua Lines"},
    {"CARTOON", "MessageWindow/Cartoon"},
    {"CORPORATE", "MessageWindow/Corporate"},
    {"DEFAULT", "MessageWindow/Default"},
    {"OLDSTYLE", "MessageWindow/Old Style"},
    {"USERIMAGES", "Images"},
    {"SOUNDS", "Sounds"},
    {"EMOTES", "Emotes"},
    {"SYSTEMFILES", nullptr},
};

} // namespace

// An empty question log shows that unpacking into fresh folders asks nothing. The listing includes
// hidden files, so a record whose name starts with a dot still counts, while subfolders are left
// out.
TEST(PackedContent, UnpackingWritesExactlyTheRecordsOfEveryResource)
{
    QTemporaryDir data;
    QTemporaryDir program;
    RecordingQuestion question;
    RecordingProgress progress;
    ASSERT_EQ(mdlVarloPackedFile::UnpackResourceFiles(data.path(), program.path(), progress, question),
              mdlVarloPackedFile::UnpackOutcome::Continue);
    EXPECT_TRUE(question.asked.empty());

    for (const Target &target : Targets) {
        // Checks that the resource exists first, so a missing resource is reported by name before
        // its records are compared.
        ASSERT_TRUE(QFile::exists(QStringLiteral(":/vpf/") + QLatin1String(target.resource))) << target.resource;
        const Packed packed = resource(target.resource);
        const QDir folder(target.folder ? data.filePath(QString::fromUtf8(target.folder)) : program.path());
        const QStringList written = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QStringList expected;
        for (const auto &[name, bytes] : packed.files)
            expected << name;
        EXPECT_EQ(written, expected) << target.resource;
        for (const auto &[name, bytes] : packed.files)
            EXPECT_EQ(readFile(folder.filePath(name)), bytes) << target.resource << "/" << name.toStdString();
    }
}

// The trailer is whatever follows the last record: three zero bytes for SOUNDS and SYSTEMFILES,
// nothing for the rest.
TEST(PackedContent, SoundsAndSystemFilesEndWithThreeZeroBytesTheOthersWithNone)
{
    for (const Target &target : Targets) {
        const bool padded = qstrcmp(target.resource, "SOUNDS") == 0 || qstrcmp(target.resource, "SYSTEMFILES") == 0;
        EXPECT_EQ(resource(target.resource).trailer, padded ? QByteArray(3, '\0') : QByteArray()) << target.resource;
    }
}

// Each ".gif" record needs both a GIF87a or GIF89a signature and data that QImage can decode as
// GIF.
TEST(PackedContent, EveryPictureIsAReadableGif)
{
    for (const Target &target : Targets) {
        for (const auto &[name, bytes] : resource(target.resource).files) {
            if (!name.endsWith(QLatin1String(".gif")))
                continue;
            EXPECT_TRUE(bytes.startsWith("GIF89a") || bytes.startsWith("GIF87a")) << name.toStdString();
            EXPECT_FALSE(QImage::fromData(bytes, "GIF").isNull()) << target.resource << "/" << name.toStdString();
        }
    }
}

// Each design must hold the five named pages and nothing but ".html" and ".gif" records. The two
// message templates must use exactly the listed placeholders, the preview page none. Every src or
// background value in a page must name a record of the same resource.
TEST(PackedContent, DesignsHoldTheirPagesPlaceholdersAndPictures)
{
    struct Design {
        const char *resource;
        QSet<QString> placeholders;
    };
    const QSet<QString> bubble = {"{time}", "{date}", "{font}", "{image}", "{message}", "{message_id}"};
    const Design designs[] = {
        {"AQUALINES", bubble},
        {"CARTOON", bubble},
        {"DEFAULT", bubble},
        {"CORPORATE", {"{from}", "{time}", "{font}", "{image}", "{message}", "{message_id}"}},
        {"OLDSTYLE", {"{from}", "{time}", "{font}", "{message}", "{message_id}"}},
    };
    const QByteArray header = "<div id=\"messageregion\" name=\"messageregion\">\r\n\t<div id=\"msg0\" name=\"msg0\">";
    // Matches a brace, one or more lowercase letters or underscores, and a closing brace, such as
    // "{message_id}".
    const QRegularExpression placeholder(QStringLiteral("\\{[a-z_]+\\}"));
    const QRegularExpression reference(QStringLiteral("(?:src|background)=\"([^\"]*)\""));

    for (const Design &design : designs) {
        const auto files = resource(design.resource).files;
        for (const char *page :
             {"blank.html", "header.html", "message_left.html", "message_right.html", "preview.html"})
            ASSERT_TRUE(files.count(QLatin1String(page))) << design.resource << "/" << page;
        for (const auto &[name, bytes] : files) {
            const bool page = name.endsWith(QLatin1String(".html"));
            EXPECT_TRUE(page || name.endsWith(QLatin1String(".gif"))) << name.toStdString();
        }
        EXPECT_EQ(files.at("header.html"), header) << design.resource;
        EXPECT_TRUE(files.at("blank.html").contains("<body>\r\n</body>")) << design.resource;

        for (const char *templ : {"message_left.html", "message_right.html"}) {
            const QString text = QString::fromLatin1(files.at(QLatin1String(templ)));
            QSet<QString> used;
            for (const auto &match : placeholder.globalMatch(text))
                used.insert(match.captured());
            EXPECT_EQ(used, design.placeholders) << design.resource << "/" << templ;
            // The message text must sit directly inside the element whose id is the message id.
            EXPECT_TRUE(text.contains(QLatin1String("id=\"{message_id}\">{message}<"))) << design.resource;
            // Block numbering looks for this text in the document; a template must not hold it.
            EXPECT_FALSE(text.contains(QLatin1String("<DIV id=msg"))) << design.resource;
        }
        EXPECT_FALSE(placeholder.match(QString::fromLatin1(files.at("preview.html"))).hasMatch()) << design.resource;

        for (const auto &[name, bytes] : files) {
            if (!name.endsWith(QLatin1String(".html")))
                continue;
            for (const auto &match : reference.globalMatch(QString::fromLatin1(bytes))) {
                const QString target = match.captured(1);
                EXPECT_TRUE(files.count(target))
                    << design.resource << "/" << name.toStdString() << " refers to " << target.toStdString();
            }
        }
    }
}

// Rows are picture name followed by up to three codes; unused slots are null pointers. The
// required emotes.ini is built from this table, so the order of pictures and of codes within a row
// must match the file exactly.
TEST(PackedContent, EmoticonListNamesItsPicturesWithTheirCodesInMatchingOrder)
{
    const char *const expected[][4] = {
        {"angel_smile.gif", "(A)", "(a)"},
        {"angel.gif", "(A>)", "(a>)"},
        {"angry_smile.gif", ":-@", ":@"},
        {"bat.gif", ":-[", ":["},
        {"beer_yum.gif", "(b)", "(B)"},
        {"broken_heart.gif", "(U)", "(u)"},
        {"bwahaha2.gif", ":DDDD", ":dddd"},
        {"bwahaha1.gif", ":DDD", ":ddd"},
        {"cake.gif", "(^)"},
        {"camera.gif", "(P)", "(p)"},
        {"clock.gif", "(O)", "(o)"},
        {"coffee.gif", "(C)", "(c)"},
        {"confused_smile.gif", ":-S", ":S", ":s"},
        {"cry_smile.gif", ":'("},
        {"devil_smile.gif", "(6)"},
        {"embaressed_smile.gif", ":-$", ":$"},
        {"envelope.gif", "(E)", "(e)"},
        {"heart.gif", "(L)", "(l)"},
        {"kiss.gif", "(K)", "(k)"},
        {"lightbulb.gif", "(I)", "(i)"},
        {"martini_shaken.gif", "(d)", "(D)"},
        {"moon.gif", "(S)", "(s)"},
        {"musical_note.gif", "(8)"},
        {"omg_smile.gif", ":-O", ":o", ":O"},
        {"phone.gif", "(T)", "(t)"},
        {"present.gif", "(G)", "(g)"},
        {"regular_smile.gif", ":-)", ":)"},
        {"rose.gif", "(F)", "(f)"},
        {"sad_smile.gif", ":-(", ":("},
        {"shades_smile.gif", "(H)", "(h)"},
        {"star.gif", "(*)"},
        {"teeth_smile.gif", ":-D", ":D", ":d"},
        {"thumbs_down.gif", "(n)", "(N)"},
        {"thumbs_up.gif", "(y)", "(Y)"},
        {"tongue_smile.gif", ":-P", ":p", ":P"},
        {"whatchutalkingabout_smile.gif", ":-|", ":|"},
        {"wave.gif", "(wave)"},
        {"wilted_rose.gif", "(W)", "(w)"},
        {"wink_smile.gif", ";-)", ";)"},
    };
    QByteArray list;
    for (const auto &entry : expected) {
        // Stops at the first null slot. The first row yields
        // "angel_smile.gif=(A)\r\nangel_smile.gif=(a)\r\n".
        for (int i = 1; i < 4 && entry[i]; ++i)
            list += QByteArray(entry[0]) + '=' + entry[i] + "\r\n";
    }
    const auto files = resource("EMOTES").files;
    EXPECT_EQ(files.at("emotes.ini"), list);
    for (const auto &entry : expected)
        EXPECT_TRUE(files.count(QLatin1String(entry[0]))) << entry[0];

    // The picker page holds exactly one "{emotes}", standing alone on its own line.
    const QByteArray picker = files.at("preview.html");
    EXPECT_EQ(picker.count("{emotes}"), 1);
    EXPECT_TRUE(picker.contains("\r\n{emotes}\r\n"));
    EXPECT_TRUE(picker.contains("To send an image, use the text below it, or click on the image"));
}

// Besides being 32 by 32 GIFs, the set must contain the people.gif default and the
// unknownimage.gif fallback that loading falls back to.
TEST(PackedContent, ContactPicturesAreThirtyTwoPixelGifsWithTheDefaultAndFallback)
{
    const auto files = resource("USERIMAGES").files;
    EXPECT_TRUE(files.count(QStringLiteral("people.gif")));
    EXPECT_TRUE(files.count(QStringLiteral("unknownimage.gif")));
    for (const auto &[name, bytes] : files) {
        EXPECT_TRUE(name.endsWith(QLatin1String(".gif"))) << name.toStdString();
        EXPECT_EQ(QImage::fromData(bytes, "GIF").size(), QSize(32, 32)) << name.toStdString();
    }
}

// Each sound must be longer than the 44-byte header. The checks are: "RIFF" at offset 0, "WAVEfmt
// " at offset 8, and a format byte of 1 at offset 20. The little-endian size at offset 4 must
// equal the file size minus 8, so a 1000-byte file stores 992.
TEST(PackedContent, SoundsArePcmWaves)
{
    const auto files = resource("SOUNDS").files;
    ASSERT_EQ(files.size(), 3u);
    for (const char *name : {"message.wav", "offline.wav", "online.wav"}) {
        ASSERT_TRUE(files.count(QLatin1String(name))) << name;
        const QByteArray wav = files.at(QLatin1String(name));
        ASSERT_GT(wav.size(), 44) << name;
        EXPECT_EQ(wav.left(4), "RIFF");
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(wav.at(20), 1) << name << ": PCM";
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8)) << name;
    }
}
