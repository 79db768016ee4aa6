/*
 * Turns the user's idle time into automatic Away and Online status changes. A timer polls an
 * IdleTimeSource at each check interval; it stops itself while nothing is loaded, and
 * IdleTimeoutChanged restarts it. StartIdleHook loads the helper library only after confirming
 * that the file is the program's own packed copy. On failure it requests a copy through the host,
 * and it gives up after kMaxFailedAttempts.
 */
#include "IdleDetection.h"

#include "AppSettings.h"
#include "HelperFiles.h"
#include "LogCategories.h"
#include "clsUser.h"
#include "ProgramFolders.h"
#include "mdlGlobals.h"

#include <QFile>

#include <array>

namespace {

// Minutes of each delay choice; index 0 is "never".
constexpr std::array<int, 7> kTimeoutMinutes{0, 1, 5, 10, 15, 20, 30};

} // namespace

int IdleDetection::timeoutMinutes(qint32 index)
{
    // Out-of-range indexes act as index 0: timeoutMinutes(3) is 10, timeoutMinutes(9) is 0.
    return index >= 0 && index < qint32(kTimeoutMinutes.size()) ? kTimeoutMinutes[size_t(index)] : 0;
}

IdleDetection::IdleDetection(Host &host, std::unique_ptr<IdleTimeSource> source, const QString &programFolder,
                             QObject *parent)
    : QObject(parent),
      m_host(host),
      m_source(std::move(source)),
      m_programFolder(programFolder)
{
    tmrIdleCheck.setInterval(kCheckInterval);
    connect(&tmrIdleCheck, &QTimer::timeout, this, &IdleDetection::tmrIdleCheck_Timer);
    // Started at once; the first tick stops it if no library is loaded yet.
    tmrIdleCheck.start();
}

IdleDetection::~IdleDetection() = default;

bool IdleDetection::isLoaded() const
{
    return m_source->isLoaded();
}

void IdleDetection::StartIdleHook()
{
    if (isLoaded())
        StopIdleHook();
    // After kMaxFailedAttempts failures further calls do nothing; a successful load resets the
    // count.
    if (m_failedAttempts >= kMaxFailedAttempts)
        return;
    const QString path = nativePathFromWire(m_programFolder, HelperFiles::kIdleCheckLibrary);
    if (path.isEmpty() || !libraryFileIsOwnCopy(path)) {
        failed(true);
        return;
    }
    switch (m_source->load(path)) {
    case IdleTimeSource::LoadResult::Loaded: m_failedAttempts = 0; return;
    case IdleTimeSource::LoadResult::NotLoadable: failed(true); return;
    case IdleTimeSource::LoadResult::NothingToMeasure:
        // The file is the right one; another copy of it would measure nothing either.
        failed(false);
        return;
    }
}

bool IdleDetection::libraryFileIsOwnCopy(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return false;
    // Fetched once and kept for later attempts.
    if (!m_packedSystemFiles)
        m_packedSystemFiles = HelperFiles::packedSystemFiles();
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    file.close();
    // A read error counts as a mismatch, so such a file is removed as well.
    if (file.error() == QFileDevice::NoError
        && HelperFiles::isOwnPackedCopy(HelperFiles::kIdleCheckLibrary, bytes, *m_packedSystemFiles))
        return true;
    // Code that is not the program's own is never loaded, nor left to be loaded later.
    if (!file.remove())
        qCDebug(lcIdle) << "StartIdleHook: a foreign idle library could not be removed";
    return false;
}

void IdleDetection::failed(bool askPeers)
{
    if (askPeers)
        m_host.RequestSystemDLL(HelperFiles::kIdleCheckLibrary);
    ++m_failedAttempts;
}

void IdleDetection::StopIdleHook()
{
    m_source->unload();
}

bool IdleDetection::IsUserIdle(int minutes)
{
    // Idle time is compared in seconds, widened to 64 bits so that minutes * 60 cannot overflow.
    return qint64(m_source->GetIdleTime()) > qint64(minutes) * 60;
}

void IdleDetection::tmrIdleCheck_Timer()
{
    if (!isLoaded()) {
        tmrIdleCheck.stop();
        return;
    }
    const AppSettings &settings = m_host.settings();
    const int minutes = timeoutMinutes(settings.IdleTimeoutForAway);
    // A manually chosen Away blocks both directions, so activity never turns it back to Online.
    if (settings.ManuallySetAway)
        return;
    const qint32 status = m_host.MyStatus();
    if (IsUserIdle(minutes)) {
        // Only Online turns into Away; a status the user chose stays as it is.
        if (status == StatusCode::Online) {
            m_autoAwayActive = true;
            m_host.SetMyStatus(StatusCode::Away, false);
        }
        return;
    }
    m_autoAwayActive = false;
    // Because manual Away returned above, an Away found here goes back to Online once the user is
    // active.
    if (status == StatusCode::Away)
        m_host.SetMyStatus(StatusCode::Online, false);
}

bool IdleDetection::AutoAwayActive() const
{
    // False once the status has left Away by other means, even though the flag is still set.
    return m_autoAwayActive && m_host.MyStatus() == StatusCode::Away;
}

void IdleDetection::IdleTimeoutChanged()
{
    // Index 0 means never: the library is unloaded, and the next tick then stops the timer.
    if (m_host.settings().IdleTimeoutForAway == 0) {
        StopIdleHook();
        return;
    }
    if (!isLoaded())
        StartIdleHook();
    if (isLoaded())
        tmrIdleCheck.start();
}
