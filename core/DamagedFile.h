#pragma once

#include <QString>

// A file the program cannot read as it wrote it is kept aside, never thrown away: under
// the first free name of base.damaged, base.damaged.2, ... base.damaged.100 (an earlier
// one is never replaced), where base is the file's own path unless the caller names
// another place.
namespace DamagedFile {

enum class Keep {
    Moved,  // the file goes to that name
    Copied, // a copy goes to that name; the file stays
};

// The name the file at path was kept aside under; empty when that failed.
QString keepAside(const QString &path, Keep how, const QString &base = QString());

} // namespace DamagedFile
