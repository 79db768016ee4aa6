/*
 * Shows a HistoryViewer's rows as a four-column table. The model keeps no copy and reads m_viewer
 * on each call, so refresh must follow every change to the viewer's rows.
 */
#include "HistoryListModel.h"

#include <QColor>

HistoryListModel::HistoryListModel(const HistoryViewer &viewer, const HistoryHost &host, QObject *parent)
    : QAbstractTableModel(parent),
      m_viewer(viewer),
      m_host(host)
{
}

void HistoryListModel::refresh()
{
    // An empty reset: the views drop what they cached and ask for every row again.
    beginResetModel();
    endResetModel();
}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table, so no item has children.
    return parent.isValid() ? 0 : int(m_viewer.rows().size());
}

int HistoryListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    // Also guards against a row the viewer no longer has before refresh is called.
    if (!index.isValid() || index.row() >= m_viewer.rows().size())
        return QVariant();
    const HistoryViewer::Row &row = m_viewer.rows().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case DateTimeColumn: return row.DateTime;
        case TypeColumn: return row.typeText();
        case UserColumn: return row.User;
        case MessageColumn: return m_host.PlainMessageText(row.Message);
        }
        break;
    case Qt::ForegroundRole:
        // Sent rows give no colour, so the view's default applies.
        if (row.incoming)
            return QColor(0, 0, 255);
        break;
    case Qt::UserRole: return row.recordNumber;
    }
    return QVariant();
}

QVariant HistoryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case DateTimeColumn: return QStringLiteral("Date/Time");
    case TypeColumn: return QStringLiteral("Type");
    case UserColumn: return QStringLiteral("User");
    case MessageColumn: return QStringLiteral("Message");
    }
    return QVariant();
}
