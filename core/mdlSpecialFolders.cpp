/*
 * Maps the two known folder ids to Qt standard locations. Trailing slashes are stripped, but a
 * lone "/" is kept so the root still names a folder.
 */
#include "mdlSpecialFolders.h"

#include <QStandardPaths>

namespace mdlSpecialFolders {

QString GetSpecialFolder(int folderId)
{
    QString path;
    switch (folderId) {
    case kPersonalFolderId: path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); break;
    case kAppDataFolderId: path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); break;
    default: return {};
    }
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace mdlSpecialFolders
