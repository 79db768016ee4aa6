/*
 * Draws the main window's pop-up menu items by hand on top of an underlying style. Each item is
 * matched to a table entry by the object name of the action under the centre of the item's
 * rectangle. A matched item is painted from the entry's caption and icon key, with the icon
 * fetched through the IconSource given at construction and its silver made transparent. Items with
 * no match, and every other element, go to QProxyStyle. Size, margins, panel and frame are
 * overridden together so that items fill the menu edge to edge inside a two-pixel frame.
 */
#include "OwnerDrawnMenuStyle.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

using L = QLatin1String;

// Looked up by entryOf with a linear search on name. An entry with an empty icon key gets its
// whole icon column filled with the item's background instead of an icon and frame.
const OwnerDrawnMenuStyle::Entry kTable[34] = {
    {L(""), L(""), L("")},
    {L("mnuTray"), L(""), L("")},
    {L("cmdHideShow"), L("Hide/Sh&ow"), L("online")},
    {L("cmdChangeMe"), L("&Preferences"), L("")},
    {L("break5"), L(""), L("")},
    {L("cmdAddUserFromIP"), L("&Manage Connections"), L("")},
    {L("break8"), L(""), L("")},
    {L("cmdsubSend"), L("&Send Message to User"), L("message")},
    {L("break6"), L(""), L("")},
    {L("cmdShowLatestNews"), L("&What's New?"), L("whatsnew")},
    {L("cmdHelp"), L("&Help"), L("")},
    {L("break1"), L(""), L("")},
    {L("cmdExit"), L("E&xit"), L("exit")},
    {L("mnuUsers"), L(""), L("")},
    {L("cmdSendMessage"), L("&Message"), L("message")},
    {L("cmdConversation"), L("&Conversation"), L("conversation")},
    {L("cmdSendBrew"), L("&Announcement"), L("whatsnew")},
    {L("cmdSendFile"), L("&File"), L("file")},
    {L("break3"), L(""), L("")},
    {L("cmdHistory"), L("&View History"), L("history")},
    {L("break2"), L(""), L("")},
    {L("cmdAdd"), L("&Add"), L("add")},
    {L("cmdRename"), L("&Rename"), L("rename")},
    {L("cmdDelete"), L("&Delete"), L("delete")},
    {L("break4"), L("-"), L("")},
    {L("cmdMoveToGroup"), L("Add to &Group..."), L("")},
    {L("cmdNewGroup"), L("&New Group"), L("add")},
    {L("cmdManageGroup"), L("&Manage Group"), L("")},
    {L("mnuStatus"), L(""), L("")},
    {L("cmdStatusOnline"), L("&Online"), L("online")},
    {L("cmdStatusAway"), L("&Away"), L("away")},
    {L("cmdStatusDND"), L("&DND"), L("dnd")},
    {L("cmdStatusInvisible"), L("&Invisible"), L("invisible")},
    {L("cmdStatusOffline"), L("O&ffline"), L("offline")},
};

// transparentIcon compares only the colour bits of this constant, and clears only fully opaque
// pixels of exactly this colour.
const QRgb kSilver = qRgb(192, 192, 192);

} // namespace

const OwnerDrawnMenuStyle::Entry (&OwnerDrawnMenuStyle::menuTable())[34]
{
    return kTable;
}

const OwnerDrawnMenuStyle::Entry *OwnerDrawnMenuStyle::entryOf(const QString &itemName)
{
    // An action without an object name never matches, not even the blank first entry.
    if (itemName.isEmpty())
        return nullptr;
    for (const Entry &entry : kTable) {
        if (entry.name == itemName)
            return &entry;
    }
    return nullptr;
}

OwnerDrawnMenuStyle::OwnerDrawnMenuStyle(IconSource icons)
    : m_icons(std::move(icons))
{
}

