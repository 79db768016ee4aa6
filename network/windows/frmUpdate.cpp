/*
 * Runs the update wizard window in three stages. During collecting, AddHost puts announcing peers
 * into LV, keyed by address, and tmrWait ends the stage five seconds after the last new one.
 * tmrWait_Timer then queues every peer of the highest version in LVFound. tmrConCheck tries the
 * queued peers one at a time through m_host, counting down each peer's status once a second.
 * UpdateComplete starts the 30-second restart countdown on Timer1. RetryHosts marks the state in
 * which no queued peer is left to try and a further announcement starts collecting again.
 */
#include "frmUpdate.h"

#include "ClientVersion.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column 0 shows the user name, so the peer's address, which is the row key in both lists, is
// stored under this role instead.
constexpr int kKeyRole = Qt::UserRole;
// showAutoUpdateTime replaces %time% with the seconds left, so the text must keep that
// placeholder.
const QString kAutoUpdating = QStringLiteral("Auto Updating in %time% seconds");

// Both lists are flat (no root decoration) and have two columns, the last of which stretches to
// the list's width.
QTreeWidget *newList(QWidget *parent, const QString &name, const QStringList &columns)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(true);
    return list;
}

} // namespace

frmUpdate::frmUpdate(UpdateWizardHost &host, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_host(host)
{
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("Varlo Update Wizard"));
    auto *layout = new QVBoxLayout(this);

    lblInfo = new QLabel(QStringLiteral("A later version of Varlo has been detected on the Network.  Please wait while "
                                        "the latest version is located, and downloaded to your computer."),
                         this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    layout->addWidget(lblInfo);

    fraLocate = new QGroupBox(QStringLiteral("Locating Latest Version"), this);
    fraLocate->setObjectName(QStringLiteral("fraLocate"));
    auto *locateLayout = new QVBoxLayout(fraLocate);
    LV = newList(fraLocate, QStringLiteral("LV"), {QStringLiteral("User"), QStringLiteral("Version")});
    lblLatest = new QLabel(QStringLiteral("Waiting for Hosts to report in..."), fraLocate);
    lblLatest->setObjectName(QStringLiteral("lblLatest"));
    locateLayout->addWidget(LV);
    locateLayout->addWidget(lblLatest);
    layout->addWidget(fraLocate);

    fraFound = new QGroupBox(QStringLiteral("Found Hosts:"), this);
    fraFound->setObjectName(QStringLiteral("fraFound"));
    auto *foundLayout = new QVBoxLayout(fraFound);
    LVFound = newList(fraFound, QStringLiteral("LVFound"), {QStringLiteral("User"), QStringLiteral("Status")});
    // The selected row is the host being tried, chosen by the wizard alone: a click
    // (or a Ctrl+click that would select nothing) never changes it.
    LVFound->setSelectionMode(QAbstractItemView::NoSelection);
    foundLayout->addWidget(LVFound);
    layout->addWidget(fraFound);
    fraFound->hide();

    fraDone = new QGroupBox(QStringLiteral("Update Complete!"), this);
    fraDone->setObjectName(QStringLiteral("fraDone"));
    auto *doneLayout = new QVBoxLayout(fraDone);
    auto *doneText = new QLabel(QStringLiteral("The latest version of Varlo has been downloaded to your computer, and "
                                               "is now ready for update."),
                                fraDone);
    doneText->setObjectName(QStringLiteral("lblDone"));
    doneText->setWordWrap(true);
    lblUpdate = new QLabel(fraDone);
    lblUpdate->setObjectName(QStringLiteral("lblUpdate"));
    cmdUpdate = new QPushButton(QStringLiteral("&Update"), fraDone);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    doneLayout->addWidget(doneText);
    doneLayout->addWidget(lblUpdate);
    doneLayout->addWidget(cmdUpdate, 0, Qt::AlignRight);
    layout->addWidget(fraDone);
    fraDone->hide();

    tmrWait.setInterval(kWaitInterval);
    tmrConCheck.setInterval(kTickInterval);
    Timer1.setInterval(kTickInterval);
    connect(&tmrWait, &QTimer::timeout, this, &frmUpdate::tmrWait_Timer);
    connect(&tmrConCheck, &QTimer::timeout, this, &frmUpdate::tmrConCheck_Timer);
    connect(&Timer1, &QTimer::timeout, this, &frmUpdate::Timer1_Timer);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmUpdate::cmdUpdate_Click);
    // Collecting starts at once. If no peer reports within five seconds, tmrWait_Timer finds
    // nothing to queue and sets RetryHosts.
    tmrWait.start();

    resize(420, 340);
    // Runs after resize so that rect() is final when Form_Load centres the window, and after
    // lblUpdate exists because Form_Load writes to it.
    Form_Load();
}

