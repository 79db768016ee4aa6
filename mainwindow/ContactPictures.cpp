/*
 * Keeps two picture lists, 32 and 16 pixels, in step. Built-in pictures are registered at
 * construction. Pictures from the data folder's Images folder are loaded on demand, each with
 * offline, away and do-not-disturb variants that are drawn only when first asked for.
 * GetUserImageKey maps a name and a status to a key the lists hold.
 */
#include "ContactPictures.h"

#include "BuiltInPictures.h"
#include "PictureFiles.h"
#include "UserImageName.h"
#include "clsUser.h"
#include "mdlGlobals.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace {

const QLatin1String kGif(".gif");
const QLatin1String kIco(".ico");

// Scales a picture into a size x size square, keeping its proportions and centring it
// on a transparent background.
QImage fitSquare(const QImage &picture, int size)
{
    // Already the right size: only the pixel format changes, so no scaling blurs it.
    if (picture.size() == QSize(size, size))
        return picture.convertToFormat(QImage::Format_ARGB32);
    const QImage scaled = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(size, size, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    // Centred: a 40 x 25 picture scaled for size 32 becomes 32 x 20 and is drawn at (0, 6),
    // leaving 6 transparent rows above and below.
    painter.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    return square;
}

} // namespace

ContactPictures::ContactPictures()
{
    // Drawn when first shown: the start-up shows few of them.
    for (const QString &key : BuiltInPictures::keys()) {
        // Each lambda copies the key, because it runs later, after the loop variable is gone.
        IL.addDeferred(key, [key] { return BuiltInPictures::picture(key, kLargeSize); });
        ILSmall.addDeferred(key, [key] { return BuiltInPictures::picture(key, kSmallSize); });
    }
}

int ContactPictures::GetImageListIndexFromKey(const QString &key) const
{
    return IL.indexOf(key);
}

bool ContactPictures::LoadUserImageIntoImageLists(const QString &name)
{
    const QString key = pictureFileName(name);
    // The early return needs the key in both lists; if either list lacks it, both lists are given
    // it again.
    if (IL.contains(key) && ILSmall.contains(key))
        return true;

    QImage large = loadPictureFile(key, kLargeSize);
    // A missing or unreadable file still gives the name an entry, drawn with the built-in "people"
    // picture, so the key lookups find it.
    if (large.isNull())
        large = IL.image(QStringLiteral("people"));
    addWithVariants(IL, key, large);

    // The small picture comes from the file again; without one it is the large
    // picture made small.
    QImage small = loadPictureFile(key, kSmallSize);
    if (small.isNull())
        small = fitSquare(large, kSmallSize);
    addWithVariants(ILSmall, key, small);
    return true;
}

void ContactPictures::addWithVariants(PictureList &list, const QString &name, const QImage &picture)
{
    const int size = list.pixelSize();
    list.add(name, picture);
    // The status variants are composed when first shown. The banners sit at the same
    // position in both lists; each list gives its own size.
    const PictureList *own = &list;
    const auto variant = [this, own, picture, size](StatusVariant status, const char *banner) {
        return [this, own, picture, size, status, banner] {
            // The banner's position is looked up in IL, but its image is taken from the list being
            // filled, so the small list gets its 16-pixel banner.
            const QImage overlay = banner ? own->image(IL.indexOf(QLatin1String(banner))) : QImage();
            return ComposeStatusIcons(picture, size, status, overlay);
        };
    };
    list.addDeferred(name + kOfflineSuffix, variant(StatusVariant::Offline, nullptr));
    list.addDeferred(name + kAwaySuffix, variant(StatusVariant::Away, "awaybanner"));
    list.addDeferred(name + kDndSuffix, variant(StatusVariant::DoNotDisturb, "dndbanner"));
}

QImage ContactPictures::loadPictureFile(const QString &name, int size) const
{
    const QString path = PictureFiles::imageFilePath(name);
    if (path.isEmpty() || !mdlGlobals::FileExists(path))
        return {};
    QImageReader reader(path);
    // An icon file holds several sizes; the one of the wanted size is taken as it is.
    QImage best;
    // A do-while, so a single-image file is read once; only multi-image files step on to further
    // frames.
    do {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        if (frame.size() == QSize(size, size))
            return frame.convertToFormat(QImage::Format_ARGB32);
        // Otherwise the frame with the largest area is kept, e.g. 48 x 48 over 16 x 16 for a
        // 32-pixel request, and it is scaled down below.
        if (best.isNull() || frame.width() * frame.height() > best.width() * best.height())
            best = frame;
    } while (reader.imageCount() > 1 && reader.jumpToNextImage());
    return best.isNull() ? QImage() : fitSquare(best, size);
}