QImage OwnerDrawnMenuStyle::transparentIcon(const QImage &picture)
{
    if (picture.isNull())
        return QImage();
    // ARGB32 lets each pixel be read as one QRgb through scanLine and gives it an alpha channel to
    // clear. Other sizes are stretched to 16 x 16 by picking whole source pixels rather than
    // blending them, so silver stays exactly silver and is still found.
    QImage icon = picture.convertToFormat(QImage::Format_ARGB32);
    if (icon.size() != QSize(kIconSize, kIconSize))
        icon = icon.scaled(kIconSize, kIconSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    for (int y = 0; y < icon.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(icon.scanLine(y));
        for (int x = 0; x < icon.width(); ++x) {
            // A pixel that is already partly transparent is left alone even if its colour is
            // silver.
            if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFF) == (kSilver & 0xFFFFFF))
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return icon;
}

const QAction *OwnerDrawnMenuStyle::actionOf(const QStyleOption *option, const QWidget *widget) const
{
    const auto *menu = qobject_cast<const QMenu *>(widget);
    if (!menu || !option)
        return nullptr;
    // The item is found by position: the action under the centre of the rectangle the style is
    // asked to paint, or null for a widget that is not a menu.
    return menu->actionAt(option->rect.center());
}

int OwnerDrawnMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    // Items sit next to each other inside a thin frame, as the drawing expects.
    switch (metric) {
    // Zero margins put the first item at the frame's inner edge; the panel width of 2 matches the
    // two rings drawPrimitive paints for PE_FrameMenu.
    case PM_MenuHMargin:
    case PM_MenuVMargin: return 0;
    case PM_MenuPanelWidth: return 2;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void OwnerDrawnMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                        const QWidget *widget) const
{
    // The menu's ground is the menu colour, and its edge a raised frame, so that what
    // the items leave unpainted looks as the items expect.
    const QPalette &palette = option->palette;
    if (element == PE_PanelMenu) {
        painter->fillRect(option->rect, palette.color(QPalette::Active, QPalette::Window));
        return;
    }
    // Outer ring: light on the left and top, dark on the right and bottom, so the edge looks
    // raised; the inner ring in the menu colour fills the frame's second pixel.
    if (element == PE_FrameMenu) {
        const QRect r = option->rect;
        painter->save();
        painter->setPen(palette.color(QPalette::Active, QPalette::Light));
        painter->drawLine(r.left(), r.bottom(), r.left(), r.top());
        painter->drawLine(r.left(), r.top(), r.right(), r.top());
        painter->setPen(palette.color(QPalette::Active, QPalette::Dark));
        painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
        painter->drawLine(r.right(), r.bottom(), r.left(), r.bottom());
        painter->setPen(palette.color(QPalette::Active, QPalette::Window));
        painter->drawRect(r.adjusted(1, 1, -2, -2));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize OwnerDrawnMenuStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                            const QWidget *widget) const
{
    if (type == CT_MenuItem) {
        // Only items of a QMenu are sized here; other item options go to the base style.
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (item && qobject_cast<const QMenu *>(widget)) {
            if (item->menuItemType == QStyleOptionMenuItem::Separator)
                return QSize(kItemWidth, kSeparatorHeight);
            // 141 pixels hold every caption in the narrow fonts of the look; a wider
            // desktop font widens the menu rather than cutting captions off.
            QString caption = item->text.section(u'\t', 0, 0);
            // The width comes from the action's own text, cut at the tab before any shortcut and
            // stripped of mnemonic marks, not from the table caption drawn later. Example: a text
            // 130 pixels wide needs 25 + 130 + 8 = 163, so the item is 163 wide; one 90 wide needs
            // 123 and stays at 141.
            caption.remove(u'&');
            const int needed = kCaptionLeft + item->fontMetrics.horizontalAdvance(caption) + kCaptionRightMargin;
            return QSize(std::max(kItemWidth, needed), kItemHeight);
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void OwnerDrawnMenuStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                      const QWidget *widget) const
{
    // The part of a menu not covered by items gets the plain menu colour.
    if (element == CE_MenuEmptyArea && qobject_cast<const QMenu *>(widget)) {
        painter->fillRect(option->rect, option->palette.color(QPalette::Active, QPalette::Window));
        return;
    }
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    // An entry is looked up only for CE_MenuItem with a menu-item option, so item is non-null
    // whenever entry is. Any other element, or an action whose name the table lacks, is drawn by
    // the base style.
    const QAction *action = element == CE_MenuItem && item ? actionOf(option, widget) : nullptr;
    const Entry *entry = action ? entryOf(action->objectName()) : nullptr;
    if (!entry) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }

    const QPalette &palette = option->palette;
    const QRect r = option->rect;
    const int left = r.left();
    const int top = r.top();
    const int right = r.left() + r.width();  // one past the last column
    const int bottom = r.top() + r.height(); // one past the last row
    const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
    // A separator is never drawn as selected, even when the menu reports it so.
    const bool selected = (option->state & State_Selected) && !separator;
    const bool disabled = !(option->state & State_Enabled);
    const bool hasIcon = QLatin1String(entry->iconKey).size() > 0;

    const QColor menu = palette.color(QPalette::Active, QPalette::Window);
    const QColor grey = palette.color(QPalette::Disabled, QPalette::WindowText);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightText = palette.color(QPalette::Active, QPalette::HighlightedText);
    const QColor shadow = palette.color(QPalette::Active, QPalette::Dark);
    const QColor light = palette.color(QPalette::Active, QPalette::Light);
    // The background is the highlight when selected and the menu colour otherwise. A disabled
    // caption is grey even when selected, but gets the embossed copy only when not selected.
    const QColor brush = selected ? highlight : menu;
    const QColor text =
        disabled ? grey : (selected ? highlightText : palette.color(QPalette::Active, QPalette::WindowText));
    const bool embossed = disabled && !selected;

    painter->save();
    painter->setFont(widget ? widget->font() : painter->font());
    // The icon column's edges (22, 23) and the icon's place are measured from the
    // menu's inner edge, where every item begins.
    if (separator)
        painter->fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), menu);
    // With an icon and not selected, columns 0 to 21 take the menu colour and column 22 is left as
    // the menu painted it. When selected, the icon column is not filled, so it never takes the
    // highlight.
    if (hasIcon && !selected)
        painter->fillRect(QRect(QPoint(left, top), QPoint(left + 22 - 1, bottom - 1)), brush);
    // Without an icon, the full 23-column strip takes the background, the highlight included when
    // selected.
    if (!hasIcon)
        painter->fillRect(QRect(QPoint(left, top), QPoint(left + kIconColumn - 1, bottom - 1)), brush);

    if (!separator) {
        painter->fillRect(QRect(QPoint(left + kIconColumn, top), QPoint(right - 1, bottom - 1)), brush);
        const QString caption = QLatin1String(entry->caption);
        // TextShowMnemonic underlines the letter after each & instead of printing the &.
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine;
        // The copy one pixel right and down is drawn first, so the grey caption lies over it and
        // only its lower-right edge shows.
        if (embossed) {
            painter->setPen(highlightText);
            painter->drawText(QRect(left + kCaptionLeft + 1, top + 4, right - left, bottom - top), flags, caption);
        }
        painter->setPen(text);
        painter->drawText(QRect(left + kCaptionLeft, top + 3, right - left, bottom - top), flags, caption);
    }

    if (hasIcon) {
        // A missing IconSource or a null picture gives a null image, and nothing is drawn. The
        // icon at (4, 2) covers columns 4 to 19 and rows 2 to 17 of the 20-row item.
        const QImage icon = transparentIcon(m_icons ? m_icons(QLatin1String(entry->iconKey)) : QImage());
        if (!icon.isNull())
            painter->drawImage(QPoint(left + 4, top + 2), icon);
        if (selected) {
            // A raised frame round the icon.
            const int frameBottom = bottom - 1;
            // Light on column 1 and along the top from 1 to 20; shadow on column 21 and along the
            // bottom row from 2 to 21.
            painter->setPen(light);
            painter->drawLine(left + 1, top, left + 1, frameBottom);
            painter->drawLine(left + 1, top, left + 20, top);
            painter->setPen(shadow);
            painter->drawLine(left + 21, top, left + 21, frameBottom);
            painter->drawLine(left + 2, frameBottom, left + 21, frameBottom);
        }
    }

    if (separator) {
        // Sunken: a shadow line over a highlight line, ending one pixel short.
        const int upper = top + 2;
        const int lower = top + 3;
        const int last = right - 1;
        painter->setPen(shadow);
        painter->drawLine(left, upper, last - 1, upper);
        painter->drawPoint(left, lower);
        painter->setPen(light);
        painter->drawPoint(last, upper);
        painter->drawLine(left + 1, lower, last, lower);
    }
    // Undoes the font and pen changes, so later drawing by the base style sees the painter as it
    // was.
    painter->restore();
}
