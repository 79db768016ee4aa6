#pragma once

#include "ListFileReader.h"
#include "colGroups.h"

#include <QLatin1String>
#include <QString>

// "groups.dat" in the data folder: the user's contact groups. Line 1 is the version,
// line 2 the number of groups, then per group its name, its icon name, the number of
// members and one member address per line.
class GroupListFile
{
public:
    static constexpr QLatin1String kFileName{"groups.dat"};
    static constexpr QLatin1String kCurrentVersion{"version1.1"};

    explicit GroupListFile(const QString &path);
    const QString &path() const { return m_path; }
    // The file in that data folder (a native path ending in "/").
    static QString defaultPath(const QString &dataFolder);

    // SaveGroups: rewrites the file from groups, in collection and member order. False
    // when the file was not written (the old one is then kept).
    bool SaveGroups(const colGroups &groups) const;

    // GroupListReader: creates a missing file empty, then adds every group of the file
    // to groups; a group whose name is already there is dropped, and so is a repeated
    // or empty member address. A missing or empty file gives nothing. So does a file
    // whose first lines cannot be read (another version line, no count after it). A
    // file that cannot be read to its end as the program writes it (a count that is no
    // count or does not match what follows, a group cut short, lines after the last
    // group) gives the groups read up to the damage, a group cut short with the members
    // read so far, and the reading stops at a member count that is no count. Either
    // way the file is kept aside (ListFileReader).
    ListFileReader::Outcome GroupListReader(colGroups &groups) const;

private:
    QString m_path;
};
