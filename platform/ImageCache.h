#pragma once

#include <QList>
#include <QPixmap>
#include <QString>

#include <optional>

// Keeps a fixed number of pictures loaded from files, so that a window that shows
// many picture files in turn does not read the same file each time. Entry 0 holds the
// most recently loaded picture, the last entry the oldest; a full table drops its
// oldest entry for a new one. Lookups compare whole file names without regard to
// letter case and never reorder the table.
class ImageCache
{
public:
    // A refused change of size.
    struct Error {
        int number;
        QString source;
        QString description;
    };

    static constexpr qint16 kDefaultSize = 5;
    static constexpr int kSizeErrorNumber = 666;

    ImageCache();

    // The cached picture of that file, or the file loaded and entered as the newest
    // entry. A file that is missing, empty or cannot be decoded gives an empty picture
    // and changes nothing, so the next lookup looks at the file again.
    QPixmap LoadPicture(const QString &fileName);

    // Makes every entry free.
    void FlushCache();

    qint16 CacheSize() const { return qint16(m_entries.size()); }

    // Resizes the table keeping its first entries in place: new entries are free,
    // entries beyond a smaller size are dropped. A size below 1 is refused and the
    // table stays as it is.
    std::optional<Error> setCacheSize(qint16 size);

    // The key of one entry ("" for a free entry or an index outside the table).
    QString keyAt(int index) const;

private:
    struct Entry {
        QString key;
        QPixmap picture;
    };

    QList<Entry> m_entries;
};
