#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The updater's work, with the operations it uses on the system passed in (tests
// replace them): wait for the program to end, put the download in the place of the
// program file, start the program again with the arguments it had.
namespace UpdaterSteps {

inline constexpr int kReplaceAttempts = 10;

// The names in the updater's folder.
QString programName();  // the program file it replaces and starts: "varlo"
QString downloadName(); // the checked download beside it: "varlo-new"

// The box shown when the program file cannot be replaced.
QString unableToAccessText();

struct Operations {
    std::function<void()> waitForProgramToEnd;
    std::function<bool(const QString &path)> exists;
    // Moves from over to in one step; false when to could not be replaced.
    std::function<bool(const QString &from, const QString &to)> replace;
    std::function<void(const QString &text)> showCritical;
    std::function<bool(const QString &program, const QStringList &arguments, const QString &folder)> start;
};

// Runs the updater in folder (its own) with the arguments to hand on. Returns 0 when
// the program was started again, 1 when not even that worked.
int run(const QString &folder, const QStringList &arguments, const Operations &operations);

// The operations on the real system: waiting one second and then until the process
// named by VARLO_UPDATE_WAIT_PID has ended (at most 30 s more), rename(2), a message
// box when a display is there (else the text on standard error), a detached start.
Operations systemOperations();

} // namespace UpdaterSteps
