#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <array>

// The helper files of the program folder that copies may hand each other ("SYSDL?").
namespace HelperFiles {

// The idle-time helper library, loaded for the automatic away. Peers ask for it by
// this name, and the program folder keeps it under the same name.
inline constexpr QLatin1String kIdleCheckLibrary("VarloIdleCheck.dll");

// Every helper file a peer may ask for; nothing else of the program folder is served.
inline constexpr std::array<QLatin1String, 1> kServedHelperFiles{{kIdleCheckLibrary}};

bool isServedHelperFile(const QString &name);

// Whether bytes are exactly the program's own copy of the helper file name, as carried
// in the packed resource of system files (packedSystemFiles).
bool isOwnPackedCopy(const QString &name, const QByteArray &bytes, const QByteArray &packedSystemFiles);

// The packed resource of system files the program carries.
QByteArray packedSystemFiles();

} // namespace HelperFiles
