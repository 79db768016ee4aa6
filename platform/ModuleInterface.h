#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

// The modules the program loads from its folder (the browser view, the sound output)
// fit the program when both were built against the same interface between them and the
// module's toolkit is one the running toolkit can load. The release either came with
// does not count: an update replaces the program file only and always brings another
// release, and the modules beside it must go on working. Each module carries, in its
// plugin metadata, the digest of the interface it was built against ("interface",
// written by cmake/ModuleInterface.cmake) and its release ("release", for the log);
// the toolkit adds the version it was built with ("version").
//
// A module that does not fit, or whose file is missing or damaged, is refused before
// any of its code is loaded (loading code built against another interface could crash
// the program), with one line in the log, and the user is told once in plain words what
// is missing and how to get it back.
namespace ModuleInterface {

// One kind of module, as the program expects it.
struct Module {
    const char *iid;     // the IID of its plugin metadata
    QString interfaceId; // the digest of the interface this program was built against
    QString name;        // for the log: "browser module"
    QString loss;        // what the user goes without: "Varlo shows messages as plain text"
    QString gain;        // what getting it back brings: "to see messages in their designs"
};

enum class Verdict { Fits, Missing, Damaged, OtherInterface, OtherToolkit };

// Decided from the module's plugin metadata alone (empty when it has none).
Verdict judge(const QJsonObject &metaData, const Module &module);

struct Refusal {
    Verdict verdict = Verdict::Fits;
    QString logLine; // one line, technical
    QString notice;  // for the user, in plain words
    bool refused() const { return verdict != Verdict::Fits; }
};

// Whether the module file at path may be loaded: its metadata is read from the file
// without loading any of its code.
Refusal check(const QString &path, const Module &module);
// A module that passed the check but could not be loaded (error: the loader's reason).
Refusal loadFailure(const QString &path, const Module &module, const QString &error);

// Where the notices go: set by the program's main window for as long as it is there.
// Without a receiver a notice is only in the log.
void setUserNotice(std::function<void(const QString &text)> receiver);
void tellUser(const QString &text);

// A refusal as the program makes it known: its line in the log, its notice to the user.
void report(const Refusal &refusal);

} // namespace ModuleInterface
