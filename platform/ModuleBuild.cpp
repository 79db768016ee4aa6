/*
 * Compares a module file's plugin metadata with this program's build id without loading the
 * module. refusal gives one log line for a missing file, unreadable metadata, a wrong IID or a
 * differing "build" string in the MetaData object, and an empty string when the module may be
 * loaded.
 */
#include "ModuleBuild.h"

#include "VarloBuildId.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

namespace ModuleBuild {

QString programBuild()
{
    return QStringLiteral(VARLO_BUILD_ID);
}

QString refusal(const QString &path, const char *iid, const QString &name)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path))
        return QStringLiteral("the %1 %2 is missing").arg(name, shown);
    // Read from the file: nothing of the module is loaded for it.
    QPluginLoader loader(path);
    const QJsonObject meta = loader.metaData();
    if (meta.isEmpty())
        return QStringLiteral("the %1 %2 could not be loaded (%3)").arg(name, shown, loader.errorString());
    const QString build = meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("build")).toString();
    // A module without a build entry fails this comparison and is shown as unknown.
    if (meta.value(QStringLiteral("IID")).toString() != QLatin1String(iid) || build != programBuild())
        return QStringLiteral("the %1 %2 belongs to another build (%3)")
            .arg(name, shown, build.isEmpty() ? QStringLiteral("unknown") : build);
    return QString();
}

} // namespace ModuleBuild
