#pragma once

#include "HistoryHost.h"
#include "HistoryViewer.h"

#include <QAbstractTableModel>

// The rows of a HistoryViewer as the list of the history window shows them: columns
// "Date/Time", "Type", "User" and "Message"; received messages drawn in blue. The
// record number of a row is its Qt::UserRole value. The message column shows the text
// as the host's PlainMessageText gives it.
class HistoryListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { DateTimeColumn, TypeColumn, UserColumn, MessageColumn, ColumnCount };

    HistoryListModel(const HistoryViewer &viewer, const HistoryHost &host, QObject *parent = nullptr);

    // Takes the viewer's rows again.
    void refresh();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const HistoryViewer &m_viewer;
    const HistoryHost &m_host;
};
