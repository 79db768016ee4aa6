#include "ContactRowDelegate.h"

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A row's size follows its text, whether it is bold (a group) and whether it shows a
    // picture; the font and the picture size are the view's, the same for every row.
    const QString key = QString::number(index.data(Qt::FontRole).isValid())
        + QString::number(index.data(Qt::DecorationRole).isValid()) + index.data(Qt::DisplayRole).toString();
    const auto known = m_sizes.constFind(key);
    if (known != m_sizes.cend())
        return known.value();
    // Sizes of texts no row shows any more go now and then.
    if (m_sizes.size() > 2 * index.model()->rowCount() + 64)
        m_sizes.clear();
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    m_sizes.insert(key, size);
    return size;
}
