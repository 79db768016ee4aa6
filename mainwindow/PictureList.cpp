/*
 * Keeps square pictures in insertion order under unique keys, with a hash from key to 1-based
 * position beside three parallel lists: keys, stored images and pending drawings. add stores a
 * scaled image at once; addDeferred stores a null image plus a drawing, and image() runs that
 * drawing on the first request and keeps its result.
 */
#include "PictureList.h"

#include <utility>

PictureList::PictureList(int pixelSize)
    : m_pixelSize(pixelSize)
{
}

int PictureList::indexOf(const QString &key) const
{
    // A missing key gives -1, which image() treats as out of range.
    return m_positions.value(key, -1);
}

QImage PictureList::stored(const QImage &picture) const
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // A null input stays null and nothing is scaled; any other size is stretched to the square,
    // ignoring its aspect ratio.
    if (!image.isNull() && image.size() != QSize(m_pixelSize, m_pixelSize))
        image = image.scaled(m_pixelSize, m_pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool PictureList::add(const QString &key, const QImage &picture)
{
    if (m_positions.contains(key))
        return false;
    m_keys.append(key);
    m_images.append(stored(picture));
    m_pending.append(nullptr);
    // The size after the append is the new 1-based position: the first picture added gets 1.
    m_positions.insert(key, int(m_keys.size()));
    return true;
}

bool PictureList::addDeferred(const QString &key, std::function<QImage()> draw)
{
    if (m_positions.contains(key) || !draw)
        return false;
    m_keys.append(key);
    m_images.append(QImage());
    m_pending.append(std::move(draw));
    m_positions.insert(key, int(m_keys.size()));
    return true;
}

QImage PictureList::image(int position) const
{
    // Position 0 and the -1 of an unknown key end here with a null image.
    if (position < 1 || position > m_images.size())
        return QImage();
    const int at = position - 1;
    if (m_pending.at(at)) {
        // Taken out first: a drawing that asks the list for another picture never
        // comes back to itself.
        const std::function<QImage()> draw = std::exchange(m_pending[at], nullptr);
        m_images[at] = stored(draw());
    }
    return m_images.at(at);
}

QString PictureList::key(int position) const
{
    return position >= 1 && position <= m_keys.size() ? m_keys.at(position - 1) : QString();
}
