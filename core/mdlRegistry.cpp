#include "mdlRegistry.h"

#include "AutostartEntry.h"
#include "IniFile.h"
#include "ProgramFolders.h"

#include <QStandardPaths>

namespace {

QString keyName(const QString &subKey)
{
    QString name = subKey;
    while (name.startsWith(u'\\'))
        name.remove(0, 1);
    while (name.endsWith(u'\\'))
        name.chop(1);
    return name;
}

bool isRunKey(const QString &key)
{
    return key.compare(mdlRegistry::kRunKey, Qt::CaseInsensitive) == 0;
}

// Brings the autostart entry in line with the program's value under the Run key.
bool syncAutostart(const IniFile &registry)
{
    const std::optional<QString> command = registry.value(mdlRegistry::kRunKey, kProductName);
    return command ? AutostartEntry::write(*command) : AutostartEntry::remove();
}

} // namespace

namespace mdlRegistry {

QString registryFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + kMakerName
        + QLatin1String("/registry.ini");
}

std::optional<QString> RegQueryStringValue(RootKey, const QString &subKey, const QString &valueName)
{
    IniFile registry(registryFilePath());
    if (!registry.load())
        return std::nullopt;
    return registry.value(keyName(subKey), valueName);
}

bool RegSetStringValue(RootKey, const QString &subKey, const QString &valueName, const QString &text)
{
    IniFile registry(registryFilePath());
    // A file that cannot be read is never overwritten: that would lose its values.
    if (!registry.load())
        return false;
    const QString key = keyName(subKey);
    // A value that is already stored is not written again: every start sets the
    // program's path and version, which rarely change.
    if (registry.value(key, valueName) != text) {
        registry.setValue(key, valueName, text);
        if (!registry.save())
            return false;
    }
    return !isRunKey(key) || syncAutostart(registry);
}

void RegDeleteValueName(RootKey, const QString &subKey, const QString &valueName)
{
    IniFile registry(registryFilePath());
    if (!registry.load())
        return;
    const QString key = keyName(subKey);
    registry.addSection(key);
    registry.remove(key, valueName);
    if (registry.save() && isRunKey(key))
        syncAutostart(registry);
}

void RegDeleteKeyName(RootKey, const QString &subKey)
{
    IniFile registry(registryFilePath());
    if (!registry.load())
        return;
    const QString key = keyName(subKey);
    const QString prefix = key + u'\\';
    for (const QString &section : registry.sectionNames()) {
        if (section.startsWith(prefix, Qt::CaseInsensitive))
            return; // a key with sub-keys stays
    }
    if (!registry.hasSection(key))
        return;
    registry.removeSection(key);
    if (registry.save() && isRunKey(key))
        syncAutostart(registry);
}

} // namespace mdlRegistry
