/*
 * Keeps the picture list, the scroll position and the chosen file for a 60-cell grid, and fills
 * the grid with pixmaps through the cache. setUp comes first: it reads the list and sets the
 * scroll maximum that setPosition and both placement rules check. RefreshImageStrip reads the list
 * again on every pass, so its cells follow the folder as it is now, while the maximum stays as
 * setUp computed it.
 */
#include "PictureChooser.h"

#include "UserImageName.h"

#include <QFile>
#include <QFileInfo>
#include <QPoint>

#include <algorithm>
#include <cmath>

namespace {

// x - 29.5 rounded to a whole number, halves to the even neighbour.
int centred(int p)
{
    // Under the default rounding mode, 40 gives 10.5 and so 10 (picture in cell 30), and 41 gives
    // 11.5 and so 12 (cell 29).
    return int(std::nearbyint(double(p) - 29.5));
}

} // namespace

PictureChooser::PictureChooser(const QString &imagesFolder, ListReader reader)
    : m_folder(imagesFolder),
      m_reader(std::move(reader))
{
    m_cache.setCacheSize(kCacheSize);
}

void PictureChooser::reread()
{
    m_list = m_reader ? m_reader() : QStringList();
}

int PictureChooser::indexOf(const QString &fileName) const
{
    const QString file = pictureFileName(fileName);
    // The first match wins, so names differing only in case resolve to the earlier one.
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        if (m_list.at(i).compare(file, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

int PictureChooser::FindImageIndex(const QString &fileName) const
{
    return std::max(0, indexOf(fileName));
}

QString PictureChooser::searchName(const QString &fileName)
{
    return fileName.left(fileName.size() - 4);
}

QString PictureChooser::chosenSearchName() const
{
    const int chosen = indexOf(SelectedImageFile);
    return chosen < 0 ? QString() : searchName(m_list.at(chosen));
}

bool PictureChooser::setPosition(int position)
{
    // Rejecting an unchanged position lets chooseName skip a second fill.
    if (position < 0 || position > m_maximum || position == m_position)
        return false;
    m_position = position;
    return true;
}

int PictureChooser::startPosition(int p) const
{
    // Example with 100 files (maximum 40): p = 95 gives 36, putting the picture in cell 59. p = 50
    // gives 20, cell 30. p = 10 gives -20 and so -1, leaving the grid at 0.
    const int position = p > m_maximum ? p - (kCellCount - 1) : centred(p);
    return position < 0 ? -1 : position;
}

int PictureChooser::searchPosition(int p) const
{
    int position = p;
    // Unlike startPosition, a p up to 59 that is within the range is used as it is, so the picture
    // sits in cell 0.
    if (p > m_maximum)
        position = p - (kCellCount - 1);
    else if (p > kCellCount - 1)
        position = centred(p);
    return position < 0 ? -1 : position;
}

void PictureChooser::setUp()
{
    reread();
    // Fewer than 60 files give a maximum of 0 and no scrolling; 100 files give 40.
    m_maximum = std::max(0, int(m_list.size()) - kCellCount);
    m_position = 0;
    const int start = startPosition(FindImageIndex(SelectedImageFile));
    if (start >= 0)
        setPosition(start);
}

QString PictureChooser::entryOfCell(int cell) const
{
    if (cell < 0 || cell >= kCellCount)
        return QString();
    // value gives an empty string past the end of the list, and the fill skips such cells.
    return m_list.value(m_position + cell);
}

PictureChooser::Strip PictureChooser::RefreshImageStrip()
{
    for (;;) {
        reread();
        // Taken again after each reread, since a removal shifts list positions.
        const int chosen = indexOf(SelectedImageFile);
        Strip strip;
        bool startOver = false;
        for (int i = 0; i < kCellCount && !startOver; ++i) {
            const QString name = entryOfCell(i);
            if (name.isEmpty())
                continue;
            const QString path = m_folder + name;
            const QPixmap picture = m_cache.LoadPicture(path);
            if (!picture.isNull()) {
                strip.cells[std::size_t(i)] = picture;
                if (m_position + i == chosen)
                    strip.picked = i;
                continue;
            }
            // An empty file can never show a picture; once it is gone the list is
            // read again. Any other file is kept and its cell stays empty.
            const QFileInfo file(path);
            // Only a removal that succeeds starts the fill over; a file that cannot be removed
            // just leaves its cell empty.
            if (file.isFile() && file.size() == 0 && QFile::remove(path))
                startOver = true;
        }
        if (!startOver)
            return strip;
    }
}

PictureChooser::Strip PictureChooser::chooseName(const QString &name)
{
    SelectedImageFile = name + QLatin1String(".gif");
    Strip strip = RefreshImageStrip();
    // The second fill happens only when the grid actually moves.
    const int target = searchPosition(FindImageIndex(SelectedImageFile));
    if (target >= 0 && setPosition(target))
        strip = RefreshImageStrip();
    return strip;
}

// Cells run down a column of five before moving to the next column: cell 7 is column 1, row 2, at
// (40, 96).
QPoint PictureChooser::cellOrigin(int cell)
{
    // 480 twips a cell, the grid 120 twips from the left and 480 from the top.
    return QPoint(8 + kCellPixels * (cell / kRows), kCellPixels + kCellPixels * (cell % kRows));
}
