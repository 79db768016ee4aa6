/*
 * Holds the contact list rows and serves them to the list view as a flat Qt item model. It also
 * holds a selection model over the same rows. A lazily built hash maps contact keys and folded
 * group names to row positions. appendRow extends that hash in place. Removals, reorders and group
 * renames only mark it stale, and the next look-up rebuilds it. Every change emits the model
 * signals the views need: dataChanged per row, insert and remove ranges, or a layout change that
 * also moves persistent indexes.
 */
#include "ContactListModel.h"

#include "PictureList.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <numeric>

namespace {

// The system colour index of the highlight colour in a colour number.
constexpr qint32 kSystemHighlightIndex = 13;

// Group rows are indexed under their folded name behind this mark; contact keys start
// with "ip".
constexpr QChar kGroupMark = u'\n';

// Bit 31 set selects a palette colour by the low byte. Otherwise the low three bytes are red,
// green and blue. For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor colourFromNumber(qint32 colour)
{
    // Working on the unsigned value lets the masks and shifts treat the top bit as a flag rather
    // than a sign.
    const quint32 value = quint32(colour);
    if (value & 0x80000000u) {
        const QPalette palette = QGuiApplication::palette();
        return (value & 0xFFu) == kSystemHighlightIndex ? palette.color(QPalette::Highlight)
                                                        : palette.color(QPalette::Text);
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace

ContactListModel::ContactListModel(QObject *parent)
    : QAbstractListModel(parent),
      m_selection(this)
{
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    // Out-of-range rows answer an empty QVariant for every role.
    if (!index.isValid() || !isValidRow(index.row()))
        return {};
    const ContactRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return row.text;
    case Qt::DecorationRole: {
        // No picture list, no small icon key, or a key without an image all mean no decoration.
        if (!m_pictures || row.smallIcon.isEmpty())
            return {};
        const QImage picture = m_pictures->image(row.smallIcon);
        return picture.isNull() ? QVariant() : QVariant(picture);
    }
    case Qt::ForegroundRole: return colourFromNumber(row.foreColor);
    case Qt::FontRole:
        // A non-bold row returns no font, so the view's own font applies.
        if (row.bold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default: return {};
    }
}

bool ContactListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !isValidRow(index.row()))
        return false;
    // The handler may ask the user and so let other events run, which can move or
    // remove rows: the text goes to the edited row wherever it is now.
    const QPersistentModelIndex edited(index);
    const QString entered = value.toString();
    // The handler gets the row as it was when the edit ended. Without a handler, the entered text
    // is kept as is.
    const QString text = m_labelEdit ? m_labelEdit(index.row(), entered) : entered;
    // If the handler removed the edited row, its text is dropped, but the edit still counts as
    // handled.
    if (edited.isValid())
        setText(edited.row(), text);
    return true;
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid row is editable; the view decides when editing may start.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

QString ContactListModel::indexKey(const ContactRow &row)
{
    // Group rows have no key, so they are indexed under the mark plus their folded text. For
    // example, "Friends" and "FRIENDS" both map to "\nfriends".
    return row.key.isEmpty() ? kGroupMark + row.text.toCaseFolded() : row.key;
}

void ContactListModel::addToIndex(int row) const
{
    // QHash::insert replaces an existing entry, so for a repeated key the last row inserted wins.
    m_index.insert(indexKey(m_rows.at(row)), row);
}

const QHash<QString, int> &ContactListModel::keyIndex() const
{
    // The index is rebuilt only here, at the first look-up after it was marked stale.
    if (!m_indexValid) {
        m_index.clear();
        m_index.reserve(m_rows.size());
        // From the bottom, so that the first row of a key is the one kept.
        for (qsizetype r = m_rows.size() - 1; r >= 0; --r)
            addToIndex(int(r));
        // A rebuild costs one read per row, and rowsRead counts it as such.
        m_rowsRead += m_rows.size();
        m_indexValid = true;
    }
    return m_index;
}

int ContactListModel::rowOfKey(const QString &key) const
{
    // An empty key returns -1 without building the index. Group entries never have an empty index
    // key, because of the mark.
    return key.isEmpty() ? -1 : keyIndex().value(key, -1);
}

int ContactListModel::groupRowNamed(const QString &name) const
{
    return keyIndex().value(kGroupMark + name.toCaseFolded(), -1);
}

void ContactListModel::appendRow(const ContactRow &row)
{
    // The new row always goes at the end, so no existing position shifts and the index can stay
    // valid.
    beginInsertRows(QModelIndex(), count(), count());
    m_rows.append(row);
    // An existing key keeps its earlier, first row. While the index is stale, the pending rebuild
    // will include the new row.
    if (m_indexValid && !m_index.contains(indexKey(row)))
        addToIndex(count() - 1);
    endInsertRows();
}

void ContactListModel::removeRowAt(int row)
{
    if (!isValidRow(row))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    // Every row after the removed one moves up by one, so the whole index is marked for
    // rebuilding.
    m_indexValid = false;
    endRemoveRows();
}

void ContactListModel::removeRows(QList<int> rows)
{
    // Sorting, dropping duplicates and dropping out-of-range rows leaves an ascending list of
    // distinct valid rows.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int row) { return !isValidRow(row); });
    if (rows.isEmpty())
        return;
    int first = rows.first();
    // The rows are one block only when the span equals their number. {2,3,4} spans 3 with 3 rows;
    // {1,4} spans 4 with only 2 rows.
    if (rows.last() - first + 1 != rows.size()) {
        // Scattered rows are moved behind the others first, so that one removal at the
        // end takes them all, instead of closing the list up once per row.
        QList<int> order;
        order.reserve(count());
        qsizetype next = 0;
        // The kept rows go first, in order; the removed rows follow. With 6 rows and {1,4}, the
        // new order is 0,2,3,5,1,4.
        for (int r = 0; r < count(); ++r) {
            if (next < rows.size() && rows.at(next) == r)
                ++next;
            else
                order.append(r);
        }
        // reorder moves the selection and current row with their rows. The removed rows then sit
        // at the end, starting at count minus their number: 4 in the example.
        reorder(order + rows);
        first = count() - int(rows.size());
    }
    beginRemoveRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.remove(first, rows.size());
    m_indexValid = false;
    endRemoveRows();
}

void ContactListModel::setText(int row, const QString &text)
{
    // Setting the same text emits nothing.
    if (!isValidRow(row) || m_rows[row].text == text)
        return;
    // A group row is found by its name.
    if (m_rows[row].key.isEmpty())
        m_indexValid = false;
    m_rows[row].text = text;
    rowChanged(row, {Qt::DisplayRole, Qt::EditRole});
}

void ContactListModel::setLargeIcon(int row, const QString &key)
{
    // The large icon is not shown by data, so no change signal is sent.
    if (isValidRow(row))
        m_rows[row].largeIcon = key;
}

void ContactListModel::setSmallIcon(int row, const QString &key)
{
    if (!isValidRow(row) || m_rows[row].smallIcon == key)
        return;
    m_rows[row].smallIcon = key;
    rowChanged(row, {Qt::DecorationRole});
}

void ContactListModel::setForeColor(int row, qint32 colour)
{
    if (!isValidRow(row) || m_rows[row].foreColor == colour)
        return;
    m_rows[row].foreColor = colour;
    rowChanged(row, {Qt::ForegroundRole});
}

void ContactListModel::reorder(const QList<int> &newOrder)
{
    // A list whose length differs from the row count is ignored.
    if (newOrder.size() != m_rows.size())
        return;
    bool moves = false;
    // The scan stops at the first position that moves. The identity order returns before any
    // layout signal.
    for (int i = 0; i < newOrder.size() && !moves; ++i)
        moves = newOrder.at(i) != i;
    if (!moves)
        return;
    // This inverts the order: newPosition[old] is the row's new position. For example, newOrder
    // {2,0,1} gives newPosition {1,2,0}.
    QList<int> newPosition(newOrder.size());
    for (int i = 0; i < newOrder.size(); ++i)
        newPosition[newOrder.at(i)] = i;

    // The views must hear this before the rows move, so they can keep their persistent indexes for
    // the remap below.
    emit layoutAboutToBeChanged();
    QList<ContactRow> rows;
    rows.reserve(m_rows.size());
    for (const int old : newOrder)
        rows.append(m_rows.at(old));
    m_rows = std::move(rows);
    m_indexValid = false;

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(this->index(newPosition.value(index.row(), index.row())));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

QList<int> ContactListModel::textOrder(Qt::SortOrder order) const
{
    QList<int> newOrder(m_rows.size());
    std::iota(newOrder.begin(), newOrder.end(), 0);
    // stable_sort keeps equal texts in their current order. The descending case tests c > 0, so
    // ties stay stable there too.
    std::stable_sort(newOrder.begin(), newOrder.end(), [&](int a, int b) {
        const int c = m_rows.at(a).text.compare(m_rows.at(b).text, Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    return newOrder;
}

bool ContactListModel::isSelected(int row) const
{
    return isValidRow(row) && m_selection.isSelected(index(row));
}

void ContactListModel::select(int row)
{
    if (isValidRow(row))
        m_selection.setCurrentIndex(index(row), QItemSelectionModel::Select);
}

void ContactListModel::clearSelection()
{
    m_selection.clearSelection();
}

int ContactListModel::selectedItem() const
{
    const QModelIndex current = m_selection.currentIndex();
    // The current row counts only while it is also selected; otherwise the rows are scanned from
    // the top.
    if (current.isValid() && m_selection.isSelected(current))
        return current.row();
    for (int row = 0; row < count(); ++row) {
        if (isSelected(row))
            return row;
    }
    return -1;
}

void ContactListModel::setPictureList(const PictureList *pictures)
{
    if (m_pictures == pictures)
        return;
    m_pictures = pictures;
    // A new picture list can change the decoration of every row. An empty list needs no signal.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {Qt::DecorationRole});
}

void ContactListModel::rowChanged(int row, const QList<int> &roles)
{
    const QModelIndex changed = index(row);
    // The signal names a single-row range and only the roles that changed, so views redraw just
    // that much.
    emit dataChanged(changed, changed, roles);
}
