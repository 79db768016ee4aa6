/*
 * Tests the two picture lists of ContactPictures and the file helpers behind them. IL holds
 * 32-pixel pictures and ILSmall holds 16-pixel ones. Both start with the same built-in pictures,
 * and both gain each loaded contact picture followed by its offline, away and do-not-disturb
 * variants under suffixed keys, so a key has the same 1-based index in either list. The tests
 * check that order, the sizes, the composed pixels, how a name and a status pick a key, and
 * variants drawn only when first asked for. PictureFiles is checked to read, write and remove
 * whole files only for plain names.
 */
#include "ContactTestSupport.h"

#include "BuiltInPictures.h"
#include "PictureFiles.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

using namespace contacttest;

namespace {

// Loads "people" and "unknownimage" before every fixture test. Their ".gif" keys and variants must
// exist because GetUserImageKey falls back to "unknownimage.gif" variants, and the default picture
// is the one of "people".
class ContactPicturesTest : public ::testing::Test
{
protected:
    // Declared before pictures, so members are built in that order: the ScopedXdgHome exists
    // before the lists touch any picture file, and it is destroyed only after them.
    testsupport::ScopedXdgHome home;
    ContactPictures pictures;

    void SetUp() override
    {
        // A name without ".gif" is stored as "people.gif" plus three variant keys, which later
        // tests look up by those exact keys.
        pictures.LoadUserImageIntoImageLists(QStringLiteral("people"));
        pictures.LoadUserImageIntoImageLists(QStringLiteral("unknownimage"));
    }
};

// Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison rather than as an error here.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper only leaves this helper, so the calling test keeps running after a
// failed open.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Equal to qRgb, which already sets full alpha; spelled out so comparisons against QImage::pixel
// read as opaque colours.
QRgb opaque(int r, int g, int b)
{
    return qRgba(r, g, b, 255);
}

} // namespace

TEST_F(ContactPicturesTest, BothListsStartWithTheBuiltInPicturesInOrder)
{
    // The built-in keys in list order; key(i + 1) maps the 0-based position here to the lists'
    // 1-based indices.
    const QStringList expected = {"people",       "offline",      "online",     "away",         "dnd",
                                  "invisible",    "dndbanner",    "awaybanner", "conversation", "message",
                                  "messageflash", "unknownimage", "whatsnew",   "history",      "rename",
                                  "delete",       "add",          "file",       "group",        "exit"};
    // Built without the fixture's SetUp loads, so it holds the built-in pictures only.
    ContactPictures fresh;
    ASSERT_EQ(fresh.IL.Count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fresh.IL.key(i + 1), expected.at(i));
        EXPECT_EQ(fresh.ILSmall.key(i + 1), expected.at(i));
        EXPECT_EQ(fresh.IL.image(i + 1).size(), QSize(32, 32)) << expected.at(i).toStdString();
        EXPECT_EQ(fresh.ILSmall.image(i + 1).size(), QSize(16, 16)) << expected.at(i).toStdString();
    }
    // Lookup is exact: "exit" is the 20th entry, while a different case ("People") or the ".gif"
    // key of a picture not yet loaded gives -1.
    EXPECT_EQ(fresh.GetImageListIndexFromKey(QStringLiteral("people")), 1);
    EXPECT_EQ(fresh.GetImageListIndexFromKey(QStringLiteral("exit")), 20);
    EXPECT_EQ(fresh.GetImageListIndexFromKey(QStringLiteral("People")), -1);
    EXPECT_EQ(fresh.GetImageListIndexFromKey(QStringLiteral("people.gif")), -1);
}

