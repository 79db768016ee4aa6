/*
 * Builds group records and adds them keyed by name. Add goes through AddExisting, which turns away
 * a null pointer before addKeyed checks the name.
 */
#include "colGroups.h"

colGroups::Pointer colGroups::Add(const QString &GroupName, const QString &IconName)
{
    auto group = std::make_shared<clsGroup>();
    group->GroupName = GroupName;
    group->IconName = IconName;
    return AddExisting(group);
}

colGroups::Pointer colGroups::AddExisting(const Pointer &objNewMember)
{
    return objNewMember ? addKeyed(objNewMember, objNewMember->GroupName) : nullptr;
}
