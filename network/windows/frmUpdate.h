#pragma once

#include "UpdateChannel.h"

#include <QTimer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the update wizard drives outside itself: the update channel's socket and the
// restart.
class UpdateWizardHost
{
public:
    virtual ~UpdateWizardHost() = default;
    virtual bool IsUpdateClientClosed() const = 0;
    virtual void CloseUpdateClient() = 0;
    // Connects the update channel to the update port of address, for the build of the
    // version that host announced.
    virtual void ConnectUpdateClient(const QString &address, const QString &version) = 0;
    virtual void TriggerVarloRestart() = 0;
    // Every queued host has failed: the copy leaves download mode and serves again
    // until a host announces itself anew.
    virtual void EndDownloading() = 0;
    // The window is closing (it deletes itself): the copy leaves download mode, and the
    // next newer version announced brings up a new window.
    virtual void WizardClosed() = 0;
};

// "Varlo Update Wizard": collects the peers that announce a newer version until five
// seconds after the last new one, queues every host of the highest version, tries
// them one after the other over the update channel with a countdown each, and once a
// download is complete counts 30 seconds down to the restart (or restarts on
// "&Update"). When every queued host has failed it stops trying and takes hosts
// again: the next announcement, of a new host or a known one, makes the choice anew.
class frmUpdate : public QWidget, public UpdateChannelReports
{
    Q_OBJECT
public:
    static constexpr int kWaitInterval = 5000;
    static constexpr int kTickInterval = 1000;
    static constexpr int kAutoUpdateSeconds = 30;

    explicit frmUpdate(UpdateWizardHost &host, QWidget *parent = nullptr);
    ~frmUpdate() override;

    void AddHost(const QString &address, const QString &userName, const QString &version);
    // UpdateChannelReports
    void BadDownloadStartNext(const QString &reason) override;
    void UpdateComplete() override;
    void SetCurrentHostStatus(const QString &text) override;
    void StopConnectionCheck() override;
    void StartConnectionCheck() override;

    void Form_Load();
    void Form_Activate() {}
    void tmrWait_Timer();
    void tmrConCheck_Timer();
    void Timer1_Timer();
    void cmdUpdate_Click();

    // The rows as (key, text, sub-item 1), in list order; the current host's key.
    struct Row {
        QString key;
        QString text;
        QString detail;
        bool operator==(const Row &) const = default;
    };
    QList<Row> candidateRows() const;
    QList<Row> queueRows() const;
    QString currentHost() const;

    QGroupBox *fraLocate = nullptr;
    QTreeWidget *LV = nullptr;
    QLabel *lblLatest = nullptr;
    QGroupBox *fraFound = nullptr;
    QTreeWidget *LVFound = nullptr;
    QGroupBox *fraDone = nullptr;
    QLabel *lblUpdate = nullptr;
    QPushButton *cmdUpdate = nullptr;
    QLabel *lblInfo = nullptr;
    QTimer tmrWait;
    QTimer tmrConCheck;
    QTimer Timer1;

    float AutoUpdateElapsed = 0;
    bool DownloadDone = false;
    bool RetryHosts = false;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    static QTreeWidgetItem *findRow(QTreeWidget *list, const QString &key);
    static QList<Row> rowsOf(const QTreeWidget *list);
    QTreeWidgetItem *currentRow() const;
    void setCurrentRow(QTreeWidgetItem *row);
    void showAutoUpdateTime();

    UpdateWizardHost &m_host;
    // The host being tried: a row of LVFound (rows are never taken out), shown selected.
    QTreeWidgetItem *m_currentRow = nullptr;
};
