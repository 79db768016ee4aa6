#pragma once

#include <QString>

// The modules the program loads from its folder (the browser view, the sound output)
// are built with it and carry its build in their plugin metadata ("build"): the
// version and a digest of the sources on both sides of their interface. An update
// replaces only the program file, so a module beside it may come from another build;
// such a module is refused before any of its code is loaded.
namespace ModuleBuild {

// This program's build: "<version>+<16 hex digits>".
QString programBuild();

// Why the module file at path may not be loaded, as one line for the log: missing,
// no module, another kind of module (iid), or another build. Empty when it may be.
// name says what the module is ("browser module").
QString refusal(const QString &path, const char *iid, const QString &name);

} // namespace ModuleBuild