frmUpdate::~frmUpdate() = default;

void frmUpdate::Form_Load()
{
    showAutoUpdateTime();
    fraLocate->show();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmUpdate::showAutoUpdateTime()
{
    QString text = kAutoUpdating;
    lblUpdate->setText(
        text.replace(QLatin1String("%time%"), QString::number(qRound(kAutoUpdateSeconds - AutoUpdateElapsed))));
}

// ---- rows ---------------------------------------------------------------------------------

QTreeWidgetItem *frmUpdate::findRow(QTreeWidget *list, const QString &key)
{
    // Linear search on the address key. It returns nullptr when no row has that key.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        if (item->data(0, kKeyRole).toString() == key)
            return item;
    }
    return nullptr;
}

// Copies of the rows as (address, column 0, column 1), so callers may change the list while
// walking the result.
QList<frmUpdate::Row> frmUpdate::rowsOf(const QTreeWidget *list)
{
    QList<Row> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        rows.append({item->data(0, kKeyRole).toString(), item->text(0), item->text(1)});
    }
    return rows;
}

QList<frmUpdate::Row> frmUpdate::candidateRows() const
{
    return rowsOf(LV);
}

QList<frmUpdate::Row> frmUpdate::queueRows() const
{
    return rowsOf(LVFound);
}

QTreeWidgetItem *frmUpdate::currentRow() const
{
    return m_currentRow;
}

void frmUpdate::setCurrentRow(QTreeWidgetItem *row)
{
    // row must not be null because it is dereferenced. Each caller passes a row of a non-empty
    // LVFound.
    m_currentRow = row;
    LVFound->clearSelection();
    row->setSelected(true);
}

QString frmUpdate::currentHost() const
{
    const QTreeWidgetItem *row = currentRow();
    return row ? row->data(0, kKeyRole).toString() : QString();
}

// ---- collecting ---------------------------------------------------------------------------

void frmUpdate::AddHost(const QString &address, const QString &userName, const QString &version)
{
    // Ignores announcements once collecting has ended, unless every queued peer has failed or
    // nothing was queued.
    if (!tmrWait.isActive() && !RetryHosts)
        return;
    QTreeWidgetItem *row = findRow(LV, address);
    // Collecting ends five seconds after the last new host; once every queued host has
    // failed, a known host that announces itself again starts it anew as well.
    if (!row || RetryHosts) {
        // A new address, or any announcement while RetryHosts is set, restarts the five-second
        // wait. Clearing RetryHosts below means later repeats from known peers only update their
        // version.
        tmrWait.stop();
        tmrWait.start();
    }
    if (!row) {
        row = new QTreeWidgetItem(LV, {userName});
        row->setData(0, kKeyRole, address);
    }
    // A known address keeps its row and name, but its version is updated to the latest
    // announcement.
    row->setText(1, version);
    RetryHosts = false;
}

void frmUpdate::tmrWait_Timer()
{
    // Each row is compared against the best version so far, starting from "0.0.0". Only the rows
    // whose version equals the winner are queued.
    QString best = QStringLiteral("0.0.0");
    for (const Row &row : candidateRows()) {
        if (IsNewerVersion(best, row.detail))
            best = row.detail;
    }
    lblLatest->setText(QLatin1String("Latest version found is: ") + best);
    tmrWait.stop();
    for (const Row &row : candidateRows()) {
        // A peer already in LVFound is not queued twice. After a retry it keeps its row and that
        // row's failure text.
        if (row.detail != best || findRow(LVFound, row.key))
            continue;
        auto *queued = new QTreeWidgetItem(LVFound, {row.text, QStringLiteral("Queued")});
        queued->setData(0, kKeyRole, row.key);
    }
    // Nothing to try (no host reported in): the window goes on taking hosts.
    if (LVFound->topLevelItemCount() == 0) {
        RetryHosts = true;
        return;
    }
    fraFound->show();
    fraLocate->hide();
    // Trying always restarts at the first queued peer, and any update client still open is closed
    // before the first connect.
    setCurrentRow(LVFound->topLevelItem(0));
    m_host.CloseUpdateClient();
    // The trailing digit is the countdown read by tmrConCheck_Timer. Five unchanged ticks take it
    // to 0.
    SetCurrentHostStatus(QStringLiteral("Connecting...5"));
    tmrConCheck.start();
}

// ---- trying the hosts ---------------------------------------------------------------------

