#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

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
    // Adds a picture that is drawn the first time it is asked for; its key and position
    // are the list's at once. The start-up asks for few of the pictures it lists.
    bool addDeferred(const QString &key, std::function<QImage()> draw);

    // The picture at a position or under a key; a null image when there is none.
    QImage image(int position) const;
    QImage image(const QString &key) const { return image(indexOf(key)); }
    QString key(int position) const;

private:
    int m_pixelSize;
    QList<QString> m_keys;
    QImage stored(const QImage &picture) const;

    mutable QList<QImage> m_images;
    mutable QList<std::function<QImage()>> m_pending; // drawings not yet asked for, by position
    QHash<QString, int> m_positions;                  // key -> position
};
