#pragma once

#include <QImage>
#include <QLatin1String>
#include <QProxyStyle>
#include <QString>

#include <functional>

class QAction;

// The look of the main window's pop-up menus: every item 141 pixels wide (wider only
// where the desktop's font needs more room for a caption) and 20 high (a separator 5), a 23-pixel column on the left with the item's 16 x 16 icon, whose
// silver (192, 192, 192) pixels are transparent, and the caption from the menu table
// to its right. A selected item is drawn in the highlight colours, except the icon
// column of an item with an icon, which keeps the menu colour and gets a raised frame
// round the icon. A disabled item shows an embossed caption (a highlight-text copy one
// pixel lower and to the right under the grey one) unless it is selected. A separator
// is a shadow line over a highlight line.
//
// Items whose action name is not in the table are left to the underlying style.
class OwnerDrawnMenuStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // The picture of an icon key ("online", "message", ...); a null image for none.
    using IconSource = std::function<QImage(const QString &key)>;

    static constexpr int kItemWidth = 141;
    static constexpr int kItemHeight = 20;
    static constexpr int kSeparatorHeight = 5;
    static constexpr int kIconColumn = 23;
    static constexpr int kIconSize = 16;
    static constexpr int kCaptionLeft = 25;
    static constexpr int kCaptionRightMargin = 8;

    // One entry of the menu table: the caption drawn and the key of the icon.
    struct Entry {
        QLatin1String name; // the menu item's name
        QLatin1String caption;
        QLatin1String iconKey;
    };
    // The 34 entries, in the order of the items' command numbers (0 is no item).
    static const Entry (&menuTable())[34];
    // The entry of a menu item's name; null when the table has none.
    static const Entry *entryOf(const QString &itemName);

    explicit OwnerDrawnMenuStyle(IconSource icons);

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override;

    // The icon as drawn: 16 x 16 with its silver pixels transparent.
    static QImage transparentIcon(const QImage &picture);

private:
    const QAction *actionOf(const QStyleOption *option, const QWidget *widget) const;

    IconSource m_icons;
};
