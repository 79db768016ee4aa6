/*
 * The history window of one contact: the constructor builds and wires the controls, Form_Resize
 * places them, and each user action is handed to the owned HistoryViewer before the
 * HistoryListModel over that viewer and the status text are refreshed. ReadHistory hides the list
 * behind a wait label while the viewer reads. Deletion and export pass the selected row numbers in
 * ascending order and report the viewer's result through the prompts. m_loading keeps the filter
 * box from reading history while Form_Load fills it.
 */
#include "frmHistory.h"

#include "HistoryFile.h"
#include "HistoryHost.h"
#include "HistoryListModel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>

#include <algorithm>

namespace {

// The window's measures are in twips, 15 to a pixel at the standard resolution.
constexpr int px(int twips)
{
    // Integer division rounds down: px(1095) is 73 and px(120) is 8.
    return twips / 15;
}

constexpr int kButtonWidth = px(1095);
constexpr int kButtonHeight = px(375);
constexpr int kMargin = px(120);
constexpr int kButtonGap = px(240);
constexpr int kMessageColumnSlack = px(360);
// One designed width per column, read by column number here, in fitColumns and in Form_Resize, so
// it needs an entry for each of the model's ColumnCount columns.
constexpr int kColumnWidths[] = {px(1860), px(900), px(1440), px(3000)};

// A deletion found a selected message gone (another window of the contact deleted it).
const QString kHistoryChanged = QStringLiteral("This contact's history changed since the list was shown: nothing was "
                                               "deleted. The list now shows the history as it is; select the "
                                               "messages again.");

} // namespace

