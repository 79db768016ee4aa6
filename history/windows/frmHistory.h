#pragma once

#include "HistoryPrompts.h"
#include "HistoryViewer.h"

#include <QWidget>

#include <memory>

class HistoryFile;
class HistoryHost;
class HistoryListModel;
class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTreeView;

// The history window of one contact: the logged messages as a list, a direction
// filter, deletion of all or of the selected rows, export of the selected rows and
// opening of one row. The rules live in HistoryViewer; this class holds the controls.
class frmHistory : public QWidget
{
    Q_OBJECT

public:
    // prompts: the dialogs to use; the standard ones when null.
    frmHistory(HistoryFile &file, const HistoryHost &host, HistoryPrompts *prompts = nullptr,
               QWidget *parent = nullptr);
    ~frmHistory() override;

    void ReadHistory(const QString &address, int filter);

    const HistoryViewer &viewer() const { return m_viewer; }

    // Controls, by their design names.
    QTreeView *LVHistory = nullptr;
    QLabel *lblInfo = nullptr;
    QComboBox *cmboFilter = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdDeleteSel = nullptr;
    QPushButton *cmdClose = nullptr;
    QStatusBar *Status = nullptr;
    QLabel *lblPleaseWait = nullptr;

    // Event handlers.
    void cmboFilter_Click();
    void cmdClose_Click();
    void cmdDelete_Click();
    void cmdDeleteSel_Click();
    void cmdExport_Click();
    void LVHistory_DblClick();
    void LVHistory_MouseUp();

signals:
    // A double-clicked row to show in a read-only message window; whoever creates the
    // window (the main window) connects it and opens the message window.
    void openHistoryRecord(const HistoryViewer::OpenRequest &request);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void Form_Resize();
    QList<int> selectedRows() const;
    void showRows();
    // Widens the first three columns to their texts.
    void fitColumns();
    void setStatusText(const QString &text);

    HistoryViewer m_viewer;
    const HistoryHost &m_host;
    std::unique_ptr<HistoryPrompts> m_ownPrompts;
    HistoryPrompts *m_prompts;
    HistoryListModel *m_model = nullptr;
    QLabel *m_statusText = nullptr;
    bool m_loading = false;
};
