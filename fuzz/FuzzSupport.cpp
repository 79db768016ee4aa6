/*
 * Prepares the process for fuzzing. One temporary folder, made on first use, becomes HOME, every
 * XDG folder and TMPDIR. The Qt application object is created once, on the offscreen platform.
 * initialize must run before any code reads those variables. home and folder hand out paths below
 * the same folder.
 */
#include "FuzzSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

namespace {

QTemporaryDir *temporaryHome()
{
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/varlo-fuzz-XXXXXX"));
        d->setAutoRemove(true);
        return d;
    }();
    return dir;
}

} // namespace

void initialize(bool widgets)
{
    if (QCoreApplication::instance())
        return;
    const QString root = temporaryHome()->path();
    for (const char *name : {"config", "data", "cache", "home", "tmp", "runtime"})
        QDir().mkpath(root + u'/' + QLatin1String(name));
    const auto set = [&](const char *variable, const char *name) {
        qputenv(variable, (root + u'/' + QLatin1String(name)).toLocal8Bit());
    };
    set("HOME", "home");
    set("XDG_CONFIG_HOME", "config");
    set("XDG_DATA_HOME", "data");
    set("XDG_CACHE_HOME", "cache");
    set("XDG_RUNTIME_DIR", "runtime");
    set("TMPDIR", "tmp");
    // The runtime folder is emptied and recreated with owner-only access, the mode XDG requires of
    // XDG_RUNTIME_DIR.
    QDir(root + QStringLiteral("/runtime")).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // These are static because Qt requires argc and argv to stay valid for the application
    // object's lifetime.
    static int argc = 1;
    static char name[] = "varlo-fuzz";
    static char *argv[] = {name, nullptr};
    if (widgets)
        new QApplication(argc, argv);
    else
        new QCoreApplication(argc, argv);
}

QString home()
{
    return temporaryHome()->path();
}

QString folder(const QString &name)
{
    const QString path = home() + u'/' + name;
    QDir().mkpath(path);
    return path;
}

void check(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

} // namespace fuzzsupport
