#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

// An ordered list of square pictures of one size, each under a unique key. Positions
// count from 1. Pictures are stored at the list's size; nothing is ever removed.
class PictureList
{
public:
    explicit PictureList(int pixelSize);

    int pixelSize() const { return m_pixelSize; }
    int Count() const { return int(m_keys.size()); }

    // The position of the picture under key (exact comparison), -1 when there is none.
    int indexOf(const QString &key) const;
    bool contains(const QString &key) const { return m_positions.contains(key); }

    // Adds the picture at the end, scaled to the list's size. A key the list already
    // holds is refused (false), so a picture once added keeps its image.
    bool add(const QString &key, const QImage &picture);

    // The picture at a position or under a key; a null image when there is none.
    QImage image(int position) const;
    QImage image(const QString &key) const { return image(indexOf(key)); }
    QString key(int position) const;

private:
    int m_pixelSize;
    QList<QString> m_keys;
    QList<QImage> m_images;
    QHash<QString, int> m_positions; // key -> position
};
