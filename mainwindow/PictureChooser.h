#pragma once

#include "ImageCache.h"

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// The own-picture grid of the preferences window without its widgets: 60 cells over
// the list of picture files, a scroll position (the list position shown in cell 0),
// the chosen file and the rules that place a chosen picture in the grid.
//
// Filling the grid never removes a picture it merely cannot decode: only a file that
// holds no bytes at all is removed (it can never become a picture), and only then does
// the fill start over with the list read anew. A cell whose file cannot be shown, or
// whose empty file cannot be removed, is left empty and the fill goes on.
class PictureChooser
{
public:
    static constexpr int kCellCount = 60;
    static constexpr int kRows = 5;
    static constexpr int kColumns = 12;
    static constexpr int kCacheSize = 80;

    // Reads the picture file names (with extension) of the folder, in list order.
    using ListReader = std::function<QStringList()>;

    struct Strip {
        std::array<QPixmap, kCellCount> cells;
        int picked = -1; // the cell of the chosen picture, -1 when it is not shown
    };

    // imagesFolder ends in "/".
    PictureChooser(const QString &imagesFolder, ListReader reader);

    // Reads the list anew.
    void reread();
    const QStringList &list() const { return m_list; }

    // The first list position of the picture file a name stands for (".gif" added to
    // a name without extension, as the settings store the default "people"), compared
    // without regard to case; -1 when the list holds none.
    int indexOf(const QString &fileName) const;
    // The same, 0 when the list holds none: where the grid starts for such a name.
    int FindImageIndex(const QString &fileName) const;
    // A picture's entry in the search list: its file name without the ".gif".
    static QString searchName(const QString &fileName);
    // The chosen picture's entry in the search list; "" when the list does not hold it.
    QString chosenSearchName() const;

    QString SelectedImageFile;

    int position() const { return m_position; }
    int maximum() const { return m_maximum; }
    // Sets the position when it lies in the scroll range; true when it changed.
    bool setPosition(int position);

    // When the window opens: reads the list, sets the scroll range and puts the
    // chosen picture in the middle of the grid (the last cell when it lies past the
    // scroll maximum; the start of the list when the middle would lie before it).
    void setUp();

    // The position the search list moves to for list position p; -1 when it stays.
    int searchPosition(int p) const;
    // The position the window opens at for list position p; -1 when it stays at 0.
    int startPosition(int p) const;

    // Fills the grid from the position and picks the chosen picture's cell. The chosen
    // file stays as it is: only a click or the search list chooses, so a name stored in
    // another form ("people", "PEOPLE.GIF") or one the folder no longer holds is saved
    // back unchanged.
    Strip RefreshImageStrip();

    // The list entry shown in a cell; "" past the end of the list.
    QString entryOfCell(int cell) const;

    // A name chosen in the search list (without ".gif"): it becomes the chosen file
    // and the grid moves to show it. Answers the filled grid.
    Strip chooseName(const QString &name);

    // The picture cache; the window's Save flushes it.
    ImageCache &cache() { return m_cache; }

    // Where a cell and the highlight frame around it lie, in pixels of the page.
    static QPoint cellOrigin(int cell);
    static constexpr int kCellPixels = 32;
    static constexpr int kHighlightMargin = 2;

private:
    QString m_folder;
    ListReader m_reader;
    QStringList m_list;
    int m_position = 0;
    int m_maximum = 0;
    ImageCache m_cache;
};
