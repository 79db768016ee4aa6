#pragma once

#include "UpdateChannel.h"
#include "frmUpdate.h"
#include "frmUpdateNews.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class PresenceExchange;
class UpdateSocket;

// What the self-update needs of the main window besides the channel's needs.
class SelfUpdateHost : public UpdateChannelHost
{
public:
    // Sets MustQuit and runs the ordinary shut-down, which ends the program.
    virtual void ExitForRestart() = 0;
};

// The self-update of a copy: the update channel, the update check of the presence
// handlers, the update wizard (created by a newer version announced while there is
// none), the restart through the updater, and the what's-new window.
class SelfUpdate : public QObject, public UpdateWizardHost, public UpdateChannelReports
{
    Q_OBJECT
public:
    // The updater, beside the program; it replaces this program file name.
    static QString UpdaterFileName() { return QStringLiteral("varlo-update"); }
    static QString ProgramFileName() { return QStringLiteral("varlo"); }
    // The environment variable that tells the updater which process to wait for.
    static constexpr const char *kWaitPidVariable = "VARLO_UPDATE_WAIT_PID";

    // Starts program with arguments in workingFolder, detached; false when it did not.
    using ProcessStarter =
        std::function<bool(const QString &program, const QStringList &arguments, const QString &workingFolder)>;

    SelfUpdate(UpdateSocket &socket, PresenceExchange &presence, SelfUpdateHost &host, const QString &programFile,
               QObject *parent = nullptr);
    ~SelfUpdate() override;

    UpdateChannel &channel() { return m_channel; }
    // The wizard window while there is one.
    frmUpdate *wizard() const { return m_wizard; }
    void setProcessStarter(ProcessStarter starter) { m_startProcess = std::move(starter); }
    // Prepares each window the self-update opens (the wizard, the what's-new window)
    // once, before it is first shown: the main window keeps them above its list.
    using WindowSetup = std::function<void(QWidget &window)>;
    void setWindowSetup(WindowSetup setup) { m_windowSetup = std::move(setup); }
    // The arguments the restarted program gets (the running program's own).
    void setRestartArguments(const QStringList &arguments) { m_restartArguments = arguments; }

    // The update check of the presence handlers: a newer version announced by address
    // brings the wizard up and hands the host to it. Nothing without a publisher key.
    void UpdateCheck(const QString &address, const QString &userName, const QString &version);

    // Deletes what a run that ended while it downloaded left beside the program. Called
    // at the start, once this copy knows it is the only one running.
    void RemoveUnfinishedDownload() { m_channel.removeUnfinishedDownload(); }

    // Starts the updater and ends the program when the download beside the program
    // passes the publisher check and was signed for a newer version than the running
    // one; otherwise nothing happens.
    void TriggerVarloRestart() override;

    // The what's-new window: created and shown, or brought forward when it is open.
    void ShowUpdateNews();
    frmUpdateNews *updateNews() const { return m_news; }

    // UpdateWizardHost
    bool IsUpdateClientClosed() const override;
    void CloseUpdateClient() override;
    void ConnectUpdateClient(const QString &address, const QString &version) override;
    void EndDownloading() override;
    void WizardClosed() override;

    // UpdateChannelReports: passed to the wizard while there is one. A closed wizard
    // has ended download mode, so nothing reports after it.
    void SetCurrentHostStatus(const QString &text) override;
    void StopConnectionCheck() override;
    void StartConnectionCheck() override;
    void UpdateComplete() override;
    void BadDownloadStartNext(const QString &reason) override;

private:
    frmUpdate &ensureWizard();

    UpdateChannel m_channel;
    PresenceExchange &m_presence;
    SelfUpdateHost &m_host;
    QPointer<frmUpdate> m_wizard;
    QPointer<frmUpdateNews> m_news;
    ProcessStarter m_startProcess;
    WindowSetup m_windowSetup;
    QStringList m_restartArguments;
};