void frmUpdate::tmrConCheck_Timer()
{
    // Once a download has finished, the check stops itself on its next tick.
    if (DownloadDone) {
        tmrConCheck.stop();
        return;
    }
    QTreeWidgetItem *row = currentRow();
    if (!row)
        return;
    // The countdown reads the status as it was before this tick's connect: a
    // connection to a local peer can be made inside the connect, and the host then
    // already reads "Updating..." and waits for its header.
    const QString status = row->text(1);
    // A connect is made only while the update client is closed. It passes the version that the
    // peer announced in LV, or empty text if the address is no longer there.
    if (m_host.IsUpdateClientClosed()) {
        const QString address = row->data(0, kKeyRole).toString();
        const QTreeWidgetItem *announced = findRow(LV, address);
        m_host.ConnectUpdateClient(address, announced ? announced->text(1) : QString());
    }
    // If the connect changed the current peer or its status, that report stands and this tick does
    // not count down.
    if (currentRow() != row || row->text(1) != status)
        return;
    const QChar last = status.isEmpty() ? QChar() : status.back();
    // Only the last character counts. "Connecting...3" becomes "Connecting...2", "Busy...5"
    // becomes "Connecting...4", and "Connecting...0", or any status not ending in a digit, gives
    // -1, which moves on with "Busy".
    const int n = (last.isDigit() ? last.digitValue() : 0) - 1;
    if (n < 0)
        BadDownloadStartNext(QStringLiteral("Busy"));
    else
        row->setText(1, QLatin1String("Connecting...") + QString::number(n));
    // Repaints the list so the new status shows at once.
    LVFound->viewport()->update();
}

void frmUpdate::BadDownloadStartNext(const QString &reason)
{
    QTreeWidgetItem *row = currentRow();
    if (!row)
        return;
    // The failure text is written before the selection moves, so it stays on the failed peer.
    row->setText(1, reason);
    const int next = LVFound->indexOfTopLevelItem(row) + 1;
    // After the last peer, the selection wraps to the first. For example, with three peers and the
    // third failing, next is 3, so row 0 is selected and the branch below ends trying.
    QTreeWidgetItem *nextRow = LVFound->topLevelItem(next < LVFound->topLevelItemCount() ? next : 0);
    setCurrentRow(nextRow);
    m_host.CloseUpdateClient();
    if (next >= LVFound->topLevelItemCount()) {
        // Every host has failed: no more tries (the copy serves again) until a host
        // announces itself; the next choice starts at the first host. Each host keeps
        // the text of its failure.
        RetryHosts = true;
        tmrConCheck.stop();
        LVFound->viewport()->update();
        m_host.EndDownloading();
        return;
    }
    nextRow->setText(1, QStringLiteral("Busy...5"));
    LVFound->viewport()->update();
    // Restarts the countdown only when it is not already running, so a failure reported during a
    // tick does not reset the timer's phase.
    if (!tmrConCheck.isActive())
        tmrConCheck.start();
}

void frmUpdate::SetCurrentHostStatus(const QString &text)
{
    // Without a current peer, only the repaint happens.
    if (QTreeWidgetItem *row = currentRow())
        row->setText(1, text);
    LVFound->viewport()->update();
}

void frmUpdate::StopConnectionCheck()
{
    tmrConCheck.stop();
}

void frmUpdate::StartConnectionCheck()
{
    if (!tmrConCheck.isActive())
        tmrConCheck.start();
}

// ---- done ---------------------------------------------------------------------------------

void frmUpdate::UpdateComplete()
{
    // Setting this also makes any later tmrConCheck tick stop the timer.
    DownloadDone = true;
    tmrConCheck.stop();
    if (QTreeWidgetItem *row = currentRow())
        row->setText(1, QStringLiteral("Complete"));
    Timer1.start();
    fraDone->show();
}

void frmUpdate::Timer1_Timer()
{
    // One tick a second. After 30 ticks the seconds left reach 0 and the update starts as if the
    // button were pressed.
    AutoUpdateElapsed += 1;
    showAutoUpdateTime();
    if (kAutoUpdateSeconds - AutoUpdateElapsed <= 0)
        cmdUpdate_Click();
}

void frmUpdate::closeEvent(QCloseEvent *event)
{
    // Stops all three timers so that no tick reaches a window that is closing.
    tmrWait.stop();
    tmrConCheck.stop();
    Timer1.stop();
    QWidget::closeEvent(event);
    m_host.WizardClosed();
}

void frmUpdate::cmdUpdate_Click()
{
    Timer1.stop();
    tmrConCheck.stop();
    // close() runs closeEvent, which stops the timers and calls WizardClosed, before
    // TriggerVarloRestart is called.
    close();
    m_host.TriggerVarloRestart();
}