TEST_F(ContactPicturesTest, EveryLoadAddsThePictureAndItsThreeVariantsToBothLists)
{
    // Each load appends after the current last entry, so with before = N the new keys sit at N+1
    // to N+4 in the order picture, OFFLINE, AWAY, DND.
    const int before = pictures.IL.Count();
    pictures.LoadUserImageIntoImageLists(QStringLiteral("cat"));
    for (const char *key : {"cat.gif", "cat.gif.OFFLINE", "cat.gif.AWAY", "cat.gif.DND"}) {
        EXPECT_NE(pictures.GetImageListIndexFromKey(QLatin1String(key)), -1) << key;
        // Both lists gain the same keys in the same order, so the index found in one list is valid
        // in the other.
        EXPECT_EQ(pictures.ILSmall.indexOf(QLatin1String(key)), pictures.IL.indexOf(QLatin1String(key))) << key;
    }
    EXPECT_EQ(pictures.IL.Count(), before + 4);
    EXPECT_EQ(pictures.IL.key(before + 1), QStringLiteral("cat.gif"));
    EXPECT_EQ(pictures.IL.key(before + 2), QStringLiteral("cat.gif.OFFLINE"));
    EXPECT_EQ(pictures.IL.key(before + 3), QStringLiteral("cat.gif.AWAY"));
    EXPECT_EQ(pictures.IL.key(before + 4), QStringLiteral("cat.gif.DND"));
    // Without a file the default picture stands in.
    EXPECT_EQ(pictures.IL.image(QStringLiteral("cat.gif")), pictures.IL.image(QStringLiteral("people")));

    // "cat" was already stored as "cat.gif", so this load succeeds without adding any entry: the
    // count stays before + 4.
    EXPECT_TRUE(pictures.LoadUserImageIntoImageLists(QStringLiteral("cat.gif")));
    EXPECT_EQ(pictures.IL.Count(), before + 4);
}

TEST_F(ContactPicturesTest, APictureFileIsLoadedAtBothSizesAndKeepsItsFirstImage)
{
    // A 48-pixel picture is scaled down to each list's size, 32 and 16.
    writePicture(QStringLiteral("red.gif"), QColor(200, 10, 10), 48);
    pictures.LoadUserImageIntoImageLists(QStringLiteral("red.gif"));
    const QImage large = pictures.IL.image(QStringLiteral("red.gif"));
    const QImage small = pictures.ILSmall.image(QStringLiteral("red.gif"));
    ASSERT_EQ(large.size(), QSize(32, 32));
    ASSERT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(large.pixel(5, 5), opaque(200, 10, 10));
    EXPECT_EQ(small.pixel(8, 8), opaque(200, 10, 10));
    EXPECT_EQ(pictures.IL.image(QStringLiteral("red.gif.OFFLINE")).pixel(5, 5), opaque(206, 168, 168));

    // The key is already listed, so reloading after the file has changed keeps the first image;
    // the red pixel is still read back.
    writePicture(QStringLiteral("red.gif"), QColor(0, 0, 200));
    pictures.LoadUserImageIntoImageLists(QStringLiteral("red.gif"));
    EXPECT_EQ(pictures.IL.image(QStringLiteral("red.gif")).pixel(5, 5), opaque(200, 10, 10));

    // An icon file gives its image of the size asked for.
    writePicture(QStringLiteral("blue.ico"), QColor(0, 0, 200), 32, "ICO");
    pictures.LoadUserImageIntoImageLists(QStringLiteral("blue.ico"));
    EXPECT_EQ(pictures.IL.image(QStringLiteral("blue.ico")).pixel(3, 3), opaque(0, 0, 200));
    EXPECT_EQ(pictures.ILSmall.image(QStringLiteral("blue.ico")).pixel(3, 3), opaque(0, 0, 200));

    // A file that is no picture, and a name that is no plain file name, give the default.
    writeFile(PictureFiles::imageFilePath(QStringLiteral("broken.gif")), QByteArray("not a picture"));
    // Bytes that decode as no image fall back to the default picture, and so does a name with a
    // folder part.
    pictures.LoadUserImageIntoImageLists(QStringLiteral("broken.gif"));
    EXPECT_EQ(pictures.IL.image(QStringLiteral("broken.gif")), pictures.IL.image(QStringLiteral("people")));
    pictures.LoadUserImageIntoImageLists(QStringLiteral("../red.gif"));
    EXPECT_EQ(pictures.IL.image(QStringLiteral("../red.gif")), pictures.IL.image(QStringLiteral("people")));
}

