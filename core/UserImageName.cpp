/*
 * Picks the picture name to keep for a user by checking which files exist under Images in the data
 * folder.
 */
#include "UserImageName.h"

#include "PlainName.h"
#include "ProgramFolders.h"
#include "mdlGlobals.h"

namespace {

bool pictureExists(const QString &fileName)
{
    // The plain-name test runs before the path is built, so a name with folder parts reports no
    // picture.
    return isPlainName(fileName) && mdlGlobals::FileExists(dataFolderPath(QLatin1String("Images\\") + fileName));
}

} // namespace

QString pictureFileName(const QString &name)
{
    const QString ending = name.right(4);
    const bool hasExtension = ending.compare(QLatin1String(".gif"), Qt::CaseInsensitive) == 0
        || ending.compare(QLatin1String(".ico"), Qt::CaseInsensitive) == 0;
    return hasExtension ? name : name + QLatin1String(".gif");
}

QString GetUserImageFilenameAsGifInsteadOfIco(const QString &name)
{
    const QLatin1String gif(".gif");
    if (name.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive)) {
        // Example: "me.ICO" becomes "me.gif" when Images holds that file.
        const QString twin = name.chopped(4) + gif;
        return pictureExists(twin) ? twin : name;
    }
    // A bare "people" is checked as "people.gif" but is returned unchanged as "people".
    return pictureExists(pictureFileName(name)) ? name : QStringLiteral("unknownimage.gif");
}
