/*
 * Keeps pictures in a fixed-length list of entries searched front to back. A newly loaded picture
 * goes in front and the last entry is removed, so the list keeps the length CacheSize reports.
 */
#include "ImageCache.h"

#include <QFileInfo>

ImageCache::ImageCache()
    : m_entries(kDefaultSize)
{
}

QPixmap ImageCache::LoadPicture(const QString &fileName)
{
    for (const Entry &entry : std::as_const(m_entries)) {
        // Free entries have an empty key and are skipped, so an empty fileName never matches one.
        if (!entry.key.isEmpty() && entry.key.compare(fileName, Qt::CaseInsensitive) == 0)
            return entry.picture;
    }

    const QFileInfo file(fileName);
    if (fileName.isEmpty() || !file.isFile() || file.size() < 1)
        return QPixmap();
    QPixmap picture;
    if (!picture.load(fileName))
        return QPixmap();

    // Removing the last entry before prepending keeps the length; with size 1 the single entry is
    // replaced.
    m_entries.removeLast();
    m_entries.prepend({fileName, picture});
    return picture;
}

void ImageCache::FlushCache()
{
    for (Entry &entry : m_entries)
        entry = Entry();
}

std::optional<ImageCache::Error> ImageCache::setCacheSize(qint16 size)
{
    if (size < 1)
        return Error{kSizeErrorNumber, QStringLiteral("CacheSize"),
                     QStringLiteral("Cache Size cannot be Zero or less")};
    m_entries.resize(size);
    return std::nullopt;
}

QString ImageCache::keyAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).key : QString();
}
