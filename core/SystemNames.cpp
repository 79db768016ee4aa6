#include "SystemNames.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

QString GetCurrentUserLoggedIn()
{
    // The account database is the authority; $USER is the fallback for accounts it
    // does not list (containers with a bare numeric user).
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && found->pw_name[0] != '\0')
        return QString::fromLocal8Bit(found->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

QString GetCurrentComputerName()
{
    return QSysInfo::machineHostName();
}
