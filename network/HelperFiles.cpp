/*
 * Decides which program-folder files may be handed to peers, and whether received bytes equal the
 * program's own copy of a file, looked up by name in the packed system-files resource.
 */
#include "HelperFiles.h"

#include "PackedRecords.h"
#include "mdlVarloPackedFile.h"

#include <algorithm>

namespace HelperFiles {

bool isServedHelperFile(const QString &name)
{
    return std::any_of(kServedHelperFiles.begin(), kServedHelperFiles.end(),
                       [&](QLatin1String served) { return name == served; });
}

bool isOwnPackedCopy(const QString &name, const QByteArray &bytes, const QByteArray &packedSystemFiles)
{
    const std::optional<QByteArray> own = PackedRecords::findRecord(packedSystemFiles, name);
    // A name missing from the packed resource never counts as the own copy, whatever its bytes.
    return own && *own == bytes;
}

QByteArray packedSystemFiles()
{
    return mdlVarloPackedFile::loadPackedResource(QStringLiteral("SYSTEMFILES"));
}

} // namespace HelperFiles
