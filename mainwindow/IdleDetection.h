#pragma once

#include "IdleTimeSource.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

struct AppSettings;

// Automatic away: when the user has not touched keyboard or mouse for the chosen
// number of minutes, the own status turns from Online to Away, and back to Online at
// the first check after the user is active again. The idle time comes from the helper
// library "VarloIdleCheck.dll" of the program folder, loaded only when it is byte for
// byte the copy the program carries in its packed system files; a missing or different
// file is asked for from the peers instead.
//
// A status the user chose (Away by hand, Do Not Disturb, Invisible, Offline) is never
// changed here.
class IdleDetection : public QObject
{
    Q_OBJECT
public:
    // What the automatic away needs of the rest of the program.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual const AppSettings &settings() const = 0;
        virtual qint32 MyStatus() const = 0;
        virtual void SetMyStatus(qint32 status, bool messageWaiting) = 0;
        // Asks the peers for a helper file of the program folder ("SYSDL?").
        virtual void RequestSystemDLL(const QString &fileName) = 0;
    };

    static constexpr int kCheckInterval = 10000; // milliseconds
    // After this many failed loads in one run, nothing more is tried until the next.
    static constexpr int kMaxFailedAttempts = 3;

    // Minutes of the delay choice (IdleTimeoutForAway); an index outside the table
    // counts as 0 minutes.
    static int timeoutMinutes(qint32 index);

    // The library comes from source, its file from the program folder; tmrIdleCheck
    // runs from now on.
    IdleDetection(Host &host, std::unique_ptr<IdleTimeSource> source, const QString &programFolder,
                  QObject *parent = nullptr);
    ~IdleDetection() override;

    // (Re)loads the library; a failure asks the peers for the file and counts an attempt.
    void StartIdleHook();
    // Unloads the library when it is loaded.
    void StopIdleHook();
    bool isLoaded() const;
    int failedAttempts() const { return m_failedAttempts; }

    // True when the idle time is above the minutes.
    bool IsUserIdle(int minutes);
    // The check, every 10 s.
    void tmrIdleCheck_Timer();
    const QTimer &idleCheckTimer() const { return tmrIdleCheck; }

    // Whether the own status is Away because of idleness right now; the shut-down
    // then stores Online instead.
    bool AutoAwayActive() const;

    // The delay choice was saved: 0 unloads the library; otherwise a library not yet
    // loaded is loaded, and the check runs again when it is.
    void IdleTimeoutChanged();

    // The packed system files the library file is compared with; the program's own
    // resource unless set.
    void setPackedSystemFiles(const QByteArray &packed) { m_packedSystemFiles = packed; }

private:
    // The library file is the program's own copy; a file that differs is deleted.
    bool libraryFileIsOwnCopy(const QString &path);
    void failed(bool askPeers);

    Host &m_host;
    std::unique_ptr<IdleTimeSource> m_source;
    QString m_programFolder;
    std::optional<QByteArray> m_packedSystemFiles;
    int m_failedAttempts = 0;
    bool m_autoAwayActive = false;
    QTimer tmrIdleCheck;
};
