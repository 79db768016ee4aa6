#pragma once

#include "RecordCollection.h"
#include "clsGroup.h"

// The contact groups, keyed by group name. Item gives null for a missing position or
// key; Remove reports one by returning false (callers remove only groups they have
// just found).
class colGroups : public RecordCollection<clsGroup>
{
public:
    // A new group with an empty member list, added at the end; null (nothing added) when
    // the name is empty or already present.
    Pointer Add(const QString &GroupName, const QString &IconName);

    // Adds the given group under its own name; null and no change on an empty or
    // present name.
    Pointer AddExisting(const Pointer &objNewMember);
};