TEST_F(ContactPicturesTest, TheOfflineVariantIsWashedOutWithWhiteTransparent)
{
    // Left half a dark blue, right half a dark grey, and one pure white and one
    // transparent pixel.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(QColor(16, 32, 64));
    for (int y = 0; y < 32; ++y) {
        for (int x = 16; x < 32; ++x)
            picture.setPixel(x, y, opaque(20, 20, 20));
    }
    picture.setPixel(0, 0, opaque(255, 255, 255));
    picture.setPixel(1, 0, qRgba(0, 0, 0, 0));

    // An empty banner is passed because the offline variant is the washed-out picture with no
    // badge.
    const QImage offline =
        ContactPictures::ComposeStatusIcons(picture, 32, ContactPictures::StatusVariant::Offline, QImage());
    ASSERT_EQ(offline.size(), QSize(32, 32));
    EXPECT_EQ(offline.pixel(5, 5), opaque(162, 165, 171)) << "pale, a hint of its blue left";
    EXPECT_EQ(offline.pixel(20, 5), opaque(161, 161, 161)) << "a dark grey stays a visible grey";
    // Pure white turns fully transparent, and so does the pixel that was transparent to begin
    // with.
    EXPECT_EQ(qAlpha(offline.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(offline.pixel(1, 0)), 0); // transparent shows the white background
}

// The wash-out keeps the order of shades: a smooth ramp stays a smooth ramp (no bands
// where neighbouring shades jump or fold back), every shade stays paler than it was,
// and only white turns into the transparent mask colour.
TEST(ContactPicturesWashOut, KeepsGradientsSmoothAndOnlyWhiteTransparent)
{
    // Four hues, including white, each run as a 256-step ramp from black.
    for (const QRgb hue : {qRgb(255, 0, 0), qRgb(0, 160, 255), qRgb(255, 255, 255), qRgb(90, 200, 60)}) {
        int previous = -1;
        int distinct = 0;
        for (int step = 0; step <= 255; ++step) {
            // Integer scaling gives step 0 as black and step 255 as the hue itself; for red, step
            // 128 gives 255 * 128 / 255 = 128.
            const QRgb shade = qRgb(qRed(hue) * step / 255, qGreen(hue) * step / 255, qBlue(hue) * step / 255);
            const QRgb pale = ContactPictures::washedOut(shade);
            const int lightness = qGray(pale);
            // The grey level of the washed-out shade must never fall as the ramp brightens, so
            // neighbouring shades cannot fold back.
            EXPECT_GE(lightness, previous) << "step " << step;
            if (lightness != previous)
                ++distinct;
            previous = lightness;
            EXPECT_GE(qGray(pale), qGray(shade)) << "step " << step;
            // The result is white exactly when the input is white, since white alone becomes the
            // transparent colour later.
            EXPECT_EQ(pale == qRgb(255, 255, 255), shade == qRgb(255, 255, 255)) << "step " << step;
        }
        // More than 20 distinct grey levels per ramp rules out a wash-out that collapses the
        // shades into a few bands.
        EXPECT_GT(distinct, 20) << "the ramp keeps many shades, not a few bands";
    }
}

TEST_F(ContactPicturesTest, TheAwayAndDndVariantsCarryTheirBannersOverThePicture)
{
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(QColor(30, 120, 40));
    picture.setPixel(2, 2, opaque(255, 255, 255));

    // Each case pairs a banner key with its variant and with the key the loaded variant gets.
    const struct {
        const char *banner;
        ContactPictures::StatusVariant variant;
        const char *key;
    } cases[] = {
        {"awaybanner", ContactPictures::StatusVariant::Away, "green.gif.AWAY"},
        {"dndbanner", ContactPictures::StatusVariant::DoNotDisturb, "green.gif.DND"},
    };
    for (const auto &c : cases) {
        for (const PictureList *list : {&pictures.IL, &pictures.ILSmall}) {
            // 32 for IL and 16 for ILSmall; the banner comes from the same list, so it already has
            // the right size.
            const int size = list->pixelSize();
            const QImage banner = list->image(QLatin1String(c.banner));
            const QImage composed = ContactPictures::ComposeStatusIcons(picture, size, c.variant, banner);
            ASSERT_EQ(composed.size(), QSize(size, size));
            // Outside the badge the picture shows; inside, the badge covers it.
            EXPECT_EQ(composed.pixel(size / 8, size / 8 + 1), opaque(30, 120, 40)) << c.banner << size;
            // The badge sits toward the bottom right: the probe point is (23, 26) at size 32 and
            // (11, 14) at size 16.
            const int centre = size * 3 / 4;
            // The banner must be opaque at the probe point; otherwise the picture could show
            // through and the next comparison would prove nothing.
            ASSERT_EQ(qAlpha(banner.pixel(centre - 1, centre + 2)), 255) << c.banner << size;
            // Forcing the alpha byte to 0xFF compares the banner colour as an opaque pixel, which
            // is how it ends up in the variant.
            EXPECT_EQ(composed.pixel(centre - 1, centre + 2), banner.pixel(centre - 1, centre + 2) | 0xFF000000u)
                << c.banner << size;
            // Guards against a banner whose colour at the probe happens to equal the picture's
            // green, which would let the badge check pass unseen.
            EXPECT_NE(composed.pixel(centre - 1, centre + 2), opaque(30, 120, 40)) << c.banner << size;
        }
        // Pure white of the picture is transparent in the variant.
        EXPECT_EQ(qAlpha(ContactPictures::ComposeStatusIcons(picture, 32, c.variant,
                                                             pictures.IL.image(QLatin1String(c.banner)))
                             .pixel(2, 2)),
                  0);
    }

    // The same compositions end up in the lists when the picture is loaded.
    QDir().mkpath(PictureFiles::imagesFolderPath());
    // PNG data under a ".gif" name; the test expects the loader to read it from its contents.
    ASSERT_TRUE(picture.save(PictureFiles::imageFilePath(QStringLiteral("green.gif")), "PNG"));
    // Loading "green" gives the keys "green.gif" and its variants, which must equal the
    // compositions made directly above.
    pictures.LoadUserImageIntoImageLists(QStringLiteral("green"));
    for (const auto &c : cases) {
        const QImage expected =
            ContactPictures::ComposeStatusIcons(picture, 32, c.variant, pictures.IL.image(QLatin1String(c.banner)));
        EXPECT_EQ(pictures.IL.image(QLatin1String(c.key)), expected) << c.key;
    }
}

TEST_F(ContactPicturesTest, PictureKeysByNameAndStatus)
{
    // Two files share the name "twin"; only the ".gif" one is picked when "twin.ico" is asked for.
    writePicture(QStringLiteral("twin.gif"), Qt::green);
    writePicture(QStringLiteral("twin.ico"), Qt::red, 32, "ICO");
    // Listed with no file behind it, so it keeps its own name later even though it is an icon.
    pictures.LoadUserImageIntoImageLists(QStringLiteral("loaded.ico"));
    const struct {
        const char *name;
        qint32 status;
        const char *key;
    } table[] = {
        {"people.gif", StatusCode::Online, "people.gif"},
        {"people.gif", StatusCode::Offline, "people.gif.OFFLINE"},
        {"people.gif", StatusCode::Away, "people.gif.AWAY"},
        {"people.gif", StatusCode::DoNotDisturb, "people.gif.DND"},
        {"people.gif", StatusCode::Invisible, "people.gif.OFFLINE"},
        {"people", StatusCode::Away, "people.gif.AWAY"},
        {"people.png", StatusCode::Online, "people.png.gif"},
        {"cat.gif", StatusCode::Online, "cat.gif"}, // not loaded, online: unchanged
        {"cat.gif", StatusCode::Offline, "unknownimage.gif.OFFLINE"},
        {"cat.gif", StatusCode::Invisible, "unknownimage.gif.OFFLINE"},
        {"cat", StatusCode::Away, "unknownimage.gif.AWAY"},
        {"cat.gif", StatusCode::DoNotDisturb, "unknownimage.gif.DND"},
        {"cat.gif", 9, "cat.gif"}, // an unknown status has no suffix
        {"twin.ico", StatusCode::Away, "twin.gif.AWAY"},
        {"TWIN.ICO", StatusCode::Online, "TWIN.ICO"}, // the twin's name is exact
        {"loaded.ico", StatusCode::DoNotDisturb, "loaded.ico.DND"},
        {"lonely.ico", StatusCode::Online, "lonely.ico"},
        {"lonely.ico", StatusCode::Offline, "unknownimage.gif.OFFLINE"},
    };
    // The rows show the rules. Invisible uses the OFFLINE suffix. A name not ending in ".gif" gets
    // ".gif" appended. A name that is not loaded keeps its key when online, but falls back to the
    // "unknownimage.gif" variants for other statuses. An unknown status such as 9 adds no suffix.
    // The twin match is case-sensitive.
    for (const auto &row : table)
        EXPECT_EQ(pictures.GetUserImageKey(QLatin1String(row.name), row.status), QLatin1String(row.key)) << row.name;
    // The ".gif" twin was loaded on the way.
    EXPECT_EQ(pictures.IL.image(QStringLiteral("twin.gif")).pixel(4, 4), opaque(0, 255, 0));
}

TEST_F(ContactPicturesTest, CleanImageNamesLoseOnlyTheExactSuffixes)
{
    const struct {
        const char *key;
        const char *clean;
    } table[] = {
        {"people.gif.OFFLINE", "people.gif"}, {"people.gif.AWAY", "people.gif"},
        {"people.gif.DND", "people.gif"},     {"people.gif.offline", "people.gif.offline"},
        {"people.gif", "people.gif"},         {"a.DND.gif.AWAY", "a.gif"},
    };
    // The suffixes are removed wherever they occur and only in upper case: "a.DND.gif.AWAY"
    // becomes "a.gif", while ".offline" stays.
    for (const auto &row : table)
        EXPECT_EQ(ContactPictures::GetCleanImageName(QLatin1String(row.key)), QLatin1String(row.clean)) << row.key;
}

TEST_F(ContactPicturesTest, TheIconListHoldsTheGifPictures)
{
    writePicture(QStringLiteral("b.gif"), Qt::red);
    writePicture(QStringLiteral("A.GIF"), Qt::red);
    writePicture(QStringLiteral("c.ico"), Qt::red, 32, "ICO");
    // Only ".gif" files are listed, matched whatever their case; the icon file is left out.
    EXPECT_EQ(ContactPictures::iconList(), (QStringList{"A.GIF", "b.gif"}));
}

TEST(PictureFiles, ReadAndWriteWholeFilesOfPlainNames)
{
    testsupport::ScopedXdgHome home;
    // The explicit length of 9 keeps the embedded zero byte, which the literal alone would end at.
    const QByteArray picture("GIF89a\x00\x01\xff", 9);

    ASSERT_TRUE(PictureFiles::WriteImageFileBytes(QStringLiteral("p.gif"), picture + picture));
    // A shorter second write replaces the whole file: reading back gives the 9 bytes, with nothing
    // left of the 18-byte write.
    ASSERT_TRUE(PictureFiles::WriteImageFileBytes(QStringLiteral("p.gif"), picture));
    EXPECT_EQ(readFile(PictureFiles::imageFilePath(QStringLiteral("p.gif"))), picture);
    QByteArray bytes("old");
    EXPECT_TRUE(PictureFiles::ReadImageFileBytes(QStringLiteral("p.gif"), bytes));
    EXPECT_EQ(bytes, picture);

    bytes = "old";
    // A failed read leaves the destination untouched, while reading an existing empty file
    // succeeds and empties it.
    EXPECT_FALSE(PictureFiles::ReadImageFileBytes(QStringLiteral("missing.gif"), bytes));
    EXPECT_EQ(bytes, QByteArray("old"));
    ASSERT_TRUE(PictureFiles::WriteImageFileBytes(QStringLiteral("empty.gif"), QByteArray()));
    EXPECT_TRUE(PictureFiles::ReadImageFileBytes(QStringLiteral("empty.gif"), bytes));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(PictureFiles::RemoveImageFile(QStringLiteral("empty.gif")));
    EXPECT_FALSE(QFileInfo::exists(PictureFiles::imageFilePath(QStringLiteral("empty.gif"))));
    // Removing a file already removed reports false.
    EXPECT_FALSE(PictureFiles::RemoveImageFile(QStringLiteral("empty.gif")));

    // The program folder path is passed in and the name joined to it directly, so programFolder()
    // is expected to end in a separator.
    ASSERT_TRUE(PictureFiles::WriteProgramFileBytes(home.programFolder(), QStringLiteral("helper.so"), picture));
    EXPECT_EQ(readFile(home.programFolder() + QStringLiteral("helper.so")), picture);
    bytes.clear();
    EXPECT_TRUE(PictureFiles::ReadProgramFileBytes(home.programFolder(), QStringLiteral("helper.so"), bytes));
    EXPECT_EQ(bytes, picture);
}

TEST(PictureFiles, NamesWithFolderPartsAreRefused)
{
    testsupport::ScopedXdgHome home;
    ASSERT_TRUE(QDir().mkpath(PictureFiles::imagesFolderPath()));
    writeFile(PersonalPath() + QStringLiteral("secret.txt"), "secret");
    ASSERT_TRUE(QDir().mkpath(PictureFiles::imagesFolderPath() + QStringLiteral("sub")));
    writeFile(PictureFiles::imagesFolderPath() + QStringLiteral("sub/x.gif"), "kept");
    // Refused names: empty, "." and "..", parent-relative paths and subfolder paths with either
    // kind of slash, and a drive-letter form.
    const char *names[] = {"", ".", "..", "../secret.txt", "..\\secret.txt", "sub/x.gif", "sub\\x.gif", "C:x.gif"};
    for (const char *name : names) {
        // Reset for every name, so a refused read is shown to leave the destination as it was.
        QByteArray bytes("untouched");
        EXPECT_FALSE(PictureFiles::ReadImageFileBytes(QLatin1String(name), bytes)) << name;
        EXPECT_FALSE(PictureFiles::ReadProgramFileBytes(home.programFolder(), QLatin1String(name), bytes)) << name;
        EXPECT_EQ(bytes, QByteArray("untouched")) << name;
        EXPECT_FALSE(PictureFiles::WriteImageFileBytes(QLatin1String(name), "x")) << name;
        EXPECT_FALSE(PictureFiles::WriteProgramFileBytes(home.programFolder(), QLatin1String(name), "x")) << name;
        EXPECT_FALSE(PictureFiles::RemoveImageFile(QLatin1String(name))) << name;
    }
    // A plain name that is a folder is refused as well, and the file inside it stays.
    EXPECT_FALSE(PictureFiles::RemoveImageFile(QStringLiteral("sub"))) << "a folder";
    EXPECT_EQ(readFile(PersonalPath() + QStringLiteral("secret.txt")), QByteArray("secret"));
    EXPECT_EQ(readFile(PictureFiles::imagesFolderPath() + QStringLiteral("sub/x.gif")), QByteArray("kept"));
    QDir(PictureFiles::imagesFolderPath() + QStringLiteral("sub")).removeRecursively();
    // After the test folder is removed, both folders must be empty, so no refused write created
    // anything.
    const auto entries = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden;
    EXPECT_TRUE(QDir(PictureFiles::imagesFolderPath()).entryList(entries).isEmpty());
    EXPECT_TRUE(QDir(home.programFolder()).entryList(entries).isEmpty());
}

TEST(PictureFiles, AppendByteArrayPutsTheSourceBehindTheDestination)
{
    QByteArray datagram("IM!");
    // The zero byte and the 0xFF byte are appended like any others, giving 3 + 5 = 8 bytes.
    PictureFiles::AppendByteArray(datagram, QByteArray("\x00GIF\xff", 5));
    EXPECT_EQ(datagram, QByteArray("IM!\x00GIF\xff", 8));
}

TEST(PictureList, ADeferredPictureHasItsPlaceAtOnceAndIsDrawnOnceWhenFirstAskedFor)
{
    // Every picture stored in this list is kept at 16 by 16.
    PictureList list(16);
    int drawn = 0;
    // Each drawing bumps drawn when it runs, so the test can see when and how often a deferred
    // picture is made.
    const auto drawing = [&drawn](QRgb colour) {
        return [&drawn, colour] {
            ++drawn;
            QImage picture(32, 32, QImage::Format_RGB32);
            picture.fill(colour);
            return picture;
        };
    };
    // An empty image is accepted and takes index 1; the deferred entries follow at 2 and 3.
    ASSERT_TRUE(list.add(QStringLiteral("first"), QImage()));
    ASSERT_TRUE(list.addDeferred(QStringLiteral("red"), drawing(qRgb(255, 0, 0))));
    ASSERT_TRUE(list.addDeferred(QStringLiteral("blue"), drawing(qRgb(0, 0, 255))));
    // A key already listed keeps its picture, deferred or not; an empty drawing is refused.
    EXPECT_FALSE(list.addDeferred(QStringLiteral("red"), drawing(qRgb(0, 255, 0))));
    EXPECT_FALSE(list.add(QStringLiteral("blue"), QImage()));
    EXPECT_FALSE(list.addDeferred(QStringLiteral("none"), {}));

    // Adding runs no drawing; the entries count and keep their places before any picture is made.
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.indexOf(QStringLiteral("blue")), 3);
    EXPECT_EQ(list.key(2), QStringLiteral("red"));

    // The first lookup draws the 32-pixel picture once and stores it scaled to 16 and in ARGB32
    // form.
    const QImage red = list.image(QStringLiteral("red"));
    EXPECT_EQ(drawn, 1);
    // Stored at the list's size and form, as an added picture is.
    EXPECT_EQ(red.size(), QSize(16, 16));
    EXPECT_EQ(red.format(), QImage::Format_ARGB32);
    EXPECT_EQ(red.pixel(8, 8), qRgb(255, 0, 0));
    // A lookup by index returns the stored picture without drawing again.
    EXPECT_EQ(list.image(2), red);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(list.image(QStringLiteral("blue")).pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(drawn, 2);
}

TEST_F(ContactPicturesTest, DeferredVariantsMatchTheirCompositionFromThePicture)
{
    // Drawn when asked for, each variant is the one composed from the picture and the
    // banner of its list's size.
    for (const PictureList *list : {&pictures.IL, &pictures.ILSmall}) {
        const int size = list->pixelSize();
        // Every name was loaded as "people.gif" in SetUp, so its variants were listed without
        // drawing them.
        const QImage people = list->image(QStringLiteral("people.gif"));
        // The banners are looked up by IL index and used for either list, which relies on both
        // lists sharing indices.
        const QImage away = list->image(pictures.IL.indexOf(QStringLiteral("awaybanner")));
        const QImage dnd = list->image(pictures.IL.indexOf(QStringLiteral("dndbanner")));
        EXPECT_EQ(list->image(QStringLiteral("people.gif.OFFLINE")),
                  ContactPictures::ComposeStatusIcons(people, size, ContactPictures::StatusVariant::Offline, QImage()));
        EXPECT_EQ(list->image(QStringLiteral("people.gif.AWAY")),
                  ContactPictures::ComposeStatusIcons(people, size, ContactPictures::StatusVariant::Away, away));
        EXPECT_EQ(list->image(QStringLiteral("people.gif.DND")),
                  ContactPictures::ComposeStatusIcons(people, size, ContactPictures::StatusVariant::DoNotDisturb, dnd));
        // Built-in pictures are stored as BuiltInPictures draws them at the list's size, converted
        // to ARGB32.
        EXPECT_EQ(list->image(QStringLiteral("online")),
                  BuiltInPictures::picture(QStringLiteral("online"), size).convertToFormat(QImage::Format_ARGB32));
    }
}
