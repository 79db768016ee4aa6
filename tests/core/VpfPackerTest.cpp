/*
 * Checks that VpfPacker::packFolder turns a flat folder into records that
 * mdlVarloPackedFile::VPF_UnpackBuffer restores file for file, and that it refuses names and
 * folders it cannot carry. The first test packs, inspects the raw bytes, then unpacks into a
 * second temporary folder; the second probes isPackableName and the failures of packFolder.
 */
#include "VpfPacker.h"
#include "UnpackTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(VpfPacker, PackedFolderUnpacksToTheSameFilesLeavingDotFilesOut)
{
    QTemporaryDir source;
    const QByteArray binary("GIF89a?\0\0?12?\xff", 15);
    writeFile(source.filePath("b.gif"), binary);
    writeFile(source.filePath("a page.html"), "<html>\r\n</html>\r\n");
    writeFile(source.filePath("empty.txt"), "");
    writeFile(source.filePath(".gitkeep"), "");

    std::string packed;
    std::string error;
    ASSERT_TRUE(VpfPacker::packFolder(source.path().toStdString(), 3, packed, error)) << error;
    const QByteArray bytes(packed.data(), qsizetype(packed.size()));
    // The 17 is the byte count of the HTML text, both CRLF line ends included.
    EXPECT_TRUE(bytes.startsWith("a page.html?17?<html>")) << "records follow the names' byte order";
    EXPECT_TRUE(bytes.endsWith(QByteArray("empty.txt?0?\0\0\0\0", 16)));

    QTemporaryDir target;
    RecordingQuestion question;
    mdlVarloPackedFile::VPF_UnpackBuffer(bytes, target.path(), question);
    EXPECT_TRUE(question.asked.empty());
    // QDir::Hidden is needed so that a stray .gitkeep would show up in the list; only the three
    // visible files may appear.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"a page.html", "b.gif", "empty.txt"}));
    EXPECT_EQ(readFile(target.filePath("b.gif")), binary);
}

TEST(VpfPacker, RefusesWhatCannotTravelInARecord)
{
    // A name with '?' is refused like the others here; '?' is also what stands between name,
    // length and content in the records checked above.
    for (const char *bad : {"what?.gif", "tab\there.gif", "back\\slash.gif", "c:olon.gif", "caf\xc3\xa9.gif"})
        EXPECT_FALSE(VpfPacker::isPackableName(bad)) << bad;
    EXPECT_TRUE(VpfPacker::isPackableName("bottomleftbubble.gif"));

    QTemporaryDir source;
    ASSERT_TRUE(QDir(source.path()).mkdir(QStringLiteral("nested")));
    std::string packed;
    std::string error;
    EXPECT_FALSE(VpfPacker::packFolder(source.path().toStdString(), 0, packed, error));
    EXPECT_NE(error.find("nested"), std::string::npos);
    EXPECT_FALSE(VpfPacker::packFolder(source.filePath("missing").toStdString(), 0, packed, error));
}
