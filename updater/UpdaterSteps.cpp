/*
 * Runs the update in fixed steps: wait for the old program to end, move the downloaded file over
 * the program file when it exists, report a failure to replace it, and start the program of that
 * folder with the given arguments. run() acts only through the Operations it receives.
 * systemOperations() supplies the real ones: polling a process id taken from the environment, a
 * rename, a message box or standard error, and a detached start.
 */
#include "UpdaterSteps.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace UpdaterSteps {

namespace {

constexpr int kFirstWaitMs = 1000;
constexpr int kProgramEndWaitMs = 30000;
constexpr int kPollMs = 100;
constexpr const char *kWaitPidVariable = "VARLO_UPDATE_WAIT_PID";

bool processRunning(qint64 pid)
{
    // Signal 0 only checks for the process; EPERM means it exists but cannot be signalled. Ids of
    // zero or below count as not running, because kill would address process groups for them.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

QString programName()
{
    return QStringLiteral("varlo");
}

QString downloadName()
{
    return QStringLiteral("varlo-new");
}

QString unableToAccessText()
{
    return QLatin1String("Unable to access ") + programName() + QLatin1String("\r\n\r\n")
        + QLatin1String("You need permissions to write or Administrator Access to change this file.")
        + QLatin1String("\r\n\r\n") + QLatin1String("Unable to Update.");
}

int run(const QString &folder, const QStringList &arguments, const Operations &operations)
{
    // For example "/opt/v" becomes "/opt/v/", and "/opt/v/" stays as it is.
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    const QString program = base + programName();
    const QString download = base + downloadName();
    operations.waitForProgramToEnd();

    if (operations.exists(download)) {
        bool replaced = false;
        // Tries stop at the first success; kReplaceAttempts caps their number.
        for (int attempt = 0; attempt < kReplaceAttempts && !replaced; ++attempt)
            replaced = operations.replace(download, program);
        // The download stays where it is; the old program starts again.
        if (!replaced)
            operations.showCritical(unableToAccessText());
    }
    // Only the program file of this folder is ever started.
    return operations.start(program, arguments, base) ? 0 : 1;
}

Operations systemOperations()
{
    Operations operations;
    operations.waitForProgramToEnd = [] {
        // Always sleeps one second first. Without a numeric pid in the variable it returns then;
        // otherwise it polls every 100 ms and gives up after 30 s, and the update goes on either
        // way.
        QThread::msleep(kFirstWaitMs);
        bool ok = false;
        const qint64 pid = qEnvironmentVariable(kWaitPidVariable).toLongLong(&ok);
        if (!ok)
            return;
        const QDeadlineTimer deadline(kProgramEndWaitMs);
        while (processRunning(pid) && !deadline.hasExpired())
            QThread::msleep(kPollMs);
    };
    operations.exists = [](const QString &path) { return QFile::exists(path); };
    operations.replace = [](const QString &from, const QString &to) {
        // One step: the program file is never missing, whatever happens.
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    operations.showCritical = [](const QString &text) {
        // Without a QApplication no box can be shown, so the text goes to standard error.
        if (!qApp) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
            return;
        }
        QMessageBox::critical(nullptr, QStringLiteral("Varlo Update"), text, QMessageBox::Ok);
    };
    operations.start = [](const QString &program, const QStringList &arguments, const QString &folder) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setWorkingDirectory(folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The started program does not inherit the pid to wait for.
        environment.remove(QLatin1String(kWaitPidVariable));
        process.setProcessEnvironment(environment);
        // Returns whether the detached start succeeded, which decides run()'s exit code.
        return process.startDetached();
    };
    return operations;
}

} // namespace UpdaterSteps
