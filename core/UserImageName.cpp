#include "UserImageName.h"

#include "PlainName.h"
#include "ProgramFolders.h"
#include "mdlGlobals.h"

namespace {

bool pictureExists(const QString &fileName)
{
    return isPlainName(fileName) && mdlGlobals::FileExists(dataFolderPath(QLatin1String("Images\\") + fileName));
}

} // namespace

QString GetUserImageFilenameAsGifInsteadOfIco(const QString &name)
{
    const QLatin1String gif(".gif");
    if (name.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive)) {
        const QString twin = name.chopped(4) + gif;
        return pictureExists(twin) ? twin : name;
    }
    const QString fileName = name.endsWith(gif, Qt::CaseInsensitive) ? name : name + gif;
    return pictureExists(fileName) ? name : QStringLiteral("unknownimage.gif");
}
