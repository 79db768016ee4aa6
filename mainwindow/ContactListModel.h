#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QList>
#include <QString>

#include <functional>

class PictureList;

// One row of the contact list: a contact ("ip" & address as key) or a group (no key).
struct ContactRow {
    QString key;
    QString text;
    QString largeIcon; // picture keys; "" = no picture
    QString smallIcon;
    bool bold = false;
    qint32 foreColor = 0; // colour number: 0x00BBGGRR, or 0x80000000 | system colour index
};

// The rows of the contact list and their selection, as an item model the list view
// shows. Row positions here count from 0; the contact list's row operations translate.
// Text is shown as plain text; the picture shown is the row's small icon, taken from
// the attached picture list. An index beside the rows finds a contact row by its key and
// a group row by its name without walking the list.
class ContactListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Decides the text a finished in-place edit leaves in a row (0-based).
    using LabelEditHandler = std::function<QString(int row, const QString &newText)>;

    explicit ContactListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int count() const { return int(m_rows.size()); }
    bool isValidRow(int row) const { return row >= 0 && row < m_rows.size(); }
    const ContactRow &rowAt(int row) const
    {
        ++m_rowsRead;
        return m_rows.at(row);
    }
    // Rows read one at a time so far (by rowAt and by building the index): what walks
    // over the list cost, for the checks that this does not grow with the list.
    qint64 rowsRead() const { return m_rowsRead; }

    // The first row with this key (a contact row), -1 when none; "" finds nothing.
    int rowOfKey(const QString &key) const;
    // The first group row (no key) whose text equals name without regard to letter case,
    // -1 when none.
    int groupRowNamed(const QString &name) const;

    void appendRow(const ContactRow &row);
    void removeRowAt(int row);
    // Removes these rows (any order, each once) in one step: the others close up, keeping
    // their order, and the views hear of one removal.
    void removeRows(QList<int> rows);
    void setText(int row, const QString &text);
    void setLargeIcon(int row, const QString &key);
    void setSmallIcon(int row, const QString &key);
    void setForeColor(int row, qint32 colour);

    // Puts the rows into a new order: newOrder[i] is the old position of the row that
    // ends up at position i. Selection and current row follow their rows. The order the
    // rows already have changes nothing: the views are told of a new layout, on which
    // they lay out and measure every row again, only when rows move.
    void reorder(const QList<int> &newOrder);
    // The order sorting by text gives (as for reorder): without regard to letter case,
    // rows of equal text keeping their order.
    QList<int> textOrder(Qt::SortOrder order) const;

    QItemSelectionModel *selectionModel() { return &m_selection; }
    bool isSelected(int row) const;
    // Selects the row and makes it the current one, leaving other selected rows selected.
    void select(int row);
    void clearSelection();
    // The list's selected item: the current row when it is selected, else the first
    // selected row; -1 when no row is selected.
    int selectedItem() const;

    // The list whose pictures the rows show; null shows none.
    void setPictureList(const PictureList *pictures);
    const PictureList *pictureList() const { return m_pictures; }

    void setLabelEditHandler(LabelEditHandler handler) { m_labelEdit = std::move(handler); }
    // Opens the in-place edit of the row again, holding text: a name the handler could
    // not take, for the user to change.
    void editLabelAgain(int row, const QString &text) { emit labelEditAgainRequested(row, text); }

signals:
    void labelEditAgainRequested(int row, const QString &text);

private:
    void rowChanged(int row, const QList<int> &roles);
    // The index, built again at the next look-up after rows were removed or moved.
    const QHash<QString, int> &keyIndex() const;
    static QString indexKey(const ContactRow &row);
    void addToIndex(int row) const;

    QList<ContactRow> m_rows;
    QItemSelectionModel m_selection;
    const PictureList *m_pictures = nullptr;
    LabelEditHandler m_labelEdit;
    // Row of the first contact row per key, and of the first group row per folded name
    // (kept apart by a prefix no key has).
    mutable QHash<QString, int> m_index;
    mutable bool m_indexValid = true;
    mutable qint64 m_rowsRead = 0;
};
