#pragma once

#include <QHash>
#include <QStyledItemDelegate>

// Draws the rows of the contact list as the style does, keeping each row's size as the
// style measured it: a layout of the whole list (after every change of its rows)
// measures only rows it has not seen, not tens of thousands of texts each time.
class ContactRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The font, the picture size or the style changed: every row is measured anew.
    void forgetSizes() { m_sizes.clear(); }

private:
    mutable QHash<QString, QSize> m_sizes; // by what decides a row's size (see sizeHint)
};