QImage ContactPictures::ComposeStatusIcons(const QImage &picture, int size, StatusVariant variant, const QImage &banner)
{
    QImage canvas(size, size, QImage::Format_ARGB32);
    // White under the picture: transparent parts of the picture end up white, and the loop below
    // turns them transparent again.
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!picture.isNull())
            painter.drawImage(QRect(0, 0, size, size), picture);
        if (variant != StatusVariant::Offline && !banner.isNull())
            painter.drawImage(QRect(0, 0, size, size), banner);
    }
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < size; ++y) {
        auto *line = reinterpret_cast<QRgb *>(canvas.scanLine(y));
        for (int x = 0; x < size; ++x) {
            // Alpha is forced to opaque so that the comparison with opaque white below holds for
            // every pixel.
            QRgb pixel = line[x] | 0xFF000000u;
            if (variant == StatusVariant::Offline)
                pixel = washedOut(pixel);
            // White is the mask colour of the icon form.
            line[x] = pixel == white ? 0u : pixel;
        }
    }
    return canvas;
}

QRgb ContactPictures::washedOut(QRgb pixel)
{
    // Example: pure red (255, 0, 0) has grey 76.2. Its red tones to 165.6 and ends at 219; green
    // and blue tone to 38.1 and end at 168, giving (219, 168, 168).
    const double grey = 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
    // A near-white pixel such as (254, 255, 255) keeps 254 in red, because its distance from white
    // is rounded up, so only pure white reaches the mask colour.
    const auto channel = [grey](int value) {
        const double toned = grey + (value - grey) * kOfflineColour;
        // Rounded towards the picture, so that only white stays white.
        return 255 - int(std::ceil((255.0 - toned) * kOfflineDepth - 1e-9));
    };
    return qRgb(channel(qRed(pixel)), channel(qGreen(pixel)), channel(qBlue(pixel)));
}

QString ContactPictures::GetUserImageKey(const QString &name, qint32 status)
{
    QString key = pictureFileName(name);
    // Example: "smile.ico" with Away becomes "smile.gif.AWAY" when Images holds smile.gif, else
    // "smile.ico.AWAY"; either falls back to "unknownimage.gif.AWAY" if IL lacks it.
    if (key.endsWith(kIco, Qt::CaseInsensitive)) {
        const QString twin = key.chopped(4) + kGif;
        if (pictureFileExists(twin)) {
            key = twin;
            if (GetImageListIndexFromKey(key) == -1)
                LoadUserImageIntoImageLists(key);
        }
    }
    key += statusSuffix(status);
    // An online key is returned even when no list holds it; shownKey maps such a key to the
    // unknown picture.
    if (GetImageListIndexFromKey(key) != -1 || statusSuffix(status).isEmpty())
        return key;
    return kUnknownPicture + statusSuffix(status);
}

QString ContactPictures::shownKey(const QString &key) const
{
    return GetImageListIndexFromKey(key) == -1 ? QString(kUnknownPicture) : key;
}

QString ContactPictures::statusSuffix(qint32 status)
{
    switch (status) {
    case StatusCode::Offline:
    case StatusCode::Invisible: return kOfflineSuffix;
    case StatusCode::Away: return kAwaySuffix;
    case StatusCode::DoNotDisturb: return kDndSuffix;
    default: return {};
    }
}

QString ContactPictures::GetCleanImageName(const QString &key)
{
    QString clean = key;
    for (const QLatin1StringView suffix : {kOfflineSuffix, kAwaySuffix, kDndSuffix})
        clean.remove(suffix, Qt::CaseSensitive);
    return clean;
}

bool ContactPictures::canLoadPicture(const QString &name) const
{
    const QString key = pictureFileName(name);
    if (key.compare(QLatin1String("people.gif"), Qt::CaseInsensitive) == 0)
        return true;
    // Tries a full load at 32 pixels, so a file that exists but cannot be decoded answers false.
    return !loadPictureFile(key, kLargeSize).isNull();
}

bool ContactPictures::pictureFileExists(const QString &fileName)
{
    const QString path = PictureFiles::imageFilePath(fileName);
    return !path.isEmpty() && mdlGlobals::FileExists(path);
}

QStringList ContactPictures::iconList()
{
    QDir folder(PictureFiles::imagesFolderPath());
    folder.setNameFilters({QStringLiteral("*.gif")});
    folder.setFilter(QDir::Files);
    folder.setSorting(QDir::Name | QDir::IgnoreCase);
    return folder.entryList();
}
