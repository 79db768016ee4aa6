#pragma once

#include "ProgramFolders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

// The permission bits of a file system entry (not following links); -1 when missing.
inline int unixMode(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Environment variables set for the life of the object and put back as they were
// (set or not) when it goes, in reverse order.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const char *name, const QString &value)
    {
        std::optional<QByteArray> old;
        if (qEnvironmentVariableIsSet(name))
            old = qgetenv(name);
        m_saved.emplace_back(name, old);
        qputenv(name, QFile::encodeName(value));
    }

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// A private home for one test: XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR point
// into a fresh temporary folder, and the data folder follows them, so the settings, the
// registry file, the autostart entry, the data folder and the instance socket all land
// there. folders() adds a program folder of its own. Everything is put back when the
// object goes.
class ScopedXdgHome
{
public:
    ScopedXdgHome()
    {
        set("XDG_CONFIG_HOME", path(QStringLiteral("config")));
        set("XDG_DATA_HOME", path(QStringLiteral("data")));
        const QString runtime = path(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        set("XDG_RUNTIME_DIR", runtime);
        QDir().mkpath(programFolder());
    }

    ScopedXdgHome(const ScopedXdgHome &) = delete;
    ScopedXdgHome &operator=(const ScopedXdgHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // A path below the temporary folder.
    QString path(const QString &relative = {}) const { return m_dir.filePath(relative); }
    // A program folder below the temporary folder, ending in "/".
    QString programFolder() const { return path(QStringLiteral("program")) + u'/'; }
    // The data folder of this home and programFolder().
    ProgramFolders folders() const { return {defaultPersonalPath(), programFolder()}; }

private:
    void set(const char *name, const QString &value) { m_environment.set(name, value); }

    QTemporaryDir m_dir;
    ScopedEnvironment m_environment; // after m_dir: put back before the folder goes
};

} // namespace testsupport
