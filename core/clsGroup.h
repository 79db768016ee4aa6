#pragma once

#include "colUsers.h"

#include <QString>

// One contact group. Its members are records of their own that hold only the address,
// not the records of the main contact collection.
class clsGroup
{
public:
    QString GroupName;     // the key in colGroups
    colUsers UsersInGroup; // created empty with the group
    QString IconName;      // name of the group's icon, kept as given
};
