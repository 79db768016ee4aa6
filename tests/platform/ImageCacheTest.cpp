/*
 * Checks ImageCache as a fixed-length table of decoded pictures keyed by file name, with the
 * newest entry in slot 0 and the oldest pushed off the end. Each test writes small PNG or raw
 * files into a temporary folder through the fixture, loads them with LoadPicture, and reads back
 * the table order with keyAt over CacheSize slots. Whether a file was read again is shown by
 * rewriting it in another colour and checking the colour of the returned pixmap.
 */
#include "ImageCache.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ImageCacheTest : public testing::Test
{
protected:
    // Every helper writes into m_dir, so a test stops here if the temporary folder could not be
    // made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A 4x4 picture of one colour.
    QString picture(const QString &name, const QColor &colour)
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Writes the bytes exactly as given, so a test can make files that exist but hold no decodable
    // picture.
    QString rawFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Lists every slot, with empty ones as null strings, so a comparison also checks the table's
    // length.
    static QStringList keys(const ImageCache &cache)
    {
        QStringList k;
        for (int i = 0; i < cache.CacheSize(); ++i)
            k.append(cache.keyAt(i));
        return k;
    }

    // Pictures are filled with one colour, so the top-left pixel tells which version of a file was
    // loaded.
    static QColor colourOf(const QPixmap &p) { return p.toImage().pixelColor(0, 0); }

    QTemporaryDir m_dir;
};

TEST_F(ImageCacheTest, OldestPictureMakesRoomAndHitsDoNotMove)
{
    ImageCache cache;
    EXPECT_EQ(cache.CacheSize(), 5);
    // A falsy result means the size was accepted; a refusal returns an error object.
    ASSERT_FALSE(cache.setCacheSize(3));
    const QString a = picture("a.png", Qt::red);
    const QString b = picture("b.png", Qt::green);
    const QString c = picture("c.png", Qt::blue);
    const QString d = picture("d.png", Qt::yellow);
    for (const QString &name : {a, b, c, d})
        EXPECT_FALSE(cache.LoadPicture(name).isNull());
    // Each new entry goes to the front and the last one falls off: after a, b, c the table is c,
    // b, a, and d then pushes a out, giving d, c, b.
    EXPECT_EQ(keys(cache), (QStringList{d, c, b}));

    EXPECT_EQ(colourOf(cache.LoadPicture(b)), QColor(Qt::green));
    EXPECT_EQ(keys(cache), (QStringList{d, c, b}));

    // A name that differs only in letter case is the same entry, although no such
    // file exists.
    EXPECT_EQ(colourOf(cache.LoadPicture(c.toUpper())), QColor(Qt::blue));
    EXPECT_EQ(keys(cache), (QStringList{d, c, b}));

    // A dropped picture is read again.
    EXPECT_EQ(colourOf(cache.LoadPicture(a)), QColor(Qt::red));
    // Loading a again puts it in front and drops b, which was last.
    EXPECT_EQ(keys(cache), (QStringList{a, d, c}));
}

TEST_F(ImageCacheTest, HitsDoNotReadTheFileAgain)
{
    ImageCache cache;
    const QString a = picture("a.png", Qt::red);
    EXPECT_EQ(colourOf(cache.LoadPicture(a)), QColor(Qt::red));
    // Rewrites the file in blue; the hit still returns the red copy held in memory.
    picture("a.png", Qt::blue);
    EXPECT_EQ(colourOf(cache.LoadPicture(a)), QColor(Qt::red));

    cache.FlushCache();
    // Flushing keeps all five slots but empties each of them.
    EXPECT_EQ(keys(cache), QStringList(5, QString()));
    EXPECT_EQ(colourOf(cache.LoadPicture(a)), QColor(Qt::blue));
}

// Files that give no picture leave the table alone and are looked at again next time;
// a file that cannot be decoded does not hand out the previous picture.
TEST_F(ImageCacheTest, FilesWithoutPictureAreNeverEntered)
{
    ImageCache cache;
    const QString a = picture("a.png", Qt::red);
    cache.LoadPicture(a);
    const QStringList before = keys(cache);

    const QString empty = rawFile("empty.gif", {});
    const QString broken = rawFile("broken.gif", "GIF89a but nothing after it");
    const QString missing = m_dir.filePath("missing.gif");
    // Covers a zero-byte file, a truncated GIF, a missing file, a directory path and an empty
    // name.
    for (const QString &name : {empty, broken, missing, m_dir.path(), QString()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(cache.LoadPicture(name).isNull());
        EXPECT_EQ(keys(cache), before);
    }

    // Once the file holds a picture it is entered.
    picture("empty.gif", Qt::green); // PNG content under a .gif name still decodes
    EXPECT_EQ(colourOf(cache.LoadPicture(empty)), QColor(Qt::green));
    EXPECT_EQ(cache.keyAt(0), empty);
}

TEST_F(ImageCacheTest, SizeBelowOneIsRefused)
{
    ImageCache cache;
    const QString a = picture("a.png", Qt::red);
    cache.LoadPicture(a);
    // Includes the smallest qint16 value.
    for (qint16 size : {qint16(0), qint16(-1), qint16(-32768)}) {
        const auto error = cache.setCacheSize(size);
        ASSERT_TRUE(error) << size;
        EXPECT_EQ(error->number, 666);
        EXPECT_EQ(error->source, QStringLiteral("CacheSize"));
        EXPECT_EQ(error->description, QStringLiteral("Cache Size cannot be Zero or less"));
        // The size stays at its default of 5 after each refusal.
        EXPECT_EQ(cache.CacheSize(), 5);
    }
    // Entries survive the refusal.
    picture("a.png", Qt::blue);
    // The file is blue on disk but red comes back, so the refusal did not clear the cached entry.
    EXPECT_EQ(colourOf(cache.LoadPicture(a)), QColor(Qt::red));
    EXPECT_EQ(cache.keyAt(0), a);
}

TEST_F(ImageCacheTest, ResizingKeepsTheFrontEntries)
{
    ImageCache cache;
    QStringList names;
    for (int i = 0; i < 5; ++i)
        names.prepend(picture(QStringLiteral("p%1.png").arg(i), QColor(i * 40, 0, 0)));
    // names is built by prepending, so it runs p4 to p0; loading it back to front (p0 first)
    // leaves p4 in front, matching names.
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        cache.LoadPicture(*it);
    ASSERT_EQ(keys(cache), names);

    ASSERT_FALSE(cache.setCacheSize(80));
    EXPECT_EQ(cache.CacheSize(), 80);
    EXPECT_EQ(keys(cache).mid(0, 5), names);
    // Growing from 5 to 80 adds 75 empty slots after the kept entries.
    EXPECT_EQ(keys(cache).mid(5), QStringList(75, QString()));

    ASSERT_FALSE(cache.setCacheSize(5));
    EXPECT_EQ(keys(cache), names);

    // Shrinking to 2 keeps p4 and p3, the two front entries.
    ASSERT_FALSE(cache.setCacheSize(2));
    EXPECT_EQ(keys(cache), names.mid(0, 2));
    // The dropped entries are gone: loading one reads the file again.
    picture("p0.png", Qt::white);
    // names.last() is p0, which the shrink dropped, so the white copy on disk is what comes back.
    EXPECT_EQ(colourOf(cache.LoadPicture(names.last())), QColor(Qt::white));
}

} // namespace
