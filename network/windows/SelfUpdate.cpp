/*
 * Ties the update channel to the presence handlers and the update wizard: a newer version
 * announced through PresenceExchange::updateCheckDue reaches UpdateCheck, which switches the
 * channel to download mode and brings up or feeds the wizard. The wizard then steers the channel
 * through the UpdateWizardHost calls, and the channel's reports come back through this object to
 * the wizard only while one exists. TriggerVarloRestart checks the finished download again, starts
 * the updater beside the program and ends the program. Destruction ends any download before the
 * windows are deleted.
 */
#include "SelfUpdate.h"

#include "ClientVersion.h"
#include "LogCategories.h"
#include "PresenceExchange.h"
#include "PublisherSignature.h"
#include "frmUpdateNews.h"
#include "mdlGlobals.h"
#include "mdlInIDE.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace {

bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The updater reads this process's id from the environment, so it can wait for this process to
    // exit before replacing the program file.
    environment.insert(QLatin1String(SelfUpdate::kWaitPidVariable),
                       QString::number(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

} // namespace

// arguments().mid(1) drops the program path at index 0, keeping only the arguments the restarted
// program is passed.
SelfUpdate::SelfUpdate(UpdateSocket &socket, PresenceExchange &presence, SelfUpdateHost &host,
                       const QString &programFile, QObject *parent)
    : QObject(parent),
      m_channel(socket, host, programFile),
      m_presence(presence),
      m_host(host),
      m_startProcess(startDetached),
      m_restartArguments(QCoreApplication::arguments().mid(1))
{
    m_channel.setReports(this);
    connect(&m_presence, &PresenceExchange::updateCheckDue, this, &SelfUpdate::UpdateCheck);
}

SelfUpdate::~SelfUpdate()
{
    // A download that has not finished does not outlive the run.
    m_channel.endDownloadingUpdate();
    // Reports are detached before the wizard is deleted, so nothing the channel does afterwards
    // calls into this object.
    m_channel.setReports(nullptr);
    delete m_wizard;
    delete m_news;
}

frmUpdate &SelfUpdate::ensureWizard()
{
    if (!m_wizard) {
        m_wizard = new frmUpdate(*this);
        // The wizard deletes itself when closed, and the QPointer then reads null, as WizardClosed
        // also sets it; it shows without taking focus from the window in use.
        m_wizard->setAttribute(Qt::WA_DeleteOnClose);
        m_wizard->setAttribute(Qt::WA_ShowWithoutActivating);
        if (m_windowSetup)
            m_windowSetup(*m_wizard);
    }
    return *m_wizard;
}

void SelfUpdate::UpdateCheck(const QString &address, const QString &userName, const QString &version)
{
    if (mdlInIDE::InIDE())
        return;
    // Without a publisher key no download could ever pass the check.
    if (PublisherSignature::decodePublicKey(m_host.PublisherKey()).isEmpty())
        return;
    if (!IsVersionNewer(version))
        return;
    // Download mode comes first because ConnectUpdateClient acts only in it; a later announcement
    // while the wizard is open only adds its host.
    m_channel.setDownloadingUpdate();
    frmUpdate &wizard = ensureWizard();
    if (!wizard.isVisible())
        wizard.show();
    wizard.AddHost(address, userName, version);
}

void SelfUpdate::TriggerVarloRestart()
{
    const QString download = m_channel.downloadPath();
    if (!QFileInfo::exists(download))
        return;
    // Checked again right before it is started: the file may have changed meanwhile.
    QString signedVersion;
    if (PublisherSignature::verifyFile(download, m_host.PublisherKey(), &signedVersion)
            != PublisherSignature::Verdict::Valid
        || !IsVersionNewer(signedVersion)) {
        qCDebug(lcUpdate) << "TriggerVarloRestart: download failed the publisher check";
        // A failed check deletes the download; a failed start below keeps the download and leaves
        // the program running.
        m_channel.removeDownload();
        return;
    }
    const QString folder = QFileInfo(m_channel.programFile()).absolutePath();
    if (!m_startProcess(folder + u'/' + UpdaterFileName(), m_restartArguments, folder)) {
        qCDebug(lcUpdate) << "TriggerVarloRestart: updater not started";
        return;
    }
    m_host.ExitForRestart();
}

void SelfUpdate::ShowUpdateNews()
{
    if (!m_news) {
        m_news = new frmUpdateNews(m_presence.GetMyVersion());
        if (m_windowSetup)
            m_windowSetup(*m_news);
    }
    // Created once and reused while it exists; raise brings an open window forward.
    m_news->show();
    m_news->raise();
}

bool SelfUpdate::IsUpdateClientClosed() const
{
    return m_channel.isClosed();
}

void SelfUpdate::CloseUpdateClient()
{
    m_channel.close();
}

void SelfUpdate::ConnectUpdateClient(const QString &address, const QString &version)
{
    // Only in download mode: out of it the copy serves, and a tick of a wizard that
    // has stopped trying connects nowhere.
    if (m_channel.DownloadingUpdate())
        m_channel.connectTo(address, version);
}

void SelfUpdate::EndDownloading()
{
    m_channel.endDownloadingUpdate();
}

void SelfUpdate::WizardClosed()
{
    // The window deletes itself; the next announcement makes a new one that collects
    // afresh.
    m_wizard = nullptr;
    m_channel.endDownloadingUpdate();
}

// With no wizard, the report is dropped.
void SelfUpdate::SetCurrentHostStatus(const QString &text)
{
    if (m_wizard)
        m_wizard->SetCurrentHostStatus(text);
}

void SelfUpdate::StopConnectionCheck()
{
    if (m_wizard)
        m_wizard->StopConnectionCheck();
}

void SelfUpdate::StartConnectionCheck()
{
    if (m_wizard)
        m_wizard->StartConnectionCheck();
}

void SelfUpdate::UpdateComplete()
{
    if (m_wizard)
        m_wizard->UpdateComplete();
}

void SelfUpdate::BadDownloadStartNext(const QString &reason)
{
    if (m_wizard)
        m_wizard->BadDownloadStartNext(reason);
}