frmHistory::frmHistory(HistoryFile &file, const HistoryHost &host, HistoryPrompts *prompts, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_viewer(file, host),
      m_host(host),
      m_prompts(prompts)
{
    // With no prompts given, the window owns its standard dialogs through m_ownPrompts; m_prompts
    // is non-null from here on, whichever object it points to.
    if (!m_prompts) {
        m_ownPrompts = std::make_unique<DialogHistoryPrompts>();
        m_prompts = m_ownPrompts.get();
    }
    // The window deletes itself when closed, so nothing may use it after close().
    setAttribute(Qt::WA_DeleteOnClose);

    m_model = new HistoryListModel(m_viewer, m_host, this);
    LVHistory = new QTreeView(this);
    LVHistory->setModel(m_model);
    LVHistory->setRootIsDecorated(false);
    LVHistory->setUniformRowHeights(true);
    LVHistory->setItemsExpandable(false);
    LVHistory->setAllColumnsShowFocus(true);
    LVHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LVHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    LVHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LVHistory->header()->setStretchLastSection(false);
    for (int i = 0; i < HistoryListModel::ColumnCount; ++i)
        LVHistory->setColumnWidth(i, kColumnWidths[i]);
    LVHistory->move(kMargin, kMargin);
    // Key presses reach the view, but mouse releases reach its viewport, so eventFilter watches
    // both: one for the Delete key, the other to enable Export.
    LVHistory->installEventFilter(this);
    LVHistory->viewport()->installEventFilter(this);

    lblInfo = new QLabel(QStringLiteral("Filter:"), this);
    cmboFilter = new QComboBox(this);
    cmboFilter->setFixedWidth(px(1455));
    cmdExport = new QPushButton(QStringLiteral("&Export"), this);
    cmdExport->setToolTip(QStringLiteral("Export the selected items"));
    cmdDelete = new QPushButton(QStringLiteral("&Delete All"), this);
    cmdDeleteSel = new QPushButton(QStringLiteral("&Delete"), this);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setDefault(true);
    for (QPushButton *button : {cmdExport, cmdDelete, cmdDeleteSel, cmdClose})
        button->setFixedSize(kButtonWidth, kButtonHeight);
    Status = new QStatusBar(this);
    Status->setSizeGripEnabled(false);
    m_statusText = new QLabel(Status);
    Status->addWidget(m_statusText, 1);
    lblPleaseWait = new QLabel(QStringLiteral("Please wait, loading history..."), this);
    lblPleaseWait->adjustSize();
    lblPleaseWait->hide();

    // Only the x positions of these three count here; Form_Resize moves them down to the bottom
    // row and keeps their x.
    lblInfo->move(kMargin, 0);
    cmboFilter->move(px(600), 0);
    cmdExport->move(px(2160), 0);

    // The current index is passed to ReadHistory as the filter, so the entries must stay in the
    // order of HistoryViewer's filter values.
    connect(cmboFilter, &QComboBox::currentIndexChanged, this, &frmHistory::cmboFilter_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmHistory::cmdClose_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmHistory::cmdDelete_Click);
    connect(cmdDeleteSel, &QPushButton::clicked, this, &frmHistory::cmdDeleteSel_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmHistory::cmdExport_Click);
    connect(LVHistory, &QTreeView::doubleClicked, this, &frmHistory::LVHistory_DblClick);
    // A button with the focus takes Return itself, as Space; Close is the default
    // button for the rest of the window (keyPressEvent).
    for (QPushButton *button : {cmdExport, cmdDelete, cmdDeleteSel, cmdClose})
        button->setAutoDefault(true);

    // 8400 by 5400 twips is 560 by 360 pixels.
    resize(px(8400), px(5400));
    Form_Load();
}

frmHistory::~frmHistory() = default;

void frmHistory::Form_Load()
{
    // Filling the empty box makes entry 0 current and fires currentIndexChanged; m_loading makes
    // cmboFilter_Click ignore that and the setCurrentIndex that follows.
    m_loading = true;
    cmboFilter->addItems({QStringLiteral("Both"), QStringLiteral("Incoming"), QStringLiteral("Outgoing")});
    cmboFilter->setCurrentIndex(HistoryViewer::Both);
    m_loading = false;
    if (m_host.settings().MessagesAlwaysOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const bool deletion = m_host.settings().AllowHistoryDeletion;
    // Hiding the buttons alone does not block deletion, so cmdDeleteSel_Click and the Delete key
    // check the setting again.
    cmdDelete->setVisible(deletion);
    cmdDeleteSel->setVisible(deletion);
}

void frmHistory::setStatusText(const QString &text)
{
    m_statusText->setText(text);
}

void frmHistory::ReadHistory(const QString &address, int filter)
{
    lblPleaseWait->show();
    LVHistory->hide();
    // repaint paints at once, so the wait label is on screen before the read holds up the event
    // loop.
    repaint();

    m_viewer.ReadHistory(address, filter);
    if (!address.isEmpty())
        setWindowTitle(m_viewer.caption());
    showRows();

    lblPleaseWait->hide();
    LVHistory->show();
}

void frmHistory::fitColumns()
{
    // The designed widths are the least; a column whose texts (or heading) need more in
    // the desktop's font gets it, so dates, directions and names are never cut. The
    // message column takes what is left.
    for (int i = 0; i < HistoryListModel::MessageColumn; ++i) {
        // Designed widths are the minimum: a date column designed at 124 pixels whose text needs
        // 150 gets 150, and one that needs 90 keeps 124.
        LVHistory->resizeColumnToContents(i);
        LVHistory->setColumnWidth(i, std::max(kColumnWidths[i], LVHistory->columnWidth(i)));
    }
    // The message column's width depends on the others, so it is recomputed after they change.
    Form_Resize();
}

void frmHistory::showRows()
{
    m_model->refresh();
    fitColumns();
    setStatusText(m_viewer.statusText());
    // After each read the first row is current and selected; an empty list is left without a
    // current row.
    if (m_model->rowCount() > 0) {
        LVHistory->clearSelection();
        const QModelIndex first = m_model->index(0, 0);
        LVHistory->setCurrentIndex(first);
        LVHistory->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

QList<int> frmHistory::selectedRows() const
{
    QList<int> rows;
    const QModelIndexList selected = LVHistory->selectionModel()->selectedRows();
    rows.reserve(selected.size());
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    // The selection model lists rows in the order they were selected; the viewer gets them in
    // ascending order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void frmHistory::cmboFilter_Click()
{
    if (m_loading)
        return;
    ReadHistory(m_viewer.address(), cmboFilter->currentIndex());
}

void frmHistory::cmdClose_Click()
{
    close();
}

void frmHistory::cmdDelete_Click()
{
    if (!m_prompts->askYesNo(this, QStringLiteral("Delete all history for this user?"),
                             QStringLiteral("Are you sure you want to delete all the History for this user?"))) {
        return;
    }
    // The list is refreshed whatever the outcome, so it shows what is left in the files.
    if (!m_viewer.deleteAll())
        m_prompts->showError(this, QStringLiteral("Error deleting history"));
    m_model->refresh();
    // Export comes back on only at a mouse release in the list with a selection
    // (LVHistory_MouseUp).
    cmdExport->setEnabled(false);
    setStatusText(m_viewer.statusText());
}

void frmHistory::cmdDeleteSel_Click()
{
    // Also reached from the Delete key; it does nothing while deletion is not allowed.
    if (!m_host.settings().AllowHistoryDeletion)
        return;
    if (!m_prompts->askYesNo(this, QStringLiteral("Delete all selected history items?"),
                             QStringLiteral("Are you sure you want to delete all the selected items?"))) {
        return;
    }
    // Row numbers refer to the list as it is shown, so the deletion must come before ReadHistory
    // rebuilds the rows.
    const HistoryViewer::DeleteResult result = m_viewer.deleteRows(selectedRows());
    // The list is read again after any outcome, so the error notices below appear over a list that
    // matches the files.
    ReadHistory(m_viewer.address(), cmboFilter->currentIndex());
    if (m_viewer.rows().isEmpty())
        cmdExport->setEnabled(false);
    switch (result) {
    case HistoryViewer::DeleteResult::Deleted: break;
    case HistoryViewer::DeleteResult::Changed: m_prompts->showError(this, kHistoryChanged); break;
    case HistoryViewer::DeleteResult::Failed:
        m_prompts->showError(this, QStringLiteral("Error deleting history"));
        break;
    }
}

void frmHistory::cmdExport_Click()
{
    const QString path = m_prompts->exportFileName(this, m_viewer.exportPathSuggestion());
    if (path.isEmpty())
        return;
    switch (m_viewer.exportRows(path, selectedRows())) {
    case HistoryViewer::ExportResult::Written: break;
    case HistoryViewer::ExportResult::OpenFailed:
        m_prompts->showError(this, QStringLiteral("Error opening file to write to"));
        break;
    case HistoryViewer::ExportResult::WriteFailed:
        m_prompts->showError(this, QStringLiteral("Error writing to file"));
        break;
    }
}

void frmHistory::LVHistory_DblClick()
{
    const QModelIndex current = LVHistory->currentIndex();
    // A double click acts only when the current row is also selected.
    if (!current.isValid() || !LVHistory->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return;
    emit openHistoryRecord(m_viewer.openRequest(current.row()));
}

void frmHistory::LVHistory_MouseUp()
{
    // Enabled only while some row is selected; a selection changed from the keyboard does not
    // update it.
    cmdExport->setEnabled(LVHistory->selectionModel()->hasSelection());
}

bool frmHistory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LVHistory && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        if (m_host.settings().AllowHistoryDeletion)
            cmdDeleteSel_Click();
        // The Delete key is consumed even when deletion is not allowed, so the view never acts on
        // it.
        return true;
    }
    if (watched == LVHistory->viewport() && event->type() == QEvent::MouseButtonRelease)
        LVHistory_MouseUp();
    return QWidget::eventFilter(watched, event);
}

void frmHistory::keyPressEvent(QKeyEvent *event)
{
    // Close is the default and the cancel button. Only keys that no control took get
    // here: the open filter list keeps Escape, Return and Enter for itself (it closes,
    // or chooses its highlighted entry), a focused button takes Return; the rows and
    // the closed filter box let them through.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // The keypad flag is masked out so that Enter on the number pad counts as unmodified; with
    // Ctrl, Shift or Alt held, these keys go on to QWidget.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier) {
            // click() emits clicked, which runs cmdClose_Click and so closes the window.
            cmdClose->click();
            return;
        }
        break;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void frmHistory::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmHistory::Form_Resize()
{
    // The layout rules in the window's inner area: a bottom row of controls above
    // the status bar, the list filling the rest.
    const int w = width();
    const int h = height();
    // The status bar takes its preferred height along the bottom edge of the window.
    const int statusHeight = Status->sizeHint().height();
    Status->setGeometry(0, h - statusHeight, w, statusHeight);
    // A control's top so that its bottom sits half a margin above the status bar: in a 360-pixel
    // window with a 20-pixel status bar, a 25-pixel button gets 360 - 20 - 4 - 25 = 311.
    const auto bottomRow = [&](int controlHeight) { return h - statusHeight - kMargin / 2 - controlHeight; };

    cmdClose->move(w - kButtonWidth - kMargin, bottomRow(kButtonHeight));
    // Close sits at the right margin and Delete one gap (16 pixels) to its left.
    cmdDeleteSel->move(cmdClose->x() - kButtonWidth - kButtonGap, bottomRow(kButtonHeight));
    // The label sits 4 pixels higher than the other controls of the row.
    lblInfo->move(lblInfo->x(), bottomRow(lblInfo->sizeHint().height()) - px(60));
    cmboFilter->move(cmboFilter->x(), bottomRow(cmboFilter->sizeHint().height()));
    cmdExport->move(cmdExport->x(), bottomRow(kButtonHeight));
    cmdDelete->move(cmdExport->x() + kButtonWidth + kButtonGap, bottomRow(kButtonHeight));

    const int listWidth = qMax(0, w - kMargin - LVHistory->x());
    // With the 360-pixel window and 20-pixel status bar: 360 - 20 - 25 - 8 - 8 - 8 = 291; qMax
    // keeps a tiny window from giving a negative size.
    const int listHeight = qMax(0, h - statusHeight - kButtonHeight - kMargin - kButtonGap / 2 - LVHistory->y());
    LVHistory->resize(listWidth, listHeight);
    int fixedColumns = 0;
    for (int i = 0; i < HistoryListModel::MessageColumn; ++i)
        fixedColumns += LVHistory->columnWidth(i);
    // The message column takes the rest less 24 pixels of slack, and never less than half its
    // designed 200: a 544-pixel list with 124, 60 and 96 in fixed columns gives 544 - 280 - 24 =
    // 240.
    LVHistory->setColumnWidth(
        HistoryListModel::MessageColumn,
        qMax(kColumnWidths[HistoryListModel::MessageColumn] / 2, listWidth - fixedColumns - kMessageColumnSlack));
    // The wait label is centred over the area the list fills.
    lblPleaseWait->move(LVHistory->x() + listWidth / 2 - lblPleaseWait->width() / 2,
                        LVHistory->y() + listHeight / 2 - lblPleaseWait->height() / 2);
}
