#include "PictureList.h"

PictureList::PictureList(int pixelSize)
    : m_pixelSize(pixelSize)
{}

int PictureList::indexOf(const QString &key) const
{
    return m_positions.value(key, -1);
}

bool PictureList::add(const QString &key, const QImage &picture)
{
    if (m_positions.contains(key))
        return false;
    QImage stored = picture.convertToFormat(QImage::Format_ARGB32);
    if (!stored.isNull() && stored.size() != QSize(m_pixelSize, m_pixelSize))
        stored = stored.scaled(m_pixelSize, m_pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_keys.append(key);
    m_images.append(stored);
    m_positions.insert(key, int(m_keys.size()));
    return true;
}

QImage PictureList::image(int position) const
{
    return position >= 1 && position <= m_images.size() ? m_images.at(position - 1) : QImage();
}

QString PictureList::key(int position) const
{
    return position >= 1 && position <= m_keys.size() ? m_keys.at(position - 1) : QString();
}
